// A progress line on standard error while a program works, drawn only
// when standard error is a terminal and at most every 100 ms, and cleared
// before anything else is written there.  One line per process: the
// library's observers, which call it, are plain functions.
#pragma once

#include <cstdint>
#include <string_view>

namespace symtoep_apps {

/// Whether progress is drawn at all (standard error is a terminal).
bool progress_wanted() noexcept;

/// Draws `text` in place of the line drawn last (unless one was drawn in
/// the last 100 ms).
void show_progress(std::string_view text) noexcept;

/// Removes the line, if one is drawn.
void clear_progress() noexcept;

/// "[####......]  40%  <what>": a bar of 30 characters for done of total.
void show_progress_bar(std::int64_t done, std::int64_t total, std::string_view what) noexcept;

}  // namespace symtoep_apps
