// Print-mode table and the selection of a job's row.
#include "api/print_mode.h"

#include "api/option_tables.h"

// Fields: media, resolution, x dpi, y dpi, weave, halftone mask, bits per dot,
// direction rule, quality, colour force, ink-set rule.
constexpr PrintModeTable color_print_modes = {
    kPrintModeRowCount,
    {
        {1, 360, 720, 360, 0, 2, 2, 1, 0, 0, 2},      // 0
        {1, 360, 720, 360, 0, 2, 2, 2, 2, 0, 2},      // 1
        {1, 720, 1440, 720, 1, 2, 2, 2, 4, 0, 2},     // 2
        {318, 360, 720, 720, 1, 2, 2, 2, 3, 0, 2},    // 3
        {318, 720, 720, 720, 1, 2, 2, 2, 3, 0, 2},    // 4
        {318, 720, 1440, 720, 1, 2, 2, 2, 4, 0, 2},   // 5
        {317, 360, 720, 720, 1, 2, 2, 2, 3, 0, 2},    // 6
        {317, 720, 720, 720, 1, 2, 2, 2, 3, 0, 2},    // 7
        {317, 720, 1440, 720, 1, 2, 2, 2, 4, 0, 2},   // 8
        {317, 720, 2880, 1440, 1, 2, 1, 2, 5, 0, 2},  // 9
        {317, 720, 2880, 2880, 1, 2, 1, 2, 6, 0, 2},  // 10
        {272, 720, 1440, 720, 1, 2, 2, 2, 4, 0, 2},   // 11
        {272, 720, 2880, 1440, 1, 2, 1, 2, 5, 0, 2},  // 12
        {272, 720, 2880, 2880, 1, 2, 1, 2, 6, 0, 2},  // 13
        {271, 360, 720, 720, 1, 2, 2, 2, 3, 0, 2},    // 14
        {271, 720, 720, 720, 1, 2, 2, 2, 3, 0, 2},    // 15
        {271, 720, 1440, 720, 1, 2, 2, 2, 4, 0, 2},   // 16
        {271, 720, 2880, 1440, 1, 2, 1, 2, 5, 0, 2},  // 17
        {271, 720, 2880, 2880, 1, 2, 1, 2, 6, 0, 2},  // 18
        {319, 360, 720, 720, 1, 2, 2, 2, 3, 0, 2},    // 19
        {319, 720, 720, 720, 1, 2, 2, 2, 3, 0, 2},    // 20
        {319, 720, 1440, 720, 1, 2, 2, 2, 4, 0, 2},   // 21
        {319, 720, 2880, 1440, 1, 2, 1, 2, 5, 0, 2},  // 22
        {319, 720, 2880, 2880, 1, 2, 1, 2, 6, 0, 2},  // 23
        {2, 720, 2880, 1440, 1, 2, 1, 0, 5, 0, 2},    // 24
        {266, 720, 1440, 720, 1, 2, 2, 0, 4, 0, 2},   // 25
        {285, 720, 1440, 720, 1, 2, 2, 0, 4, 0, 2},   // 26
    },
};

// A copy of the colour table, so a monochrome job gets the same row as a colour job with the same
// keywords.
constexpr PrintModeTable mono_print_modes = color_print_modes;

namespace {

constexpr uint32_t kWeaveBits = 0x3;
constexpr uint32_t kDirectionBit = 0x4;

// Rule 0 needs direction OFF, rule 1 needs ON, and rule 2 takes both. PLAIN at 360 in DRAFT
// quality thus needs ON, while OHP needs OFF.
bool direction_accepts(int16_t rule, uint32_t option_a) {
  const bool on = (option_a & kDirectionBit) != 0;
  switch (rule) {
    case 0:
      return !on;
    case 1:
      return on;
    case 2:
      return true;
    default:
      return false;
  }
}

// Rule 1 accepts every ink set; the caller then changes it to 3.
bool ink_set_accepts(int16_t rule, int32_t ink_set) {
  // Rules 0 and 3 admit just ink set 3, the CMYKcm keyword. The rows above all use rule 2, so
  // there the ink set rejects nothing.
  switch (rule) {
    case 0:
    case 3:
      return ink_set == 3;
    case 1:
    case 2:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The first row that passes every test wins, so row order matters if rows overlap. For media 1,
// resolution 720, quality 4 and option_a 5, rows 0 and 1 fail on resolution and row 2 matches,
// giving 1440 x 720 dpi.
const PrintModeRow* find_print_mode(const PrintModeRow* rows, unsigned count, int quality,
                                    PrintModeRequest* request) {
  if (rows == nullptr || request == nullptr) return nullptr;
  for (unsigned i = 0; i < count; ++i) {
    const PrintModeRow& row = rows[i];
    if (row.media != request->media || row.resolution != request->input_x_res ||
        row.quality != quality) {
      continue;
    }
    // This works one way: a request for weave skips rows without it, but a request with weave OFF
    // can still get a row that weaves.
    if ((request->option_a & kWeaveBits) != 0 && row.weave == 0) continue;
    if (!direction_accepts(row.direction, request->option_a)) continue;
    if (!ink_set_accepts(row.ink_set_rule, request->ink_set)) continue;
    // Written after all tests have passed, so a failed search leaves the request unchanged. Job
    // setup reads the ink set back from the request to choose the resource library.
    if (row.ink_set_rule == 1) request->ink_set = 3;
    return &row;
  }
  return nullptr;
}

const PrintModeRow* select_print_mode(const char* quality_keyword, PrintModeRequest* request) {
  if (request == nullptr) return nullptr;
  const int quality = lookup_option(kQualityOptions, quality_keyword);
  if (quality == -1) return nullptr;
  const PrintModeTable& table = request->ink_set_code != 0 ? color_print_modes : mono_print_modes;
  // The cap keeps the search within kPrintModeRowCount rows even if a table's count field is
  // larger.
  const unsigned count = table.count < kPrintModeRowCount ? table.count : kPrintModeRowCount;
  return find_print_mode(table.rows, count, quality, request);
}

// Returns 0 when the method is allowed and 1 when refused. ED is method 1, which maps to bit 2; a
// row with mask 2 gives 2 & 2, so the result is 0.
int check_halftone_allowed(int halftone_method, const PrintModeRow* row) {
  if (row == nullptr) return 1;
  int bit = 0;
  switch (halftone_method) {
    case 0:
      bit = 1;
      break;
    case 1:
      bit = 2;
      break;
    case 3:
      bit = 8;
      break;
    // Other methods, including the -1 of an unknown keyword, leave bit at 0, which matches no mask
    // and is refused.
    default:
      break;
  }
  return (bit & row->halftone_mask) == 0 ? 1 : 0;
}
