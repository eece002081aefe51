// Ink-ID correction driven step by step with hand-made resources: the page's
// records, the ink maps (980), binary ID data (990), the ranks and the
// corrected table and grey curve, the resources asked for by index version,
// and the refusal of malformed records and resources.
#include "color/ink_id_correction.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "color/color_context.h"
#include "platform/platform.h"
#include "tests/support/ink_id_fixture.h"

namespace {

using kvtest::Bytes;
using kvtest::IdFixture;
using kvtest::IdRun;

TEST(InkIdCorrection, NoRecordsAsksNothing) {
  IdFixture f;
  f.params.tags = nullptr;
  IdRun r = f.Run({});
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.asked, std::vector<int32_t>({-1}));
  EXPECT_EQ(f.table, f.original);
  // A table without tag 512 is the same.
  f.params.tags = &f.tags;
  f.tags.count = 1;
  f.tags.entries[0] = {1, 0};
  r = f.Run({});
  EXPECT_EQ(r.asked, std::vector<int32_t>({-1}));
  EXPECT_EQ(f.table, f.original);
}

// Curves of the tests: rank r maps v to min(255, v + r), so the rank applied
// to each channel shows in the table.
TEST(InkIdCorrection, BinaryIdDataCorrectsEveryChannel) {
  struct Case {
    const char* name;
    Bytes records;
    Bytes ink_map;
    Bytes id_data;
    std::vector<int> ranks;  // per table channel; empty: no change
  };
  const Bytes same = {0x43, 0x57, 0x3A, 1, 40, 41, 42, 43, 0xFE, 0xFF};
  const Bytes identity = {1, 0, 1, 2, 3, 0xFE, 0xFF};
  const Case cases[] = {
      // Type 2: {step 1, nc 0, lowest 32, upper 36, lower 0}; nc 0 corrects
      // even equal IDs: (0 - 32 + 50) / 1 = 18.
      {"type 2, equal IDs", same, identity, {2, 40, 41, 42, 43}, {18, 18, 18, 18}},
      // Type 3: {1, 0, 25, 50, 0}: (0 - 25 + 50) = 25; position 1 differs by
      // +2: 27; position 3 by -5: 20.
      {"type 3", same, identity, {3, 40, 39, 42, 48}, {25, 27, 25, 20}},
      // Byte 0 in 30..70: IDs from byte 0, presets {2, 3, 30, 20, 0}. Equal
      // IDs: no difference reaches 3, nothing changes.
      {"IDs first, equal",
       {0x43, 0x57, 0x3A, 1, 45, 46, 47, 48, 0xFE, 0xFF},
       identity,
       {45, 46, 47, 48},
       {}},
      // Position 3 differs by +3: (3 - 30 + 50) / 2 = 11; the others
      // (0 - 30 + 50) / 2 = 10.
      {"IDs first, one differs by 3",
       {0x43, 0x57, 0x3A, 1, 45, 46, 47, 51, 0xFE, 0xFF},
       identity,
       {45, 46, 47, 48},
       {10, 10, 10, 11}},
      // Type 0 as type 1; -3 gives (-3 - 30 + 50) / 2 = 8 (truncated).
      {"type 0, one differs by -3", same, identity, {0, 43, 41, 42, 43}, {8, 10, 10, 10}},
      // Ranks are held between the limits: +30 gives 48, lowered to 36; -30
      // gives -12, raised to 0.
      {"ranks limited",
       {0x43, 0x57, 0x3A, 1, 70, 10, 42, 43, 0xFE, 0xFF},
       identity,
       {2, 40, 40, 42, 43},
       {36, 0, 18, 18}},
      // Ink map of kind 1: position 0 feeds row 3, 1 row 0, 2 row 1, 3 row 2;
      // the entry of kind 2 before it is not ours. Position 3 differs by -2:
      // rank 16 lands on row 2.
      {"ink map permutes rows",
       same,
       {2, 3, 2, 1, 0, 0xFE, 1, 3, 0, 1, 2, 0xFE, 0xFF},
       {2, 40, 41, 42, 45},
       {18, 18, 16, 18}},
      // A map that names row 0 twice leaves row 3 to no position: channel 3
      // keeps its values.
      {"row named by no position",
       same,
       {1, 0, 1, 2, 0, 0xFE, 0xFF},
       {2, 40, 41, 42, 43},
       {18, 18, 18, 0}},
  };
  for (const Case& c : cases) {
    IdFixture f;
    f.SetRecords(c.records);
    IdRun r = f.Run({{980, c.ink_map}, {990, c.id_data}, {2950, kvtest::rank_curves()}});
    EXPECT_EQ(r.result, 0) << c.name;
    EXPECT_EQ(r.asked, std::vector<int32_t>({980, 990, 2950, -1})) << c.name;
    EXPECT_EQ(f.table, c.ranks.empty() ? f.original : f.Corrected(c.ranks)) << c.name;
  }
}

TEST(InkIdCorrection, EightChannelTablesCompareSevenIds) {
  IdFixture f(8);
  // Records of eight IDs against seven reference IDs: the correction ends
  // after the ID data without a change.
  f.SetRecords({0x43, 0x57, 0x3A, 1, 40, 40, 40, 40, 40, 40, 40, 40, 0xFE, 0xFF});
  const Bytes ids = {2, 40, 40, 40, 40, 40, 40, 40};
  IdRun r = f.Run({{980, {0xFF}}, {990, ids}});
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.asked, std::vector<int32_t>({980, 990, -1}));
  EXPECT_EQ(f.table, f.original);
  // Seven IDs: channels 0..6 through rank 18, channel 7 untouched.
  f.SetRecords({0x43, 0x57, 0x3A, 1, 40, 40, 40, 40, 40, 40, 40, 0xFE, 0xFF});
  r = f.Run({{980, {0xFF}}, {990, ids}, {2950, kvtest::rank_curves()}});
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(f.table, f.Corrected({18, 18, 18, 18, 18, 18, 18, 0}));
}

TEST(InkIdCorrection, UnusableRecordsCorrectNothing) {
  struct Case {
    const char* name;
    Bytes records;
  };
  const Case cases[] = {
      {"missing C W :", {0x43, 0x57, 0x3B, 1, 40, 0xFE, 0xFF}},
      {"second record without C W :",
       {0x43, 0x57, 0x3A, 1, 40, 0xFE, 0x43, 0x58, 0x3A, 1, 40, 0xFE, 0xFF}},
      {"fifth record",
       {0x43, 0x57, 0x3A, 1,    40,   0xFE, 0x43, 0x57, 0x3A, 1,    40,   0xFE, 0x43, 0x57, 0x3A, 1,
        40,   0xFE, 0x43, 0x57, 0x3A, 1,    40,   0xFE, 0x43, 0x57, 0x3A, 1,    40,   0xFE, 0xFF}},
      {"records of two kinds",
       {0x43, 0x57, 0x3A, 1, 40, 0xFE, 0x43, 0x57, 0x3A, 2, 40, 0xFE, 0xFF}},
      {"records of two lengths",
       {0x43, 0x57, 0x3A, 1, 40, 0xFE, 0x43, 0x57, 0x3A, 1, 40, 41, 0xFE, 0xFF}},
      {"value 0x80", {0x43, 0x57, 0x3A, 1, 40, 0x80, 0xFE, 0xFF}},
      {"21 values", {0x43, 0x57, 0x3A, 1,  1,  2,  3,  4,  5,  6,  7,  8,    9,   10,
                     11,   12,   13,   14, 15, 16, 17, 18, 19, 20, 21, 0xFE, 0xFF}},
  };
  for (const Case& c : cases) {
    IdFixture f;
    f.SetRecords(c.records);
    IdRun r = f.Run({});
    EXPECT_EQ(r.result, 0) << c.name;
    EXPECT_EQ(r.asked, std::vector<int32_t>({-1})) << c.name;
    EXPECT_EQ(f.table, f.original) << c.name;
  }
  // Twenty values and four records are still usable.
  IdFixture f;
  f.SetRecords({0x43, 0x57, 0x3A, 1,  1,  2,  3,  4,  5,  6,  7,  8,    9,
                10,   11,   12,   13, 14, 15, 16, 17, 18, 19, 20, 0xFE, 0xFF});
  IdCorrection* c = nullptr;
  int32_t id = 0;
  EXPECT_EQ(id_correction_open(&f.ctx, &f.params, &f.ctx.options, &id, &c), 0);
  EXPECT_EQ(id, 980);
  id_correction_close(c);
}

// Records that follow the rules but carry no IDs ask for a table block of 0
// rows, which cannot be had: the correction fails with 257.
TEST(InkIdCorrection, RecordsWithoutIdsFailWith257) {
  const struct {
    const char* name;
    Bytes records;
  } cases[] = {
      {"one record", {0x43, 0x57, 0x3A, 1, 0xFE, 0xFF}},
      {"two records", {0x43, 0x57, 0x3A, 1, 0xFE, 0x43, 0x57, 0x3A, 1, 0xFE, 0xFF}},
  };
  for (const auto& c : cases) {
    IdFixture f;
    f.SetRecords(c.records);
    IdCorrection* record = nullptr;
    int32_t id = 0;
    EXPECT_EQ(id_correction_open(&f.ctx, &f.params, &f.ctx.options, &id, &record), 257) << c.name;
    EXPECT_EQ(id, -1) << c.name;
    EXPECT_EQ(record, nullptr) << c.name;
    EXPECT_EQ(f.table, f.original) << c.name;
  }
}

TEST(InkIdCorrection, GreyCurveValuesGoThroughTheRows) {
  struct Case {
    const char* name;
    int value_bits;
    std::vector<uint16_t> values;
    std::vector<uint16_t> expected;
  };
  // Rank 18 on every channel: row[v] = min(255, v + 18).
  const Case cases[] = {
      {"8-bit values", 8, {0, 100, 237, 255}, {18, 118, 255, 255}},
      // s = 2: 401 = 4 x 100 + 1: 1 x (119 - 118) + (118 << 2) = 473; 400:
      // 118 << 2 = 472; 1022 = 4 x 255 + 2: k above 254 gives 255 << 2 = 1020;
      // 3: k 0, f 3: 3 x (19 - 18) + 0 = 75.
      {"10-bit values", 10, {401, 400, 1022, 3}, {473, 472, 1020, 75}},
      // s = 8, values read unsigned: 0x8000 is k 128: 146 << 8; 0x6401 is k 100,
      // f 1: 1 + (118 << 8); 0xFFFF is k 255: 255 << 8.
      {"16-bit values", 16, {0x8000, 0x6401, 0, 0xFFFF}, {0x9200, 0x7601, 0x1200, 0xFF00}},
      {"4-bit values are left alone", 4, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    IdFixture f;
    std::vector<uint16_t> values = c.values;
    GreyCurve curve{};
    curve.value_bits = c.value_bits;
    curve.node_count = 1;
    curve.channel_count = 4;
    curve.values = values.data();
    f.lut.grey_curve = &curve;
    f.SetRecords({0x43, 0x57, 0x3A, 1, 40, 41, 42, 43, 0xFE, 0xFF});
    IdRun r = f.Run({{980, {0xFF}}, {990, {2, 40, 41, 42, 43}}, {2950, kvtest::rank_curves()}});
    EXPECT_EQ(r.result, 0) << c.name;
    EXPECT_EQ(values, c.expected) << c.name;
  }
}

TEST(InkIdCorrection, MalformedResourcesAreRefused) {
  struct Case {
    const char* name;
    Bytes ink_map;
    Bytes id_data;
    std::vector<int32_t> asked;  // before the failure
  };
  const Case cases[] = {
      {"ink map row 20", {1, 0, 1, 20, 3, 0xFE, 0xFF}, {2, 40, 41, 42, 43}, {980}},
      {"ID data byte 0 of 10", {0xFF}, {10, 40, 41, 42, 43}, {980, 990}},
      {"ID data byte 0 of 71", {0xFF}, {71, 40, 41, 42, 43}, {980, 990}},
      {"text without four z", {0xFF}, {'z', 'z', 'z', 'y', '<', 0}, {980, 990}},
  };
  for (const Case& c : cases) {
    IdFixture f;
    f.SetRecords({0x43, 0x57, 0x3A, 1, 40, 41, 42, 43, 0xFE, 0xFF});
    IdRun r = f.Run({{980, c.ink_map}, {990, c.id_data}});
    EXPECT_EQ(r.result, kColorBadResource) << c.name;
    std::vector<int32_t> asked = c.asked;
    asked.push_back(-1);
    EXPECT_EQ(r.asked, asked) << c.name;
    EXPECT_EQ(f.table, f.original) << c.name;
  }
}

TEST(InkIdCorrection, InkMapEntriesLongerThanTwentyStopTheReading) {
  // The kind-1 entry's first four rows are copied (3, 2, 1, 0) before its
  // 21st byte stops the reading; the correction then maps position 0 to row 3.
  IdFixture f;
  f.SetRecords({0x43, 0x57, 0x3A, 1, 40, 41, 42, 41, 0xFE, 0xFF});
  Bytes map = {1, 3, 2, 1, 0};
  for (int i = 4; i < 21; ++i) map.push_back(static_cast<uint8_t>(i % 20));
  map.push_back(0xFE);
  map.push_back(0xFF);
  IdRun r = f.Run({{980, map}, {990, {2, 40, 41, 42, 43}}, {2950, kvtest::rank_curves()}});
  EXPECT_EQ(r.result, 0);
  // Position 3 (-2, rank 16) feeds row 0.
  EXPECT_EQ(f.table, f.Corrected({16, 18, 18, 18}));
}

TEST(InkIdCorrection, OlderIndexesNameTheCurvesThroughASecondIndex) {
  // Index version 300: the second index at id base + 900 selects the curves'
  // resource id with index kind 0.
  IdFixture f;
  f.ctx.index_version = 300;
  f.lut.dot_curve_id = 77;
  f.SetRecords({0x43, 0x57, 0x3A, 1, 40, 41, 42, 43, 0xFE, 0xFF});
  const std::string second =
      "// second index\n"
      "any line\n"
      "2500 200 M3 P0 720 720 K0 0 2\n"
      "2600 200 M3 P0 720 360 K0 0 2\n"
      "/end\n"
      "M0 M1 M2 M3\n"
      "P0\n"
      "K0\n"
      "CA\n";
  Bytes text(second.begin(), second.end());
  text.push_back(0);
  IdRun r = f.Run(
      {{980, {0xFF}}, {990, {2, 40, 41, 42, 43}}, {2900, text}, {2500, kvtest::rank_curves()}});
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.asked, std::vector<int32_t>({980, 990, 2900, 2500, -1}));
  EXPECT_EQ(f.table, f.Corrected({18, 18, 18, 18}));
  EXPECT_EQ(f.lut.dot_curve_id, 77);  // the finished table keeps its ids

  // A second index without a matching row.
  IdFixture g;
  g.ctx.index_version = 300;
  g.ctx.options.x_dpi = 1440;
  g.SetRecords({0x43, 0x57, 0x3A, 1, 40, 41, 42, 43, 0xFE, 0xFF});
  r = g.Run({{980, {0xFF}}, {990, {2, 40, 41, 42, 43}}, {2900, text}});
  EXPECT_EQ(r.result, kColorBadResource);
  EXPECT_EQ(r.asked, std::vector<int32_t>({980, 990, 2900, -1}));
}

TEST(InkIdCorrection, OpenFailsWhenMemoryFails) {
  IdFixture f;
  f.SetRecords({0x43, 0x57, 0x3A, 1, 40, 41, 42, 43, 0xFE, 0xFF});
  for (int n : {1, 2}) {
    platform_fail_handle_alloc_at(n);
    IdCorrection* c = nullptr;
    int32_t id = 5;
    EXPECT_EQ(id_correction_open(&f.ctx, &f.params, &f.ctx.options, &id, &c), kColorAllocFailed)
        << "allocation " << n;
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(id, -1);
    platform_fail_handle_alloc_at(0);
  }
}

}  // namespace
