// The Original engine on the monochrome colour table that the colour engine
// builds from the stand-in library: the whole set-up and screened lines.
#include <gtest/gtest.h>

#include <vector>

#include "color/color_engine.h"
#include "halftone/original/original_engine.h"
#include "standin/control.h"
#include "tests/support/color_resources.h"
#include "tests/support/original_resources.h"
#include "tests/support/standin_control.h"

namespace {

struct MonoPage {
  const char* name;
  int medium, x_dpi, y_dpi, bits;
  std::vector<int> asked;  // ids the halftone engine asks, in order
};

void PrintTo(const MonoPage& p, std::ostream* os) { *os << p.name; }

class OriginalOnColourTable : public ::testing::TestWithParam<MonoPage> {};

TEST_P(OriginalOnColourTable, SetsUpAndScreensBlackAndWhite) {
  const MonoPage& p = GetParam();
  kvtest::StandIn lib("libkv418tR1.so");
  ASSERT_TRUE(lib.loaded());
  lib.Reset();
  kvtest::PageSetup page;
  page.options.pixel_format = 0;
  page.options.ink_set = 0;
  page.options.x_dpi = p.x_dpi;
  page.options.y_dpi = p.y_dpi;
  page.options.bits_per_dot = p.bits;
  page.options.line_width = 64;
  page.params.matching_type = 0;
  page.params.config_value = p.medium;
  kvtest::OpenEngine colour(page);
  ASSERT_EQ(colour.open_result(), 0);
  int32_t id = colour.next_id();
  int32_t result = 0;
  for (int step = 0; result == 0 && id != -1 && step < 64; ++step) {
    const void* data = lib.GetLut(id);
    ASSERT_NE(data, nullptr) << "id " << id;
    result = color_conv_set_resource(colour.ctx(), static_cast<const uint8_t*>(data), &id, 0);
  }
  ASSERT_EQ(result, 0);
  ASSERT_EQ(id, -1);

  kvtest::OriginalEngine engine;
  ASSERT_EQ(engine.Open(page.options, colour.lut()), 0);
  std::vector<int> asked = {engine.next_id()};
  for (int step = 0; step < 8 && engine.next_id() >= 0; ++step) {
    const void* data = lib.GetLut(engine.next_id());
    ASSERT_NE(data, nullptr) << "id " << engine.next_id();
    ASSERT_EQ(engine.FeedRaw(data), 0) << "id " << asked.back();
    asked.push_back(engine.next_id());
  }
  EXPECT_EQ(asked, p.asked);

  // Black gives full dots: large dots of two bits, or every bit of one.
  const std::vector<uint8_t> black(64, 0);
  std::vector<uint8_t> row(16, 0);
  ASSERT_EQ(engine.Process(black.data(), nullptr, row.data(), nullptr, 0, 0, 16, 0, 1, 0), 0);
  EXPECT_EQ(row[0], 0xFF);
  EXPECT_EQ(row[1], 0xFF);
  // White gives none, on the next line as on a fresh one.
  const std::vector<uint8_t> white(64, 255);
  std::vector<uint8_t> blank(16, 0);
  ASSERT_EQ(engine.Process(white.data(), nullptr, blank.data(), nullptr, 0, 0, 64, 0, 1, 1), 0);
  EXPECT_EQ(blank, std::vector<uint8_t>(16, 0));
}

// Media 4 (KVMATT) prints every mode.
INSTANTIATE_TEST_SUITE_P(
    MonoPages, OriginalOnColourTable,
    ::testing::Values(MonoPage{"cascade 720 x 720", 4, 720, 720, 2, {310, 311, 312, 811, -1}},
                      MonoPage{"cascade 1440 x 720", 4, 1440, 720, 2, {310, 311, 314, 811, -1}},
                      MonoPage{"cascade 720 x 360", 1, 720, 360, 2, {310, 311, 313, 811, -1}},
                      MonoPage{"random 2880 x 1440", 4, 2880, 1440, 1, {310, 313, 812, -1}},
                      MonoPage{"random 2880 x 2880", 4, 2880, 2880, 1, {310, 312, 812, -1}}));

}  // namespace
