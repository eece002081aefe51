// Job settings of every version read as version 5.
#include "job/settings_upgrade.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Distinct addresses for the pointer fields; never dereferenced.
template <typename T>
const T* fake(uintptr_t n) {
  // Scaling by 0x100 gives 0x100 for 1 up to 0x600 for 6, so none of the fakes equals nullptr and
  // a dropped pointer differs from a kept one.
  return reinterpret_cast<const T*>(n * 0x100);
}

// Fills the fields with values that differ between neighbours, such as 360 and 720 or 2900 and
// 2800, so that a field copied from the wrong place fails its own check. Give a new field a value
// other than zero, or its loss would go unnoticed.
JobSettings patterned(uint16_t version) {
  JobSettings s = {};
  s.version = version;
  s.pixel_format = 1;
  s.ink_set_code = 4;
  s.input_x_dpi = 360;
  s.input_y_dpi = 720;
  s.output_x_dpi = 1440;
  s.output_y_dpi = 2880;
  s.paper_width = 2976;
  s.paper_length = 4209;
  s.page_width = 2900;
  s.page_length = 4100;
  s.page_width2 = 2800;
  s.page_length2 = 4000;
  s.left_offset = 13;
  s.top_margin = 42;
  s.media_code = 317;
  s.bits_per_dot = 2;
  s.copies = 3;
  s.option_a = 0x5;
  s.option_b = 0x80010010u;
  s.reserved = 0;
  s.paper_source = 259;
  s.paper_size = 9;
  s.mode_variant = -1;
  s.raw_data = fake<RawDataRecord>(1);
  // Must differ from ink_set_code, which is 4: the tests tell a kept ink set from a replaced one
  // by 6 against 4.
  s.ink_set = 6;
  s.roll_mode = fake<RollModeRecord>(2);
  s.extra_key = 77;
  s.head_offset = fake<char>(3);
  s.ext = fake<ExtSettingsRecord>(4);
  s.job_name = fake<JobNameRecord>(5);
  s.size_override = fake<SizeOverrideRecord>(6);
  return s;
}

// The flags are cumulative: a version that keeps one group of fields also keeps the groups of the
// versions below it.
struct UpgradeCase {
  const char* name;
  uint16_t version;
  bool raw;  // the raw-data pointer is kept
  bool v3;   // ink set and roll pointer are kept
  bool v4;   // the four words at 108..120 are kept
  bool v5;   // the size-override pointer is kept
};

class UpgradeTest : public testing::TestWithParam<UpgradeCase> {};

TEST_P(UpgradeTest, KeepsTheFieldsOfItsVersion) {
  const UpgradeCase& c = GetParam();
  const JobSettings in = patterned(c.version);
  JobSettings out;
  // Starts away from the expected 5, so the version check passes only if the call wrote the field.
  out.version = 0;
  ASSERT_EQ(upgrade_job_settings(&in, &out), 1);

  EXPECT_EQ(out.version, 5);
  EXPECT_EQ(out.pixel_format, 1);
  EXPECT_EQ(out.ink_set_code, 4);
  EXPECT_EQ(out.input_x_dpi, 360);
  EXPECT_EQ(out.input_y_dpi, 720);
  EXPECT_EQ(out.output_x_dpi, 1440);
  EXPECT_EQ(out.output_y_dpi, 2880);
  EXPECT_EQ(out.paper_width, 2976);
  EXPECT_EQ(out.paper_length, 4209);
  EXPECT_EQ(out.page_width, 2900);
  EXPECT_EQ(out.page_length, 4100);
  EXPECT_EQ(out.page_width2, 2800);
  EXPECT_EQ(out.page_length2, 4000);
  EXPECT_EQ(out.left_offset, 13);
  EXPECT_EQ(out.top_margin, 42);
  EXPECT_EQ(out.media_code, 317);
  EXPECT_EQ(out.bits_per_dot, 2);
  EXPECT_EQ(out.copies, 3);
  EXPECT_EQ(out.option_a, 0x5u);
  EXPECT_EQ(out.option_b, 0x80010010u);
  EXPECT_EQ(out.paper_source, 259);
  EXPECT_EQ(out.paper_size, 9);
  EXPECT_EQ(out.mode_variant, -1);

  EXPECT_EQ(out.raw_data, c.raw ? fake<RawDataRecord>(1) : nullptr);
  // Before version 3 the ink set is the ink-set code.
  EXPECT_EQ(out.ink_set, c.v3 ? 6 : 4);
  EXPECT_EQ(out.roll_mode, c.v3 ? fake<RollModeRecord>(2) : nullptr);
  EXPECT_EQ(out.extra_key, c.v4 ? 77 : 0);
  EXPECT_EQ(out.head_offset, c.v4 ? fake<char>(3) : nullptr);
  EXPECT_EQ(out.ext, c.v4 ? fake<ExtSettingsRecord>(4) : nullptr);
  EXPECT_EQ(out.job_name, c.v4 ? fake<JobNameRecord>(5) : nullptr);
  EXPECT_EQ(out.size_override, c.v5 ? fake<SizeOverrideRecord>(6) : nullptr);
}

// Versions 6 and 0xFFFF expect the same result as 5, so a version above 5 is accepted and not
// refused. The generated names must be unique and hold only letters, digits and underscores, as
// gtest demands.
INSTANTIATE_TEST_SUITE_P(
    Versions, UpgradeTest,
    testing::Values(UpgradeCase{"version1", 1, false, false, false, false},
                    UpgradeCase{"version2", 2, true, false, false, false},
                    UpgradeCase{"version3", 3, true, true, false, false},
                    UpgradeCase{"version4", 4, true, true, true, false},
                    UpgradeCase{"version5", 5, true, true, true, true},
                    UpgradeCase{"version6_reads_as_5", 6, true, true, true, true},
                    UpgradeCase{"version0xFFFF_reads_as_5", 0xFFFF, true, true, true, true}),
    [](const testing::TestParamInfo<UpgradeCase>& info) { return std::string(info.param.name); });

TEST(Upgrade, VersionZeroAndNullAreRefused) {
  const JobSettings in = patterned(0);
  // Starts at 3, so either a copied 0 or an upgraded 5 would show as a change.
  JobSettings out = patterned(3);
  EXPECT_EQ(upgrade_job_settings(&in, &out), 0);
  EXPECT_EQ(out.version, 3);  // untouched
  EXPECT_EQ(upgrade_job_settings(nullptr, &out), 0);
}

// With one struct as source and target, the old version 2 has to decide what is kept even though 5
// is written over it. Treating the struct as version 5 halfway would leave the ink set at 6 and
// the roll pointer set.
TEST(Upgrade, InPlaceUpgradeIsAllowed) {
  JobSettings s = patterned(2);
  ASSERT_EQ(upgrade_job_settings(&s, &s), 1);
  EXPECT_EQ(s.version, 5);
  EXPECT_EQ(s.ink_set, 4);
  EXPECT_EQ(s.raw_data, fake<RawDataRecord>(1));
  EXPECT_EQ(s.roll_mode, nullptr);
}

}  // namespace
