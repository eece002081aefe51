// The tone record step: it never changes the table, and refuses a level
// count outside a byte.
#include <gtest/gtest.h>

#include <vector>

#include "color/color_context.h"
#include "color/table_passes.h"

namespace {

TEST(ToneRecord, LeavesTheTableAndChecksItsLevels) {
  // Filled with a constant, so a write into the record shows up in the comparison after the call.
  std::vector<uint8_t> record(1024, 7);
  TagValueTable with_record = {};
  with_record.count = 1;
  with_record.entries[0] = {257, reinterpret_cast<intptr_t>(record.data())};
  // A table that has an entry, but not tag 257, must behave like no table at all.
  TagValueTable other_tag = {};
  other_tag.count = 1;
  other_tag.entries[0] = {768, reinterpret_cast<intptr_t>(record.data())};
  const struct {
    const char* name;
    const TagValueTable* tags;
    // The range check applies only when a record is found: 300 passes without one, while 256 fails
    // with one. Both ends of the byte range, 0 and 255, are accepted.
    int32_t levels;  // the first legacy value
    int32_t result;
  } cases[] = {
      {"no tag table", nullptr, 300, 0},
      {"no tone record", &other_tag, 300, 0},
      {"record with 255 levels", &with_record, 255, 0},
      {"record with 0 levels", &with_record, 0, 0},
      {"record with 256 levels", &with_record, 256, kColorBadResource},
      {"record with negative levels", &with_record, -1, kColorBadResource},
  };
  for (const auto& c : cases) {
    // Eight nodes of four channels, 32 bytes. The whole table is compared, also in the refused
    // cases.
    std::vector<uint8_t> data(2 * 2 * 2 * 4, 0x3C);
    ColorLut3D lut = {};
    lut.channel_count = 4;
    lut.grid_count[0] = lut.grid_count[1] = lut.grid_count[2] = 2;
    lut.grid_count[3] = 1;
    lut.data = data.data();
    lut.legacy_values[0] = c.levels;
    ColorConvContext ctx = {};
    ctx.lut = &lut;
    ctx.params.tags = c.tags;
    EXPECT_EQ(color_apply_tone_record(&ctx), c.result) << c.name;
    EXPECT_EQ(data, std::vector<uint8_t>(data.size(), 0x3C)) << c.name;
    EXPECT_EQ(record, std::vector<uint8_t>(1024, 7)) << c.name;
  }
}

}  // namespace
