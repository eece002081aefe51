// Interleaved weave modes of the stand-in printer (zone mode 1): at every
// output resolution the nozzle rows stand P raster lines apart, each line is
// printed in one pass per column phase, and the page starts and ends through
// a top and a bottom transition zone that feed by single lines.
//
// These rows extend the tables of the plain weave builder (standin/weave.cpp),
// so this builder runs in a later stage: mode tables 1101-1103 gain one zone-mode-1 row per
// resolution, resource 1 gains one weave mode row per resolution, and the
// feed and mask tables 101 and 102 are served from here.
#include <cstdint>
#include <vector>

#include "standin/registry.h"
#include "standin/weave_tables.h"

namespace standin {
namespace {

// One interleaved weave: the resolution it serves, its column phases and the
// nozzle rows it uses. A pass feeds the paper by rows / phases lines, which
// is prime to the pitch, so that the passes of one cycle reach every line.
struct InterleaveMode {
  int weave_mode;  // row of resource 1
  int x_dpi;
  int y_dpi;
  int bits_per_dot;
  int phases;        // column phases: passes per raster line
  int rows;          // nozzle rows that print (of the head's nozzles)
  bool feed_tables;  // feeds from resource 101 instead of feed codes
};

constexpr InterleaveMode kInterleaveModes[] = {
    {1, 720, 360, 2, 1, 89, false},    // P 2: feed 89
    {2, 720, 720, 2, 2, 90, true},     // P 4: feeds 43 and 47, two phases
    {3, 1440, 720, 2, 2, 90, false},   // P 4: feed 45, two phases
    {4, 2880, 1440, 1, 4, 84, true},   // P 8: feeds 19 and 23, four phases
    {5, 2880, 2880, 1, 4, 84, false},  // P 16: feed 21, four phases
};

// Zone parameters: the body start is searched so that the top lines get
// their passes; zone 3 feeds one line per pass down to the page end and then
// runs one more cycle of passes (rule 102).
constexpr int kSearchBodyStart = -1;
constexpr int kBottomRule = 102;
constexpr int kFeedOneLine = -1;

// Feed and mask table ids of resources 101 and 102.
int body_mask_id(const InterleaveMode& m) { return 10 * m.weave_mode + 2; }
int top_mask_id(const InterleaveMode& m) { return 10 * m.weave_mode + 1; }
int body_feed_id(const InterleaveMode& m) { return 10 * m.weave_mode + 3; }
int line_feed_id(const InterleaveMode& m) { return 10 * m.weave_mode + 4; }

// Body feeds from a table alternate 2 lines below and above rows / phases:
// two passes still advance by 2 x rows / phases, so the passes that reach
// one line's residue stay that far apart.
std::vector<int> body_feeds(const InterleaveMode& m) {
  const int feed = m.rows / m.phases;
  return {feed - 2, feed + 2};
}

// Mode table A: a zone-mode-1 row per resolution, copied from the plain row of
// the same resolution (dot-size code, page-start byte, mono value) and naming
// the interleaved weave mode and the head's nozzle rows per inch.
void add_mode_rows(Registry& registry, int id, const Printer& printer) {
  constexpr int kRow = 13;
  std::vector<int> t = read_i16(registry, id);
  if (t.empty()) return;
  const int plain_rows = t[0];
  for (const InterleaveMode& m : kInterleaveModes) {
    for (int r = 0; r < plain_rows; ++r) {
      const int* row = &t[1 + r * kRow];
      if (row[1] != m.x_dpi || row[2] != m.y_dpi || row[3] != 0) continue;
      std::vector<int> copy(row, row + kRow);
      copy[3] = 1;             // zone mode
      copy[5] = m.weave_mode;  // main weave mode
      copy[8] = printer.nozzle_dpi;
      copy[9] = -1;  // no bottom weave
      t.insert(t.end(), copy.begin(), copy.end());
      ++t[0];
      break;
    }
  }
  put_i16(registry, id, t);
}

// Resource 1, row m.weave_mode: groups, zone feeds, masks and parameters.
// clang-format off
std::vector<int> weave_mode_row(const InterleaveMode& m, const Printer& printer) {
  const int feed = m.rows / m.phases;
  const bool masks = m.phases > 2;
  const int line_feed = m.feed_tables ? line_feed_id(m) : kFeedOneLine;
  return {
      feed,                                  // s0 g0: feed of the body
      m.phases > 1 ? m.rows - feed : 0,      // s1 g1: phases - 1 feeds more
      0,                                     // s2 g2: no lead rows
      printer.nozzles - m.rows,              // s3 g3: rows sent blank
      line_feed,                             // s4 zone 1 feed
      masks ? top_mask_id(m) : -1,           // s5 zone 1 masks
      m.feed_tables ? body_feed_id(m) : -1,  // s6 body feed table
      masks ? body_mask_id(m) : -1,          // s7 body masks
      line_feed,                             // s8 zone 3 feed
      -1,                                    // s9 zone 3 masks (the body's)
      kBottomRule,                           // s10 zone 3 parameter
      -1,                                    // s11 phases from the groups
      -1,                                    // s12 g4
      -1,                                    // s13 divisor = phases
      kSearchBodyStart,                      // s14 body parameter
      -1,                                    // s15 zone 1 passes: a cycle
      -1, -1, -1, -1,                        // s16-s19 unused
  };
}
// clang-format on

void add_weave_modes(Registry& registry, const Printer& printer) {
  std::vector<int> t = read_i16(registry, 1);
  if (t.empty()) return;
  const int width = t[0];
  for (const InterleaveMode& m : kInterleaveModes) {
    const size_t at = 1 + static_cast<size_t>(m.weave_mode) * width;
    if (t.size() < at + width) t.resize(at + width, -1);
    const std::vector<int> row = weave_mode_row(m, printer);
    for (int i = 0; i < width && i < static_cast<int>(row.size()); ++i) t[at + i] = row[i];
  }
  put_i16(registry, 1, t);
}

// Column mask of phase j of n at b bits per dot: the dots of the columns c
// with c mod n = n - 1 - j in a 16-bit mask of 16 / b columns.
int phase_mask(int j, int n, int b) {
  int mask = 0;
  for (int c = 0; c < 16 / b; ++c)
    if (c % n == n - 1 - j) mask |= ((1 << b) - 1) << (16 - b * (c + 1));
  return mask;
}

// Body masks: P passes in a row print one phase, the next P passes the next,
// so that the passes of one residue print the phases in turn.
std::vector<int> body_masks(const InterleaveMode& m, int pitch) {
  std::vector<int> v;
  for (int j = 0; j < m.phases; ++j)
    for (int i = 0; i < pitch; ++i) v.push_back(phase_mask(j, m.phases, m.bits_per_dot));
  return v;
}

void add_entry(std::vector<int>& t, int id, const std::vector<int>& values) {
  t.push_back(id);
  t.push_back(static_cast<int>(values.size()));
  t.insert(t.end(), values.begin(), values.end());
  ++t[0];
}

void build(Registry& registry, const Printer& printer) {
  for (int id : {1101, 1102, 1103}) add_mode_rows(registry, id, printer);
  add_weave_modes(registry, printer);
  std::vector<int> masks = {0};
  for (const InterleaveMode& m : kInterleaveModes) {
    if (m.phases <= 2) continue;
    const int pitch = m.y_dpi / printer.nozzle_dpi;
    add_entry(masks, body_mask_id(m), body_masks(m, pitch));
    add_entry(masks, top_mask_id(m), body_masks(m, pitch));
  }
  std::vector<int> feeds = {0};
  for (const InterleaveMode& m : kInterleaveModes) {
    if (!m.feed_tables) continue;
    add_entry(feeds, body_feed_id(m), body_feeds(m));
    add_entry(feeds, line_feed_id(m), {1});
  }
  put_i16(registry, 101, feeds);
  put_i16(registry, 102, masks);
}

const BuilderRegistration kWeaveInterleave("weave interleave", build, 1);

}  // namespace
}  // namespace standin
