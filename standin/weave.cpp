// Weave resources of the stand-in printer (served through GetRsc2): print
// parameters, device switches, mode tables per channel layout, weave modes,
// column-phase tables and channel offsets, all generated from the head.
#include <cstddef>
#include <vector>

#include "standin/registry.h"
#include "standin/weave_tables.h"

namespace standin {
namespace {

// One output resolution of the print-mode table.
struct OutputMode {
  int x_dpi;
  int y_dpi;
  int bits_per_dot;
};

constexpr OutputMode kOutputModes[] = {
    {720, 360, 2}, {720, 720, 2}, {1440, 720, 2}, {2880, 1440, 1}, {2880, 2880, 1},
};

// The plain (weave OFF) zone modes: 0, and 2 for the band writer's word 0.
constexpr int kPlainZoneModes[] = {0, 2};

// The head: every channel has the same nozzle column; columns of odd
// channels sit lower on the carriage than those of even channels.
constexpr int kChannelStagger = 10;   // 1/360 inch
constexpr int kOffsetUnit = 360;      // values per inch of resource 107
constexpr int kTopMargin = 36;        // 1/360 inch from head rest to the page top
constexpr int kMaxHeadOffset = 8;     // dots a channel may be placed aside
constexpr int kMonoCommandValue = 2;  // second byte of the mono command

// 1001: packbits minimum run, top offsets, mode table A, offset row 0,
// margin variant bits 3 (kept whenever the options set any), head-offset
// resolution and the largest head offset.
std::vector<int> print_parameters() {
  return {13, -3, kTopMargin, 0, 0, 1, kTopMargin, 0, 0, 0, 3, 0, 720, kMaxHeadOffset};
}

// 1014: ESC ( r colour form, CR after each channel, moves (no phase
// placement), ESC i raster headers, absolute moves, 32-bit feeds, units of
// dots, no ESC 06, page-start byte list, dot-size command at page start,
// direction command, colour code table 0.
std::vector<int> device_switches() { return {12, 12, 1, 0, 1, 1, 1, 1, 0, 2, 1, 1, 0}; }

// Mode table A: one row per output resolution and plain zone mode.
std::vector<int> mode_table_a(int channels, const Printer& printer) {
  std::vector<int> t = {0};
  int index = 0;
  for (const OutputMode& m : kOutputModes) {
    for (int zone_mode : kPlainZoneModes) {
      const int dot_size_code = 0x20 + index;
      const int page_start_byte = 0x10 + index;
      const int mono = channels > 1 ? kMonoCommandValue : -1;
      t.insert(t.end(), {-1, m.x_dpi, m.y_dpi, zone_mode, -1, 0, dot_size_code, m.bits_per_dot,
                         printer.nozzle_dpi, -1, page_start_byte, -1, mono});
      ++t[0];
    }
    ++index;
  }
  return t;
}

// 1: weave mode rows (20 values). Row 0, the plain weave: the whole head
// prints, the paper moves by the head's height, one column phase.
std::vector<int> weave_modes(const Printer& printer) {
  return {20, printer.nozzles, 0, 0, 0, -1, -1, -1, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, 0, -1,
          -1};
}

// 107: channel offsets, row 0.
std::vector<int> channel_offsets() {
  std::vector<int> row = {14, kOffsetUnit, 0};
  for (int ch = 0; ch < 12; ++ch) row.push_back(ch % 2 ? kChannelStagger : 0);
  return row;
}

// Dot d of a byte (0 = first) at b bits per dot, as a bit mask.
int dot_bits(int d, int b) { return ((1 << b) - 1) << (8 - b * (d + 1)); }

// Phase j of n keeps the dots of columns c with c mod n = n - 1 - j (phase 0
// is the last column of each group, as the column masks name them).
bool in_phase(int dot, int j, int n) { return dot % n == n - 1 - j; }

// Keeps the dots of phase j in place, each with its own code.
int masked(int byte, int j, int n, int b) {
  int out = 0;
  for (int d = 0; d < 8 / b; ++d)
    if (in_phase(d, j, n)) out |= byte & dot_bits(d, b);
  return out;
}

// Moves the dots of phase j of one source byte into slot k of the packed byte.
int packed(int byte, int j, int n, int k, int b) {
  const int dots = 8 / b;
  const int per_byte = dots / n;  // selected dots per source byte
  int out = 0;
  int m = 0;
  for (int d = 0; d < dots; ++d) {
    if (!in_phase(d, j, n)) continue;
    const int v = (byte >> (8 - b * (d + 1))) & ((1 << b) - 1);
    out |= v << (8 - b * (k * per_byte + m + 1));
    ++m;
  }
  return out;
}

// 103 / 104: header, block 1 (2 phases x 2 slots), block 2 (4 x 4), block 3
// (2 phases, in place), block 4 (4 phases, in place).
std::vector<int> phase_tables(int b) {
  std::vector<int> t = {0};
  for (int j = 0; j < 2; ++j)
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 256; ++i) t.push_back(packed(i, j, 2, k, b));
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 256; ++i) t.push_back(packed(i, j, 4, k, b));
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 256; ++i) t.push_back(masked(i, j, 2, b));
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 256; ++i) t.push_back(masked(i, j, 4, b));
  return t;
}

void build(Registry& registry, const Printer& printer) {
  put_i16(registry, 1001, print_parameters());
  put_i16(registry, 1014, device_switches());
  put_i16(registry, 1101, mode_table_a(1, printer));
  put_i16(registry, 1102, mode_table_a(4, printer));
  put_i16(registry, 1103, mode_table_a(7, printer));
  put_i16(registry, 1, weave_modes(printer));
  put_i16(registry, 101, {0});
  put_i16(registry, 102, {0});
  put_i16(registry, 103, phase_tables(1));
  put_i16(registry, 104, phase_tables(2));
  put_i16(registry, 107, channel_offsets());
}

const BuilderRegistration kWeave("weave", build);

}  // namespace
}  // namespace standin
