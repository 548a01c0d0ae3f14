// Command-line readers over /proc/self/cmdline: the kernel's copy of the
// argument vector, NUL-separated, so main() need not hand it over.
#include "symtoep/utilities/cl_args.hpp"

#include <charconv>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>

#include "symtoep/common/library_lock.hpp"

namespace symtoep::cl_args {

namespace {

std::unique_ptr<std::vector<std::string>> stand_in;

// The arguments, program name first; nothing when they cannot be fetched.
std::optional<std::vector<std::string>> arguments() {
  if (stand_in) return *stand_in;
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  if (!f) return std::nullopt;
  const std::string raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) return std::nullopt;
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < raw.size()) {
    const std::size_t end = raw.find('\0', start);
    const std::size_t stop = end == std::string::npos ? raw.size() : end;
    args.push_back(raw.substr(start, stop - start));
    start = stop + 1;
  }
  return args;
}

std::string_view trim_right(std::string_view s) {
  const std::size_t last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

std::string_view trim(std::string_view s) {
  s = trim_right(s);
  const std::size_t first = s.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view{} : s.substr(first);
}

// The argument after `name`, as fetched into the 64-character buffer, or the
// status of the search.
std::int32_t value_text(std::string_view name, std::string& buffer) {
  const auto args = arguments();
  if (!args || args->size() <= 1) return -1;
  const std::string_view wanted = trim_right(name);
  for (std::size_t i = 1; i < args->size(); ++i) {
    buffer = (*args)[i].substr(0, buffer_length);
    if (trim_right(buffer) != wanted) continue;
    if (i + 1 >= args->size()) return -2;
    buffer = (*args)[i + 1].substr(0, buffer_length);
    return 0;
  }
  return -1;
}

// The whole of `text` (blanks around it aside) as a number of type T.
template <class T>
bool parse(std::string_view text, T& out) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return false;
  T v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size()) return false;
  out = v;
  return true;
}

template <class T>
std::int32_t read_value(std::string_view name, T& value) {
  std::string buffer;
  const std::int32_t status = value_text(name, buffer);
  if (status != 0) return status;
  return parse(buffer, value) ? 0 : -3;
}

}  // namespace

std::int32_t cl_get_char(std::string_view name, char& value) {
  const library_guard hold;  // the stand-in arguments are process-wide
  std::string buffer;
  const std::int32_t status = value_text(name, buffer);
  if (status != 0) return status;
  value = buffer.empty() ? ' ' : buffer.front();
  return 0;
}

std::int32_t cl_get_real(std::string_view name, double& value) {
  const library_guard hold;  // the stand-in arguments are process-wide
  return read_value(name, value);
}

std::int32_t cl_get_int(std::string_view name, std::int32_t& value) {
  const library_guard hold;  // the stand-in arguments are process-wide
  return read_value(name, value);
}

void cl_set_arguments(const std::vector<std::string>* args) {
  const library_guard hold;  // the stand-in arguments are process-wide
  stand_in = args ? std::make_unique<std::vector<std::string>>(*args) : nullptr;
}

}  // namespace symtoep::cl_args
