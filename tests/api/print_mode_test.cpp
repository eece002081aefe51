// Print-mode table and selection: every row of both copies, the selection
// from keywords as the keyword interface makes it, the matching rules that
// the built-in rows never reach, and the halftone check.
#include "api/print_mode.h"

#include <gtest/gtest.h>

#include <string>

#include "api/option_tables.h"

namespace {

// Columns as the rows are listed: media, resolution, x dpi, y dpi, weave,
// bits per dot, direction rule, quality. Every row has halftone mask 2,
// colour force 0 and ink-set rule 2.
struct ExpectedRow {
  // Filled by position from the braces of kRows, so swapping two fields would compile and silently
  // change every row. The first row reads: media 1 at resolution 360, printed at 720 x 360 dpi
  // without weave, 2 bits per dot, direction rule 1, quality 0.
  int16_t media, resolution, x_dpi, y_dpi, weave, bits, direction, quality;
};

// The order is part of the expectation, because the selection tests name rows by their index here:
// 10 is media 317 at 2880 x 2880 dpi, and 24 to 26 are the three rows with direction rule 0.
// Inserting a row shifts the expected numbers in those tests.
constexpr ExpectedRow kRows[27] = {
    {1, 360, 720, 360, 0, 2, 1, 0},     {1, 360, 720, 360, 0, 2, 2, 2},
    {1, 720, 1440, 720, 1, 2, 2, 4},    {318, 360, 720, 720, 1, 2, 2, 3},
    {318, 720, 720, 720, 1, 2, 2, 3},   {318, 720, 1440, 720, 1, 2, 2, 4},
    {317, 360, 720, 720, 1, 2, 2, 3},   {317, 720, 720, 720, 1, 2, 2, 3},
    {317, 720, 1440, 720, 1, 2, 2, 4},  {317, 720, 2880, 1440, 1, 1, 2, 5},
    {317, 720, 2880, 2880, 1, 1, 2, 6}, {272, 720, 1440, 720, 1, 2, 2, 4},
    {272, 720, 2880, 1440, 1, 1, 2, 5}, {272, 720, 2880, 2880, 1, 1, 2, 6},
    {271, 360, 720, 720, 1, 2, 2, 3},   {271, 720, 720, 720, 1, 2, 2, 3},
    {271, 720, 1440, 720, 1, 2, 2, 4},  {271, 720, 2880, 1440, 1, 1, 2, 5},
    {271, 720, 2880, 2880, 1, 1, 2, 6}, {319, 360, 720, 720, 1, 2, 2, 3},
    {319, 720, 720, 720, 1, 2, 2, 3},   {319, 720, 1440, 720, 1, 2, 2, 4},
    {319, 720, 2880, 1440, 1, 1, 2, 5}, {319, 720, 2880, 2880, 1, 1, 2, 6},
    {2, 720, 2880, 1440, 1, 1, 0, 5},   {266, 720, 1440, 720, 1, 2, 0, 4},
    {285, 720, 1440, 720, 1, 2, 0, 4},
};

void expect_rows(const PrintModeTable& table, const char* copy) {
  SCOPED_TRACE(copy);
  // A failed ASSERT returns from this helper only, so the rows of a table with a wrong count are
  // not read while the caller still goes on to the other copy.
  ASSERT_EQ(table.count, 27);
  for (int i = 0; i < 27; ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const PrintModeRow& r = table.rows[i];
    const ExpectedRow& e = kRows[i];
    EXPECT_EQ(r.media, e.media);
    EXPECT_EQ(r.resolution, e.resolution);
    EXPECT_EQ(r.x_dpi, e.x_dpi);
    EXPECT_EQ(r.y_dpi, e.y_dpi);
    EXPECT_EQ(r.weave, e.weave);
    EXPECT_EQ(r.halftone_mask, 2);
    EXPECT_EQ(r.bits_per_dot, e.bits);
    EXPECT_EQ(r.direction, e.direction);
    EXPECT_EQ(r.quality, e.quality);
    EXPECT_EQ(r.color_force, 0);
    EXPECT_EQ(r.ink_set_rule, 2);
  }
}

TEST(PrintModeTable, BothCopiesHoldEveryRow) {
  expect_rows(color_print_modes, "colour copy");
  expect_rows(mono_print_modes, "monochrome copy");
}

// Both results are negative so that they cannot collide with a row index, which runs from 0 to 26.
// Keeping them apart shows whether a keyword was refused or the search found nothing.
constexpr int kNoRow = -1;
constexpr int kKeywordRefused = -2;

struct Job {
  const char* media;
  const char* resolution;
  const char* quality;
  const char* weave;
  const char* direction;
  // Last and with a default, so that most cases can leave it out and use the colour copy; 0
  // selects the monochrome one.
  int32_t ink_set_code = 4;
};

// The print-mode row for the keywords, as the keyword interface looks them
// up: a row index, kNoRow, or kKeywordRefused when a keyword has no value.
int select_for(const Job& job, const PrintModeRow** row_out = nullptr) {
  const int media = lookup_option(kMediaTypeOptions, job.media);
  const int resolution = lookup_option(kResolutionOptions, job.resolution);
  const int direction = lookup_option(kDirectionOptions, job.direction);
  const int weave = lookup_option(kWeaveOptions, job.weave);
  // Must come before the sum below: a refused direction (-1) plus weave ON (1) would give 0, which
  // looks like a valid request with both switched off.
  if (media == -1 || resolution == -1 || direction == -1 || weave == -1 ||
      lookup_option(kMediaKeywords, job.media) == -1) {
    return kKeywordRefused;
  }
  // Direction is 0 or 4 and weave 0, 1 or 2, so they occupy separate bits and adding them equals
  // ORing them: ON with SUPER gives 4 + 2 = 6.
  PrintModeRequest request{job.ink_set_code, resolution, media,
                           static_cast<uint32_t>(direction + weave), 1};
  // The quality goes in as a keyword and is not looked up here, so an unknown or NULL quality ends
  // as kNoRow and not as kKeywordRefused.
  const PrintModeRow* row = select_print_mode(job.quality, &request);
  EXPECT_EQ(request.ink_set, 1) << "ink set changed by a row with ink-set rule 2";
  // Written before the early return, so the caller's pointer becomes null when no row matches. It
  // stays untouched when a keyword is refused.
  if (row_out != nullptr) *row_out = row;
  if (row == nullptr) return kNoRow;
  // The subtraction at the end gives an index only if the row lies in this table, hence the two
  // range checks before it.
  const PrintModeTable& table = job.ink_set_code != 0 ? color_print_modes : mono_print_modes;
  EXPECT_GE(row, table.rows) << "row from the other copy";
  EXPECT_LT(row, table.rows + 27) << "row from the other copy";
  return static_cast<int>(row - table.rows);
}

TEST(PrintModeSelection, EdgeCases) {
  struct Case {
    const char* name;
    Job job;
    int expected;
  };
  // Weave works in one direction only: a row without weave refuses a request for ON or SUPER,
  // while a weave row also accepts OFF. That is why PLAIN PHOTO1440 with weave OFF still gives row
  // 2, but FINE720 with weave ON gives none.
  const Case cases[] = {
      {"GFILM has a media code but no row", {"GFILM", "720", "PHOTO1440", "ON", "OFF"}, kNoRow},
      {"DRAFT with direction OFF: row 0 needs ON, row 1 is FINE720",
       {"PLAIN", "360", "DRAFT", "OFF", "OFF"},
       kNoRow},
      {"DRAFT with direction ON", {"PLAIN", "360", "DRAFT", "OFF", "ON"}, 0},
      {"DRAFT with weave ON: row 0 has no weave", {"PLAIN", "360", "DRAFT", "ON", "ON"}, kNoRow},
      {"FINE720 with weave ON: row 1 has no weave",
       {"PLAIN", "360", "FINE720", "ON", "OFF"},
       kNoRow},
      {"FINE720 with weave SUPER", {"PLAIN", "360", "FINE720", "SUPER", "ON"}, kNoRow},
      {"FINE720 with weave OFF, direction OFF", {"PLAIN", "360", "FINE720", "OFF", "OFF"}, 1},
      {"FINE720 with weave OFF, direction ON", {"PLAIN", "360", "FINE720", "OFF", "ON"}, 1},
      {"PLAIN PHOTO1440 at 720", {"PLAIN", "720", "PHOTO1440", "OFF", "ON"}, 2},
      {"SPHOTO2880 on VQN", {"VQN", "720", "SPHOTO2880", "OFF", "OFF"}, 10},
      {"PHOTO2880 on VQN with weave SUPER", {"VQN", "720", "PHOTO2880", "SUPER", "ON"}, 9},
      {"TWX SFINE720 at 360", {"TWX", "360", "SFINE720", "ON", "ON"}, 3},
      {"TWX SFINE720 at 720", {"TWX", "720", "SFINE720", "ON", "ON"}, 4},
      {"KVPHOTO SFINE720 has no row at 360", {"KVPHOTO", "360", "SFINE720", "ON", "ON"}, kNoRow},
      {"STD360 has no row", {"PLAIN", "360", "STD360", "OFF", "ON"}, kNoRow},
      {"STD360 has no row at 720", {"VQN", "720", "STD360", "ON", "OFF"}, kNoRow},
      {"OHP with direction OFF", {"OHP", "720", "PHOTO2880", "ON", "OFF"}, 24},
      {"OHP with direction ON: row 24 needs OFF", {"OHP", "720", "PHOTO2880", "ON", "ON"}, kNoRow},
      {"IRON with direction ON: row 25 needs OFF",
       {"IRON", "720", "PHOTO1440", "ON", "ON"},
       kNoRow},
      {"MBOARD with direction OFF", {"MBOARD", "720", "PHOTO1440", "ON", "OFF"}, 26},
      {"resolution 120 has no row", {"PLAIN", "120", "DRAFT", "OFF", "ON"}, kNoRow},
      {"unknown quality keyword", {"PLAIN", "360", "FAST", "OFF", "ON"}, kNoRow},
      {"NULL quality keyword", {"PLAIN", "360", nullptr, "OFF", "ON"}, kNoRow},
      {"monochrome copy", {"VQN", "720", "SPHOTO2880", "OFF", "OFF", 0}, 10},
      {"weave keyword NONE", {"PLAIN", "360", "FINE720", "NONE", "ON"}, kKeywordRefused},
      {"weave keyword 1", {"PLAIN", "360", "FINE720", "1", "ON"}, kKeywordRefused},
      {"media keyword without a media code",
       {"FINE", "360", "FINE720", "OFF", "ON"},
       kKeywordRefused},
  };
  for (const Case& c : cases) EXPECT_EQ(select_for(c.job), c.expected) << c.name;
}

TEST(PrintModeSelection, GFilmFailsAtEveryQuality) {
  for (const char* resolution : {"120", "360", "720"}) {
    for (const char* quality :
         {"DRAFT", "STD360", "FINE720", "SFINE720", "PHOTO1440", "PHOTO2880", "SPHOTO2880"}) {
      for (const char* direction : {"OFF", "ON"}) {
        // GFILM has the media code 259, which no row of kRows carries, so all 3 x 7 x 2 = 42
        // combinations pass the keyword lookups and then find nothing.
        EXPECT_EQ(select_for({"GFILM", resolution, quality, "OFF", direction}), kNoRow)
            << resolution << " " << quality << " " << direction;
      }
    }
  }
}

TEST(PrintModeSelection, SuperPhotoOnVqnRow) {
  const PrintModeRow* row = nullptr;
  // Has to be an ASSERT, since the row is dereferenced next and is null if the selection failed.
  ASSERT_EQ(select_for({"VQN", "720", "SPHOTO2880", "OFF", "OFF"}, &row), 10);
  EXPECT_EQ(row->x_dpi, 2880);
  EXPECT_EQ(row->y_dpi, 2880);
  EXPECT_EQ(row->bits_per_dot, 1);
  EXPECT_EQ(row->weave, 1);  // ORed into option word A: weave switched on
}

// A row that differs from the base row only in the rule under test.
PrintModeRow rule_row(int16_t direction, int16_t ink_set_rule) {
  // Media 1, resolution 360 and quality 0 agree with the requests in the tests below, and weave 1
  // accepts any weave request. Only the two parameters are left to decide a match.
  return {1, 360, 720, 360, 1, 2, 2, direction, 0, 0, ink_set_rule};
}

TEST(PrintModeSelection, RulesTheBuiltInRowsNeverReach) {
  struct Case {
    const char* name;
    int16_t direction_rule;
    int16_t ink_set_rule;
    uint32_t option_a;
    int32_t ink_set;
    bool matches;
    int32_t ink_set_after;
  };
  // An option word of 4 means direction ON. Direction rule 0 wants OFF, 1 wants ON, and 2 leaves
  // the choice open, so the ink-set cases use 2. Ink-set rules 0 and 3 match ink set 3, rule 1
  // matches and rewrites the ink set to 3, and rule 2 leaves it alone.
  const Case cases[] = {
      {"direction rule 0, OFF", 0, 2, 0, 1, true, 1},
      {"direction rule 0, ON", 0, 2, 4, 1, false, 1},
      {"direction rule 1, ON", 1, 2, 4, 1, true, 1},
      {"direction rule 1, OFF", 1, 2, 0, 1, false, 1},
      {"direction rule 3 never matches", 3, 2, 4, 1, false, 1},
      {"direction rule -1 never matches", -1, 2, 0, 1, false, 1},
      {"ink-set rule 0 with ink set 3", 2, 0, 0, 3, true, 3},
      {"ink-set rule 0 with ink set 1", 2, 0, 0, 1, false, 1},
      {"ink-set rule 3 with ink set 3", 2, 3, 0, 3, true, 3},
      {"ink-set rule 3 with ink set 4", 2, 3, 0, 4, false, 4},
      {"ink-set rule 1 sets ink set 3", 2, 1, 0, 4, true, 3},
      {"ink-set rule 4 never matches", 2, 4, 0, 3, false, 3},
      {"weave requested on a weave row", 2, 2, 1, 1, true, 1},
  };
  for (const Case& c : cases) {
    const PrintModeRow rows[1] = {rule_row(c.direction_rule, c.ink_set_rule)};
    // Built anew for each case because a match can rewrite its ink set, which would otherwise leak
    // into the next case.
    PrintModeRequest request{4, 360, 1, c.option_a, c.ink_set};
    const PrintModeRow* row = find_print_mode(rows, 1, 0, &request);
    EXPECT_EQ(row != nullptr, c.matches) << c.name;
    // Checked for refusals too: a row that does not match must leave the caller's ink set as it
    // was.
    EXPECT_EQ(request.ink_set, c.ink_set_after) << c.name;
  }
}

TEST(PrintModeSelection, FirstMatchingRowWinsAndRulesAreTestedInOrder) {
  // Row 0 fails its direction rule, row 1 its ink-set rule (so its ink-set
  // rewrite must not happen), row 2 matches and rewrites.
  const PrintModeRow rows[3] = {rule_row(1, 1), rule_row(2, 4), rule_row(2, 1)};
  // Option word 0 makes row 0 fail, as its direction rule 1 needs ON. Ink set 6 differs from the 3
  // that rule 1 writes, so the rewrite becomes visible.
  PrintModeRequest request{4, 360, 1, 0, 6};
  EXPECT_EQ(find_print_mode(rows, 3, 0, &request), &rows[2]);
  EXPECT_EQ(request.ink_set, 3);
  // A count of 2 hides the matching row. The request now holds ink set 3 from the call above, but
  // that changes nothing: row 0 still fails on direction and row 1 on rule 4.
  EXPECT_EQ(find_print_mode(rows, 2, 0, &request), nullptr);
  EXPECT_EQ(select_print_mode("DRAFT", nullptr), nullptr);
}

TEST(HalftoneCheck, MethodsAgainstMasks) {
  struct Case {
    const char* name;
    int method;
    int16_t mask;
    bool refused;
  };
  // Each method has its own mask bit, 1 << method: method 0 needs 1, method 1 needs 2, method 3
  // needs 8. Method 2 is refused even with mask 0xFF, where its bit is set.
  const Case cases[] = {
      {"unknown keyword (-1)", -1, 2, true},  {"method 0, mask 2", 0, 2, true},
      {"method 1 (ED), mask 2", 1, 2, false}, {"method 2, mask 2", 2, 2, true},
      {"method 3, mask 2", 3, 2, true},       {"method 0, mask 1", 0, 1, false},
      {"method 3, mask 8", 3, 8, false},      {"method 2, mask 0xFF", 2, 0xFF, true},
      {"method 1, mask 0", 1, 0, true},
  };
  for (const Case& c : cases) {
    PrintModeRow row = rule_row(2, 2);
    row.halftone_mask = c.mask;
    // The function returns nonzero for a refusal, the reverse of a yes-or-no "allowed" answer.
    EXPECT_EQ(check_halftone_allowed(c.method, &row) != 0, c.refused) << c.name;
  }
  // Method 1 passes with mask 2, so this refusal comes from the missing row alone.
  EXPECT_NE(check_halftone_allowed(1, nullptr), 0);
  // Every built-in row allows ED and nothing else of the three methods.
  const int ed = lookup_option(kHalftoneOptions, "ED");
  for (const PrintModeRow& row : color_print_modes.rows) {
    EXPECT_EQ(check_halftone_allowed(ed, &row), 0);
    EXPECT_NE(check_halftone_allowed(0, &row), 0);
  }
}

}  // namespace
