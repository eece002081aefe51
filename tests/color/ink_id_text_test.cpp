// Ink-ID correction from ID texts (resource 990 beginning "zzzz"): the
// elements, the mode block that picks a rule by resolution, the n, a and m
// rules, mixing by ink set, the dual mode with its dot-size curve, and texts
// that are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "color/ink_id_correction.h"
#include "tests/support/ink_id_fixture.h"

namespace {

using kvtest::Bytes;
using kvtest::IdFixture;
using kvtest::IdRun;

Bytes text(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

// Presets: step 1, rank = difference - 32 + 50, limits 0..40, always applied.
const char kPresets[] =
    "<default_id_step=1>\n"
    "<default_id_lowest_value=32>\n"
    "<default_rank_lower_limmt=0>\n"
    "<default_rank_upper_limmt=40>\n"
    "<default_nc_range=0>\n";

// An ID text with the given reference rows and mode rows.
std::string id_text(const std::string& elements, const std::string& rows) {
  return "zzzz\n<ic_data>\n<!-- stand-in reference IDs -->\n<version=\"10_0\">\n<ink_num=4>\n" +
         elements + kPresets + "<mode>\nh_res v_res mode (rows follow) &\n" + rows +
         "</mode>\n</ic_data>\n";
}

Bytes records(std::initializer_list<std::vector<int>> rows) {
  Bytes out;
  for (const auto& r : rows) {
    out.insert(out.end(), {0x43, 0x57, 0x3A, 1});
    for (int v : r) out.push_back(static_cast<uint8_t>(v));
    out.push_back(0xFE);
  }
  out.push_back(0xFF);
  return out;
}

TEST(InkIdText, RulesPickedByResolution) {
  const std::string refs = "<id_row=2>\n<id=0:40-41-42-43>\n<id=1:30-31-32-33>\n";
  struct Case {
    const char* name;
    std::string elements;
    std::string rows;
    Bytes records;
    std::vector<int> ranks;
  };
  const Case cases[] = {
      // 1440 fails; the 720 x 720 row compares record 2 (35 31 32 33) with
      // reference row 1 (30 31 32 33): 5 - 32 + 50 = 23, the others 18.
      {"n rule of the matching row",
       refs,
       "1440 * single n 1 &\n720 720 single n 2 &\n* * single n 1 &\n",
       records({{40, 41, 42, 43}, {35, 31, 32, 33}}),
       {23, 18, 18, 18}},
      {"stars match anything",
       refs,
       "* 360 single n 2 &\n * * single n1 &\n",
       records({{45, 41, 42, 43}, {35, 31, 32, 33}}),
       {23, 18, 18, 18}},
      // a: record 44 45 46 49 (sum 184) shifts by (200 + 2 - 184) / 4 = 4 to
      // 48 49 50 53; reference 40 41 42 43 (sum 166) by 36 / 4 = 9 to 49 50 51
      // 52; differences -1 -1 -1 +1.
      {"a rule",
       refs,
       "* * single a 1 &\n",
       records({{44, 45, 46, 49}, {0, 0, 0, 0}}),
       {17, 17, 17, 19}},
      // m: reference 50 50 50 50 gives d = 0 and stays; record 40 50 60 94
      // (sum 244) gives d = 11: ((111 (x - 11 + 50) + 50) / 100) - 50 = 38,
      // 49, 60, 98; differences -12 -1 10 48: ranks 6 17 28 and 66 held at 40.
      {"m rule",
       "<id_row=1>\n<id=0:50-50-50-50>\n",
       "* * single m 1 &\n",
       records({{40, 50, 60, 94}}),
       {6, 17, 28, 40}},
      // Ink set 1 mixes positions 2 and 3: record 40 41 42 50 becomes 40 41 46,
      // reference 40 41 42 43 becomes 40 41 42; channel 3 is not corrected.
      // The element for ink set 9 before it is skipped.
      {"mixing for the ink set",
       refs + "<color_cnv=9:0,1:2>\n<color_cnv = 1 : 0:1:2,3>\n",
       "* * single n 1 &\n",
       records({{40, 41, 42, 50}}),
       {18, 18, 22, 0}},
  };
  for (const Case& c : cases) {
    IdFixture f;
    f.SetRecords(c.records);
    IdRun r = f.Run(
        {{980, {0xFF}}, {990, text(id_text(c.elements, c.rows))}, {2950, kvtest::rank_curves()}});
    EXPECT_EQ(r.result, 0) << c.name;
    EXPECT_EQ(r.asked, std::vector<int32_t>({980, 990, 2950, -1})) << c.name;
    EXPECT_EQ(f.table, f.Corrected(c.ranks)) << c.name;
  }
}

TEST(InkIdText, WordForms) {
  // Keywords are matched by the beginning of the word, closing tags by a
  // beginning of the element name; both version forms are taken.
  const char* texts[] = {
      "zzzz<ic_data><version=\"10_0\"><ink_numbers=4><id_row=1><id=0:40-41-42-43>"
      "<default_id_step=1><default_id_lowest_value=32><default_rank_upper_limmt=40>"
      "<mode>h_res mode&720 single n 1&</mode></ic_data>",
      "zzzz < ic > < version = \"10_0\" > <ink_num=4> <id_rowX=1> <id=0:40-41-42-43>"
      "<default_id_step=1><default_id_lowest_value=32><default_rank_upper_limmt=40>"
      "<mode> v_res mode & 720 single n 1 & </mo> </ic>",
  };
  for (const char* t : texts) {
    IdFixture f;
    f.SetRecords(records({{40, 41, 42, 45}}));
    IdRun r = f.Run({{980, {0xFF}}, {990, text(t)}, {2950, kvtest::rank_curves()}});
    EXPECT_EQ(r.result, 0) << t;
    EXPECT_EQ(f.table, f.Corrected({18, 18, 18, 20})) << t;
  }
}

TEST(InkIdText, RefusedTexts) {
  const std::string refs = "<id_row=1>\n<id=0:40-41-42-43>\n";
  const std::string good_rows = "* * single n 1 &\n";
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"opening element of another name", "zzzz<data></data>"},
      {"unknown keyword", id_text(refs + "<colour=1>\n", good_rows)},
      {"attribute without =", id_text(refs + "<ink_num 4>\n", good_rows)},
      {"attribute without >", id_text(refs + "<ink_num=4\n", good_rows)},
      {"version of another value", id_text(refs + "<version=\"9_00\">\n", good_rows)},
      {"no closing element", "zzzz<ic_data><ink_num=4>"},
      {"no closing element, NUL inside a comment", "zzzz<ic_data><!-- open"},
      {"id row 4", id_text(refs + "<id=4:1-2>\n", good_rows)},
      {"21 IDs in a row", id_text("<id_row=1>\n<id=0:1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16-"
                                  "17-18-19-20-21>\n",
                                  good_rows)},
      {"ink_num above 20", id_text(refs + "<ink_num=21>\n", good_rows)},
      {"a number of 11 digits", id_text(refs + "<default_nc_range=12345678901>\n", good_rows)},
      {"mix position 20", id_text(refs + "<color_cnv=1:20>\n", good_rows)},
      {"two mixing elements for the ink set",
       id_text(refs + "<color_cnv=1:0:1>\n<color_cnv=1:1:0>\n", good_rows)},
      {"unknown rule", id_text(refs, "* * triple n 1 &\n")},
      {"unknown letter", id_text(refs, "* * single x 1 &\n")},
      {"record number 0", id_text(refs, "* * single n 0 &\n")},
      {"record number beyond id_row", id_text(refs, "* * single n 2 &\n")},
      {"no row matches", id_text(refs, "1440 * single n 1 &\n")},
      {"condition word of another name",
       id_text(refs, "").replace(id_text(refs, "").find("h_res"), 5, "d_res")},
      {"eight conditions", "zzzz<ic_data>" + refs +
                               "<mode>h_res h_res h_res h_res h_res h_res h_res h_res mode &"
                               "* * * * * * * * single n 1 &</mode></ic_data>"},
      {"mean rule without reference IDs", id_text("<id_row=1>\n", "* * single a 1 &\n")},
      // Without default_id_step the rank would divide by zero.
      {"step 0",
       "zzzz<ic_data><ink_num=4>" + refs + "<mode>h_res mode&* single n 1&</mode></ic_data>"},
  };
  for (const Case& c : cases) {
    IdFixture f;
    f.SetRecords(records({{40, 41, 42, 43}}));
    IdRun r = f.Run({{980, {0xFF}}, {990, text(c.text)}});
    EXPECT_EQ(r.result, kColorBadResource) << c.name;
    EXPECT_EQ(r.asked, std::vector<int32_t>({980, 990, -1})) << c.name;
    EXPECT_EQ(f.table, f.original) << c.name;
  }
}

// A dot-size curve of three amounts per entry: amounts(e) gives entry e.
Bytes dot_curve(int version, int entries, int weight, void (*amounts)(int e, int a[3])) {
  const int value_bytes = version == 3 ? 2 : 1;
  const uint32_t total = 3 * value_bytes * entries + 42;
  Bytes b(32, 0);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(total >> (8 * i));
  b[4] = 0xFB, b[5] = 0x69, b[6] = 0xF7, b[7] = 0xDC;
  b[8] = static_cast<uint8_t>(version);
  b[16] = 3;
  b[18] = static_cast<uint8_t>(entries & 0xFF), b[19] = static_cast<uint8_t>(entries >> 8);
  if (version == 3) b[20] = 16;
  for (int e = 0; e < entries; ++e) {
    int a[3];
    amounts(e, a);
    for (int k = 0; k < 3; ++k) {
      b.push_back(static_cast<uint8_t>(a[k] & 0xFF));
      if (value_bytes == 2) b.push_back(static_cast<uint8_t>((a[k] >> 8) & 0xFF));
    }
  }
  b.push_back(static_cast<uint8_t>(weight & 0xFF));
  b.push_back(static_cast<uint8_t>((weight >> 8) & 0xFF));
  b.resize(total, 0);
  return b;
}

// No dots at levels 1..5, then amounts 10, 20, 30.
void amounts_from_6(int e, int a[3]) {
  const bool dots = e >= 6;
  a[0] = dots ? 10 : 0, a[1] = dots ? 20 : 0, a[2] = dots ? 30 : 0;
}
// The 512-entry form: odd entries from 7 on carry the dots.
void amounts_odd_from_7(int e, int a[3]) {
  const bool dots = e >= 7 && e % 2 == 1;
  a[0] = dots ? 10 : 0, a[1] = dots ? 20 : 0, a[2] = dots ? 30 : 0;
}

TEST(InkIdText, DualRuleCorrectsEveryToneLevel) {
  // Presets: step 1, lowest 40: rank = level ID - 40 + 10. Records 40, 43 and
  // 46 on every ink; reference 40. Level 0 is record 1: 40, rank 10. Levels
  // with dots: (10 x 40 + 20 x 43 + 30 x 46) / 60 = 2640 / 60 = 44, rank 14;
  // levels without dots keep the level below.
  const std::string t =
      "zzzz<ic_data><ink_num=4><id_row=3><id=0:40-40-40-40><id=1:0-0-0-0><id=2:0-0-0-0>"
      "<default_id_step=1><default_id_lowest_value=40><default_rank_upper_limmt=50>"
      "<mode>h_res mode&* dual n 1 n 2 n 3&</mode></ic_data>";
  struct Case {
    const char* name;
    Bytes curve;
    int first_dot_level;
  };
  const Case cases[] = {
      {"256 entries", dot_curve(0, 256, 3, amounts_from_6), 6},
      // Entry j takes entry 2j + 1: entry 3 (j = 3 takes 7) is the first with dots.
      {"512 entries", dot_curve(0, 512, 3, amounts_odd_from_7), 3},
      {"16-bit values", dot_curve(3, 256, 1000, amounts_from_6), 6},
  };
  for (const Case& c : cases) {
    IdFixture f;
    f.lut.dot_curve_id = 802;
    f.SetRecords(records({{40, 40, 40, 40}, {43, 43, 43, 43}, {46, 46, 46, 46}}));
    IdRun r = f.Run({{980, {0xFF}}, {990, text(t)}, {802, c.curve}, {2950, kvtest::rank_curves()}});
    EXPECT_EQ(r.result, 0) << c.name;
    EXPECT_EQ(r.asked, std::vector<int32_t>({980, 990, 802, 2950, -1})) << c.name;
    Bytes expected = f.original;
    for (uint8_t& v : expected) {
      const int corrected = v + (v == 0 ? 10 : v < c.first_dot_level ? 10 : 14);
      v = static_cast<uint8_t>(corrected > 255 ? 255 : corrected);
    }
    EXPECT_EQ(f.table, expected) << c.name;
  }
  // An older index has no dual mode; an unusable curve is refused.
  IdFixture old;
  old.ctx.index_version = 300;
  old.SetRecords(records({{40, 40, 40, 40}, {43, 43, 43, 43}, {46, 46, 46, 46}}));
  IdRun r = old.Run({{980, {0xFF}}, {990, text(t)}});
  EXPECT_EQ(r.result, kColorBadResource);
  EXPECT_EQ(r.asked, std::vector<int32_t>({980, 990, -1}));
  IdFixture bad;
  bad.lut.dot_curve_id = 802;
  bad.SetRecords(records({{40, 40, 40, 40}, {43, 43, 43, 43}, {46, 46, 46, 46}}));
  Bytes curve = dot_curve(2, 256, 3, amounts_from_6);
  r = bad.Run({{980, {0xFF}}, {990, text(t)}, {802, curve}});
  EXPECT_EQ(r.result, kColorBadResource);
  EXPECT_EQ(r.asked, std::vector<int32_t>({980, 990, 802, -1}));
}

TEST(ReadIcCurve, HeaderChecks) {
  struct Case {
    const char* name;
    Bytes curve;
    int32_t result;
  };
  auto spoil = [](Bytes b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
  };
  const Bytes v0 = dot_curve(0, 256, 7, amounts_from_6);
  const Bytes v3 = dot_curve(3, 256, 7, amounts_from_6);
  const Case cases[] = {
      {"version 0", v0, 0},
      {"version 3", v3, 0},
      {"total length 31", spoil(spoil(v0, 0, 31), 1, 0), 1},
      {"bad signature", spoil(v0, 5, 0x68), 1},
      {"total length one short", spoil(v0, 0, static_cast<uint8_t>(v0[0] - 1)), 1},
      {"version 2", spoil(v0, 8, 2), 2},
      {"version 3 with 8 bits", spoil(v3, 20, 8), 2},
      {"version 3 with shift 5", spoil(v3, 22, 5), 2},
      {"four channels", spoil(v0, 16, 4), 2},
      {"300 entries", spoil(spoil(v0, 18, 0x2C), 19, 1), 2},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> levels(512 * 4, -1);
    int32_t weights[3] = {0, 0, 0};
    int32_t count = 0, shift = -1;
    EXPECT_EQ(read_ic_curve(reinterpret_cast<int32_t(*)[4]>(levels.data()), weights, &count, &shift,
                            c.curve.data()),
              c.result)
        << c.name;
    if (c.result != 0) continue;
    EXPECT_EQ(count, 256) << c.name;
    EXPECT_EQ(shift, 0) << c.name;
    EXPECT_EQ(weights[0], 7) << c.name;
    EXPECT_EQ(weights[2], 7) << c.name;
    EXPECT_EQ(levels[6 * 4 + 0], 10) << c.name;
    EXPECT_EQ(levels[6 * 4 + 2], 30) << c.name;
    EXPECT_EQ(levels[5 * 4 + 1], 0) << c.name;
  }
}

}  // namespace
