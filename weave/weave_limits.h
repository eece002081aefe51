// The sizes the weave engine accepts for a page. weave_open refuses larger
// ones; the keyword interface refuses a job whose pages would exceed them.
#pragma once

#include <cstdint>

// Longest page and printable length in output lines, the page extension
// included: the line numbers of passes, channel offsets and zone bounds then
// keep 2^30 lines of room below INT32_MAX.
constexpr int32_t kMaxPageLines = 1 << 30;
// Longest raster line of one plane, in bytes.
constexpr int32_t kMaxLineBytes = 1 << 20;
// Highest start column, in output dots.
constexpr uint32_t kMaxStartColumn = static_cast<uint32_t>(kMaxLineBytes) * 8;
