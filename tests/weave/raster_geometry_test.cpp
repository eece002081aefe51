// Raster geometry: derived fields, unit conversions, the line buffer and the
// refusals of unusable layouts.
#include "weave/raster_geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "platform/platform.h"

namespace {

// One row of the derivation test: the inputs and the worked result for each getter. In
// third_1bit_left5 the ratio is 1080 / 360 = 3, left 5 rounds down to 1 and width 5 rounds up to
// 2. The phase is 1 % 8 = 1, so the line holds 1 + 2 = 3 dots in one byte and leaves 5 pad bits.
struct LayoutCase {
  const char* name;
  uint32_t in_x, out_x;
  uint32_t left, width;
  int bits;
  // Expected derived fields.
  uint32_t x_ratio;
  // Ratio minus one, negative where the output is the coarser side: 360 to 720 gives 1, 1080 to
  // 360 gives -2, equal resolutions give 0.
  int32_t x_step;
  uint32_t out_left, out_width, bit_phase, dot_count, phase_bits, line_bits, line_bytes, pad_bits;
};

// GoogleTest finds this overload through the namespace of LayoutCase. Without it a failing case
// would be shown as a dump of the struct's bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class RasterGeometryLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RasterGeometryLayout, DerivesEveryField) {
  const LayoutCase& c = GetParam();
  // Four planes, two lines and a buffer are the same for each row, so the sizes below follow from
  // line_bytes alone.
  RasterGeometry g(4, c.bits, c.left, c.width, {c.in_x, 360}, {c.out_x, 720}, 2, 1);
  EXPECT_EQ(g.GetXRatio(), c.x_ratio);
  EXPECT_EQ(g.GetXStep(), c.x_step);
  EXPECT_EQ(g.GetYRatio(), 2u);
  EXPECT_EQ(g.GetOutLeft(), c.out_left);
  EXPECT_EQ(g.GetOutWidth(), c.out_width);
  EXPECT_EQ(g.GetBitPhase(), c.bit_phase);
  EXPECT_EQ(g.GetDotNum(), c.dot_count);
  EXPECT_EQ(g.GetPhaseBits(), c.phase_bits);
  EXPECT_EQ(g.GetLineBits(), c.line_bits);
  EXPECT_EQ(g.GetLineBytes(), c.line_bytes);
  EXPECT_EQ(g.GetPadBits(), c.pad_bits);
  // One line of all four planes, not all lines of one plane: 27 line bytes give 108 here and 216
  // for the two-line buffer.
  EXPECT_EQ(g.GetPlaneBytes(), 4 * c.line_bytes);
  EXPECT_EQ(g.GetBufferSize(), 4 * c.line_bytes * 2);
}

// The names become part of the test names, so they must be distinct and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RasterGeometryLayout,
    ::testing::Values(
        LayoutCase{"equal_2bit_left13", 360, 360, 13, 100, 2, 1, 0, 13, 100, 5, 105, 10, 210, 27,
                   6},
        LayoutCase{"finer_1bit_left13", 360, 720, 13, 100, 1, 2, 1, 26, 200, 2, 202, 2, 202, 26, 6},
        LayoutCase{"coarser_1bit_left13", 720, 360, 13, 100, 1, 2, -1, 6, 50, 6, 56, 6, 56, 7, 0},
        LayoutCase{"third_1bit_left5", 1080, 360, 5, 5, 1, 3, -2, 1, 2, 1, 3, 1, 3, 1, 5},
        LayoutCase{"aligned_2bit", 720, 1440, 8, 16, 2, 2, 1, 16, 32, 0, 32, 0, 64, 8, 0}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

struct ToOutputXCase {
  const char* name;
  uint32_t in_x, out_x;
  uint32_t value;
  int round_up;
  uint32_t expected;
};

// Rounding up adds 1 before the division, not ratio - 1. At ratio 3 the value 5 gives 6 / 3 = 2,
// but 4 gives 5 / 3 = 1 and loses its partial dot. When the output is finer the flag changes
// nothing.
TEST(RasterGeometry, ToOutputX) {
  const ToOutputXCase cases[] = {
      {"720 to 360 rounded up", 720, 360, 5, 1, 3},
      {"720 to 360 rounded down", 720, 360, 5, 0, 2},
      {"round up only for exactly 1", 720, 360, 5, 2, 2},
      {"360 to 720 rounded up", 360, 720, 5, 1, 10},
      {"360 to 720 rounded down", 360, 720, 5, 0, 10},
      {"1080 to 360 rounded up", 1080, 360, 5, 1, 2},
      {"1080 to 360, 4 pixels drop a partial dot", 1080, 360, 4, 1, 1},
      {"equal", 360, 360, 7, 1, 7},
  };
  for (const ToOutputXCase& c : cases) {
    RasterGeometry g(1, 1, 0, 8, {c.in_x, 360}, {c.out_x, 360}, 2, 0);
    EXPECT_EQ(g.ToOutputX(c.value, c.round_up), c.expected) << c.name;
  }
}

TEST(RasterGeometry, ToOutputYAndSetScale) {
  RasterGeometry g(1, 1, 0, 8, {360, 360}, {720, 1440}, 2, 0);
  EXPECT_EQ(g.GetYRatio(), 4u);
  EXPECT_EQ(g.ToOutputY(10), 40u);
  // SetScale returns the signed step and replaces the x ratio, so the getter must follow each
  // call.
  EXPECT_EQ(g.SetScale(1080, 360), -2);
  EXPECT_EQ(g.GetXRatio(), 3u);
  EXPECT_EQ(g.SetScale(360, 1440), 3);
  EXPECT_EQ(g.SetScale(720, 720), 0);
  EXPECT_EQ(g.GetXRatio(), 1u);
}

TEST(RasterGeometry, LineBufferIsPlaneMajorAndZeroed) {
  RasterGeometry g(4, 2, 13, 100, {360, 360}, {360, 360}, 2, 1);
  ASSERT_NE(g.GetBuffer(), nullptr);
  // An ASSERT, because the loops below read 216 bytes and must not run on a smaller buffer.
  ASSERT_EQ(g.GetBufferSize(), 216u);
  for (uint32_t i = 0; i < 216; ++i) ASSERT_EQ(g.GetBuffer()[i], 0) << i;
  // Plane k line n is buffer line k x 2 + n.
  EXPECT_EQ(g.LineBuffer(0), g.GetBuffer());
  EXPECT_EQ(g.LineBuffer(3), g.GetBuffer() + 81);
  EXPECT_EQ(g.LineBuffer(7), g.GetBuffer() + 189);
  // Four planes of two lines end at index 7; an index beyond that gives null instead of a pointer
  // past the buffer.
  EXPECT_EQ(g.LineBuffer(8), nullptr);

  // The buffer is zero from construction, so it is filled first to show that ClearBuffer does the
  // work.
  std::memset(g.GetBuffer(), 0xA5, 216);
  g.ClearBuffer();
  for (uint32_t i = 0; i < 216; ++i) ASSERT_EQ(g.GetBuffer()[i], 0) << i;
}

TEST(RasterGeometry, WithoutBuffer) {
  RasterGeometry g(4, 2, 13, 100, {360, 360}, {360, 360}, 2, 0);
  EXPECT_EQ(g.GetBuffer(), nullptr);
  EXPECT_EQ(g.GetPlaneBytes(), 0u);
  EXPECT_EQ(g.GetBufferSize(), 0u);
  EXPECT_EQ(g.LineBuffer(0), nullptr);
  // There is no buffer to clear; the call has to return without touching memory.
  g.ClearBuffer();
  // The line layout is derived even without a buffer: 210 bits still need 27 bytes.
  EXPECT_EQ(g.GetLineBytes(), 27u);
}

struct RefusalCase {
  const char* name;
  int planes;
  int bits;
  uint32_t left, width;
  ResolutionPair in, out;
  uint32_t lines;
  const char* message;
};

// The overflow rows each pass the earlier limits. In the last of them 0x7FFFFFF0 dots of 2 bits
// still fit as line bits, and seven planes of 0x1FFFFFFC bytes fit too; only the factor of two
// lines passes 32 bits. Zero lines are reported as a failed allocation, not as an illegal
// parameter.
TEST(RasterGeometry, RefusesUnusableLayouts) {
  const RefusalCase cases[] = {
      {"plane count 0", 0, 1, 0, 100, {360, 360}, {360, 360}, 2, "Illegal Parameter Exception"},
      {"plane count negative",
       -3,
       1,
       0,
       100,
       {360, 360},
       {360, 360},
       2,
       "Illegal Parameter Exception"},
      {"width 0", 4, 1, 0, 0, {360, 360}, {360, 360}, 2, "Illegal Parameter Exception"},
      {"bits per dot 0", 4, 0, 0, 100, {360, 360}, {360, 360}, 2, "Illegal Parameter Exception"},
      {"bits per dot 3", 4, 3, 0, 100, {360, 360}, {360, 360}, 2, "Illegal Parameter Exception"},
      {"bits per dot negative",
       4,
       -1,
       0,
       100,
       {360, 360},
       {360, 360},
       2,
       "Illegal Parameter Exception"},
      {"input x 0", 4, 1, 0, 100, {0, 360}, {360, 360}, 2, "Illegal Parameter Exception"},
      {"output x 0", 4, 1, 0, 100, {360, 360}, {0, 360}, 2, "Illegal Parameter Exception"},
      {"input y 0", 4, 1, 0, 100, {360, 0}, {360, 360}, 2, "Illegal Parameter Exception"},
      {"resolution negative as signed",
       4,
       1,
       0,
       100,
       {0x80000000u, 360},
       {360, 360},
       2,
       "Illegal Parameter Exception"},
      {"width overflows 32 bits",
       4,
       1,
       0,
       0x40000000u,
       {360, 360},
       {2880, 360},
       2,
       "Illegal Parameter Exception"},
      {"left overflows 32 bits",
       4,
       1,
       0xF0000000u,
       8,
       {360, 360},
       {720, 360},
       2,
       "Illegal Parameter Exception"},
      {"line bits overflow 32 bits",
       1,
       2,
       0,
       0x80000000u,
       {360, 360},
       {360, 360},
       2,
       "Illegal Parameter Exception"},
      {"buffer size overflows 32 bits",
       7,
       2,
       0,
       0x7FFFFFF0u,
       {360, 360},
       {360, 360},
       2,
       "Illegal Parameter Exception"},
      {"no lines", 4, 1, 0, 100, {360, 360}, {360, 360}, 0, "Memory Allocation Exception"},
  };
  for (const RefusalCase& c : cases) {
    try {
      RasterGeometry g(c.planes, c.bits, c.left, c.width, c.in, c.out, c.lines, 1);
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const char* message) {
      // Compares the text, since the exception is a bare character pointer whose address means
      // nothing.
      EXPECT_STREQ(message, c.message) << c.name;
    }
  }
}

TEST(RasterGeometry, RefusesBeforeAllocating) {
  // The allocation that fails is the first one after the refused geometry:
  // the refusal did not consume it.
  platform_fail_mem_alloc_at(1);
  EXPECT_THROW(RasterGeometry(0, 1, 0, 100, {360, 360}, {360, 360}, 2, 1), const char*);
  EXPECT_THROW(RasterGeometry(4, 1, 0, 0, {360, 360}, {360, 360}, 2, 1), const char*);
  try {
    RasterGeometry g(4, 1, 0, 100, {360, 360}, {360, 360}, 2, 1);
    ADD_FAILURE() << "allocation did not fail";
  } catch (const char* message) {
    EXPECT_STREQ(message, "Memory Allocation Exception");
  }
  // Ends the planned failure so that it can't reach later tests. The checks above do not return
  // early, so this line is still reached when one of them fails.
  platform_fail_mem_alloc_at(0);
}

// The y ratio is output / input in whole numbers, so 360 / 720 gives 0 and each y maps to 0.
// Unlike x, a coarser y has no reciprocal ratio, and the constructor accepts it.
TEST(RasterGeometry, CoarserOutputYGivesRatioZero) {
  RasterGeometry g(1, 1, 0, 8, {720, 720}, {720, 360}, 2, 1);
  EXPECT_EQ(g.GetYRatio(), 0u);
  EXPECT_EQ(g.ToOutputY(100), 0u);
}

}  // namespace
