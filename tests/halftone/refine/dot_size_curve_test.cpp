// Dot-size curves: every header form, the 256 to 512 expansion, the
// cumulative thresholds and the refused curves.
#include "halftone/refine/dot_size_curve.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "standin/halftone_resources.h"

namespace {

using standin::Bytes;
using standin::CurveSpec;
using standin::DotAmounts;

// Reads one curve on construction and keeps both output tables with the result code. The tables
// start zeroed, so a nonzero value found in them was written by the reader. The tests build the
// curve bytes from a spec and a list of entries, then look at a few telling entries of the 512, or
// at the code alone when the curve is refused.
struct Read {
  int32_t amounts[512][3] = {};
  DotThresholds thresholds[512] = {};
  int32_t result;
  explicit Read(const Bytes& data) {
    result = read_dot_size_curve(data.data(), amounts, thresholds);
  }
};

// Entry i of a test curve: (i, 2i mod 256, 255 - i).
std::vector<DotAmounts> ramp(int n) {
  std::vector<DotAmounts> e;
  // The modulo keeps each value within a byte. The second value falls from 254 at entry 127 to 0
  // at entry 128, which the expansion test uses.
  for (int i = 0; i < n; ++i) e.push_back({i % 256, (2 * i) % 256, 255 - i % 256});
  return e;
}

TEST(DotSizeCurve, A256EntryCurveIsScaledAndExpandedTo512) {
  Read c(standin::dot_size_curve(CurveSpec{}, ramp(256)));
  ASSERT_EQ(c.result, 0);
  // Shift 0 with 8-bit values: times 16. Entry 2i = source i, entry 2i + 1
  // halfway to source i + 1, entries 510 and 511 = source 255.
  EXPECT_EQ(c.amounts[0][0], 0);
  EXPECT_EQ(c.amounts[1][0], 8);  // (0 + 16) >> 1
  EXPECT_EQ(c.amounts[2][0], 16);
  // Entry 3 lies between sources 1 and 2: (4064 + 4048) >> 1 = 4056.
  EXPECT_EQ(c.amounts[3][2], (254 * 16 + 253 * 16) >> 1);
  // The midpoint is taken across the drop as it stands: (4064 + 0) >> 1 = 2032.
  EXPECT_EQ(c.amounts[255][1], (254 * 16 + 0 * 16) >> 1);  // 2 * 128 wraps to 0
  EXPECT_EQ(c.amounts[510][0], 255 * 16);
  // Source 255 has no successor to average with, so its value is repeated.
  EXPECT_EQ(c.amounts[511][0], 255 * 16);
  EXPECT_EQ(c.amounts[511][2], 0);
}

// Each threshold sums its own amount and those after it, so t0 >= t1 >= t2: here 60, 50 and 30,
// times 16. A constant curve makes every midpoint equal its neighbours, so odd entries such as 1
// and 511 give the same sums.
TEST(DotSizeCurve, ThresholdsAreCumulative) {
  Read c(standin::dot_size_curve(CurveSpec{}, std::vector<DotAmounts>(256, {10, 20, 30})));
  ASSERT_EQ(c.result, 0);
  for (int v : {0, 1, 300, 511}) {
    EXPECT_EQ(c.thresholds[v].t0, 960) << v;  // (10 + 20 + 30) * 16
    EXPECT_EQ(c.thresholds[v].t1, 800) << v;
    EXPECT_EQ(c.thresholds[v].t2, 480) << v;
  }
}

struct FormCase {
  const char* name;
  Bytes data;
  int32_t amount0;  // first value of entry 2 (source entry 1 of a 256-entry curve, or entry 2)
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class CurveForm : public ::testing::TestWithParam<FormCase> {};

// Entry 2 is the one place that serves both sizes: it holds source 1 after an expansion and source
// 2 in a curve that already has 512 entries.
TEST_P(CurveForm, IsReadWithItsScale) {
  Read c(GetParam().data);
  ASSERT_EQ(c.result, 0);
  EXPECT_EQ(c.amounts[2][0], GetParam().amount0);
}

CurveSpec spec(uint32_t version, int count, int bits, int shift) {
  CurveSpec s;
  s.version = version;
  s.count = count;
  s.bits = bits;
  s.shift = shift;
  return s;
}

// Entries 1 and 2 get the same value, so the check holds whether or not the curve is expanded. n
// must be at least 3.
std::vector<DotAmounts> values(int n, int first) {
  std::vector<DotAmounts> e(n, {0, 0, 0});
  e[1] = {first, 0, 0};
  e[2] = {first, 0, 0};
  return e;
}

// Has no signature and four channels, yet is read. With a signature four channels are refused, and
// a 256-entry curve without one is refused too.
Bytes unsigned_direct_curve() {
  CurveSpec s = spec(3, 512, 8, 0);
  s.signature = false;
  s.channels = 4;
  return standin::dot_size_curve(s, values(512, 7));
}

// A curve without a header, recognised by its byte 3: 20 is still taken as raw and 21 is not. The
// first value of entry 1 is given the same number, so the accepted case expects 20 * 16.
Bytes raw_curve(int byte3) {
  std::vector<DotAmounts> e = values(256, 9);
  e[1] = {byte3, 0, 0};
  e[0] = {0, 0, 0};
  Bytes b = standin::raw_dot_size_curve(e);
  b[3] = static_cast<uint8_t>(byte3);
  return b;
}

// The factor is 2 to the power 4 - shift: shift 0 multiplies by 16, shift 2 turns 700 into 2800,
// and shift 4 keeps 3000.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurveForm,
    ::testing::Values(
        FormCase{"v3_8bit_shift0", standin::dot_size_curve(spec(3, 256, 8, 0), values(256, 5)),
                 5 * 16},
        FormCase{"v3_16bit_shift4_kept",
                 standin::dot_size_curve(spec(3, 256, 16, 4), values(256, 3000)), 3000},
        FormCase{"v3_16bit_shift2", standin::dot_size_curve(spec(3, 256, 16, 2), values(256, 700)),
                 2800},
        FormCase{"v0_8bit", standin::dot_size_curve(spec(0, 256, 8, 0), values(256, 6)), 96},
        FormCase{"v2_two_byte_values",
                 standin::dot_size_curve(spec(2, 256, 16, 0), values(256, 100)), 1600},
        FormCase{"v3_512_entries", standin::dot_size_curve(spec(3, 512, 8, 0), values(512, 4)), 64},
        FormCase{"direct_512_without_signature", unsigned_direct_curve(), 7 * 16},
        FormCase{"raw_byte3_20", raw_curve(20), 20 * 16}),
    [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  Bytes data;
  int32_t code;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class RefusedCurve : public ::testing::TestWithParam<BadCase> {};

TEST_P(RefusedCurve, GivesItsCode) { EXPECT_EQ(Read(GetParam().data).result, GetParam().code); }

// The edit touches the header only. The entries stay at 256, even where the header then claims
// 300.
Bytes curve_with(void (*edit)(CurveSpec&)) {
  CurveSpec s;
  edit(s);
  return standin::dot_size_curve(s, ramp(256));
}

// Signature, version, channels and bits give 992; count, reserved word and shift give 993.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCurve,
    ::testing::Values(
        BadCase{"no_signature_not_raw", curve_with([](CurveSpec& s) { s.signature = false; }), 992},
        BadCase{"raw_byte3_21", raw_curve(21), 992},
        BadCase{"version_1", curve_with([](CurveSpec& s) { s.version = 1; }), 992},
        BadCase{"four_channels", curve_with([](CurveSpec& s) { s.channels = 4; }), 992},
        BadCase{"bits_12", curve_with([](CurveSpec& s) { s.bits = 12; }), 992},
        BadCase{"count_300", curve_with([](CurveSpec& s) { s.count = 300; }), 993},
        BadCase{"reserved_1", curve_with([](CurveSpec& s) { s.reserved = 1; }), 993},
        BadCase{"shift_5", curve_with([](CurveSpec& s) { s.shift = 5; }), 993},
        BadCase{"shift_negative", curve_with([](CurveSpec& s) { s.shift = -1; }), 993},
        BadCase{"channels_before_count", curve_with([](CurveSpec& s) {
                  // Both fields are bad here. Getting 992 and not 993 shows that channels are
                  // checked before the count.
                  s.channels = 2;
                  s.count = 7;
                }),
                992}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

TEST(DotSizeCurve, ExpansionScratchFailureIsReported) {
  // Armed just before the read. A 256-entry curve is needed, as it is the kind that goes through
  // the expansion.
  platform_fail_handle_alloc_at(1);
  Read c(standin::dot_size_curve(CurveSpec{}, ramp(256)));
  // Cleared again at once, since the setting belongs to no object and would carry over into later
  // tests.
  platform_fail_handle_alloc_at(0);
  EXPECT_EQ(c.result, 257);
}

}  // namespace
