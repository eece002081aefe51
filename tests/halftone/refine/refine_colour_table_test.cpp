// The Refine engine on the colour table that the colour engine builds from
// the stand-in library: the whole set-up, including the resampling onto the
// 64-point grid, and a screened line.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "color/color_engine.h"
#include "halftone/refine/refine_api.h"
#include "tests/support/color_resources.h"
#include "tests/support/refine_fixture.h"
#include "tests/support/standin_control.h"

namespace {

struct PageCase {
  const char* name;
  const char* library;
  int ink_set, planes;
  int type, medium, x_dpi, y_dpi, bits;  // a page the stand-in's profile index holds
  // The id expected second in the library's log. In these cases two-bit pages, whose x_dpi is
  // twice y_dpi, take 702; one-bit pages with equal resolutions take 701.
  int matrix_id;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class RefineOnColourTable : public ::testing::TestWithParam<PageCase> {};

TEST_P(RefineOnColourTable, SetsUpAndScreens) {
  const PageCase& c = GetParam();
  kvtest::StandIn lib(c.library);
  ASSERT_TRUE(lib.loaded());
  lib.Reset();
  kvtest::PageSetup page;
  page.options.ink_set = c.ink_set;
  page.options.x_dpi = c.x_dpi;
  page.options.y_dpi = c.y_dpi;
  page.options.bits_per_dot = c.bits;
  page.params.matching_type = c.type;
  page.params.config_value = c.medium;
  page.options.line_width = 64;
  kvtest::OpenEngine colour(page);
  // A fatal failure inside the helper returns only from the helper, so the wrapper is needed to
  // end this test too.
  ASSERT_NO_FATAL_FAILURE(kvtest::BuildColourTable(lib, colour));
  const ColorLut3D* lut = colour.lut();
  ASSERT_NE(lut, nullptr);

  // Building the colour table can log requests of its own; clearing them here lets the positions
  // checked below count from the engine's first resource.
  lib.ClearLog();
  const ColorLut3D* luts[2] = {lut, nullptr};
  int32_t id = -1;
  void* handle = nullptr;
  ASSERT_EQ(Refine_HalftoneOpen(&page.options, luts, nullptr, &id, &handle), 0);
  // A failed ASSERT returns from the test at once, so the close sits in a destructor that runs on
  // each way out.
  struct Closer {
    void* handle;
    ~Closer() { EXPECT_EQ(Refine_HalftoneClose(handle), 0); }
  } closer{handle};
  int32_t result = 0;
  // Each call takes the data for the current id and replaces it with the next one. A negative id
  // ends the set-up; a non-zero result stops the loop early.
  while (result == 0 && id >= 0) {
    const void* data = lib.GetLut(id);
    ASSERT_NE(data, nullptr) << "id " << id;
    result = Refine_HalftoneSetResource(handle, data, &id);
  }
  EXPECT_EQ(result, 0);
  const std::vector<int> ids = lib.LoggedIds(STANDIN_GETLUT);
  // Entry 0 is the resource that open asked for, entry 1 the one that the first set-resource call
  // asked for.
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ(ids[1], c.matrix_id);

  // Black prints in some plane; white prints in none.
  const std::vector<uint8_t> black = kvtest::RgbRow(64, 0, 0, 0);
  const std::vector<uint8_t> white = kvtest::RgbRow(64, 255, 255, 255);
  for (const std::vector<uint8_t>* row : {&black, &white}) {
    const uint8_t* in[4] = {row->data(), row->data(), nullptr, nullptr};
    kvtest::PlaneRows out(c.planes, 0);
    ASSERT_EQ(Refine_HalftoneProcess(handle, in, out.rows, kvtest::PlaneRows::kPlaneStride, 0, 64,
                                     0, 2, 0, 0, nullptr),
              0);
    // This counts non-zero bytes over all planes, not single dots, so it can only tell a blank
    // line from a printed one.
    int dots = 0;
    for (uint8_t b : out.a) dots += b != 0;
    if (row == &black) {
      EXPECT_GT(dots, 0) << "black";
    } else {
      EXPECT_EQ(dots, 0) << "white";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefineOnColourTable,
    ::testing::Values(
        PageCase{"cmyk_graphics_two_bit", "libkv418tR1.so", 1, 4, 0, 1, 720, 360, 2, 702},
        PageCase{"cmyk_graph_two_bit", "libkv418tR1.so", 1, 4, 2, 1, 1440, 720, 2, 702},
        PageCase{"cmyk_photo_one_bit", "libkv418tR1.so", 1, 4, 5, 5, 2880, 2880, 1, 701},
        PageCase{"seven_inks_graphics_two_bit", "libkv418tR2.so", 4, 7, 0, 1, 720, 360, 2, 702},
        PageCase{"seven_inks_photo_one_bit", "libkv418tR2.so", 4, 7, 5, 5, 2880, 2880, 1, 701}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

}  // namespace
