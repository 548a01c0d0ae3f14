#include "symtoep/common/failure.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace symtoep {

namespace {
std::atomic<end_handler> current_handler{&default_end_handler};
}  // namespace

end_handler set_end_handler(end_handler h) noexcept {
  return current_handler.exchange(h != nullptr ? h : &default_end_handler);
}

void default_end_handler(end_kind kind, const char* message) {
  std::fflush(stdout);
  if (kind == end_kind::stop_message) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
  }
  std::exit(1);
}

void throwing_end_handler(end_kind kind, const char* message) {
  throw process_end(kind, message);
}

void end_process(end_kind kind, std::string_view message) {
  const std::string text(message);
  current_handler.load()(kind, text.c_str());
  // A handler that returns would let the caller run on with a failed state.
  std::fflush(stdout);
  std::abort();
}

void put_line(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  line += ' ';
  line += text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace symtoep
