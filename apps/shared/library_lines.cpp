/*
 * Holds back the library's diagnostic lines so that a program can show them later, with repeats
 * counted. keep_library_lines installs keeping_sink, which files lines in a fixed table under one
 * mutex; first_library_line and with_library_cause read that table, and show_library_lines prints
 * and empties it. A message that is to carry the library's cause must therefore be built before
 * the lines are shown or forgotten. counted_lines does similar counting for a text already
 * gathered, without the table.
 */
#include "library_lines.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include "progress.hpp"
#include "symtoep/common/failure.hpp"
#include "text.hpp"

namespace symtoep_apps {

namespace {

// Fixed storage: keeping a line allocates nothing, so it also works for a line that reports a lack
// of memory.
constexpr std::size_t kept_lines = 32;

struct kept_line {
  char text[symtoep::max_line_text + 1];
  std::size_t size;
  symtoep::failure_kind kind;
  long times;
};

std::mutex keeping;
// Only the first `kept` entries hold lines; the table and both counters are used with `keeping`
// held.
kept_line lines[kept_lines];
std::size_t kept = 0;
long dropped = 0;  // distinct lines past the storage

// " text\n" → "text".
std::string_view text_of(const char* line) {
  std::string_view s(line != nullptr ? line : "");
  if (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  // The transform back end's messages come padded with blanks.
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
    s.remove_suffix(1);
  // The cut makes the text and its terminator fit kept_line::text. It comes before the comparison,
  // so lines that differ only beyond it count as one.
  if (s.size() > symtoep::max_line_text) s = s.substr(0, symtoep::max_line_text);
  return s;
}

void keeping_sink(symtoep::failure_kind kind, const char* line) {
  const std::string_view s = text_of(line);
  const std::lock_guard<std::mutex> hold(keeping);
  // The search comes before the test for a full table, so repeats of a kept line are still counted
  // then. Only the text is compared; the entry keeps the kind it first came with.
  for (std::size_t i = 0; i < kept; ++i)
    if (std::string_view(lines[i].text, lines[i].size) == s) {
      ++lines[i].times;
      return;
    }
  if (kept == kept_lines) {
    ++dropped;
    return;
  }
  kept_line& k = lines[kept++];
  std::memcpy(k.text, s.data(), s.size());
  k.text[s.size()] = '\0';
  k.size = s.size();
  k.kind = kind;
  k.times = 1;
}

}  // namespace

void keep_library_lines() noexcept { symtoep::set_line_sink(&keeping_sink); }

std::string first_library_line() {
  const std::lock_guard<std::mutex> hold(keeping);
  // The earliest line that is no warning wins; failing that, the earliest warning.
  for (std::size_t i = 0; i < kept; ++i)
    if (!symtoep::is_warning(lines[i].kind)) return std::string(lines[i].text, lines[i].size);
  return kept > 0 ? std::string(lines[0].text, lines[0].size) : std::string();
}

void show_library_lines(const char* program) noexcept {
  const std::lock_guard<std::mutex> hold(keeping);
  if (kept > 0) clear_progress();
  for (std::size_t i = 0; i < kept; ++i) {
    std::string shown;
    try {
      shown = printable(std::string_view(lines[i].text, lines[i].size));
    } catch (...) {  // no memory to escape it
      // Nothing may leave this noexcept function, so the raw text, which is terminated in the
      // table, is printed instead.
      shown.clear();
    }
    const char* text = shown.empty() ? lines[i].text : shown.c_str();
    if (lines[i].times > 1)
      std::fprintf(stderr, "%s: %s (%ld times)\n", program, text, lines[i].times);
    else
      std::fprintf(stderr, "%s: %s\n", program, text);
  }
  if (dropped > 0) std::fprintf(stderr, "%s: and %ld other lines\n", program, dropped);
  std::fflush(stderr);
  kept = 0;
  dropped = 0;
}

// Keeps the order of first appearance: " a\nb\na \n" gives "a (2 times)" and "b".
std::vector<std::string> counted_lines(const std::string& text) {
  std::vector<std::pair<std::string, long>> seen;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view l(text.data() + at, end - at);
    at = end + 1;
    if (!l.empty() && l.front() == ' ') l.remove_prefix(1);
    while (!l.empty() && (l.back() == ' ' || l.back() == '\r')) l.remove_suffix(1);
    if (l.empty()) continue;
    auto same = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == l; });
    if (same != seen.end())
      ++same->second;
    else
      seen.emplace_back(std::string(l), 1);
  }
  std::vector<std::string> lines;
  for (auto& [l, times] : seen)
    lines.push_back(times > 1 ? l + " (" + std::to_string(times) + " times)" : std::move(l));
  return lines;
}

void forget_library_lines() noexcept {
  const std::lock_guard<std::mutex> hold(keeping);
  kept = 0;
  dropped = 0;
}

std::string failure_text(symtoep::failure_kind kind, const std::string& words) {
  static const std::string memory = "out of memory";
  std::string text = words;
  while (!text.empty() && text.back() == ' ') text.pop_back();  // a padded message
  // Avoids saying it twice: "out of memory" stays as it is, while "no room" of the memory kind
  // becomes "out of memory: no room".
  if (kind != symtoep::failure_kind::memory || text.compare(0, memory.size(), memory) == 0)
    return text;
  return text.empty() ? memory : memory + ": " + text;
}

std::string with_library_cause(const std::string& message) {
  const std::string first = first_library_line();
  // A message that is itself the kept line would otherwise quote itself as its cause.
  if (first.empty() || first == message) return message;
  return message + " (library: " + first + ")";
}

}  // namespace symtoep_apps
