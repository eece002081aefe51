// Image adjustment on short lines: sharpening levels and thresholds, pixel
// layouts, saturation branches, and every refusal of bad settings.
#include <gtest/gtest.h>

#include <vector>

#include "color/color_engine.h"
#include "color/image_adjust.h"

namespace {

using Line = std::vector<uint8_t>;

// A line of grey RGB pixels (layout 1) with these values.
Line grey(const std::vector<int>& values) {
  Line line;
  for (int v : values) line.insert(line.end(), 3, static_cast<uint8_t>(v));
  return line;
}

// An adjustment record for the params, closed at the end.
struct Adjust {
  ToneAdjust* t = nullptr;
  int32_t result;
  Adjust(const ColorConvParams& params, int32_t layout, int32_t sharpness) {
    result = adjust_open(&params, &sharpness, layout, &t, 150);
  }
  ~Adjust() { adjust_close(t); }
};

TEST(Sharpening, LevelsOnALuminanceStep) {
  // Grey pixels have luminance v. Pixels 2..4 of the seven lie next to a step
  // of more than 20; only pixels 2..count-3 are ever changed.
  struct Case {
    const char* name;
    int32_t level;
    std::vector<int> line, expected;
  } cases[] = {
      // d = 2 l[k] - l[k-1] - l[k+1]: -30, +60, -30.
      {"level 1", 1, {100, 100, 100, 130, 100, 100, 100}, {100, 100, 70, 190, 70, 100, 100}},
      // d = 2 l[k] - l[k-2] - l[k+2]: 0, +60, 0.
      {"level 2", 2, {100, 100, 100, 130, 100, 100, 100}, {100, 100, 100, 190, 100, 100, 100}},
      // d = 4 l[k] - the four neighbours: -30, +120, -30.
      {"level 3", 3, {100, 100, 100, 130, 100, 100, 100}, {100, 100, 70, 250, 70, 100, 100}},
      {"level 0 copies",
       0,
       {100, 100, 100, 130, 100, 100, 100},
       {100, 100, 100, 130, 100, 100, 100}},
      {"a step of 20 is no edge",
       1,
       {100, 100, 100, 120, 100, 100, 100},
       {100, 100, 100, 120, 100, 100, 100}},
      // 2 * 100 - 100 - 121 = -21; 242 - 200 = 42.
      {"a step of 21 is",
       1,
       {100, 100, 100, 121, 100, 100, 100},
       {100, 100, 79, 163, 79, 100, 100}},
      // Channel steps of 95 are no colour edge: -95 and +190, clamped.
      {"channel step 95 sharpened",
       1,
       {100, 100, 100, 195, 100, 100, 100},
       {100, 100, 5, 255, 5, 100, 100}},
      {"channel step 96 is a colour edge",
       1,
       {100, 100, 100, 196, 100, 100, 100},
       {100, 100, 100, 196, 100, 100, 100}},
      // Five pixels: only pixel 2 can change (2 * 160 - 100 - 100 = +120).
      {"five pixels", 1, {100, 100, 160, 100, 100}, {100, 100, 255, 100, 100}},
  };
  for (const Case& c : cases) {
    const Line src = grey(c.line);
    Line dst(src.size(), 0);
    EXPECT_EQ(
        sharpen_line(static_cast<uint32_t>(c.line.size()), src.data(), dst.data(), 0, 1, &c.level),
        0)
        << c.name;
    EXPECT_EQ(dst, grey(c.expected)) << c.name;
  }
}

TEST(Sharpening, LinesTooShortToSharpen) {
  // Up to four pixels no pixel has two neighbours on each side; the steps of
  // 90 would be sharpened in a longer line.
  const int32_t level = 3;
  for (uint32_t count = 1; count <= 4; ++count) {
    const Line src = grey({0, 90, 0, 90});
    Line dst(12, 7);
    EXPECT_EQ(sharpen_line(count, src.data(), dst.data(), 0, 1, &level), 0) << count;
    for (uint32_t i = 0; i < 3 * count; ++i) EXPECT_EQ(dst[i], src[i]) << count << " byte " << i;
    for (uint32_t i = 3 * count; i < 12; ++i) EXPECT_EQ(dst[i], 7) << count << " byte " << i;
  }
}

TEST(Sharpening, LuminanceWeightsAndLayouts) {
  // l = (30 R + 59 G + 11 B) / 100. A red rise of 30 gives l 109 (a step of
  // 9, no edge); a green rise of 40 gives l 123 (a step of 23): d = +46 on
  // the pixel, -23 on its neighbours.
  struct Case {
    const char* name;
    int32_t layout;
    int r, g, b;                 // pixel 3 of seven greys of 100
    std::vector<int> mid, side;  // R, G, B of pixel 3 and of pixels 2 and 4
  } cases[] = {
      {"red rise, RGB", 1, 130, 100, 100, {130, 100, 100}, {100, 100, 100}},
      {"green rise, RGB", 1, 100, 140, 100, {146, 186, 146}, {77, 77, 77}},
      {"green rise, BGR", 2, 100, 140, 100, {146, 186, 146}, {77, 77, 77}},
      {"green rise, xRGB", 3, 100, 140, 100, {146, 186, 146}, {77, 77, 77}},
  };
  const int32_t level = 1;
  for (const Case& c : cases) {
    const int size = c.layout == 3 ? 4 : 3;
    const int pos[3] = {c.layout == 2   ? 2
                        : c.layout == 3 ? 1
                                        : 0,
                        c.layout == 3 ? 2 : 1,
                        c.layout == 2   ? 0
                        : c.layout == 3 ? 3
                                        : 2};
    Line src(7 * size, 0xEE), dst(7 * size, 0x11);
    for (int k = 0; k < 7; ++k)
      for (int ch = 0; ch < 3; ++ch) src[k * size + pos[ch]] = 100;
    const int rgb[3] = {c.r, c.g, c.b};
    for (int ch = 0; ch < 3; ++ch) src[3 * size + pos[ch]] = static_cast<uint8_t>(rgb[ch]);
    ASSERT_EQ(sharpen_line(7, src.data(), dst.data(), 0, c.layout, &level), 0) << c.name;
    for (int k = 0; k < 7; ++k) {
      const std::vector<int>& want = k == 3               ? c.mid
                                     : (k == 2 || k == 4) ? c.side
                                                          : std::vector<int>{100, 100, 100};
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(dst[k * size + pos[ch]], want[ch]) << c.name << " pixel " << k << " ch " << ch;
      // The byte beside R, G, B of a four-byte pixel is not written.
      if (size == 4) {
        EXPECT_EQ(dst[k * size], 0x11) << c.name << " pixel " << k;
      }
    }
  }
}

TEST(Sharpening, AdjustedLineIsTheBase) {
  // Red +10 and sharpness 1: the tables give (110, 100, 100) and
  // (140, 130, 130), luminances 103 and 133, and the sharpening works on
  // those: d = +60 on pixel 3, -30 on pixels 2 and 4.
  ColorConvParams p = {};
  p.adjustments[3] = 10;
  Adjust a(p, 1, 1);
  ASSERT_EQ(a.result, 0);
  const Line src = grey({100, 100, 100, 130, 100, 100, 100});
  Line dst(src.size());
  ASSERT_EQ(adjust_apply(a.t, 7, src.data(), dst.data(), 0, 0), 0);
  const Line expected = {110, 100, 100, 110, 100, 100, 80,  70,  70,  200, 190,
                         190, 80,  70,  70,  110, 100, 100, 110, 100, 100};
  EXPECT_EQ(dst, expected);

  // Sharpness 3 clamps at both ends: d = +400 and -100.
  Adjust b(ColorConvParams{}, 1, 3);
  ASSERT_EQ(b.result, 0);
  const Line step = grey({100, 100, 100, 200, 100, 100, 100});
  ASSERT_EQ(adjust_apply(b.t, 7, step.data(), dst.data(), 0, 0), 0);
  EXPECT_EQ(dst, grey({100, 100, 0, 255, 0, 100, 100}));
}

TEST(ImageAdjustLines, OffsetsOnFourBytePixels) {
  // Red +10, green -10: (100, 100, 100) becomes (110, 90, 100); the fourth
  // byte is neither read nor written. Entries 0 and 255 keep 10 and 245.
  ColorConvParams p = {};
  p.adjustments[3] = 10;
  p.adjustments[4] = -10;
  struct Case {
    const char* name;
    int32_t layout;
    Line src, expected;
  } cases[] = {
      {"xRGB", 3, {1, 100, 100, 100, 2, 0, 255, 20}, {0x55, 110, 90, 100, 0x55, 10, 245, 20}},
      {"RGBx", 7, {100, 100, 100, 1, 0, 255, 20, 2}, {110, 90, 100, 0x55, 10, 245, 20, 0x55}},
  };
  for (const Case& c : cases) {
    Adjust a(p, c.layout, 0);
    ASSERT_EQ(a.result, 0) << c.name;
    Line dst(8, 0x55);
    ASSERT_EQ(adjust_apply(a.t, 2, c.src.data(), dst.data(), 0, 0), 0) << c.name;
    EXPECT_EQ(dst, c.expected) << c.name;
  }
}

TEST(ImageAdjustLines, SaturationBranches) {
  struct Case {
    const char* name;
    int s;
    int r, g, b;
    int R, G, B;
  } cases[] = {
      // a = 50: G = 100 + 50 * 50 / 100, B = 100 + 100 * 50 / 100.
      {"-50, red smallest", -50, 100, 150, 200, 100, 125, 150},
      // b = -50 * 80 / 100 + 100 = 60: R = 100 + 100 * 60 / 100, G = 100 + 50 * 60 / 100.
      {"-50, blue smallest", -50, 200, 150, 100, 160, 130, 100},
      {"-50, green smallest", -50, 200, 100, 150, 150, 100, 125},
      // b = 140 for blue below red below green.
      {"+50, blue < red <= green", 50, 150, 200, 100, 170, 240, 100},
      // Red and blue tie for the smallest: red's branch.
      {"+50, red and blue tie", 50, 100, 200, 100, 100, 250, 100},
      {"+50, clipped at 255", 50, 0, 200, 250, 0, 255, 255},
  };
  for (const Case& c : cases) {
    ColorConvParams p = {};
    p.adjustments[2] = c.s;
    Adjust a(p, 1, 0);
    ASSERT_EQ(a.result, 0) << c.name;
    const Line src = {static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                      static_cast<uint8_t>(c.b)};
    Line dst(3);
    ASSERT_EQ(adjust_apply(a.t, 1, src.data(), dst.data(), 0, 0), 0) << c.name;
    EXPECT_EQ(dst, (Line{static_cast<uint8_t>(c.R), static_cast<uint8_t>(c.G),
                         static_cast<uint8_t>(c.B)}))
        << c.name;
  }
}

// Params with one word changed (word 0 .. 6), and a gamma tag when not 0.
struct Settings {
  ColorConvParams params = {};
  int32_t gamma = 0;
  TagValueTable tags = {};
  Settings(int word, int32_t value, int32_t g = 0) : gamma(g) {
    (&params.reserved0)[word] = value;
    if (g != 0) {
      tags.count = 1;
      tags.entries[0] = {1, reinterpret_cast<intptr_t>(&gamma)};
      params.tags = &tags;
    }
  }
};

TEST(AdjustRefusals, OpenAndThreeControlOpen) {
  struct Case {
    const char* name;
    int word;
    int32_t value, gamma, layout, sharpness;
    int32_t open, open3;  // adjust_open, adjust3_open
  } cases[] = {
      {"reserved word 1", 0, 1, 0, 1, 0, 513, 513},
      {"lightness 51", 1, 51, 0, 1, 0, 513, 513},
      {"contrast -51", 2, -51, 0, 1, 0, 513, 513},
      // The three-control variant reads only the two tone-curve controls.
      {"saturation 51", 3, 51, 0, 1, 0, 513, 0},
      {"red -51", 4, -51, 0, 1, 0, 513, 0},
      {"green 51", 5, 51, 0, 1, 0, 513, 0},
      {"blue -51", 6, -51, 0, 1, 0, 513, 0},
      {"limits +-50 accepted", 1, -50, 0, 1, 0, 0, 0},
      {"gamma 99", 1, 0, 99, 1, 0, 514, 514},
      {"gamma 301", 1, 0, 301, 1, 0, 514, 514},
      {"gamma 300 accepted", 1, 0, 300, 1, 0, 0, 0},
      {"sharpness 4", 1, 0, 0, 1, 4, 514, 0},
      {"layout 0", 1, 0, 0, 0, 0, 515, 515},
      {"layout 4", 1, 0, 0, 4, 0, 515, 515},
      {"layout 5", 1, 0, 0, 5, 0, 515, 515},
      {"layout 8", 1, 0, 0, 8, 0, 515, 515},
      // Layout is checked first, then the words, then the levels.
      {"bad layout and word", 2, 60, 0, 6, 0, 515, 515},
      {"bad word and gamma", 2, 60, 400, 1, 0, 513, 513},
  };
  for (const Case& c : cases) {
    Settings s(c.word, c.value, c.gamma);
    ToneAdjust* t = nullptr;
    EXPECT_EQ(adjust_open(&s.params, &c.sharpness, c.layout, &t, 150), c.open) << c.name;
    ASSERT_NE(t, nullptr) << c.name;  // held for the caller to close
    EXPECT_EQ(adjust_close(t), 0) << c.name;
    ToneAdjust record = {};
    EXPECT_EQ(adjust3_open(&s.params, &c.sharpness, c.layout, &record, 150), c.open3) << c.name;
  }
  EXPECT_EQ(adjust_apply(nullptr, 1, nullptr, nullptr, 0, 0), 258);
  EXPECT_EQ(adjust3_apply(nullptr, 1, nullptr, nullptr), 258);
}

TEST(AdjustRefusals, SharpenLine) {
  const Line src = grey({1, 2, 3, 4, 5});
  Line dst(20);
  struct Case {
    const char* name;
    int32_t layout, level, result;
  } cases[] = {
      {"layout 0", 0, 1, 517},
      {"layout 4", 4, 1, 517},
      {"layout 7", 7, 1, 517},
      {"level 4", 1, 4, 518},
      {"layout before level", 7, 4, 517},
      {"layout 3, level 3", 3, 3, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sharpen_line(3, src.data(), dst.data(), 0, c.layout, &c.level), c.result) << c.name;
}

}  // namespace
