// The Original engine on the colour tables that the colour engine builds from
// the stand-in library, for monochrome and four-plane pages: the whole set-up
// and screened lines.
#include <gtest/gtest.h>

#include <vector>

#include "color/color_engine.h"
#include "halftone/original/original_engine.h"
#include "standin/control.h"
#include "tests/support/color_resources.h"
#include "tests/support/original_resources.h"
#include "tests/support/standin_control.h"

namespace {

// Opens the Original engine on the colour table and feeds it until it asks
// for no more; the ids it asked, in order.
void SetUpEngine(kvtest::StandIn& lib, kvtest::OriginalEngine& engine,
                 const ConversionOptions& options, const ColorLut3D* lut, std::vector<int>* asked) {
  ASSERT_EQ(engine.Open(options, lut), 0);
  asked->push_back(engine.next_id());
  for (int step = 0; step < 8 && engine.next_id() >= 0; ++step) {
    const void* data = lib.GetLut(engine.next_id());
    ASSERT_NE(data, nullptr) << "id " << engine.next_id();
    ASSERT_EQ(engine.FeedRaw(data), 0) << "id " << asked->back();
    asked->push_back(engine.next_id());
  }
}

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
  ASSERT_NO_FATAL_FAILURE(kvtest::BuildColourTable(lib, colour));

  kvtest::OriginalEngine engine;
  std::vector<int> asked;
  ASSERT_NO_FATAL_FAILURE(SetUpEngine(lib, engine, page.options, colour.lut(), &asked));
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

// An RGB page of ink-set code 5: the colour engine picks the four-plane rows
// by the second printer configuration value 5.
struct FourPlanePage {
  const char* name;
  const char* library;
  int matching_type, medium, x_dpi, y_dpi;
  std::vector<int> asked;
};

void PrintTo(const FourPlanePage& p, std::ostream* os) { *os << p.name; }

class FourPlanesOnColourTable : public ::testing::TestWithParam<FourPlanePage> {};

TEST_P(FourPlanesOnColourTable, SetsUpAndScreensBlackAndWhite) {
  const FourPlanePage& p = GetParam();
  kvtest::StandIn lib(p.library);
  ASSERT_TRUE(lib.loaded());
  lib.Reset();
  kvtest::PageSetup page;
  page.options.pixel_format = 1;
  page.options.ink_set = 5;
  page.options.x_dpi = p.x_dpi;
  page.options.y_dpi = p.y_dpi;
  page.options.bits_per_dot = 2;
  page.options.line_width = 64;
  page.params.matching_type = p.matching_type;
  page.params.config_value = p.medium;
  page.params.config_value2 = 5;
  kvtest::OpenEngine colour(page);
  ASSERT_NO_FATAL_FAILURE(kvtest::BuildColourTable(lib, colour));
  const ColorLut3D* lut = colour.lut();
  EXPECT_EQ(lut->halftone_id, 320);
  EXPECT_EQ(lut->channel_count, 4);

  kvtest::OriginalEngine engine;
  std::vector<int> asked;
  ASSERT_NO_FATAL_FAILURE(SetUpEngine(lib, engine, page.options, lut, &asked));
  EXPECT_EQ(asked, p.asked);

  // 32 dots of two bits: 8 bytes per plane, planes 0..3 (C M Y K) at the stride.
  constexpr uint32_t kStride = 16;
  const std::vector<uint8_t> black(3 * 32, 0);
  std::vector<uint8_t> planes(4 * kStride, 0);
  ASSERT_EQ(engine.Process(black.data(), nullptr, planes.data(), nullptr, kStride, 0, 32, 0, 1, 0),
            0);
  // Black is full black ink: large dots (code 3) in every position of plane 3.
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(planes[3 * kStride + i], 0xFF) << "byte " << i;
  const std::vector<uint8_t> white(3 * 32, 255);
  std::vector<uint8_t> blank(4 * kStride, 0);
  ASSERT_EQ(engine.Process(white.data(), nullptr, blank.data(), nullptr, kStride, 0, 32, 0, 1, 1),
            0);
  EXPECT_EQ(blank, std::vector<uint8_t>(4 * kStride, 0));
}

// Entries of the id list 320 by resolution: 322 for 720 x 720, 323 for 720 x 360.
INSTANTIATE_TEST_SUITE_P(
    FourPlanePages, FourPlanesOnColourTable,
    ::testing::Values(
        FourPlanePage{
            "PLAIN 720 x 360 standard", "libkv418tR1.so", 0, 1, 720, 360, {320, 321, 323, 821, -1}},
        FourPlanePage{
            "KVMATT 720 x 720 GRAPH", "libkv418tR1.so", 2, 4, 720, 720, {320, 321, 322, 821, -1}},
        FourPlanePage{"TWX 720 x 720 PHOTO, seven-ink library",
                      "libkv418tR2.so",
                      5,
                      8,
                      720,
                      720,
                      {320, 321, 322, 821, -1}}));

}  // namespace
