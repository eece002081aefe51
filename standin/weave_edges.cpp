// Edge-zone weaves of the stand-in printer (option flag 0x400): every weave
// mode that a row of the mode tables can name, directly or through the
// mapped mode numbers of resource 1015, gets an entry of resource 106 under
// its own weave mode number.
//
// The interleaved weaves (zone mode 1) print the page through all six zones:
//   zone 0 (top edge)      one cycle of single-line feeds from the page top
//                          (none with four column phases, see edge_entry),
//   zone 1 (top transition) one more cycle of single-line feeds, after which
//                          the body start is searched,
//   zone 2 (body)          the interleaved weave,
//   zone 3 (bottom transition) one cycle of single-line feeds from where the
//                          next body pass would stand,
//   zone 4 (bottom)        no passes,
//   zone 5 (tail)          single-line feeds that continue zone 3 down to the
//                          page end.
// In zones 3 and 5 every nozzle row prints the column phases its line still
// lacks, so the tail completes whatever the body left.
//
// The plain weave (mode 0) is named only by rows of zone modes 0 and 2, where
// the body zone alone prints: its entry is the plain weave in the body and no
// passes in the other zones.
//
// This builder reads the weave rows and mode numbers as the interleave and
// bottom builders leave them, so it runs in the stage after both.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "standin/registry.h"
#include "standin/weave_tables.h"

namespace standin {
namespace {

constexpr int kZoneValues = 15;  // values of one zone row of resource 106
constexpr int kZones = 6;
constexpr int kBodyZone = 2;
constexpr int kPlainWeave = 0;  // weave mode row of the plain weave

// Pass counts and zone parameters of a zone row.
constexpr int kOneCycle = -1;   // phases x pitch passes
constexpr int kUnlimited = -2;  // until the zone's end line
constexpr int kNoPasses = 0;
constexpr int kNextBodyPass = -200;  // zone 3: first feed is the body feed
constexpr int kAfterZone3 = -400;    // zone 5: starts where zone 3 ends

// The fields of a weave row of resource 1 that an edge entry reuses.
struct WeaveRow {
  int groups[4];  // g0-g3
  int g4;
  int phase_override;
  int divisor_override;
  int top_feed;    // zone 1 feed (negative: feed code, else table id)
  int top_masks;   // zone 1 mask table
  int body_feed;   // body feed table (-1: feed code -4)
  int body_masks;  // body mask table
  int bottom_feed;
  int body_parameter;
};

WeaveRow weave_row(const int* s) {
  // g4 of a weave row is -1 when the layout has none.
  return {{s[0], s[1], s[2], s[3]},
          s[12] < 0 ? 0 : s[12],
          s[11],
          s[13],
          s[4],
          s[5],
          s[6],
          s[7],
          s[8],
          s[14]};
}

// One zone row: d0-d4 groups, d5 phase override, d6 feed, d7 masks,
// d8 divisor override, d9 pass count, d10 parameter, d11 first-pass top
// override, d12-d14 unused.
std::vector<int> zone_row(const WeaveRow& w, int feed, int masks, int passes, int parameter) {
  return {w.groups[0], w.groups[1], w.groups[2],
          w.groups[3], w.g4,        w.phase_override,
          feed,        masks,       w.divisor_override,
          passes,      parameter,   -1,
          -1,          -1,          -1};
}

// Column phases of a layout, as the engine derives them from its groups.
int phases(const WeaveRow& w) {
  if (w.phase_override != -1) return w.phase_override;
  const int g0 = w.groups[0];
  const int g1 = w.groups[1];
  return g0 == 0 || g0 > g1 ? 1 : g1 / g0 + 1;
}

// The top edge and the top transition each run a cycle of single-line feeds.
// The top edge's passes print every row (no later zone's layout places them,
// so no rows are left out for the body); that is sound only where the rows
// choose the column phases their lines still lack, which they do with one or
// two phases. With four phases the masks come from fixed tables, so the top
// edge gets no passes there and the top transition prints the whole cycle.
std::vector<int> edge_entry(const WeaveRow& w) {
  const int body_feed = w.body_feed < 0 ? -4 : w.body_feed;
  const int edge_passes = phases(w) <= 2 ? kOneCycle : kNoPasses;
  const std::vector<int> rows[kZones] = {
      zone_row(w, w.top_feed, w.top_masks, edge_passes, 0),                // top edge
      zone_row(w, w.top_feed, w.top_masks, kOneCycle, 0),                  // top transition
      zone_row(w, body_feed, w.body_masks, kUnlimited, w.body_parameter),  // body
      zone_row(w, w.bottom_feed, -1, kOneCycle, kNextBodyPass),            // bottom transition
      zone_row(w, -4, -1, kNoPasses, 0),                                   // bottom
      zone_row(w, w.bottom_feed, w.body_masks, kUnlimited, kAfterZone3),   // tail
  };
  std::vector<int> v;
  for (const std::vector<int>& r : rows) v.insert(v.end(), r.begin(), r.end());
  return v;
}

// The plain weave: its own layout in the body, no passes elsewhere.
std::vector<int> plain_entry(const WeaveRow& w) {
  const int body_feed = w.body_feed < 0 ? -4 : w.body_feed;
  std::vector<int> v;
  for (int z = 0; z < kZones; ++z) {
    const std::vector<int> r =
        z == kBodyZone ? zone_row(w, body_feed, w.body_masks, kUnlimited, w.body_parameter)
                       : zone_row(w, -4, -1, kNoPasses, 0);
    v.insert(v.end(), r.begin(), r.end());
  }
  return v;
}

void add_mode(std::vector<int>& modes, int mode) {
  if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
}

// The values of the entry for a mapped mode number in resource 1015 (every
// weave mode a selector can pick); empty when it has none.
std::vector<int> mapped_modes(const std::vector<int>& map, int mode) {
  size_t at = 1;
  for (int e = 0; !map.empty() && e < map[0] && at + 2 < map.size(); ++e) {
    const size_t n = static_cast<size_t>(map[at + 2]);
    if (at + 3 + n > map.size()) break;
    if (map[at] == mode) return std::vector<int>(map.begin() + at + 3, map.begin() + at + 3 + n);
    at += 3 + n;
  }
  return {};
}

// Every weave mode that a row of mode table A names as its main mode, the
// mapped numbers resolved through resource 1015.
std::vector<int> reachable_modes(Registry& registry) {
  constexpr int kRow = 13;
  constexpr int kMappedBase = 1000;
  const std::vector<int> map = read_i16(registry, 1015);
  std::vector<int> modes;
  for (int id : {1101, 1102, 1103}) {
    const std::vector<int> t = read_i16(registry, id);
    for (int r = 0; !t.empty() && r < t[0]; ++r) {
      const int mode = t[1 + r * kRow + 5];
      if (mode < 0) continue;
      if (mode < kMappedBase) {
        add_mode(modes, mode);
        continue;
      }
      for (int m : mapped_modes(map, mode)) add_mode(modes, m);
    }
  }
  std::sort(modes.begin(), modes.end());
  return modes;
}

void build(Registry& registry, const Printer&) {
  const std::vector<int> weave_rows = read_i16(registry, 1);
  if (weave_rows.empty()) return;
  const int width = weave_rows[0];
  std::vector<int> list;
  for (int mode : reachable_modes(registry)) {
    const size_t at = 1 + static_cast<size_t>(mode) * width;
    if (width < 16 || weave_rows.size() < at + width) continue;
    const WeaveRow row = weave_row(&weave_rows[at]);
    const std::vector<int> entry = mode == kPlainWeave ? plain_entry(row) : edge_entry(row);
    list.insert(list.end(), {mode, kZones, kZoneValues});
    list.insert(list.end(), entry.begin(), entry.end());
  }
  list.insert(list.end(), {-1, 0, 0});
  put_i16(registry, 106, list);
}

const BuilderRegistration kWeaveEdges("weave edges", build, 4);

}  // namespace
}  // namespace standin
