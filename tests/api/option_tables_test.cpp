// Option tables: every entry of all 16 tables in its order with its value,
// and the lookup's refusals.
#include "api/option_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps a hand-written copy of the option tables and holds the library's tables and its keyword
// lookup to it. The first test walks each null-terminated table beside its expected entries, then
// sends the expected keywords through lookup_option. The second passes keywords and table numbers
// that the lookup must answer with -1, and the third makes sure that flag values, which are
// negative as int, cannot be mistaken for that -1. The tests share only this constant list, so
// they can run in any order.
struct Entry {
  const char* keyword;
  int32_t value;
};

// The number serves both as index into option_tables and as the table argument of lookup_option;
// the name only labels failures.
struct TableCase {
  const char* name;
  int number;
  std::vector<Entry> entries;
};

// A constant above INT32_MAX would be a narrowing error inside the braces of an Entry, so the cast
// is explicit. The bits stay as they are: 0x80000001 becomes -2147483647.
int32_t word(uint32_t bits) { return static_cast<int32_t>(bits); }

const std::vector<TableCase>& expected_tables() {
  static const std::vector<TableCase> tables = {
      {"color_mode_options", 0, {{"COLOR", 1}, {"MONO", 0}}},
      {"color_kind_options", 1, {{"COLOR", 4}, {"MONO", 0}}},
      {"ink_set_options",
       2,
       {{"DEFAULT", 4}, {"CMYK", 1}, {"CMYKcm", 3}, {"CMYKcmDY", 4}, {"CMYKcmLK", 6}}},
      {"paper_size_options",
       3,
       {{"A6", 260},
        {"A5", 11},
        {"A4", 9},
        {"B5", 13},
        {"LGL", 5},
        {"LT", 1},
        {"PC", 263},
        {"DPC", 264},
        {"ENVC3", 272},
        {"ENVC4", 273},
        {"ENVY1", 274},
        {"ENVY2", 275},
        {"ENVY3", 276},
        {"ENVY4", 277},
        {"4X6", 280},
        {"L", 281},
        {"NC", 282},
        {"2L", 284},
        {"LL", 283}}},
      {"resolution_options", 4, {{"120", 120}, {"360", 360}, {"720", 720}}},
      {"media_type_options",
       5,
       {{"PLAIN", 1},
        {"OHP", 2},
        {"GFILM", 259},
        {"IRON", 266},
        {"KVMATT", 271},
        {"KVPHOTO", 272},
        {"MBOARD", 285},
        {"TWX", 318},
        {"VQN", 317},
        {"IJPC", 319}}},
      {"color_matching_options", 6, {{"PHOTO", 5}, {"GRAPH", 2}, {"AUTO", 11}, {"NONE", 4}}},
      {"halftone_options", 7, {{"ED", 1}}},
      {"direction_options", 8, {{"OFF", 0}, {"ON", 4}}},
      {"paper_source_options", 9, {{"AUTO", 7}, {"ROLL", 256}, {"TROLL", 257}, {"T4AUTO", 259}}},
      {"paper_source_flags",
       10,
       {{"AUTO", word(0x80000000u)},
        {"ROLL", word(0x80000001u)},
        {"TROLL", word(0x80000401u)},
        {"T4AUTO", word(0x80010010u)}}},
      {"media_keywords",
       11,
       {{"PLAIN", 0},   {"FINE", 0},   {"SFINE", 0},  {"OHP", 0},   {"GFILM", 0},   {"GPAPER", 0},
        {"BLFILM", 0},  {"IRON", 0},   {"KVMATT", 0}, {"SGLOS", 0}, {"KVPHOTO", 0}, {"PSEMI", 0},
        {"CDR", 0},     {"MBOARD", 0}, {"SFINE2", 0}, {"BWIP", 0},  {"DBSMATT", 0}, {"RDKQ", 0},
        {"ARCMATT", 0}, {"PSGLOS", 0}, {"PHOTOW", 0}, {"TWX", 0},   {"VQN", 0},     {"IJPC", 0}}},
      {"quality_options",
       12,
       {{"DRAFT", 0},
        {"STD360", 1},
        {"FINE720", 2},
        {"SFINE720", 3},
        {"PHOTO1440", 4},
        {"PHOTO2880", 5},
        {"SPHOTO2880", 6}}},
      {"weave_options", 13, {{"OFF", 0}, {"ON", 1}, {"SUPER", 2}}},
      {"roll_mode_options", 14, {{"NONE", 0}, {"1", 1}, {"2", 2}}},
      {"roll_mode_flags", 15, {{"NONE", 0}, {"1", 0x20}, {"2", 0x20}}},
  };
  return tables;
}

TEST(OptionTables, EveryEntryInOrderWithItsValue) {
  ASSERT_EQ(expected_tables().size(), 16u);
  for (const TableCase& t : expected_tables()) {
    SCOPED_TRACE(t.name);
    const OptionEntry* table = option_tables[t.number];
    ASSERT_NE(table, nullptr);
    // Declared outside the loop because its final value, the length of the real table, is compared
    // afterwards.
    size_t i = 0;
    for (; table[i].keyword != nullptr; ++i) {
      // Has to stop the test here: with a surplus entry in the real table, the next lines would
      // index past the end of the expected vector.
      ASSERT_LT(i, t.entries.size()) << "extra entry " << table[i].keyword;
      EXPECT_STREQ(table[i].keyword, t.entries[i].keyword) << "entry " << i;
      EXPECT_EQ(table[i].value, t.entries[i].value) << "entry " << i;
    }
    // Catches a table that ends too early, which the loop alone would accept because it only
    // compares entries that exist.
    EXPECT_EQ(i, t.entries.size());
    // Each keyword is found, and no earlier entry of the same keyword hides it.
    for (const Entry& e : t.entries) {
      EXPECT_EQ(lookup_option(t.number, e.keyword), e.value) << e.keyword;
    }
  }
}

TEST(OptionTables, LookupRefusals) {
  struct Case {
    const char* name;
    int table;
    const char* keyword;
  };
  const Case cases[] = {
      {"unknown media", kMediaTypeOptions, "GLOSSY"},
      {"keyword of another table", kMediaTypeOptions, "A4"},
      {"media keyword without a media code", kMediaTypeOptions, "FINE"},
      {"lower case", kColorModeOptions, "color"},
      {"prefix of a keyword", kInkSetOptions, "CMYKc"},
      {"keyword with a trailing space", kResolutionOptions, "360 "},
      {"empty keyword", kQualityOptions, ""},
      {"weave NONE", kWeaveOptions, "NONE"},
      {"weave 1", kWeaveOptions, "1"},
      {"NULL keyword", kHalftoneOptions, nullptr},
      {"table number -1", -1, "COLOR"},
      {"table number 16", 16, "COLOR"},
  };
  // One value stands for every kind of refusal. FINE, for instance, is listed in media_keywords
  // but not in media_type_options, so table 5 must refuse it.
  for (const Case& c : cases) EXPECT_EQ(lookup_option(c.table, c.keyword), -1) << c.name;
}

TEST(OptionTables, PaperSourceFlagsAreNotTheMissingValue) {
  for (const char* keyword : {"AUTO", "ROLL", "TROLL", "T4AUTO"}) {
    const int value = lookup_option(kPaperSourceFlags, keyword);
    // Both checks are needed: -1 is 0xFFFFFFFF and has the top bit set too, so the bit test alone
    // would accept a failed lookup.
    EXPECT_NE(value, -1) << keyword;
    EXPECT_NE(static_cast<uint32_t>(value) & 0x80000000u, 0u) << keyword;
  }
}

}  // namespace
