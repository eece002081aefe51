// Dot limits of the one-bit vector kernels: the limit of a matrix entry, the
// rising-thresholds test that decides whether limits can stand for the
// thresholds, and the engine's limits built once.
#include "halftone/refine/dot_limits.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "tests/support/refine_fixture.h"

namespace {

using kvtest::InkTable;
using kvtest::RefineEngine;
using kvtest::RefineOptions;

// Thresholds of values 0..511 from a function of the value.
template <class F>
std::vector<int32_t> thresholds_of(F f) {
  std::vector<int32_t> t(kInkValues);
  for (int v = 0; v < kInkValues; ++v) t[v] = f(v);
  return t;
}

TEST(DotLimit, CountsTheValuesThatPlaceNoDot) {
  const std::vector<int32_t> identity = thresholds_of([](int v) { return v; });
  // 0 below 256, then 4000: value 0's threshold is never read.
  const std::vector<int32_t> step = thresholds_of([](int v) { return v < 256 ? 0 : 4000; });
  const struct {
    const char* name;
    const std::vector<int32_t>& thresholds;
    int32_t entry;
    int16_t limit;
  } cases[] = {
      {"identity, entry 0: value 1 lies above it", identity, 0, 0},
      {"identity, entry 5: values 1..5 do not", identity, 5, 5},
      {"identity, entry 510", identity, 510, 510},
      {"identity, entry 511: no value lies above it", identity, 511, 511},
      {"identity, entry beyond every threshold", identity, 4080, 511},
      {"identity, negative entry", identity, -7, 0},
      {"step, entry -1", step, -1, 0},
      {"step, entry 0: values 1..255 equal it", step, 0, 255},
      {"step, entry 3999", step, 3999, 255},
      {"step, entry 4000", step, 4000, 511},
  };
  for (const auto& c : cases) EXPECT_EQ(dot_limit(c.thresholds.data(), c.entry), c.limit) << c.name;
}

TEST(DotLimit, ThresholdsRiseFromValueOne) {
  const struct {
    const char* name;
    std::vector<int32_t> thresholds;
    bool rise;
  } cases[] = {
      {"identity", thresholds_of([](int v) { return v; }), true},
      {"constant", thresholds_of([](int) { return 100; }), true},
      {"value 0 above the rest", thresholds_of([](int v) { return v == 0 ? 9999 : v; }), true},
      {"one dip at 300", thresholds_of([](int v) { return v == 300 ? 298 : v; }), false},
      {"falling at the end", thresholds_of([](int v) { return v == 511 ? 509 : v; }), false},
      {"falling throughout", thresholds_of([](int v) { return 1000 - v; }), false},
  };
  for (const auto& c : cases) EXPECT_EQ(thresholds_rise(c.thresholds.data()), c.rise) << c.name;
}

// A 2 x 2 copy matrix (entries 0, 1, 2, 3 and the two after the tile 4, 5):
// with a curve of large amount a, value v's threshold is 16 a(v).
TEST(RefineDotLimits, BuiltOnceFromTheEngineMatrix) {
  InkTable table = InkTable::Constant({1, 2, 3, 4}, 700, 710);
  // Large amounts 0, then 1: scaled by 16 and expanded to 512 values,
  // thresholds 0, 8 ((0 + 16) / 2), 16, 16, ...
  std::vector<standin::DotAmounts> amounts(256, {0, 0, 1});
  amounts[0] = {0, 0, 0};
  const standin::Bytes curve = standin::dot_size_curve(standin::CurveSpec{}, amounts);
  RefineEngine engine(RefineOptions(1, 1), &table.lut, nullptr,
                      kvtest::CopyMatrix2x2(0, 15, 16, 3000), curve);
  ASSERT_TRUE(engine.ready());
  const int16_t* limits = refine_dot_limits(engine.work());
  ASSERT_NE(limits, nullptr);
  // Entry 0: no value (threshold 8 of value 1 lies above it); 15: value 1;
  // 16: 1..511 (no threshold lies above 16); 3000 likewise.
  const std::vector<int16_t> expected = {0, 1, 511, 511, 0, 1};
  EXPECT_EQ(std::vector<int16_t>(limits, limits + 6), expected);
  EXPECT_EQ(refine_dot_limits(engine.work()), limits) << "built again";
}

TEST(RefineDotLimits, NoneForFallingThresholdsOrWithoutMemory) {
  InkTable table = InkTable::Constant({1, 2, 3, 4}, 700, 710);
  std::vector<standin::DotAmounts> falling(256, {0, 0, 50});
  falling[200] = {0, 0, 10};
  RefineEngine fall(RefineOptions(1, 1), &table.lut, nullptr, kvtest::RankMatrix2x2(),
                    standin::dot_size_curve(standin::CurveSpec{}, falling));
  ASSERT_TRUE(fall.ready());
  EXPECT_EQ(refine_dot_limits(fall.work()), nullptr);
  EXPECT_EQ(fall.work()->blocks[kDotLimitBlock].handle, nullptr);

  // Without a curve the thresholds are the values themselves.
  InkTable plain_table = InkTable::Constant({1, 2, 3, 4});
  RefineEngine engine(RefineOptions(1, 1), &plain_table.lut, nullptr, kvtest::RankMatrix2x2());
  ASSERT_TRUE(engine.ready());
  platform_fail_handle_alloc_at(1);
  EXPECT_EQ(refine_dot_limits(engine.work()), nullptr);
  platform_fail_handle_alloc_at(0);
  // A later call builds them.
  EXPECT_NE(refine_dot_limits(engine.work()), nullptr);
}

}  // namespace
