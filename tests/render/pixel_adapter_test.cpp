// Pixel adapters chosen for every source and engine format, and the RGB corrections.
#include "render/pixel_adapter.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

#include "render/halftone_renderer.h"
#include "render/rgb_correction.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One row of the adapter table: the four arguments of CreateAdapter, the class and mode it must
// give, and one line before and after Convert.
struct AdapterCase {
  const char* name;
  int32_t source;
  int32_t engine;
  int32_t correction;
  int32_t grey_expansion;
  // A reference is enough, since the objects that typeid yields live until the program ends.
  const std::type_info& adapter;
  // The correction the adapter ends up with: 0 none, 1 strong, 2 mild. It can differ from the one
  // asked for, as grey expansion on an RGB source turns 1 into 0.
  int32_t mode;
  Bytes input;
  // Counts pixels, not bytes: a count of 2 covers 6 bytes of RGB but 8 of a four-byte format.
  uint32_t count;
  Bytes expected;  // the whole line after Convert
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AdapterCase. Failures then show the case name instead of a dump of the struct's bytes.
void PrintTo(const AdapterCase& c, std::ostream* os) { *os << c.name; }

class AdapterChoice : public testing::TestWithParam<AdapterCase> {};

TEST_P(AdapterChoice, ConvertsTheLineInPlace) {
  const AdapterCase& c = GetParam();
  std::unique_ptr<PixelAdapter> adapter(
      HalftoneRenderer::CreateAdapter(c.source, c.engine, c.correction, c.grey_expansion));
  ASSERT_NE(adapter, nullptr);
  // Compares the exact dynamic type, so a derived adapter fails where the plain PixelAdapter is
  // expected, even if it would produce the same bytes.
  EXPECT_EQ(typeid(*adapter), c.adapter);
  EXPECT_EQ(adapter->mode(), c.mode);
  // Convert overwrites its buffer and the parameter is const, so the test works on a copy.
  Bytes line = c.input;
  adapter->Convert(line.data(), c.count);
  // The whole line is compared, including the bytes behind a shortened result. Four RGBX pixels
  // become 76, 150, 28, 0 and a terminator of 255, and from byte 5 on the old input remains. The
  // fourth-byte adapter ends with 0 instead.
  EXPECT_EQ(line, c.expected);
}

// Four-byte pixels shrink to one byte each plus a terminator; the rest of the
// line keeps its old bytes.
const AdapterCase kAdapterCases[] = {
    {"grey source to grey engine",
     0,
     0,
     1,
     0,
     typeid(PixelAdapter),
     0,
     {10, 200, 30},
     3,
     {10, 200, 30}},
    {"rgb plain", 1, 1, 0, 0, typeid(PixelAdapter), 0, {200, 100, 100}, 1, {200, 100, 100}},
    {"rgb strong",
     1,
     1,
     1,
     0,
     typeid(PixelAdapter),
     1,
     {200, 100, 100, 255, 0, 0, 120, 100, 90, 40, 20, 20},
     4,
     {197, 96, 109, 248, 3, 3, 120, 98, 92, 39, 19, 21}},
    {"rgb mild",
     1,
     1,
     2,
     0,
     typeid(PixelAdapter),
     2,
     {200, 100, 100, 120, 100, 90},
     2,
     {197, 98, 104, 120, 99, 90}},
    {"rgb with grey expansion drops the correction",
     1,
     1,
     1,
     1,
     typeid(PixelAdapter),
     0,
     {200, 100, 100},
     1,
     {200, 100, 100}},
    {"bgr to rgb swaps",
     2,
     1,
     0,
     0,
     typeid(SwapRBAdapter),
     0,
     {1, 2, 3, 4, 5, 6},
     2,
     {3, 2, 1, 6, 5, 4}},
    {"bgr to rgb corrects before the swap",
     2,
     1,
     1,
     0,
     typeid(SwapRBAdapter),
     1,
     {100, 100, 200},
     1,
     {197, 101, 101}},
    {"bgr to bgr engine stays", 2, 2, 0, 0, typeid(PixelAdapter), 0, {1, 2, 3}, 1, {1, 2, 3}},
    {"rgbx to xrgb rotates",
     7,
     3,
     0,
     0,
     typeid(RotateAdapter),
     0,
     {1, 2, 3, 4, 5, 6, 7, 8},
     2,
     {4, 1, 2, 3, 8, 5, 6, 7}},
    {"rgbx to xrgb corrects before the rotation",
     7,
     3,
     1,
     0,
     typeid(RotateAdapter),
     1,
     {200, 100, 100, 7},
     1,
     {7, 197, 96, 109}},
    {"rgbx plain corrects bytes 0 to 2",
     7,
     7,
     2,
     0,
     typeid(PixelAdapter),
     2,
     {200, 100, 100, 6, 120, 100, 90, 5},
     2,
     {197, 98, 104, 6, 120, 99, 90, 5}},
    {"rgbx to grey",
     7,
     0,
     1,
     0,
     typeid(GreyAdapter),
     0,
     {255, 0, 0, 9, 0, 255, 0, 9, 0, 0, 255, 9, 0, 0, 0, 9},
     4,
     {76, 150, 28, 0, 255, 255, 0, 9, 0, 0, 255, 9, 0, 0, 0, 9}},
    {"rgbx to rgbx with grey expansion",
     7,
     7,
     0,
     1,
     typeid(GreyAdapter),
     0,
     {0, 0, 0, 7, 255, 255, 255, 7, 10, 20, 30, 7},
     3,
     {0, 255, 18, 255, 255, 255, 255, 7, 10, 20, 30, 7}},
    {"rgbx to rgbx without grey expansion stays",
     7,
     7,
     0,
     0,
     typeid(PixelAdapter),
     0,
     {1, 2, 3, 4},
     1,
     {1, 2, 3, 4}},
    {"four-byte to grey keeps byte 3",
     4,
     0,
     0,
     0,
     typeid(FourthByteAdapter),
     0,
     {1, 2, 3, 4, 5, 6, 7, 8},
     2,
     {4, 8, 0, 4, 5, 6, 7, 8}},
    {"four-byte with grey expansion keeps byte 3",
     4,
     4,
     0,
     1,
     typeid(FourthByteAdapter),
     0,
     {1, 2, 3, 4, 5, 6, 7, 8},
     2,
     {4, 8, 0, 4, 5, 6, 7, 8}},
    {"four-byte pixels carry no rgb to correct",
     4,
     4,
     2,
     0,
     typeid(PixelAdapter),
     2,
     {200, 100, 100, 4},
     1,
     {200, 100, 100, 4}},
    {"grey pixels carry no rgb to correct",
     0,
     1,
     1,
     0,
     typeid(PixelAdapter),
     1,
     {200, 100, 100},
     3,
     {200, 100, 100}},
    {"xrgb plain corrects bytes 1 to 3",
     3,
     3,
     1,
     0,
     typeid(PixelAdapter),
     1,
     {9, 200, 100, 100, 8, 120, 100, 90},
     2,
     {9, 197, 96, 109, 8, 120, 98, 92}},
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// two case names must differ in more than their punctuation.
INSTANTIATE_TEST_SUITE_P(EveryFormat, AdapterChoice, testing::ValuesIn(kAdapterCases),
                         [](const testing::TestParamInfo<AdapterCase>& info) {
                           std::string name = info.param.name;
                           // "rgb plain" becomes "rgb_plain". The cast matters because isalnum is
                           // undefined for negative char values.
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The plain adapter adds nothing to the base conversion: only the correction.
TEST(PlainAdapter, AppliesOnlyTheCorrection) {
  const struct {
    const char* name;
    int32_t mode;
    int32_t format;
    Bytes input;
    Bytes expected;
  } cases[] = {
      {"no correction", 0, kPixelRgb, {200, 100, 100}, {200, 100, 100}},
      {"strong", 1, kPixelRgb, {200, 100, 100}, {197, 96, 109}},
      {"mild on xrgb", 2, kPixelXRgb, {3, 200, 100, 100}, {3, 197, 98, 104}},
  };
  for (const auto& c : cases) {
    // The format tells the adapter where the colour bytes start: for XRGB the leading 3 stays and
    // the correction works on bytes 1 to 3.
    PlainAdapter adapter(c.mode, c.format);
    Bytes line = c.input;
    adapter.Convert(line.data(), 1);
    EXPECT_EQ(line, c.expected) << c.name;
  }
}

// Size 0 is the refusal: it comes back for the gaps 5 and 6 as well as for codes outside the
// range, so a caller must check for it before using the size as a stride or divisor.
TEST(PixelFormat, SizesAndRefusedCodes) {
  EXPECT_EQ(pixel_format_size(0), 1u);
  EXPECT_EQ(pixel_format_size(1), 3u);
  EXPECT_EQ(pixel_format_size(2), 3u);
  EXPECT_EQ(pixel_format_size(3), 4u);
  EXPECT_EQ(pixel_format_size(4), 4u);
  EXPECT_EQ(pixel_format_size(7), 4u);
  EXPECT_EQ(pixel_format_size(5), 0u);
  EXPECT_EQ(pixel_format_size(6), 0u);
  EXPECT_EQ(pixel_format_size(8), 0u);
  EXPECT_EQ(pixel_format_size(-1), 0u);
}

struct CorrectionCase {
  const char* name;
  int strong;
  Bytes pixel;
  Bytes expected;
};

// Neutral pixels, black and white included, must pass unchanged in both strengths; only pixels
// with some saturation move.
TEST(RgbCorrection, WorkedPixels) {
  const CorrectionCase cases[] = {
      {"strong pure red", 1, {255, 0, 0}, {248, 3, 3}},
      {"strong reddish", 1, {200, 100, 100}, {197, 96, 109}},
      {"strong warm", 1, {120, 100, 90}, {120, 98, 92}},
      {"strong dark red", 1, {40, 20, 20}, {39, 19, 21}},
      {"mild reddish", 0, {200, 100, 100}, {197, 98, 104}},
      {"mild warm", 0, {120, 100, 90}, {120, 99, 90}},
      {"strong grey", 1, {128, 128, 128}, {128, 128, 128}},
      {"strong black", 1, {0, 0, 0}, {0, 0, 0}},
      {"strong white", 1, {255, 255, 255}, {255, 255, 255}},
      {"mild grey", 0, {128, 128, 128}, {128, 128, 128}},
      {"mild dark grey", 0, {10, 10, 10}, {10, 10, 10}},
      {"mild white", 0, {255, 255, 255}, {255, 255, 255}},
  };
  for (const CorrectionCase& c : cases) {
    // The filler 0xEE matches none of the expected values, so a byte the correction failed to
    // write would show.
    Bytes out(3, 0xEE);
    const int32_t code = c.strong ? rgb_correct_strong(c.pixel.data(), out.data(), 1)
                                  : rgb_correct_mild(c.pixel.data(), out.data(), 1);
    EXPECT_EQ(code, 0) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(RgbCorrection, RefusesMissingLinesAndEmptyCounts) {
  uint8_t pixel[3] = {200, 100, 100};
  // Each bad argument has its own code: 513 for a missing source, 514 for a missing destination,
  // 515 for a count of zero.
  EXPECT_EQ(rgb_correct_strong(nullptr, pixel, 1), 513);
  EXPECT_EQ(rgb_correct_strong(pixel, nullptr, 1), 514);
  EXPECT_EQ(rgb_correct_mild(pixel, pixel, 0), 515);
  EXPECT_EQ(pixel[0], 200);
  EXPECT_EQ(pixel[1], 100);
  EXPECT_EQ(pixel[2], 100);
}

// The curves map a channel value to its corrected value. The indexes checked sit largely where the
// distance between input and output changes, since an off-by-one in a run's length shows there
// first.
TEST(RgbCorrection, CurveRunBoundaries) {
  const RgbCorrectionCurves strong = rgb_correction_curves(1);
  const RgbCorrectionCurves mild = rgb_correction_curves(0);
  EXPECT_EQ(strong.green[0], 0);
  EXPECT_EQ(strong.green[5], 0);
  // From here the strong green curve lies 5 below its input: 6 gives 1 and 44 gives 39.
  EXPECT_EQ(strong.green[6], 1);
  EXPECT_EQ(strong.green[44], 39);
  // 45 gives 39 again, so the distance grows to 6 and holds at 100 and 166. At 167 it drops back
  // to 5, at 200 it is 4, and at 255 it is gone.
  EXPECT_EQ(strong.green[45], 39);
  EXPECT_EQ(strong.green[100], 94);
  EXPECT_EQ(strong.green[166], 160);
  EXPECT_EQ(strong.green[167], 162);
  EXPECT_EQ(strong.green[200], 196);
  EXPECT_EQ(strong.green[255], 255);
  // Blue is raised where green is lowered: 1 gives 9 and 100 gives 111, and by 250 the curve meets
  // its input.
  EXPECT_EQ(strong.blue[1], 9);
  EXPECT_EQ(strong.blue[100], 111);
  EXPECT_EQ(strong.blue[250], 250);
  EXPECT_EQ(strong.blue[255], 255);
  EXPECT_EQ(mild.green[3], 0);
  EXPECT_EQ(mild.green[4], 1);
  EXPECT_EQ(mild.green[192], 190);
  // The mild blue curve is still 1 above its input here; the next index gives 241 again and so
  // closes the gap.
  EXPECT_EQ(mild.blue[240], 241);
  EXPECT_EQ(mild.blue[241], 241);
}

TEST(HslSaturation, Values) {
  EXPECT_EQ(hsl_saturation(255, 0, 0), 256);
  EXPECT_EQ(hsl_saturation(200, 100, 100), 121);
  EXPECT_EQ(hsl_saturation(90, 90, 90), 0);
  EXPECT_EQ(hsl_saturation(0, 0, 10), 256);
}

}  // namespace
