#pragma once

// What the host takes from outside (child processes, theme directories, the
// environment) is bounded by these values, gathered here.

#include <cstdint>

namespace Tavrin::limits {

// Longest output line of a child process; a longer line arrives in pieces of this size.
inline constexpr std::int64_t process_line_bytes = 1 << 20;

// Theme files larger than this are skipped: a theme is a few kilobytes of JSON.
inline constexpr std::int64_t theme_file_bytes = 1 << 20;

// Folders more than this many levels below an added theme directory are not searched.
inline constexpr int theme_walk_depth = 8;

// Files and folders looked at per added theme directory before its walk stops.
inline constexpr int theme_walk_entries = 10000;

// Largest window width or height: X11 window coordinates are signed 16-bit.
inline constexpr std::int32_t window_side = 32767;

}  // namespace Tavrin::limits
