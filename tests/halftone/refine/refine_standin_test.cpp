// The Refine engine set up from the stand-in resource library of both ink
// sets: the ids it asks GetLut for, in order, and broken resources installed
// through the control interface.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "halftone/refine/refine_api.h"
#include "tests/support/refine_fixture.h"
#include "tests/support/standin_control.h"

namespace {

using kvtest::CopyExpander;
using kvtest::InkTable;
using kvtest::RefineOptions;
using kvtest::StandIn;

// Runs the set-up as the renderer does: open, then GetLut of every id asked
// until a negative id or a failure. Returns the last result.
int32_t RunSetUp(const StandIn& lib, const ConversionOptions& options, const ColorLut3D* lut,
                 void** handle) {
  // The second table slot stays null, so every case runs with a single colour table.
  const ColorLut3D* luts[2] = {lut, nullptr};
  // The open call overwrites this with the first id the engine wants. If it fails, the loop is
  // skipped and its result is returned as it is.
  int32_t id = 0;
  int32_t result = Refine_HalftoneOpen(&options, luts, nullptr, &id, handle);
  while (result == 0 && id >= 0) {
    const void* data = lib.GetLut(id);
    // A resource the library cannot supply gives -1, a value none of the cases below expects, so
    // it cannot pass for one of their refusal codes.
    if (data == nullptr) return -1;
    // The same variable receives the next id wanted, so a successful call either feeds the next
    // turn or ends the loop with a negative id.
    result = Refine_HalftoneSetResource(*handle, data, &id);
  }
  return result;
}

struct StandInCase {
  const char* name;
  const char* library;
  int ink_set, channels, bits, x_dpi, y_dpi, halftone_id, dot_curve_id;
  // The expected GetLut log, repeats included: {702, 702, 802} means 702 is fetched twice before
  // the curve. With dot_curve_id -1 the list holds no curve id.
  std::vector<int> ids;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of the type;
// failures then show the case name.
void PrintTo(const StandInCase& c, std::ostream* os) { *os << c.name; }

class RefineFromStandIn : public ::testing::TestWithParam<StandInCase> {};

TEST_P(RefineFromStandIn, AsksForItsResourcesInOrder) {
  const StandInCase& c = GetParam();
  StandIn lib(c.library);
  ASSERT_TRUE(lib.loaded());
  // The whole log is compared below, so it must start without requests from an earlier case.
  lib.Reset();
  CopyExpander expander;
  InkTable table =
      InkTable::Constant(std::vector<uint8_t>(c.channels, 0), c.halftone_id, c.dot_curve_id);
  void* handle = nullptr;
  EXPECT_EQ(RunSetUp(lib, RefineOptions(c.ink_set, c.bits, c.x_dpi, c.y_dpi), &table.lut, &handle),
            0);
  EXPECT_EQ(lib.LoggedIds(STANDIN_GETLUT), c.ids);
  // White (no ink in the table) screens to no dots.
  const std::vector<uint8_t> px = kvtest::RgbRow(64, 255, 255, 255);
  // Rows A and B share one pixel buffer; the two attribute rows are absent.
  const uint8_t* in[4] = {px.data(), px.data(), nullptr, nullptr};
  // The non-zero fill proves that the zeros checked below were written by the call.
  kvtest::PlaneRows out(7, 0x33);
  EXPECT_EQ(Refine_HalftoneProcess(handle, in, out.rows, kvtest::PlaneRows::kPlaneStride, 0, 64, 0,
                                   2, 10, 0, nullptr),
            0);
  // At one bit, 64 dots fill 8 bytes, so byte 8 keeps the fill 0x33. At two bits they fill 16, so
  // byte 8 is cleared too.
  EXPECT_EQ(out.A(0, 9), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0,
                                               static_cast<uint8_t>(c.bits == 1 ? 0x33 : 0)}));
  EXPECT_EQ(Refine_HalftoneClose(handle), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefineFromStandIn,
    ::testing::Values(
        StandInCase{
            "cmyk_one_bit_2880", "libkv418tR1.so", 1, 4, 1, 2880, 2880, 702, -1, {702, 701}},
        StandInCase{"cmyk_one_bit_one_size",
                    "libkv418tR1.so",
                    1,
                    4,
                    1,
                    2880,
                    1440,
                    702,
                    802,
                    {702, 702, 802}},
        StandInCase{
            "cmyk_two_bit_720", "libkv418tR1.so", 1, 4, 2, 720, 720, 701, 801, {701, 701, 801}},
        StandInCase{
            "seven_two_bit_1440", "libkv418tR2.so", 4, 8, 2, 1440, 720, 701, 801, {701, 702, 801}},
        StandInCase{
            "seven_two_bit_tall", "libkv418tR2.so", 4, 8, 2, 360, 720, 701, 801, {701, 703, 801}}),
    [](const ::testing::TestParamInfo<StandInCase>& info) { return std::string(info.param.name); });

struct BrokenCase {
  const char* name;
  int id;
  std::vector<uint8_t> data;
  int32_t code;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class RefineBrokenStandIn : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(RefineBrokenStandIn, IsRefusedWithItsCode) {
  const BrokenCase& c = GetParam();
  StandIn lib("libkv418tR1.so");
  ASSERT_TRUE(lib.loaded());
  lib.Reset();
  // Only this id is replaced. The curve cases therefore need the library's own matrices to be
  // accepted first, since the curve is asked for last.
  lib.Put(STANDIN_GETLUT, c.id, c.data);
  CopyExpander expander;
  InkTable table = InkTable::Constant({0, 0, 0, 0}, 701, 801);
  void* handle = nullptr;
  EXPECT_EQ(RunSetUp(lib, RefineOptions(1, 2), &table.lut, &handle), c.code);
  // A refused set-up still leaves a handle that the caller has to close, and closing it must
  // succeed.
  EXPECT_EQ(Refine_HalftoneClose(handle), 0);
  // Keeps the installed broken resource from reaching later tests.
  lib.Reset();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefineBrokenStandIn,
    ::testing::Values(BrokenCase{"matrix_unknown", 701, std::vector<uint8_t>(128, 0x41), 1023},
                      BrokenCase{"matrix_legacy_too_large", 701,
                                 standin::legacy_matrix(0x30000, {}), 1022},
                      BrokenCase{"curve_bad_signature", 801, std::vector<uint8_t>(800, 0x41), 992},
                      BrokenCase{"curve_bad_count", 801,
                                 [] {
                                   // Only the count departs from the defaults, and 300 entries are
                                   // supplied to match it, so the refusal concerns the count
                                   // itself and not missing data.
                                   standin::CurveSpec s;
                                   s.count = 300;
                                   return standin::dot_size_curve(
                                       s, std::vector<standin::DotAmounts>(300));
                                 }(),
                                 993}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

}  // namespace
