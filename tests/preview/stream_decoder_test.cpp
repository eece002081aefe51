// Tests of the printer model used to check the weave engine's output: every
// command's effect, PackBits rows, interleaved passes with column phases, and
// the refusal of malformed streams.
#include "preview/stream_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kvpreview {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes a braced list, so named pieces such as a colour select can be mixed with literal bytes
// when a stream is put together.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// 6 channels, 1 bit per dot, P = 1, 4 nozzles, 720 x 720, 64 x 16 dots;
// channel 1 (cyan) sits 2 lines below the others.
HeadDescription SmallHead() {
  HeadDescription head;
  head.channels = 6;
  head.nozzles = 4;
  head.page_width = 64;
  head.page_length = 16;
  head.vertical_offsets = {0, 2, 0, 0, 0, 0};
  return head;
}

struct Dot {
  int channel, line, column;
};

// Collects the dots with a non-zero code in order of channel, line and column. Tests that index
// the result rely on that order: dots[0] is the leftmost dot of the topmost printed line of the
// lowest channel.
std::vector<Dot> AllDots(const DecodedPage& page, const HeadDescription& head) {
  std::vector<Dot> dots;
  for (int ch = 0; ch < head.channels; ++ch) {
    for (int line = 0; line < head.page_length; ++line) {
      for (int col = 0; col < head.page_width; ++col) {
        if (page.Dot(ch, line, col, head.bits_per_dot) != 0) dots.push_back({ch, line, col});
      }
    }
  }
  return dots;
}

// ESC . header, uncompressed, 720 dpi units for P = 1, one row of one byte
// holding a single dot, then the row.
const Bytes kOneDotBlock = {0x1B, 0x2E, 0x00, 0x05, 0x05, 0x01, 0x08, 0x00, 0x80};

// Where the single dot of kOneDotBlock must land once the commands in before have run. The block
// prints its dot in its first column, so the expected place is the head position itself plus the
// channel's vertical offset.
struct PlacementCase {
  const char* name;
  Bytes before;  // commands ahead of kOneDotBlock
  int channel, line, column;
};

TEST(StreamDecoderTest, EachCommandPlacesTheFollowingRow) {
  const Bytes red = {0x1B, 0x72, 0x00};  // ESC r 0: channel 0
  // Moves count dots of 1/720 inch unless the command names its own unit. With 1440 (A0 05) as
  // unit, a distance of 32 is 32/1440 inch, or 16 dots. Signed moves are two's complement: FC FF
  // is -4, so 16 - 4 gives column 12. The first parameter of ESC ( e is an offset in 1/1440 inch,
  // so 6 means 3 dots; it is kept apart from the position, which is why a CR does not clear it and
  // a move of 8 then gives 11.
  const PlacementCase cases[] = {
      {"colour select only", red, 0, 0, 0},
      {"ESC r selects by colour code", {0x1B, 0x72, 0x01}, 2, 0, 0},
      {"ESC ( r selects light cyan", {0x1B, 0x28, 0x72, 0x02, 0x00, 0x01, 0x02}, 4, 0, 0},
      {"ESC ( r selects light magenta", {0x1B, 0x28, 0x72, 0x02, 0x00, 0x01, 0x01}, 5, 0, 0},
      {"vertical offset of the channel", {0x1B, 0x72, 0x02}, 1, 2, 0},
      {"ESC ( v 16-bit feed", Cat({red, {0x1B, 0x28, 0x76, 0x02, 0x00, 0x03, 0x00}}), 0, 3, 0},
      {"ESC ( v 32-bit feed", Cat({red, {0x1B, 0x28, 0x76, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00}}), 0,
       5, 0},
      {"feeds add up",
       Cat({red,
            {0x1B, 0x28, 0x76, 0x02, 0x00, 0x03, 0x00, 0x1B, 0x28, 0x76, 0x02, 0x00, 0x04, 0x00}}),
       0, 7, 0},
      {"ESC ( V 16-bit sets the position",
       Cat({red,
            {0x1B, 0x28, 0x76, 0x02, 0x00, 0x09, 0x00, 0x1B, 0x28, 0x56, 0x02, 0x00, 0x02, 0x00}}),
       0, 2, 0},
      {"ESC ( V 32-bit", Cat({red, {0x1B, 0x28, 0x56, 0x04, 0x00, 0x0B, 0x00, 0x00, 0x00}}), 0, 11,
       0},
      {"ESC \\ moves right", Cat({red, {0x1B, 0x5C, 0x10, 0x00}}), 0, 0, 16},
      {"ESC \\ moves add up", Cat({red, {0x1B, 0x5C, 0x10, 0x00, 0x1B, 0x5C, 0x03, 0x00}}), 0, 0,
       19},
      {"ESC \\ moves left", Cat({red, {0x1B, 0x5C, 0x10, 0x00, 0x1B, 0x5C, 0xFC, 0xFF}}), 0, 0, 12},
      {"ESC ( \\ in 1/1440 inch",
       Cat({red, {0x1B, 0x28, 0x5C, 0x04, 0x00, 0xA0, 0x05, 0x20, 0x00}}), 0, 0, 16},
      {"ESC $ sets the position", Cat({red, {0x1B, 0x5C, 0x10, 0x00, 0x1B, 0x24, 0x08, 0x00}}), 0,
       0, 8},
      {"ESC ( $ sets the position",
       Cat({red, {0x1B, 0x28, 0x24, 0x04, 0x00, 0x0C, 0x00, 0x00, 0x00}}), 0, 0, 12},
      {"ESC ( d in 1/1440 inch", Cat({red, {0x1B, 0x28, 0x64, 0x04, 0x00, 0xA0, 0x05, 0x0A, 0x00}}),
       0, 0, 5},
      {"CR returns to the margin", Cat({red, {0x1B, 0x5C, 0x10, 0x00, 0x0D}}), 0, 0, 0},
      {"ESC ( e offsets in 1/1440 inch", Cat({red, {0x1B, 0x28, 0x65, 0x02, 0x00, 0x06, 0x03}}), 0,
       0, 3},
      {"ESC ( e offset survives a CR and adds to moves",
       Cat({red, {0x1B, 0x28, 0x65, 0x02, 0x00, 0x06, 0x03, 0x0D, 0x1B, 0x5C, 0x08, 0x00}}), 0, 0,
       11},
      {"commands that place nothing",
       Cat({red, {0x1B, 0x06, 0x1B, 0x55, 0x31, 0x1B, 0x28, 0x4B, 0x03, 0x00, 0x00, 0x01,
                  0x02, 0x1B, 0x28, 0x69, 0x01, 0x00, 0x05, 0x1B, 0x28, 0x69, 0x02, 0x00,
                  0x01, 0x02, 0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x14, 0x14}}),
       0, 0, 0},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HeadDescription head = SmallHead();
    // A new decoder for each case, so that no position, colour or offset carries over from the
    // case before.
    StreamDecoder decoder(head);
    ASSERT_TRUE(decoder.Decode(Cat({c.before, kOneDotBlock}))) << decoder.error();
    const std::vector<Dot> dots = AllDots(decoder.page(), head);
    // Asserted before the indexing below; it also shows that the commands themselves printed
    // nothing.
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0].channel, c.channel);
    EXPECT_EQ(dots[0].line, c.line);
    EXPECT_EQ(dots[0].column, c.column);
    // ClassHits counts prints per column class, the column modulo 16 here: the dot at column 19 is
    // found in class 3.
    EXPECT_EQ(decoder.page().ClassHits(c.channel, c.line, c.column % 16), 1);
    EXPECT_EQ(decoder.page().overprinted_dots, 0u);
  }
}

TEST(StreamDecoderTest, CountsWhatTheStreamHeld) {
  const HeadDescription head = SmallHead();
  StreamDecoder decoder(head);
  const Bytes stream = {0x1B, 0x28, 0x69, 0x02, 0x00, 0x07, 0x08,        // page start list
                        0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x03,        // dot size 3
                        0x1B, 0x28, 0x4B, 0x03, 0x00, 0x00, 0x01, 0x02,  // mono
                        0x1B, 0x28, 0x76, 0x02, 0x00, 0x02, 0x00,        // feed 2
                        0x1B, 0x55, 0x33,                                // direction
                        0x1B, 0x72, 0x00, 0x1B, 0x5C, 0x08, 0x00,        // colour, move
                        0x1B, 0x2E, 0x01, 0x05, 0x05, 0x02, 0x10, 0x00,  // compressed block, 2 rows
                        0x01, 0x80, 0x00, 0xFF, 0x00,                    // rows
                        0x0D, 0x1B, 0x06, 0x0C};
  ASSERT_TRUE(decoder.Decode(stream)) << decoder.error();
  const DecodedPage& page = decoder.page();
  EXPECT_EQ(page.page_start, Bytes({0x07, 0x08}));
  EXPECT_EQ(page.last_dot_size, 3);
  EXPECT_EQ(page.dot_size_commands, 1);
  EXPECT_EQ(page.mono_commands, 1);
  EXPECT_EQ(page.feeds, 1);
  EXPECT_EQ(page.lines_fed, 2);
  EXPECT_EQ(page.direction_commands, 1);
  EXPECT_EQ(page.last_direction, 0x33);
  EXPECT_EQ(page.color_selects, 1);
  EXPECT_EQ(page.moves, 1);
  EXPECT_EQ(page.raster_blocks, 1);
  // Blank rows count too: the second row unpacks to zeros and prints no dot, yet it is one of the
  // two.
  EXPECT_EQ(page.rows, 2);
  EXPECT_EQ(page.compressed_rows, 2);
  EXPECT_EQ(page.carriage_returns, 1);
  EXPECT_EQ(page.esc06, 1);
  EXPECT_EQ(page.form_feeds, 1);
  EXPECT_EQ(page.Line(0, 2)[1], 0x80);  // row 0: dot 8 of line 2
  EXPECT_EQ(page.Line(0, 3)[1], 0x00);  // row 1: blank
}

TEST(StreamDecoderTest, EscIHeaderTakesItsUnitsFromEscParenD) {
  HeadDescription head = SmallHead();
  head.top_offset = 3;
  StreamDecoder decoder(head);
  // ESC i names its colour itself, so no ESC r comes first. It carries no units either, which is
  // why ESC ( D must precede it: 20/14400 inch is 1/720 inch, one line and one dot here. The row
  // byte 0x81 prints columns 0 and 7, and the second row is blank.
  const Bytes stream = {
      0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x14, 0x14,  // 14400: v 20, h 20 (one dot)
      0x1B, 0x28, 0x76, 0x02, 0x00, 0x05, 0x00,              // feed 5 - top 3, + cyan's 2: line 4
      0x1B, 0x69, 0x02, 0x00, 0x01, 0x01, 0x00, 0x02, 0x00,  // cyan, raw, 1 bit, 1 byte, 2 rows
      0x81, 0x00};
  ASSERT_TRUE(decoder.Decode(stream)) << decoder.error();
  const std::vector<Dot> dots = AllDots(decoder.page(), head);
  ASSERT_EQ(dots.size(), 2u);
  // Cyan is channel 1, 2 lines below the head's row 0.
  EXPECT_EQ(dots[0].channel, 1);
  EXPECT_EQ(dots[0].line, 4);
  EXPECT_EQ(dots[0].column, 0);
  EXPECT_EQ(dots[1].column, 7);
}

// A whole stream and the four page lines it must give, each of 32 dots or four bytes.
struct GoldenCase {
  const char* name;
  Bytes stream;
  Bytes lines[4];
};

// Streams of a one-channel engine at 360 x 360 with a two-nozzle head
// (P = 1): ESC . units 3600 / 360 = 10, a pass per two lines.
TEST(StreamDecoderTest, DecodesTwoNozzlePagesToTheirLines) {
  const GoldenCase cases[] = {
      {"two raw passes",
       {0x1B, 0x72, 0x00, 0x1B, 0x2E, 0x00, 0x0A, 0x0A, 0x02, 0x10, 0x00, 0x80, 0x00, 0x00,
        0x00, 0x1B, 0x28, 0x76, 0x02, 0x00, 0x02, 0x00, 0x1B, 0x72, 0x00, 0x1B, 0x2E, 0x00,
        0x0A, 0x0A, 0x02, 0x20, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01},
       {{0x80, 0x00, 0x00, 0x00},
        {0x00, 0x00, 0x00, 0x00},
        {0x00, 0xFF, 0x00, 0x00},
        {0x00, 0x00, 0x00, 0x01}}},
      {"one compressed pass",
       {0x1B, 0x72, 0x00, 0x1B, 0x2E, 0x01, 0x0A, 0x0A, 0x02, 0x20, 0x00, 0xFD, 0xFF, 0xFD, 0xFF},
       {{0xFF, 0xFF, 0xFF, 0xFF},
        {0xFF, 0xFF, 0xFF, 0xFF},
        {0x00, 0x00, 0x00, 0x00},
        {0x00, 0x00, 0x00, 0x00}}},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the default description rather than SmallHead, so the fields not set here, such
    // as the channel count and the nozzle pitch, are the defaults.
    HeadDescription head;
    head.nozzles = 2;
    head.x_dpi = head.y_dpi = 360;
    head.page_width = 32;
    head.page_length = 4;
    StreamDecoder decoder(head);
    ASSERT_TRUE(decoder.Decode(c.stream)) << decoder.error();
    for (int line = 0; line < 4; ++line) {
      // Line gives a pointer to the packed bytes of the line. The page is 32 dots wide at one bit
      // each, so reading four bytes stays within the line.
      const uint8_t* got = decoder.page().Line(0, line);
      EXPECT_EQ(Bytes(got, got + 4), c.lines[line]) << "line " << line;
    }
  }
}

// One packed row and the bytes it must unpack to. A control byte below 0x80 copies the next
// control + 1 bytes, and one above it repeats the next byte 257 - control times: 0x81 gives 128
// and 0xB9 gives 72, together the 200 bytes of one case.
struct PackBitsCase {
  const char* name;
  Bytes compressed;
  Bytes row;
};

Bytes Repeat(size_t n, uint8_t value) { return Bytes(n, value); }
// Values rise by one from first, so a lost, doubled or shifted byte shows up. The longest row runs
// from 1 to 200 and does not wrap; its second literal therefore starts at 128, after the 127 bytes
// of the first.
Bytes Counting(size_t n, uint8_t first) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + i);
  return out;
}

TEST(StreamDecoderTest, DecodesPackBitsRuns) {
  const PackBitsCase cases[] = {
      {"literal of one", {0x00, 0xC3}, {0xC3}},
      {"run of two", {0xFF, 0x07}, {0x07, 0x07}},
      {"run of three", {0xFE, 0xAA}, {0xAA, 0xAA, 0xAA}},
      {"run of four then a literal", {0xFD, 0x00, 0x00, 0x05}, {0x00, 0x00, 0x00, 0x00, 0x05}},
      {"literal of three", {0x02, 0x01, 0x02, 0x03}, {0x01, 0x02, 0x03}},
      {"literal then run", {0x01, 0x11, 0x22, 0xFD, 0x33}, {0x11, 0x22, 0x33, 0x33, 0x33, 0x33}},
      {"runs of 128 and 72", {0x81, 0x00, 0xB9, 0x00}, Repeat(200, 0x00)},
      {"run of 128", {0x81, 0x5A}, Repeat(128, 0x5A)},
      {"literal of 128", Cat({{0x7F}, Counting(128, 1)}), Counting(128, 1)},
      {"literals of 127 and 73", Cat({{0x7E}, Counting(127, 1), {0x48}, Counting(73, 128)}),
       Counting(200, 1)},
  };
  for (const PackBitsCase& c : cases) {
    SCOPED_TRACE(c.name);
    HeadDescription head = SmallHead();
    // The longest row is 200 bytes or 1600 dots, which would not fit the 64 dots of SmallHead.
    head.page_width = 2048;
    StreamDecoder decoder(head);
    // The raster header gives the width in dots, low byte first: 200 bytes are 1600 dots, sent as
    // 40 06. The decoder stops unpacking a row when this width is reached, so it must match the
    // expected row.
    const int bits = static_cast<int>(c.row.size()) * 8;
    const Bytes header = {0x1B,
                          0x72,
                          0x00,
                          0x1B,
                          0x2E,
                          0x01,
                          0x05,
                          0x05,
                          0x01,
                          static_cast<uint8_t>(bits),
                          static_cast<uint8_t>(bits >> 8)};
    ASSERT_TRUE(decoder.Decode(Cat({header, c.compressed}))) << decoder.error();
    const uint8_t* line = decoder.page().Line(0, 0);
    EXPECT_EQ(Bytes(line, line + c.row.size()), c.row);
    // A row made of several PackBits blocks still counts as one.
    EXPECT_EQ(decoder.page().compressed_rows, 1);
  }
}

TEST(StreamDecoderTest, TwoInterleavedPassesFillEveryLineOnce) {
  // P = 2, two nozzles: the pass at head 0 prints lines 0 and 2, one line
  // further the next pass prints lines 1 and 3.
  HeadDescription head = SmallHead();
  // SmallHead describes six channels. Reducing the count alone would leave six vertical offsets
  // for one channel, which the decoder refuses, so the per-channel lists are emptied along with
  // it.
  head.channels = 1;
  head.vertical_offsets.clear();
  head.channel_colors.clear();
  head.nozzle_pitch = 2;
  head.nozzles = 2;
  head.page_length = 4;
  StreamDecoder decoder(head);
  // The colour is selected once: the second block has no ESC r, so the choice has to survive the
  // CR and the feed. Its rows are packed in two ways, a literal (01 A1 11) and a run (FF A3),
  // while the first pass is raw.
  const Bytes stream = {0x1B, 0x72, 0x00,  // black
                        0x1B, 0x2E, 0x00, 0x0A, 0x05,
                        0x02, 0x10, 0x00,        // v = 3600 / (720 / 2) = 10, 2 rows of 2 bytes
                        0xA0, 0x01, 0xA2, 0x02,  // lines 0 and 2
                        0x0D, 0x1B, 0x28, 0x76, 0x02,
                        0x00, 0x01, 0x00,  // feed 1
                        0x1B, 0x2E, 0x01, 0x0A, 0x05,
                        0x02, 0x10, 0x00,              // compressed
                        0x01, 0xA1, 0x11, 0xFF, 0xA3,  // lines 1 and 3
                        0x0D};
  ASSERT_TRUE(decoder.Decode(stream)) << decoder.error();
  const DecodedPage& page = decoder.page();
  const Bytes expected[] = {{0xA0, 0x01}, {0xA1, 0x11}, {0xA2, 0x02}, {0xA3, 0xA3}};
  for (int line = 0; line < 4; ++line) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Bytes(page.Line(0, line), page.Line(0, line) + 2), expected[line]);
    int hits = 0;
    for (int cls = 0; cls < 16; ++cls) {
      // A row is 16 dots wide, one per class, so a count above 1 would mean that two passes
      // printed the same line.
      EXPECT_LE(page.ClassHits(0, line, cls), 1);
      hits += page.ClassHits(0, line, cls);
    }
    // Without this a line that no pass reached would satisfy the limit above.
    EXPECT_GT(hits, 0);
  }
  EXPECT_EQ(page.raster_blocks, 2);
  EXPECT_EQ(page.overprinted_dots, 0u);
}

// 1440 dpi with a column divisor of 2: ESC . h = 2 x 3600 / 1440 = 5.
HeadDescription PhaseHead(int bits_per_dot) {
  HeadDescription head;
  head.channels = 1;
  head.bits_per_dot = bits_per_dot;
  head.x_dpi = 1440;
  head.y_dpi = 720;
  head.nozzles = 1;
  head.page_width = 32;
  head.page_length = 2;
  head.move_unit = 1440;
  return head;
}

TEST(StreamDecoderTest, ColumnPhasesInterleaveOnOneLine) {
  const HeadDescription head = PhaseHead(1);
  StreamDecoder decoder(head);
  // The first pass fills the even columns of both bytes. The second adds 1, 3, 5 and 7, which
  // completes byte 0 to FF and leaves byte 1 with columns 8, 10, 12 and 14, or AA.
  const Bytes stream = {0x1B, 0x72, 0x00, 0x1B, 0x2E, 0x00, 0x05, 0x05, 0x01,
                        0x08, 0x00, 0xFF,              // phase 0: columns 0, 2, .., 14
                        0x0D, 0x1B, 0x5C, 0x01, 0x00,  // phase 1: one dot right
                        0x1B, 0x2E, 0x00, 0x05, 0x05, 0x01, 0x08, 0x00, 0xF0,  // columns 1, 3, 5, 7
                        0x0D};
  ASSERT_TRUE(decoder.Decode(stream)) << decoder.error();
  const DecodedPage& page = decoder.page();
  EXPECT_EQ(page.Line(0, 0)[0], 0xFF);
  EXPECT_EQ(page.Line(0, 0)[1], 0xAA);
  for (int cls = 0; cls < 16; ++cls) {
    SCOPED_TRACE(cls);
    // Even classes come from the first pass and the odd ones below 8 from the second; classes 9 to
    // 15 that are odd stay empty.
    const bool printed = cls % 2 == 0 || cls < 8;
    EXPECT_EQ(page.ClassHits(0, 0, cls), printed ? 1 : 0);
  }
  EXPECT_EQ(page.overprinted_dots, 0u);
}

TEST(StreamDecoderTest, TwoBitDotsWithPhasePlacement) {
  const HeadDescription head = PhaseHead(2);
  StreamDecoder decoder(head);
  // The ESC . width counts bit columns: one byte of four 2-bit dots is 8.
  const Bytes stream = {
      0x1B, 0x72, 0x00, 0x1B, 0x28, 0x65, 0x02, 0x00, 0x01, 0x00,  // phase 1 by dot offset
      0x1B, 0x2E, 0x00, 0x05, 0x05, 0x01, 0x08, 0x00, 0xE4,        // codes 3 2 1 0 at 1, 3, 5, 7
      0x0D, 0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x00,              // phase 0
      0x1B, 0x2E, 0x00, 0x05, 0x05, 0x01, 0x08, 0x00, 0x1B,        // codes 0 1 2 3 at 0, 2, 4, 6
      0x0D};
  ASSERT_TRUE(decoder.Decode(stream)) << decoder.error();
  const DecodedPage& page = decoder.page();
  // The two passes merged by column: E4 holds codes 3, 2, 1, 0 for the odd columns and 1B holds 0,
  // 1, 2, 3 for the even ones. All four codes occur in both phases, so a swapped phase or a
  // reversed dot order changes the result.
  const int expected[8] = {0, 3, 1, 2, 2, 1, 3, 0};
  for (int col = 0; col < 8; ++col) EXPECT_EQ(page.Dot(0, 0, col, 2), expected[col]) << col;
  EXPECT_EQ(page.ClassHits(0, 0, 0), 0);  // code 0: no dot
  EXPECT_EQ(page.ClassHits(0, 0, 1), 1);
  // Column 7 gets code 0 from the phase 1 pass: a dot position that was covered but not inked does
  // not count as a hit.
  EXPECT_EQ(page.ClassHits(0, 0, 7), 0);
}

TEST(StreamDecoderTest, CountsDotsPrintedTwice) {
  const HeadDescription head = PhaseHead(1);
  StreamDecoder decoder(head);
  const Bytes block = {0x1B, 0x2E, 0x00, 0x05, 0x05, 0x01, 0x08, 0x00, 0x30};  // columns 4, 6
  const Bytes move = {0x1B, 0x5C, 0x02, 0x00};                                 // columns 6, 8
  // No CR stands between the blocks. Printing leaves the horizontal position at the start of the
  // block, so the move of 2 counts from column 0 and the two blocks overlap at column 6 alone.
  ASSERT_TRUE(decoder.Decode(Cat({{0x1B, 0x72, 0x00}, block, move, block}))) << decoder.error();
  const DecodedPage& page = decoder.page();
  EXPECT_EQ(page.overprinted_dots, 1u);
  EXPECT_EQ(page.first_overprint_channel, 0);
  EXPECT_EQ(page.first_overprint_line, 0);
  // The position reported is that of the dot on the page, not its index within the block, where it
  // is the third dot of the second block.
  EXPECT_EQ(page.first_overprint_dot, 6);
  EXPECT_EQ(page.ClassHits(0, 0, 6), 2);
  EXPECT_EQ(page.ClassHits(0, 0, 4), 1);
}

TEST(StreamDecoderTest, BlankRowsMayLeaveThePage) {
  // The engine sends blank rows for nozzles above and below the page.
  HeadDescription head = SmallHead();
  // Puts the head's first row on line -2, so the first two of the four rows lie above the page.
  // They are accepted because they are blank; a dot in such a row is refused, as the malformed
  // streams below show.
  head.top_offset = 2;
  StreamDecoder decoder(head);
  const Bytes stream = {0x1B, 0x72, 0x00, 0x1B, 0x2E, 0x00, 0x05, 0x05,
                        0x04, 0x08, 0x00, 0x00, 0x00, 0x80, 0x00};  // rows on lines -2, -1, 0, 1
  ASSERT_TRUE(decoder.Decode(stream)) << decoder.error();
  EXPECT_EQ(decoder.page().Line(0, 0)[0], 0x80);
}

struct MalformedCase {
  const char* name;
  Bytes stream;
  // The beginning of the expected message, not all of it, so details may follow. It opens with the
  // offset at which decoding stopped.
  std::string error;
};

TEST(StreamDecoderTest, RefusesMalformedStreams) {
  const Bytes black = {0x1B, 0x72, 0x00};
  const Bytes header = {0x1B, 0x2E, 0x00, 0x05, 0x05, 0x01, 0x08, 0x00};  // one row of one byte
  // For a bad command the offset is where the command starts; for bad raster data it is where the
  // row or the PackBits block starts. With the 3-byte colour select and the 8-byte header in
  // front, row data begins at 11, and a literal that follows a first two-byte block is reported at
  // 13. The edge cases miss by one: a move of 60 plus the fifth dot of 0x08 is column 64, on a
  // page whose last column is 63, and a feed of 16 passes the last line, 15.
  const MalformedCase cases[] = {
      {"byte outside a command", {0x41}, "offset 0: unknown byte 0x41 outside a command"},
      {"unknown command", Cat({black, {0x1B, 0x40}}), "offset 3: unknown command ESC 0x40"},
      {"unknown ESC ( command",
       {0x1B, 0x28, 0x5A, 0x00, 0x00},
       "offset 0: unknown command ESC ( 0x5A"},
      {"ESC at the end", Cat({black, {0x1B}}), "offset 3: truncated command: ESC at the end"},
      {"ESC r without its byte", {0x1B, 0x72}, "offset 0: truncated command: ESC r needs 3"},
      {"ESC ( without its length",
       {0x1B, 0x28, 0x76, 0x02},
       "offset 0: truncated command: ESC ( without"},
      {"ESC ( v cut short",
       {0x1B, 0x28, 0x76, 0x02, 0x00, 0x03},
       "offset 0: truncated command: ESC ( 0x76 declares 2 parameter bytes, 1 left"},
      {"ESC ( v of three bytes",
       {0x1B, 0x28, 0x76, 0x03, 0x00, 0x01, 0x02, 0x03},
       "offset 0: ESC ( 0x76 with 3 parameter bytes instead of 4"},
      {"negative 32-bit feed",
       {0x1B, 0x28, 0x76, 0x04, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
       "offset 0: negative feed -1"},
      {"ESC ( e of one byte",
       {0x1B, 0x28, 0x65, 0x01, 0x00, 0x01},
       "offset 0: ESC ( 0x65 with 1 parameter bytes instead of 2"},
      {"raster header cut short", Cat({black, {0x1B, 0x2E, 0x00, 0x05}}),
       "offset 3: truncated command: raster header ESC . needs 8 bytes, 4 left"},
      {"raster rows cut short",
       Cat({black, {0x1B, 0x2E, 0x00, 0x05, 0x05, 0x02, 0x08, 0x00, 0x80}}),
       "offset 12: truncated raster block: a row of 1 bytes, 0 left"},
      {"PackBits row cut short",
       Cat({black, {0x1B, 0x2E, 0x01, 0x05, 0x05, 0x01, 0x18, 0x00, 0x02, 0x01}}),
       "offset 11: truncated raster block: PackBits literal"},
      {"PackBits row longer than declared",
       Cat({black, {0x1B, 0x2E, 0x01, 0x05, 0x05, 0x01, 0x08, 0x00, 0xFE, 0x00}}),
       "offset 11: row longer than declared: PackBits block of 3 bytes after 0 of 1"},
      {"PackBits literal past the row",
       Cat({black, {0x1B, 0x2E, 0x01, 0x05, 0x05, 0x01, 0x10, 0x00, 0x00, 0x01, 0x01, 0x02, 0x03}}),
       "offset 13: row longer than declared: PackBits block of 2 bytes after 1 of 2"},
      {"PackBits control 0x80",
       Cat({black, {0x1B, 0x2E, 0x01, 0x05, 0x05, 0x01, 0x08, 0x00, 0x80, 0x00}}),
       "offset 11: PackBits control byte 0x80"},
      {"data below the page",
       Cat({black, {0x1B, 0x28, 0x76, 0x02, 0x00, 0x10, 0x00}, header, {0x01}}),
       "offset 18: data outside the page: channel 0 row 0 lands on line 16"},
      {"data beyond the right edge", Cat({black, {0x1B, 0x5C, 0x3C, 0x00}, header, {0x08}}),
       "offset 15: data outside the page: channel 0 line 0 dot at column 64"},
      {"data left of the page", Cat({black, {0x1B, 0x5C, 0xFF, 0xFF}, header, {0x80}}),
       "offset 15: data outside the page: channel 0 line 0 dot at column -1"},
      {"raster block before a colour", header, "offset 0: ESC . before any colour select"},
      {"unknown colour", {0x1B, 0x72, 0x07}, "offset 0: colour code 7 selects no channel"},
      {"ESC i before ESC ( D",
       {0x1B, 0x69, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x80},
       "offset 0: ESC i before any ESC ( D"},
      {"ESC i of two bits per dot",
       {0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x14, 0x14, 0x1B, 0x69, 0x00, 0x00, 0x02, 0x01,
        0x00, 0x01, 0x00, 0x80},
       "offset 9: ESC i with 2 bits per dot, the head prints 1"},
      {"raster unit of another nozzle pitch",
       Cat({black, {0x1B, 0x2E, 0x00, 0x0A, 0x05, 0x01, 0x08, 0x00, 0x80}}),
       "offset 3: raster unit 10/3600 inch does not match a nozzle pitch of 1 lines"},
      {"horizontal unit off the dot grid",
       Cat({black, {0x1B, 0x2E, 0x00, 0x05, 0x07, 0x01, 0x08, 0x00, 0x80}}),
       "offset 3: ESC . horizontal unit 7/3600 inch is no whole number of dots"},
      {"more rows than nozzles", Cat({black, {0x1B, 0x2E, 0x00, 0x05, 0x05, 0x05, 0x08, 0x00}}),
       "offset 3: raster block of 5 rows for a head of 4 nozzles"},
      {"zero width", Cat({black, {0x1B, 0x2E, 0x00, 0x05, 0x05, 0x01, 0x00, 0x00}}),
       "offset 3: raster block of zero width"},
      {"compression 2", Cat({black, {0x1B, 0x2E, 0x02, 0x05, 0x05, 0x01, 0x08, 0x00, 0x80}}),
       "offset 3: raster compression 2 is neither 0 nor 1"},
      {"move between dots", Cat({black, {0x1B, 0x28, 0x5C, 0x04, 0x00, 0xA0, 0x05, 0x01, 0x00}}),
       "offset 3: position 1/1440 inch is not on a dot at 720 dpi"},
      {"raster after the form feed", Cat({black, {0x0C}, header, {0x80}}),
       "offset 4: raster block after the form feed"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    StreamDecoder decoder(SmallHead());
    EXPECT_FALSE(decoder.Decode(c.stream));
    // Cuts the message to the length of the expected text; a shorter message then compares unequal
    // instead of failing on a range. The full text is printed on a mismatch.
    EXPECT_EQ(decoder.error().substr(0, c.error.size()), c.error) << decoder.error();
  }
}

TEST(StreamDecoderTest, RefusesAnUnusableHeadDescription) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas below capture nothing. Each one spoils
    // a SmallHead that is otherwise accepted, so the refusal can be laid to that change.
    void (*change)(HeadDescription&);
  };
  const Case cases[] = {
      {"no channel", [](HeadDescription& h) { h.channels = 0; }},
      {"three bits per dot", [](HeadDescription& h) { h.bits_per_dot = 3; }},
      {"nozzle pitch 0", [](HeadDescription& h) { h.nozzle_pitch = 0; }},
      {"empty page", [](HeadDescription& h) { h.page_length = 0; }},
      {"page of 2 GB", [](HeadDescription& h) { h.page_length = h.page_width = 1 << 16; }},
      {"offsets of another channel count", [](HeadDescription& h) { h.vertical_offsets = {0}; }},
      {"phase period 33", [](HeadDescription& h) { h.phase_period = 33; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadDescription head = SmallHead();
    c.change(head);
    StreamDecoder decoder(head);
    // An empty stream holds nothing to refuse, so a failure here must come from the head
    // description.
    EXPECT_FALSE(decoder.Decode(Bytes{}));
    // rfind with position 0 can match at the start alone, which makes this a test for the prefix.
    EXPECT_EQ(decoder.error().rfind("head description: ", 0), 0u) << decoder.error();
  }
}

// A full A4 page at 1440 x 720, 2 bits per dot, two channels, written as a
// simple interleave: P = 8, 90 nozzles, column divisor 2, eight passes per
// band of 720 lines and one pass per column phase.
TEST(StreamDecoderTest, DecodesAFullInterleavedPage) {
  HeadDescription head;
  head.channels = 2;
  head.bits_per_dot = 2;
  head.nozzle_pitch = 8;
  head.nozzles = 90;
  head.x_dpi = 1440;
  head.y_dpi = 720;
  head.page_width = 11904;
  head.page_length = 8417;
  head.move_unit = 1440;
  // A line is 11904 dots of 2 bits, or 2976 bytes. One pass prints every second dot, so its rows
  // are half of that, 1488 bytes.
  const int line_bytes = head.page_width * 2 / 8;
  const int row_bytes = line_bytes / 2;
  std::vector<Bytes> planes(2, Bytes(static_cast<size_t>(line_bytes) * head.page_length));
  // A fixed seed gives the same page in each run, and the unsigned arithmetic wraps by definition.
  // Bits 23 to 30 are taken because the low bits of such a generator repeat after short periods.
  uint32_t seed = 12345;
  for (Bytes& plane : planes) {
    for (uint8_t& byte : plane) {
      seed = seed * 1103515245u + 12345u;
      byte = static_cast<uint8_t>(seed >> 23);
    }
  }

  Bytes stream;
  // The 12 bands make 384 passes of 90 x 1488 bytes, about 51.4 million, which includes the blank
  // rows below the page. The reserve of about 54.1 million covers this and the commands, so the
  // vector does not have to grow.
  stream.reserve(static_cast<size_t>(line_bytes) * head.page_length * 2 + 4000000);
  long long head_position = 0;
  // Indexed by channel, not by colour code: code 2, cyan, selects channel 1.
  const Bytes colors[2] = {{0x1B, 0x72, 0x00}, {0x1B, 0x72, 0x02}};
  const int bits = row_bytes * 8;
  const Bytes header = {0x1B,
                        0x2E,
                        0x00,
                        0x28,
                        0x05,
                        90,  // v = 3600 / 90, h = 2 dots
                        static_cast<uint8_t>(bits),
                        static_cast<uint8_t>(bits >> 8)};
  for (int band = 0; band * 720 < head.page_length; ++band) {
    for (int shift = 0; shift < 8; ++shift) {
      const long long position = band * 720 + shift;
      const long long feed = position - head_position;
      // The first pass needs no feed. Later ones feed 1 line within a band and 720 - 7 = 713
      // between bands, which fits the two parameter bytes.
      if (feed > 0) {
        stream.insert(stream.end(), {0x1B, 0x28, 0x76, 0x02, 0x00, static_cast<uint8_t>(feed),
                                     static_cast<uint8_t>(feed >> 8)});
        head_position = position;
      }
      for (int phase = 0; phase < 2; ++phase) {
        for (int ch = 0; ch < 2; ++ch) {
          stream.insert(stream.end(), colors[ch].begin(), colors[ch].end());
          // Sent for each channel, because the CR that ends a pass takes the head back to the
          // margin.
          if (phase == 1) stream.insert(stream.end(), {0x1B, 0x5C, 0x01, 0x00});
          stream.insert(stream.end(), header.begin(), header.end());
          for (int row = 0; row < 90; ++row) {
            const long long line = position + row * 8;
            if (line >= head.page_length) {
              // The header promises 90 rows, so nozzles below the page still need their bytes;
              // leaving them out would make the decoder read the next command as raster data.
              // Zeros are accepted there.
              stream.insert(stream.end(), row_bytes, 0);
              continue;
            }
            // Row byte i holds the dots 8i + 2j + phase (j = 0..3): dot 2j +
            // phase of plane bytes 2i and 2i + 1.
            const uint8_t* src = planes[ch].data() + line * line_bytes;
            for (int i = 0; i < row_bytes; ++i) {
              // Eight dots in reading order: the first byte goes to the high half, so dot 0 sits
              // in bits 15 and 14.
              const uint16_t pair = static_cast<uint16_t>(src[2 * i] << 8 | src[2 * i + 1]);
              uint8_t byte = 0;
              for (int j = 0; j < 4; ++j) {
                const int dot = 2 * j + phase;
                // Picks dot 2j + phase and packs it as dot j of the row byte. In phase 1, j = 0
                // takes dot 1 from bits 13 and 12 to bits 7 and 6, and j = 3 takes dot 7 from the
                // lowest two bits to the lowest two.
                byte |= static_cast<uint8_t>(((pair >> (14 - 2 * dot)) & 3) << (6 - 2 * j));
              }
              stream.push_back(byte);
            }
          }
          stream.push_back(0x0D);
        }
      }
    }
  }

  StreamDecoder decoder(head);
  // The time is stored with the test result and not compared with a limit, so a slow machine does
  // not fail the test.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(decoder.Decode(stream)) << decoder.error();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("decode_seconds", std::to_string(seconds));
  const DecodedPage& page = decoder.page();
  EXPECT_EQ(page.overprinted_dots, 0u);
  int wrong_hits = 0;
  for (int ch = 0; ch < 2; ++ch) {
    // The decoded plane must have the same layout as the source: first dot in the high bits and
    // 2976 bytes per line. EXPECT_TRUE keeps about 25 million bytes out of the failure text.
    EXPECT_TRUE(page.planes[ch] == planes[ch]) << "channel " << ch;
    // Class c of a line is printed when some dot c of a pair of bytes is.
    for (int line = 0; line < head.page_length; ++line) {
      const uint8_t* src = planes[ch].data() + static_cast<size_t>(line) * line_bytes;
      int any[2] = {0, 0};
      // ORs the bytes at even places into any[0], for dots 0 to 3 of each pair, and those at odd
      // places into any[1], for dots 4 to 7.
      for (int i = 0; i < line_bytes; ++i) any[i & 1] |= src[i];
      for (int cls = 0; cls < 8; ++cls) {
        // Class 5, for example, is dot 1 of the second byte: any[1] shifted right by 4.
        const int printed = (any[cls / 4] >> (6 - 2 * (cls % 4))) & 3 ? 1 : 0;
        // Adds 1 per mismatch. There are 2 x 8417 x 8 = 134672 comparisons, so they are summed and
        // checked once rather than reported one by one.
        wrong_hits += page.ClassHits(ch, line, cls) != printed;
      }
    }
  }
  EXPECT_EQ(wrong_hits, 0);
}

}  // namespace
}  // namespace kvpreview
