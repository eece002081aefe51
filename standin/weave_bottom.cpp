// Bottom weaves of the stand-in printer (zone mode 1 without edge zones). A
// page may be opened with a printable length beyond its page length: the
// lines below the page length lie where the paper has left the feed rollers,
// and only single-line feeds are safe there. The caller asks for one of these
// forms by the mode-variant selector that comes with the printable length:
//   selector 2             the bottom weave: the body weave prints the page
//                          down to its page length and runs on to the
//                          printable length; the bottom transition zone
//                          follows it with the body's feeds (and prints
//                          nothing); the bottom zone then prints the lines
//                          from the page length to the printable length, one
//                          line per pass, with the head's top nozzle row,
//   selector 3             no bottom weave: the page length becomes the
//                          printable length and the body prints it all,
//   selector 4             the same, with the bottom transition zone on the
//                          body's feeds,
//   -1, 1 and any other    the interleaved weave as the mode rows name it.
//
// The zone-mode-1 rows of the interleave builder that have a bottom weave
// then name mapped mode numbers (1000 + weave mode) as their main and second
// weave modes, which resources 1015 and 1016 resolve by the selector. The
// bottom variant of a weave is a copy of its row of resource 1 whose bottom
// transition starts one pitch less than a body feed below the last body pass
// (rule 105): after its cycle of body feeds, the bottom zone's first pass,
// placed by the rest of the last body pass, stands exactly on the page
// length. The paper only moves forward, so no earlier pass of the bottom
// zone could help the lines just below the page length to more passes; one
// row printing whole lines is what every line there can get. That needs a
// weave whose body prints whole lines too (one column phase, so divisor 1 in
// every mode class: the raster headers keep the page's horizontal unit) and
// feeds by its first nozzle group: with a feed table the first bottom pass
// would land a few lines below the page length on every other page height.
//
// This builder rewrites the rows that the interleave builder added, so it runs
// in the stage after it; the edge builder reads the rows as it leaves them.
#include <cstddef>
#include <vector>

#include "standin/registry.h"
#include "standin/weave_tables.h"

namespace standin {
namespace {

constexpr int kModeRow = 13;        // values of a row of mode table A
constexpr int kMappedBase = 1000;   // mode numbers that 1015 and 1016 resolve
constexpr int kBottomVariant = 10;  // weave mode row of a weave's bottom variant

// Selector kind of the mode-number entries: the selector picks the value as
// it is; a default or unknown selector picks the first.
constexpr int kSelectorAsIs = -1;

// Second weave modes.
constexpr int kNoBottomWeave = -1;
constexpr int kBottomRowBase = -1000;  // -1000 + row of resource 105
constexpr int kPageToPrintable = -1001;
constexpr int kPageToPrintableOnBodyFeeds = -1002;

// Zone 3 parameter of the bottom variant: the transition starts one pitch
// less than a body feed below the last body pass.
constexpr int kBodyFeedLessPitch = 105;

// The bottom zone (a row of resource 105): one nozzle row (g0 = 1, which is
// also its feed), no lead rows, no rows sent blank; no feed or mask table;
// zone parameter -1: the first bottom pass stands at most one line below the
// lines the last body pass left (the body ran past the page length, so the
// rest alone places it); the divisor follows from the one phase.
const std::vector<int> kBottomRow = {1, 0, 0, 0, -1, -1, -1, -1};

// Column phases of a weave row, as the engine derives them from the groups.
int phases_of(const int* s) {
  if (s[11] != -1) return s[11];
  const int g0 = s[0];
  const int g1 = s[1];
  return g0 == 0 || g0 > g1 ? 1 : g1 / g0 + 1;
}

// 1 when weave mode row `mode` has a bottom weave: one column phase and no
// body feed table (s6).
bool has_bottom_weave(const std::vector<int>& weave_rows, int mode) {
  const int width = weave_rows[0];
  const size_t at = 1 + static_cast<size_t>(mode) * width;
  if (width < 16 || weave_rows.size() < at + width) return false;
  const int* s = &weave_rows[at];
  return phases_of(s) == 1 && s[6] == -1;
}

// Points the zone-mode-1 rows of mode table A whose weave has a bottom weave
// at the mapped mode numbers, and collects those weave modes.
void map_mode_rows(Registry& registry, int id, const std::vector<int>& weave_rows,
                   std::vector<int>& modes) {
  std::vector<int> t = read_i16(registry, id);
  for (int r = 0; !t.empty() && r < t[0]; ++r) {
    int* row = &t[1 + r * kModeRow];
    const int mode = row[5];
    if (row[3] != 1 || mode <= 0 || mode >= kMappedBase || !has_bottom_weave(weave_rows, mode))
      continue;
    row[5] = kMappedBase + mode;  // main weave mode
    row[9] = kMappedBase + mode;  // second weave mode
    bool known = false;
    for (int m : modes) known = known || m == mode;
    if (!known) modes.push_back(mode);
  }
  if (!t.empty()) put_i16(registry, id, t);
}

// An entry {mode; kind; n; values} of resources 1015 and 1016.
void add_map_entry(std::vector<int>& map, int mode, const std::vector<int>& values) {
  map.insert(map.end(), {mode, kSelectorAsIs, static_cast<int>(values.size())});
  map.insert(map.end(), values.begin(), values.end());
  ++map[0];
}

void build(Registry& registry, const Printer&) {
  std::vector<int> weave_rows = read_i16(registry, 1);
  if (weave_rows.empty()) return;
  const int width = weave_rows[0];
  std::vector<int> modes;
  for (int id : {1101, 1102, 1103}) map_mode_rows(registry, id, weave_rows, modes);

  std::vector<int> main_map = {0};
  std::vector<int> second_map = {0};
  for (int mode : modes) {
    const int variant = mode + kBottomVariant;
    const size_t from = 1 + static_cast<size_t>(mode) * width;
    const size_t to = 1 + static_cast<size_t>(variant) * width;
    if (weave_rows.size() < to + width) weave_rows.resize(to + width, -1);
    for (int i = 0; i < width; ++i) weave_rows[to + i] = weave_rows[from + i];
    weave_rows[to + 10] = kBodyFeedLessPitch;  // s10 zone 3 parameter
    // Selectors 1 to 4; every weave shares row 0 of resource 105.
    add_map_entry(main_map, kMappedBase + mode, {mode, variant, mode, mode});
    add_map_entry(
        second_map, kMappedBase + mode,
        {kNoBottomWeave, kBottomRowBase + 0, kPageToPrintable, kPageToPrintableOnBodyFeeds});
  }
  std::vector<int> bottom = {static_cast<int>(kBottomRow.size())};
  bottom.insert(bottom.end(), kBottomRow.begin(), kBottomRow.end());
  put_i16(registry, 1, weave_rows);
  put_i16(registry, 1015, main_map);
  put_i16(registry, 1016, second_map);
  put_i16(registry, 105, bottom);
}

const BuilderRegistration kWeaveBottom("weave bottom", build, 3);

}  // namespace
}  // namespace standin
