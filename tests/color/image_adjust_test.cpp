// Image adjustment: tone curves, gamma, channel offsets, saturation,
// sharpening, the three-control variant and the fixed-point logarithm.
#include "color/image_adjust.h"

#include <gtest/gtest.h>

#include <vector>

#include "color/color_engine.h"
#include "platform/platform.h"

namespace {

// An adjustment record opened for the given params, closed at the end.
struct Adjust {
  ToneAdjust* t = nullptr;
  int32_t result;
  Adjust(const ColorConvParams& params, int32_t layout = 1, int32_t sharpness = 0,
         uint32_t level = 150) {
    result = adjust_open(&params, &sharpness, layout, &t, level);
  }
  // Runs whatever the result was, because a refused open can still hand over a record that the
  // caller has to close.
  ~Adjust() { adjust_close(t); }
};

// Page parameters whose tag table (tags) holds only the tone block.
ColorConvParams with_tone_block(TagValueTable& tags, const uint8_t* block) {
  // The params point at the caller's table and the table at the caller's block, so both must
  // outlive any open that uses the returned params.
  tags = {};
  tags.count = 1;
  tags.entries[0] = {256, reinterpret_cast<intptr_t>(block)};
  ColorConvParams p = {};
  p.tags = &tags;
  return p;
}

ColorConvParams with_gamma(TagValueTable& tags, int32_t& gamma, int32_t value) {
  // The tag entry holds the address of gamma, not its value. The caller therefore supplies the
  // variable and keeps it, along with tags, until the open is done.
  gamma = value;
  tags = {};
  tags.count = 1;
  tags.entries[0] = {1, reinterpret_cast<intptr_t>(&gamma)};
  ColorConvParams p = {};
  p.tags = &tags;
  return p;
}

TEST(FixedLog, LogarithmAndPowerCurve) {
  EXPECT_EQ(fixed_ln(1), 0);
  // The logarithms are scaled by 5000: ln 4 = 1.38629 gives 6931.5, rounded to 6932.
  EXPECT_EQ(fixed_ln(4), 6932);
  EXPECT_EQ(fixed_ln(255), 27706);
  EXPECT_EQ(fixed_ln(509), 31162);
  // For 1006 the expected value is the sum of the rounded logarithms of its factors, 3466 for 2
  // and 31103 for 503.
  EXPECT_EQ(fixed_ln(2 * 503), 3466 + 31103);
  // The curve is 255 * (v / 255)^(g / 100). For v = 128 and g = 150 that is 255 * 0.502^1.5 =
  // 90.7, so 91; an exponent below 1 brightens instead, giving 181 for g = 50.
  EXPECT_EQ(gamma_level(128, 150), 91);
  EXPECT_EQ(gamma_level(128, 50), 181);
  EXPECT_EQ(gamma_level(64, 200), 16);
  // Zero has no logarithm, yet level 0 has to stay 0 under the power curve.
  EXPECT_EQ(gamma_level(0, 150), 0);
  EXPECT_EQ(gamma_level(255, 50), 255);
  for (int v : {1, 17, 100, 200, 254}) EXPECT_EQ(gamma_level(v, 100), v) << v;
}

TEST(ToneCurve, LightnessAndContrastCurves) {
  const int at9[] = {0, 16, 32, 64, 96, 128, 160, 192, 224, 255};
  const int at8[] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
  struct Case {
    const char* name;
    int lightness, contrast;
    const int* at;
    std::vector<int> expected;
  } cases[] = {
      {"lightness +50", 50, 0, at9, {0, 32, 64, 129, 183, 219, 241, 252, 255, 255}},
      {"lightness -50", -50, 0, at9, {0, 0, 0, 4, 15, 37, 73, 128, 192, 254}},
      {"contrast +50", 0, 50, at8, {0, 2, 18, 64, 128, 193, 238, 254, 255}},
      {"contrast -50", 0, -50, at8, {64, 80, 96, 112, 128, 144, 160, 176, 191}},
  };
  for (const Case& c : cases) {
    int32_t T[256];
    adjust_tone_curve(c.lightness, c.contrast, T);
    // The length of expected decides how many points are read, so it must not exceed the array
    // behind at: ten points in at9, nine in at8.
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(T[c.at[i]], c.expected[i]) << c.name << " at " << c.at[i];
  }
}

TEST(ImageAdjust, NeutralSettingsCopyThePixels) {
  Adjust a(ColorConvParams{});
  ASSERT_EQ(a.result, 0);
  // With no gamma tag, a source level of 150 calls for no correction, so all three tables have to
  // be the identity before the pixels are compared.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) ASSERT_EQ(a.t->tables[c][i], i);
  const uint8_t src[6] = {0, 17, 255, 128, 64, 3};
  uint8_t dst[6] = {};
  EXPECT_EQ(adjust_apply(a.t, 2, src, dst, 0, 0), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[i], src[i]);
}

TEST(ImageAdjust, PageGammaAgainstTheSourceLevel) {
  TagValueTable tags;
  int32_t gamma;
  Adjust a(with_gamma(tags, gamma, 180));
  ASSERT_EQ(a.result, 0);
  // Page gamma 180 against source level 150 gives the exponent 180 / 150 = 1.2: 255 * (32 /
  // 255)^1.2 is about 21.1. At 128 the exact curve gives about 111.52 while 111 is expected, so
  // these values pin the fixed-point result and not the rounded exact one.
  const int at[4] = {32, 64, 128, 192};
  const int expected[4] = {21, 49, 111, 181};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.t->tables[1][at[i]], expected[i]) << at[i];
}

TEST(ImageAdjust, ChannelOffsets) {
  ColorConvParams p = {};
  p.adjustments[3] = 10;
  p.adjustments[5] = -10;
  Adjust a(p);
  ASSERT_EQ(a.result, 0);
  const int32_t* red = a.t->tables[0];
  const int32_t* blue = a.t->tables[2];
  EXPECT_EQ(red[0], 10);
  EXPECT_EQ(red[1], 11);
  EXPECT_EQ(red[2], 12);
  // 254 + 10 = 264 is held at 255; at the other end of the blue table 1 - 10 = -9 is held at 0.
  EXPECT_EQ(red[254], 255);
  EXPECT_EQ(blue[0], 0);
  EXPECT_EQ(blue[1], 0);
  EXPECT_EQ(blue[2], 0);
  EXPECT_EQ(blue[254], 244);
  EXPECT_EQ(blue[255], 245);
}

TEST(ImageAdjust, Saturation) {
  ColorConvParams p = {};
  p.adjustments[2] = 50;
  Adjust a(p, 2);  // B, G, R byte order
  ASSERT_EQ(a.result, 0);
  // The smallest channel stays and the distance of the others from it is scaled. With +50 the
  // factor is 150: green 150 over red 100 becomes 100 + 50 * 150 / 100 = 175. When blue is
  // smallest it is 100 + 50 * 80 / 100 = 140, so red 200 over blue 100 becomes 240. Grey has no
  // distances to scale.
  struct Case {
    const char* name;
    int r, g, b;
    int R, G, B;
  } cases[] = {
      {"red smallest", 100, 150, 200, 100, 175, 250},
      {"blue smallest: weaker factor 140", 200, 150, 100, 240, 170, 100},
      {"green smallest", 200, 100, 150, 250, 100, 175},
      {"grey", 90, 90, 90, 90, 90, 90},
  };
  for (const Case& c : cases) {
    const uint8_t src[3] = {static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.g),
                            static_cast<uint8_t>(c.r)};
    uint8_t dst[3];
    adjust_apply(a.t, 1, src, dst, 0, 0);
    EXPECT_EQ(dst[2], c.R) << c.name;
    EXPECT_EQ(dst[1], c.G) << c.name;
    EXPECT_EQ(dst[0], c.B) << c.name;
    // The direct call takes its channels as r, g, b whatever the layout of the record, and must
    // agree with the result read back from the B, G, R line.
    int32_t r, g, b;
    adjust_saturate(c.r, c.g, c.b, &r, &g, &b, a.t);
    EXPECT_EQ(r, c.R) << c.name;
    EXPECT_EQ(g, c.G) << c.name;
    EXPECT_EQ(b, c.B) << c.name;
  }
}

// A record that cannot be locked is freed at once: the next free after the
// open is the second one since the seam was set, so it does not fail.
TEST(ImageAdjust, RecordThatCannotBeLockedIsFreed) {
  const ColorConvParams params = {};
  const int32_t sharpness = 0;
  ToneAdjust* t = nullptr;
  platform_fail_handle_lock_at(1);
  platform_fail_handle_free_at(1);
  EXPECT_EQ(adjust_open(&params, &sharpness, 1, &t, 150), 258);
  // Unlike an open refused for its settings, this one leaves the caller no record to close.
  EXPECT_EQ(t, nullptr);
  void* probe = handle_alloc(8);
  ASSERT_NE(probe, nullptr);
  // Had the record been left allocated, this would be the first free since the seam was set and
  // would fail.
  EXPECT_EQ(handle_free(probe), 0) << "adjust_open did not free its record";
  // Setting the seams back to 0 keeps the failures from reaching tests that run later in the same
  // process.
  platform_fail_handle_lock_at(0);
  platform_fail_handle_free_at(0);
}

TEST(ImageAdjust, RefusedSettings) {
  TagValueTable tags;
  int32_t gamma;
  ColorConvParams reserved = {};
  // Each refused case departs from neutral settings in a single place, so the result code can be
  // traced to that setting.
  reserved.reserved0 = 1;
  ColorConvParams contrast = {};
  contrast.adjustments[1] = 51;
  ColorConvParams blue = {};
  blue.adjustments[5] = -51;
  struct Case {
    const char* name;
    ColorConvParams params;
    int32_t layout, sharpness;
    int32_t result;
  } cases[] = {
      {"reserved word", reserved, 1, 0, kAdjustBadParameter},
      {"contrast 51", contrast, 1, 0, kAdjustBadParameter},
      {"blue -51", blue, 1, 0, kAdjustBadParameter},
      {"sharpness 4", ColorConvParams{}, 1, 4, kAdjustBadLevel},
      {"gamma 99", with_gamma(tags, gamma, 99), 1, 0, kAdjustBadLevel},
      {"layout 4", ColorConvParams{}, 4, 0, kAdjustBadLayout},
      {"layout 7", ColorConvParams{}, 7, 0, 0},
  };
  for (const Case& c : cases) {
    Adjust a(c.params, c.layout, c.sharpness);
    EXPECT_EQ(a.result, c.result) << c.name;
  }
  // Each with_gamma call rewrites the shared tags table, which the params of the gamma 99 case
  // also point to. The loop must therefore be finished before the table is reused here.
  int32_t zero;
  Adjust gamma0(with_gamma(tags, zero, 0));
  EXPECT_EQ(gamma0.result, 0) << "gamma 0 means 150";
  int32_t high;
  Adjust gamma301(with_gamma(tags, high, 301));
  EXPECT_EQ(gamma301.result, kAdjustBadLevel);
}

// A grey line with a step from 100 to 160 between pixels 3 and 4.
std::vector<uint8_t> step_line(int low, int high) {
  // With three equal bytes per pixel the luminance equals the value, as the weights 30, 59 and 11
  // add up to 100. A step in value is thus the same step in luminance.
  std::vector<uint8_t> line;
  for (int k = 0; k < 8; ++k)
    for (int c = 0; c < 3; ++c) line.push_back(static_cast<uint8_t>(k < 4 ? low : high));
  return line;
}

TEST(ImageAdjust, SharpeningAtLuminanceEdges) {
  // Sharpness 1: pixel 3 gets 2*100 - 100 - 160 = -60, pixel 4 gets +60.
  Adjust a(ColorConvParams{}, 1, 1);
  ASSERT_EQ(a.result, 0);
  const std::vector<uint8_t> src = step_line(100, 160);
  std::vector<uint8_t> dst(src.size());
  EXPECT_EQ(adjust_apply(a.t, 8, src.data(), dst.data(), 0, 0), 0);
  // Pixels 2 and 5 lie within reach of the sharpening but have equal neighbours, so their
  // difference is 0. Pixel 3 becomes 100 - 60 = 40 and pixel 4 becomes 160 + 60 = 220.
  const int expected[8] = {100, 100, 100, 40, 220, 160, 160, 160};
  for (int k = 0; k < 8; ++k)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(dst[3 * k + c], expected[k]) << k;

  // Neutral settings make the tables the identity, so sharpening the source line directly has to
  // match the full adjustment.
  std::vector<uint8_t> out(src.size());
  const int32_t level = 1;
  EXPECT_EQ(sharpen_line(8, src.data(), out.data(), 0, 1, &level), 0);
  EXPECT_EQ(out, dst);
  // A step of 96 or more in a channel is a colour edge and stays sharp as it is.
  const std::vector<uint8_t> edge = step_line(100, 200);
  EXPECT_EQ(sharpen_line(8, edge.data(), out.data(), 0, 1, &level), 0);
  EXPECT_EQ(out, edge);
  const int32_t too_high = 4;
  EXPECT_EQ(sharpen_line(8, src.data(), out.data(), 0, 1, &too_high), kSharpenBadLevel);
  // Layout 7 is accepted by adjust_open but refused here: the two functions do not take the same
  // set of layouts.
  EXPECT_EQ(sharpen_line(8, src.data(), out.data(), 0, 7, &level), kSharpenBadLayout);
}

TEST(ImageAdjust, ThreeControlVariant) {
  ToneAdjust t = {};
  ColorConvParams p = {};
  p.adjustments[1] = -50;  // contrast through (128, 128)
  p.adjustments[3] = 40;   // offsets are not used here
  // The record is the caller's own storage and is not closed afterwards. No sharpness is passed
  // either, as this variant does not judge that level.
  ASSERT_EQ(adjust3_open(&p, nullptr, 3, &t, 150), 0);
  // Smoothing keeps entries 0, 254 and 255: (50 v + 6400) / 100 there.
  const uint8_t src[4] = {9, 0, 254, 255};
  uint8_t dst[4] = {7, 0, 0, 0};
  EXPECT_EQ(adjust3_apply(&t, 1, src, dst), 0);
  // Layout 3 has its unused byte first; it keeps the 7 already in dst, not the 9 from src.
  EXPECT_EQ(dst[0], 7);
  EXPECT_EQ(dst[1], 64);
  EXPECT_EQ(dst[2], 191);
  EXPECT_EQ(dst[3], 191);
  uint8_t block[768] = {};
  TagValueTable tags = {};
  tags.count = 1;
  tags.entries[0] = {256, reinterpret_cast<intptr_t>(block)};
  p.tags = &tags;
  // The same params were accepted above, so the refusal comes from the tone block tag alone.
  EXPECT_EQ(adjust3_open(&p, nullptr, 3, &t, 150), kAdjustNotApplicable);
}

TEST(ImageAdjust, ToneBlockCurves) {
  std::vector<uint8_t> block(120 + 768, 0);
  block[0] = 'T', block[1] = 'U', block[2] = 'N', block[3] = 'A';
  // The header length sits in bytes 100 to 103, low byte first; 120 fits in the first of them and
  // the others stay 0.
  block[100] = 120;
  for (int i = 0; i < 256; ++i) {
    block[120 + i] = static_cast<uint8_t>(255 - i);  // red inverted
    block[120 + 256 + i] = static_cast<uint8_t>(i);
    block[120 + 512 + i] = static_cast<uint8_t>(i / 2);
  }
  EXPECT_EQ(find_tone_block(block.data()), block.data() + 120);
  // Data that does not begin with the four letters is taken as bare curves, so the pointer comes
  // back unchanged. The red curve starts with 255, which cannot be mistaken for 'T'.
  EXPECT_EQ(find_tone_block(block.data() + 120), block.data() + 120);
  const ToneBlock headed = read_tone_block(block.data());
  EXPECT_EQ(headed.red, block.data() + 120);
  // Three curves of 256 bytes follow the header in the order red, green, blue: 120 + 256 = 376 and
  // 120 + 512 = 632.
  EXPECT_EQ(headed.green, block.data() + 376);
  EXPECT_EQ(headed.blue, block.data() + 632);
  const ToneBlock bare = read_tone_block(block.data() + 120);
  EXPECT_EQ(bare.red, block.data() + 120);
  EXPECT_EQ(bare.blue, block.data() + 632);
  EXPECT_EQ(read_tone_block(nullptr).red, nullptr);
  TagValueTable tags;
  const ColorConvParams p = with_tone_block(tags, block.data());
  Adjust a(p);
  ASSERT_EQ(a.result, 0);
  // The other settings are neutral, so the tables show the block's curves themselves: 255 - 10 =
  // 245 for red and 10 / 2 = 5 for blue.
  EXPECT_EQ(a.t->tables[0][10], 245);
  EXPECT_EQ(a.t->tables[1][10], 10);
  EXPECT_EQ(a.t->tables[2][10], 5);
}

// A header length that does not cover the header itself, or that reaches
// past 64 KiB, gives no curves, and the adjustment refuses the block.
TEST(ImageAdjust, ToneBlockHeaderLengthIsBounded) {
  // The length field ends at byte 103, which makes 104 the smallest length that covers the header;
  // 65536 is the largest accepted, the limit itself included.
  const struct {
    uint32_t length;
    bool curves;
  } cases[] = {{0, false},    {103, false},   {104, true},
               {65536, true}, {65537, false}, {0xFFFFFFF0u, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // An accepted block needs room for the header and 768 curve bytes. A refused one gets just the
    // 104 header bytes, since its length must be turned down before any curve is read.
    std::vector<uint8_t> block(c.curves ? c.length + 768 : 104, 0);
    block[0] = 'T', block[1] = 'U', block[2] = 'N', block[3] = 'A';
    for (int b = 0; b < 4; ++b) block[100 + b] = static_cast<uint8_t>(c.length >> (8 * b));
    const uint8_t* found = find_tone_block(block.data());
    if (c.curves) {
      EXPECT_EQ(found, block.data() + c.length);
    } else {
      EXPECT_EQ(found, nullptr);
      TagValueTable tags;
      const ColorConvParams p = with_tone_block(tags, block.data());
      Adjust a(p);
      EXPECT_EQ(a.result, 768);
    }
  }
}

}  // namespace
