/*
 * Draws one line on standard error and overwrites it in place. The bar function formats its text
 * and hands it to the general one, which shares the time of the last drawing and a drawn flag with
 * the clearing function, under one mutex.
 */
#include "progress.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace symtoep_apps {

namespace {

using clock_type = std::chrono::steady_clock;

std::mutex drawing;  // observers may run on the library's worker threads
clock_type::time_point last{};
bool drawn = false;

}  // namespace

bool progress_wanted() noexcept { return ::isatty(STDERR_FILENO) != 0; }

void show_progress(std::string_view text) noexcept {
  const std::lock_guard<std::mutex> hold(drawing);
  const auto now = clock_type::now();
  // A text that comes too soon is dropped, not kept for later. After a clear the next text is
  // drawn at once, since drawn is false then.
  if (drawn && now - last < std::chrono::milliseconds(100)) return;
  last = now;
  drawn = true;
  // The escape erases the rest of the old line, so a shorter text leaves no remains; the precision
  // bounds a view that need not end in a null.
  std::fprintf(stderr, "\r\033[K%.*s", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

void clear_progress() noexcept {
  const std::lock_guard<std::mutex> hold(drawing);
  if (!drawn) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn = false;
}

void show_progress_bar(std::int64_t done, std::int64_t total, std::string_view what) noexcept {
  // A total of 0 or less shows a full bar and avoids the division.
  const double frac =
      total > 0 ? std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0)
                : 1.0;
  constexpr int width = 30;
  // Rounded down: 1 of 4 gives 7 marks (7.5) and 25%.
  const int full = static_cast<int>(frac * width);
  char line[256];
  char bar[width + 1];
  for (int i = 0; i < width; ++i) bar[i] = i < full ? '#' : '.';
  bar[width] = '\0';
  const int len = std::snprintf(line, sizeof line, "[%s] %3d%%  %.*s", bar,
                                static_cast<int>(frac * 100.0), static_cast<int>(what.size()),
                                what.data());
  // snprintf returns the length it wanted, which can exceed the buffer, or a negative value on
  // error; the view must stay within the 255 characters stored.
  show_progress(std::string_view(line, static_cast<std::size_t>(std::clamp(len, 0, 255))));
}

}  // namespace symtoep_apps
