// Raster command encoder: the bytes of every command kind in both raster
// header forms, and the wrappers' forms, unit conversions and splits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/weave_fixture.h"
#include "weave/weave_engine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Drives the command encoder and its wrappers on a bare engine and compares the exact bytes that
// reach a recording sink. Each test sets the parameter and device fields a wrapper reads, calls
// it, and checks Sent(), the return value and often pos.error or the head position. The engine and
// recording are new for each test but shared by all steps within one, so settings, error codes and
// the head position carry over from step to step. The recording grows too, until rec_.Clear()
// empties it.
class RasterCommands : public ::testing::Test {
 protected:
  // Only the fields these tests need are set, with no weave_open and so no page or band input. The
  // defaults are 720 x 720 dpi, the four-channel layout, pitch 1 and zone mode 0; tests change
  // single fields from there.
  void SetUp() override {
    e_ = std::make_unique<WeaveEngine>();
    // The engine keeps a pointer into rec_, not a copy. Members are destroyed in reverse order of
    // declaration, so rec_ must stay declared before e_ to outlive the engine that points to it.
    e_->context = &rec_.sink;
    e_->par.x_dpi = 720;
    e_->par.y_dpi = 720;
    e_->par.pitch = 1;
    e_->par.bits_per_dot = 2;
    e_->par.channel_count = 4;
    e_->par.layout = kLayoutFour;
    e_->par.zone_mode = 0;
    e_->pos.zone = kZoneBody;
    HeadLayout& body = e_->layouts[kZoneBody];
    body.groups[0] = 90;
    body.divisor = 1;
    body.phase_count = 1;
  }
  WeaveEngine* e() { return e_.get(); }
  Bytes Sent() const { return rec_.Bytes(); }

  kvtest::RecordingSink rec_;
  std::unique_ptr<WeaveEngine> e_;
};

// Arguments are positional and default to zero, so a table row states only the leading fields its
// kind uses. The data pointer is stored as it is: the caller's bytes must live until the command
// has been encoded.
RasterCommandArgs Args(uint32_t n = 0, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0, uint8_t v = 0,
                       uint8_t h = 0, uint16_t m = 0, const uint8_t* data = nullptr) {
  RasterCommandArgs args{};
  args.n = n;
  args.a = a;
  args.b = b;
  args.c = c;
  args.v = v;
  args.h = h;
  args.m = m;
  args.data = data;
  return args;
}

// A command kind that gives the same bytes in both raster header forms.
struct AlikeCase {
  const char* name;
  int kind;
  RasterCommandArgs args;
  Bytes bytes;  // empty with ok false = refused
  // Needed beside the bytes because an empty result has two meanings: kind 11 is accepted and
  // sends nothing, while kinds 2 and 24 are refused.
  bool ok;
};

// A command kind whose bytes depend on the raster header form.
struct FormCase {
  const char* name;
  int kind;
  RasterCommandArgs args;
  Bytes dot_form;  // ESC . form; empty with ok false = refused
  bool dot_ok;
  Bytes i_form;  // ESC i form
  bool i_ok;
};

// Runs each row under both header forms, so a kind that wrongly starts or stops depending on the
// form shows up. Numbers go out low byte first: 70000 is 0x11170 and becomes 70 11 01 00.
TEST_F(RasterCommands, EveryKindInBothHeaderForms) {
  static const uint8_t data[] = {0xAB, 0xCD};
  static const uint8_t list[] = {0x01, 0x02};
  const AlikeCase alike[] = {
      {"2 nothing", 2, Args(), {}, false},
      {"3 data", 3, Args(2, 0, 0, 0, 0, 0, 0, data), {0xAB, 0xCD}, true},
      {"5 page start", 5, Args(0, 7), {0x1B, 0x28, 0x69, 0x01, 0x00, 0x07}, true},
      {"6 absolute feed 16", 6, Args(0x1234), {0x1B, 0x28, 0x56, 0x02, 0x00, 0x34, 0x12}, true},
      {"7 feed 16", 7, Args(0x3FFF), {0x1B, 0x28, 0x76, 0x02, 0x00, 0xFF, 0x3F}, true},
      {"8 absolute move", 8, Args(116), {0x1B, 0x24, 0x74, 0x00}, true},
      {"9 move", 9, Args(116), {0x1B, 0x5C, 0x74, 0x00}, true},
      {"10 move in units",
       10,
       Args(200),
       {0x1B, 0x28, 0x5C, 0x04, 0x00, 0xA0, 0x05, 0xC8, 0x00},
       true},
      {"11 form feed", 11, Args(), {}, true},
      {"12 carriage return", 12, Args(), {0x0D}, true},
      {"13 ESC 06", 13, Args(), {0x1B, 0x06}, true},
      {"14 absolute move in units",
       14,
       Args(200),
       {0x1B, 0x28, 0x64, 0x04, 0x00, 0xA0, 0x05, 0xC8, 0x00},
       true},
      {"15 dot size", 15, Args(0, 0x0A, 3), {0x1B, 0x28, 0x65, 0x02, 0x00, 0x0A, 0x03}, true},
      {"18 absolute feed 32",
       18,
       Args(70000),
       {0x1B, 0x28, 0x56, 0x04, 0x00, 0x70, 0x11, 0x01, 0x00},
       true},
      {"19 feed 32", 19, Args(70000), {0x1B, 0x28, 0x76, 0x04, 0x00, 0x70, 0x11, 0x01, 0x00}, true},
      {"20 move 32", 20, Args(116), {0x1B, 0x28, 0x24, 0x04, 0x00, 0x74, 0x00, 0x00, 0x00}, true},
      {"21 mono", 21, Args(0, 1, 2), {0x1B, 0x28, 0x4B, 0x03, 0x00, 0x00, 0x01, 0x02}, true},
      {"22 direction", 22, Args(0, 0x31), {0x1B, 0x55, 0x31}, true},
      {"23 page start list",
       23,
       Args(2, 0, 0, 0, 0, 0, 0, list),
       {0x1B, 0x28, 0x69, 0x02, 0x00, 0x01, 0x02},
       true},
      {"24 unknown", 24, Args(), {}, false},
  };
  // These kinds belong to one form each: 0, 1 and 4 are accepted only with ESC . headers, 16 and
  // 17 only with ESC i. In the other form they must be refused without sending a byte.
  const FormCase by_form[] = {
      {"0 colour", 0, Args(0, 5), {0x1B, 0x72, 0x05}, true, {}, false},
      {"1 colour ext",
       1,
       Args(0, 1, 2),
       {0x1B, 0x28, 0x72, 0x02, 0x00, 0x01, 0x02},
       true,
       {},
       false},
      {"4 ESC .",
       4,
       Args(32, 0, 2, 1, 10, 10),
       {0x1B, 0x2E, 0x01, 0x0A, 0x0A, 0x02, 0x20, 0x00},
       true,
       {},
       false},
      {"16 resolution",
       16,
       Args(14400, 0, 0, 0, 160, 20),
       {},
       false,
       {0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0xA0, 0x14},
       true},
      {"17 ESC i",
       17,
       Args(100, 1, 2, 2, 0, 0, 180),
       {},
       false,
       {0x1B, 0x69, 0x02, 0x01, 0x02, 0x64, 0x00, 0xB4, 0x00},
       true},
  };
  // Encodes one command into a cleared recording; true when it was accepted.
  auto encode = [&](int kind, const RasterCommandArgs& args) {
    // Without this the bytes of earlier rows would still be in Sent(), and a refused command could
    // not be seen to send nothing.
    rec_.Clear();
    // The tables hold the kind as a plain int, so that a number such as 24, which the encoder must
    // refuse, can be passed like the others.
    return weave_encode(e(), static_cast<RasterCommandKind>(kind), 0, &args) != 0;
  };
  for (int form = 0; form < 2; ++form) {
    e()->dev.raster_header_form = form;
    const std::string form_name = form ? " ESC i form" : " ESC . form";
    for (const AlikeCase& c : alike) {
      SCOPED_TRACE(c.name + form_name);
      EXPECT_EQ(encode(c.kind, c.args), c.ok);
      EXPECT_EQ(Sent(), c.bytes);
    }
    for (const FormCase& c : by_form) {
      SCOPED_TRACE(c.name + form_name);
      EXPECT_EQ(encode(c.kind, c.args), form ? c.i_ok : c.dot_ok);
      EXPECT_EQ(Sent(), form ? c.i_form : c.dot_form);
    }
  }
}

// The flush request travels as the sink's own argument, not in the bytes, so it is read from the
// recorded calls. ESC 06 serves as the contrast that must not ask for it.
TEST_F(RasterCommands, CarriageReturnAsksTheSinkToFlush) {
  RasterCommandArgs args{};
  ASSERT_EQ(weave_encode(e(), kCmdCarriageReturn, 0, &args), 1);
  ASSERT_EQ(weave_encode(e(), kCmdEsc06, 0, &args), 1);
  ASSERT_EQ(rec_.calls.size(), 2u);
  EXPECT_EQ(rec_.calls[0].flush, 1);
  EXPECT_EQ(rec_.calls[1].flush, 0);
}

// The vector is longer than the 148 bytes asked for, so the refusal is about the command's length
// alone. Not even the five header bytes may go out.
TEST_F(RasterCommands, PageStartListLongerThanTheBufferIsRefused) {
  std::vector<uint8_t> many(200, 1);
  RasterCommandArgs args = Args(148, 0, 0, 0, 0, 0, 0, many.data());
  EXPECT_EQ(weave_encode(e(), kCmdPageStart2, 0, &args), 0);
  EXPECT_TRUE(rec_.calls.empty());
}

TEST_F(RasterCommands, Feeds) {
  e()->dev.feeds32 = 0;
  // A 16-bit feed command carries at most 0x3FFF = 16383 lines, so 20000 is split into 16383 +
  // 3617 (0x0E21).
  ASSERT_EQ(weave_cmd_feed(e(), 20000), 1);
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x28, 0x76, 0x02, 0x00, 0xFF, 0x3F, 0x1B, 0x28, 0x76, 0x02, 0x00,
                           0x21, 0x0E}));
  EXPECT_EQ(e()->pos.head_position, 20000);
  rec_.Clear();
  // One line over the limit: 16384 becomes 16383 + 1.
  ASSERT_EQ(weave_cmd_feed16(e(), 16384), 1);
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x28, 0x76, 0x02, 0x00, 0xFF, 0x3F, 0x1B, 0x28, 0x76, 0x02, 0x00,
                           0x01, 0x00}));
  rec_.Clear();
  // A feed of 65536 lines or more is sent whole, so the head position stays true.
  ASSERT_EQ(weave_cmd_feed16(e(), 70000), 1);
  // 70000 = 4 x 16383 + 4468, hence five commands. The head position is a running sum over all
  // three feeds, since clearing the recording leaves it alone.
  EXPECT_EQ(rec_.calls.size(), 5u);
  EXPECT_EQ(e()->pos.head_position, 20000 + 16384 + 70000);
  rec_.Clear();
  e()->dev.feeds32 = 1;
  // A feed of zero succeeds but sends no command.
  ASSERT_EQ(weave_cmd_feed(e(), 0), 1);
  EXPECT_TRUE(rec_.calls.empty());
  EXPECT_EQ(weave_cmd_feed(e(), 70000), 1);
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x28, 0x76, 0x04, 0x00, 0x70, 0x11, 0x01, 0x00}));
  rec_.Clear();
  // 0x7FFFFFF lines in one command; more in pieces of that many.
  e()->pos.head_position = 0;
  ASSERT_EQ(weave_cmd_feed32(e(), 0x7FFFFFF), 1);
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x28, 0x76, 0x04, 0x00, 0xFF, 0xFF, 0xFF, 0x07}));
  rec_.Clear();
  // Two full pieces make 0xFFFFFFE, which leaves 4 for the third command.
  ASSERT_EQ(weave_cmd_feed32(e(), 0x10000002), 1);
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x28, 0x76, 0x04, 0x00, 0xFF, 0xFF, 0xFF, 0x07,
                           0x1B, 0x28, 0x76, 0x04, 0x00, 0xFF, 0xFF, 0xFF, 0x07,
                           0x1B, 0x28, 0x76, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00}));
  EXPECT_EQ(e()->pos.head_position, 0x7FFFFFF + 0x10000002);
  // Cleared first, so that the code checked below can only come from the negative feed.
  e()->pos.error = 0;
  EXPECT_EQ(weave_cmd_feed32(e(), -1), 0);
  EXPECT_EQ(e()->pos.error, kWeaveOutputFailed);
}

TEST_F(RasterCommands, HorizontalMoves) {
  e()->par.x_dpi = 1440;
  e()->par.y_dpi = 1440;
  e()->par.start_column = 100;
  // At 1440 dpi the 16-bit wrapper uses the form that names its unit: A0 05 is 1440, and the start
  // column of 100 goes out as 200 (C8). At 720 dpi below, the short form carries 100 + 16 = 116
  // (0x74) as it is.
  ASSERT_EQ(weave_cmd_move_x16(e(), 0), 1);
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x28, 0x5C, 0x04, 0x00, 0xA0, 0x05, 0xC8, 0x00}));
  rec_.Clear();
  e()->par.x_dpi = 720;
  e()->par.y_dpi = 720;
  ASSERT_EQ(weave_cmd_move_x16(e(), 16), 1);
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x5C, 0x74, 0x00}));
  rec_.Clear();
  e()->par.start_column = 0;
  // Relative moves add up, so a long one can be split like a feed: 16383 + 3617.
  ASSERT_EQ(weave_cmd_move_x16(e(), 20000), 1);
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x5C, 0xFF, 0x3F, 0x1B, 0x5C, 0x21, 0x0E}));
  rec_.Clear();
  ASSERT_EQ(weave_cmd_move_x32(e(), 0), 1);
  EXPECT_TRUE(rec_.calls.empty());
  e()->dev.absolute_moves = 1;
  e()->par.start_column = 100;
  ASSERT_EQ(weave_cmd_move_x(e(), 16), 1);
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x28, 0x24, 0x04, 0x00, 0x74, 0x00, 0x00, 0x00}));
  // With the start column of 100 still set, the target is 0x7FFFFFF + 100. It is refused, not sent
  // in pieces as a long feed is.
  EXPECT_EQ(weave_cmd_move_x32(e(), 0x7FFFFFF), 0);
}

// Whether a move is needed is decided from the start column as given: at
// 1440 dpi across and 2880 down the column scales to 0, and a move to 0 is
// still sent.
TEST_F(RasterCommands, AMoveIsDroppedOnlyForAnUnscaledColumnOfZero) {
  const struct {
    const char* name;
    // Copied to dev.absolute_moves: 1 makes weave_cmd_move_x send the 32-bit form, 0 the 16-bit
    // one.
    int absolute;
    // Copied to dev.x_unit: with 1 the start column is taken in dots and skips the scaling, so 100
    // stays 100 in the 32-bit form. The offset is not scaled in either case: a column scaled to 0
    // plus 16 sends 16.
    int x_unit;
    int32_t start_column;
    int32_t x;
    Bytes bytes;
  } cases[] = {
      {"32-bit, column scaled to 0", 1, 0, 100, 0, {0x1B, 0x28, 0x24, 0x04, 0x00, 0, 0, 0, 0}},
      {"16-bit, column scaled to 0",
       0,
       0,
       100,
       0,
       {0x1B, 0x28, 0x5C, 0x04, 0x00, 0xA0, 0x05, 0, 0}},
      {"32-bit, column 0 and no offset", 1, 0, 0, 0, {}},
      {"16-bit, column 0 and no offset", 0, 0, 0, 0, {}},
      {"32-bit, column in dots", 1, 1, 100, 0, {0x1B, 0x28, 0x24, 0x04, 0x00, 0x64, 0, 0, 0}},
      {"16-bit, column in dots",
       0,
       1,
       100,
       0,
       {0x1B, 0x28, 0x5C, 0x04, 0x00, 0xA0, 0x05, 0xC8, 0x00}},
      {"32-bit, column scaled to 0 and an offset",
       1,
       0,
       100,
       16,
       {0x1B, 0x28, 0x24, 0x04, 0x00, 0x10, 0, 0, 0}},
  };
  e()->par.x_dpi = 1440;
  e()->par.y_dpi = 2880;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rec_.Clear();
    e()->dev.absolute_moves = c.absolute;
    e()->dev.x_unit = c.x_unit;
    e()->par.start_column = c.start_column;
    ASSERT_EQ(weave_cmd_move_x(e(), c.x), 1);
    EXPECT_EQ(Sent(), c.bytes);
  }
}

// The colour code depends on the layout as well as the channel: channel 2 gives 1 with four
// channels but 4 with three. The extended form reaches channel 4 of the six-channel layout, and
// channel 6 is past its end.
TEST_F(RasterCommands, ColourSelection) {
  ASSERT_EQ(weave_cmd_color(e(), 2), 1);
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x72, 0x01}));
  rec_.Clear();
  e()->par.layout = kLayoutThree;
  ASSERT_EQ(weave_cmd_color(e(), 2), 1);
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x72, 0x04}));
  rec_.Clear();
  e()->par.layout = kLayoutSix;
  EXPECT_EQ(weave_cmd_color(e(), 4), 0);  // beyond the short form's table
  EXPECT_EQ(e()->pos.error, kWeaveOutputFailed);
  e()->dev.color_select_form = 1;
  // The error left by the refused call is not cleared here, and the next selection is still
  // accepted.
  ASSERT_EQ(weave_cmd_color(e(), 4), 1);
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x28, 0x72, 0x02, 0x00, 0x01, 0x02}));
  EXPECT_EQ(weave_cmd_color(e(), 6), 0);
}

TEST_F(RasterCommands, RasterHeaders) {
  e()->dev.raster_header_form = 1;
  e()->layouts[kZoneBody].groups[0] = 180;
  // The row distance of 20 has no place in the ESC i header; the ESC . header further down does
  // carry its 10, as 0A. Channel 2 becomes colour code 1, followed by the compression flag, the
  // bits per dot, 100 bytes and 180 rows.
  ASSERT_EQ(weave_cmd_raster_header(e(), 100, 20, 180, 2, 1), 1);
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x69, 0x01, 0x01, 0x02, 0x64, 0x00, 0xB4, 0x00}));
  rec_.Clear();
  ASSERT_EQ(weave_cmd_esc_i(e(), 100, 6, 0), 1);
  // Byte 2 is the colour code. The same channel 6 gives 36 or 16 depending on
  // dev.color_code_table, and a channel the chosen table lacks is refused.
  EXPECT_EQ(Sent()[2], 36);
  rec_.Clear();
  e()->dev.color_code_table = 1;
  ASSERT_EQ(weave_cmd_esc_i(e(), 100, 6, 0), 1);
  EXPECT_EQ(Sent()[2], 16);
  EXPECT_EQ(weave_cmd_esc_i(e(), 100, 7, 0), 0);
  e()->dev.color_code_table = 2;
  EXPECT_EQ(weave_cmd_esc_i(e(), 100, 1, 0), 0);
  e()->dev.color_code_table = 0;
  // The byte count has a 16-bit field, so 0x10000 is the first value that does not fit.
  EXPECT_EQ(weave_cmd_esc_i(e(), 0x10000, 1, 0), 0);
  EXPECT_EQ(e()->pos.error, kWeaveOutputFailed);
  rec_.Clear();
  e()->dev.raster_header_form = 0;
  e()->layouts[kZoneBody].groups[0] = 2;
  ASSERT_EQ(weave_cmd_raster_header(e(), 4, 10, 2, 0, 1), 1);
  // n = 4 x 8 / 1 dots, h = 3600 / 720.
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x2E, 0x01, 0x0A, 0x05, 0x02, 0x20, 0x00}));
  e()->pos.error = 0;
  // The ESC . header has one byte for the row count, so 256 rows are refused. Unlike the ESC i
  // refusal above, this one leaves pos.error untouched, which is why it is cleared beforehand.
  EXPECT_EQ(weave_cmd_esc_dot(e(), 4, 10, 256, 1), 0);
  EXPECT_EQ(e()->pos.error, 0);
}

TEST_F(RasterCommands, OtherWrappers) {
  e()->dev.direction_command = 1;
  // Two switches must both be on before a direction command goes out. Until then the call succeeds
  // silently, so callers need not test the switches.
  ASSERT_EQ(weave_cmd_direction(e(), 1), 1);
  EXPECT_TRUE(rec_.calls.empty());  // no head offsets
  e()->sw.head_offsets_present = 1;
  ASSERT_EQ(weave_cmd_direction(e(), 1), 1);
  ASSERT_EQ(weave_cmd_direction(e(), 0), 1);
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x55, 0x31, 0x1B, 0x55, 0x33}));
  rec_.Clear();
  e()->par.dot_size_code = 0x21;
  // The size goes out doubled at 720 dpi (5 becomes 0A) and unchanged at 1440 dpi; the last byte
  // is par.dot_size_code.
  ASSERT_EQ(weave_cmd_dot_size(e(), 5), 1);
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x28, 0x65, 0x02, 0x00, 0x0A, 0x21}));
  rec_.Clear();
  e()->par.x_dpi = 1440;
  ASSERT_EQ(weave_cmd_dot_size(e(), 5), 1);
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x28, 0x65, 0x02, 0x00, 0x05, 0x21}));
  rec_.Clear();
  ASSERT_EQ(weave_cmd_esc06(e()), 1);  // zone mode 0: nothing
  ASSERT_EQ(weave_cmd_cr(e()), 1);     // switch off: nothing
  EXPECT_TRUE(rec_.calls.empty());
  e()->dev.cr_per_channel = 1;
  ASSERT_EQ(weave_cmd_cr(e()), 1);
  EXPECT_EQ(Sent(), (Bytes{0x0D}));
  rec_.Clear();
  e()->par.page_start_count = 3;
  e()->par.page_start_bytes[0] = 9;
  e()->par.page_start_bytes[1] = 8;
  e()->par.page_start_bytes[2] = 7;
  // The first wrapper sends only the first of the three page start bytes, the second sends the
  // whole list with its count.
  ASSERT_EQ(weave_cmd_page_start1(e()), 1);
  ASSERT_EQ(weave_cmd_page_start2(e()), 1);
  ASSERT_EQ(weave_cmd_mono(e(), 1, 2), 1);
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x28, 0x69, 0x01, 0x00, 0x09, 0x1B, 0x28, 0x69, 0x03, 0x00,
                           0x09, 0x08, 0x07, 0x1B, 0x28, 0x4B, 0x03, 0x00, 0x00, 0x01, 0x02}));
  rec_.Clear();
  e()->dev.raster_header_form = 1;
  e()->par.pitch = 4;
  // The 1440 dpi across set for the dot size is still in force here, while down it is 720 dpi from
  // SetUp. That gives 14400 / 180 = 80 (0x50) and 14400 / 1440 = 10 (0x0A).
  ASSERT_EQ(weave_cmd_resolution(e()), 1);
  // v = 14400 / (720 / 4); h = 1 x 14400 / 1440.
  EXPECT_EQ(Sent(), (Bytes{0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x50, 0x0A}));
}

TEST_F(RasterCommands, SinkFailureSetsCodeSeven) {
  // Makes the sink fail on the first call, so the wrapper must turn a failed send into a zero
  // return and an error code.
  rec_.fail_at = 1;
  EXPECT_EQ(weave_cmd_mono(e(), 0, 0), 0);
  EXPECT_EQ(e()->pos.error, kWeaveOutputFailed);
  std::vector<uint8_t> row(0x10000, 0);
  e()->pos.error = 0;
  // One byte more than a 16-bit length can hold. The row really has that many bytes, so the
  // request itself is in bounds.
  EXPECT_EQ(weave_cmd_data(e(), nullptr, 0x10000, row.data(), 0), 0);
  EXPECT_EQ(e()->pos.error, kWeaveOutputFailed);
}

}  // namespace
