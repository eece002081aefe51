// End to end: pages of dot planes go through the weave engine on the stand-in
// head, and the printer model decodes the stream back into the same planes,
// every dot printed once.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "preview/stream_decoder.h"
#include "tests/support/weave_fixture.h"
#include "weave/weave_engine.h"

namespace {

using Plane = std::vector<uint8_t>;

// The test passes bits to PrintPage, where 2 adds flag 0x80, and to the decoder as the dot depth,
// so engine and printer model agree on how many dots a byte holds.
struct Output {
  uint16_t x_dpi;
  uint16_t y_dpi;
  int bits;
};

// planes has to match what the layout value expects: it sizes the input, bounds the plane pointers
// put into each band and is the channel count given to the decoder.
struct Layout {
  ChannelLayout layout;
  int planes;
};

// Band plane of every engine channel.
int PlaneOf(ChannelLayout layout, int channel) {
  // Indexed by engine channel: channel 0 is compared with input plane 3, channels 1 to 3 with
  // planes 0 to 2, and from 4 on the indices agree. The four and six plane layouts use the front
  // part of the same table.
  static const int kColor[7] = {3, 0, 1, 2, 4, 5, 6};
  static const int kThree[6] = {0, 1, 2, 4, 5, 6};
  if (layout == kLayoutFour || layout == kLayoutSix || layout == kLayoutSeven)
    return kColor[channel];
  if (layout == kLayoutThree) return kThree[channel];
  return channel;
}

// Shape of one page. A plane is bytes_per_line * lines bytes without padding, so line n starts at
// n * bytes_per_line, and bits tells the patterns how wide a dot is.
struct PageSpec {
  int bytes_per_line;
  int lines;
  int bits;
};

using Pattern = void (*)(std::vector<Plane>& planes, const PageSpec& s, std::mt19937& rng);

// Leaves the planes as they come, and Check hands them over zeroed. The page must still end
// properly and decode to nothing but blank dots.
void Blank(std::vector<Plane>&, const PageSpec&, std::mt19937&) {}

void Solid(std::vector<Plane>& planes, const PageSpec&, std::mt19937&) {
  for (Plane& p : planes) std::fill(p.begin(), p.end(), 0xFF);
}

// At 1 bit per dot this is a checkerboard. At 2 bits 0xAA makes each dot of an even line the value
// 2, and 0x55 makes each dot of an odd line the value 1, so mixed-up bits of a dot show as well as
// mixed-up lines.
void Checker(std::vector<Plane>& planes, const PageSpec& s, std::mt19937&) {
  for (Plane& p : planes)
    for (int line = 0; line < s.lines; ++line)
      for (int b = 0; b < s.bytes_per_line; ++b)
        p[line * s.bytes_per_line + b] = line % 2 ? 0x55 : 0xAA;
}

// The first dot of a line sits in the high bits of its first byte and the last dot in the low bits
// of its last byte. Trimming or shifting one dot too far at any edge of the page loses one of
// them.
void Corners(std::vector<Plane>& planes, const PageSpec& s, std::mt19937&) {
  const int last = s.bytes_per_line - 1;
  const uint8_t first_dot = s.bits == 1 ? 0x80 : 0xC0;
  const uint8_t last_dot = s.bits == 1 ? 0x01 : 0x03;
  for (Plane& p : planes) {
    p[0] = first_dot;
    p[last] = last_dot;
    p[(s.lines - 1) * s.bytes_per_line] = first_dot;
    p[(s.lines - 1) * s.bytes_per_line + last] = last_dot;
  }
}

// The AND of two draws sets a bit with a chance of one in four. The unspecified order of the two
// rng calls does not matter, because swapping the operands gives the same result.
void Random(std::vector<Plane>& planes, const PageSpec&, std::mt19937& rng) {
  for (Plane& p : planes)
    for (uint8_t& b : p) b = static_cast<uint8_t>(rng() & rng());
}

// Printed bands of 30 lines between blank bands of 100, channels shifted.
void BlankBands(std::vector<Plane>& planes, const PageSpec& s, std::mt19937& rng) {
  for (size_t c = 0; c < planes.size(); ++c)
    for (int line = 0; line < s.lines; ++line)
      if ((line + 13 * static_cast<int>(c)) % 130 < 30)
        for (int b = 0; b < s.bytes_per_line; ++b)
          planes[c][line * s.bytes_per_line + b] = static_cast<uint8_t>(rng());
}

// Everything above the last line is blank, so the page fails if lines are dropped when it is
// ended.
void LastLine(std::vector<Plane>& planes, const PageSpec& s, std::mt19937&) {
  for (Plane& p : planes)
    for (int b = 0; b < s.bytes_per_line; b += 3) p[(s.lines - 1) * s.bytes_per_line + b] = 0x81;
}

// Lines with data between ragged margins, so passes are trimmed on both sides.
void RaggedMargins(std::vector<Plane>& planes, const PageSpec& s, std::mt19937& rng) {
  for (Plane& p : planes)
    for (int line = 0; line < s.lines; ++line) {
      // from is at most bytes_per_line - 1, which keeps the divisor on the next line at 1 or more
      // and to within the line. With 16 bytes and from 15, to can only be 15.
      const int from = static_cast<int>(rng() % s.bytes_per_line);
      const int to = from + static_cast<int>(rng() % (s.bytes_per_line - from));
      for (int b = from; b <= to; ++b) p[line * s.bytes_per_line + b] = static_cast<uint8_t>(rng());
    }
}

// One dot in the middle of the page: every other row of its pass is blank.
void MiddleDot(std::vector<Plane>& planes, const PageSpec& s, std::mt19937&) {
  // The extra byte needs lines of at least 3 bytes to stay on the same line. 0x10 is a single dot
  // at either depth: the fourth of its byte at 1 bit, the second with value 1 at 2 bits.
  for (Plane& p : planes) p[(s.lines / 2) * s.bytes_per_line + s.bytes_per_line / 2 + 1] = 0x10;
}

struct PatternCase {
  const char* name;
  Pattern fill;
};

const PatternCase kPatterns[] = {
    {"blank page", Blank},
    {"solid", Solid},
    {"checker", Checker},
    {"corner dots", Corners},
    {"random", Random},
    {"blank bands between printed bands", BlankBands},
    {"last line", LastLine},
    {"ragged margins", RaggedMargins},
    {"one dot in the middle", MiddleDot},
};

// ended stays false when the open or a band fails, and stream is then empty, so callers test ended
// before they decode.
struct PageRun {
  std::vector<uint8_t> stream;
  bool ended = false;
};

// Hands the page to the engine in bands of band_lines lines and ends it.
PageRun PrintPage(const Layout& l, const Output& o, uint32_t zone_flag, const PageSpec& s,
                  const std::vector<Plane>& planes, int band_lines, uint32_t start_column,
                  HeadOffsetOption* option = nullptr) {
  kvtest::RecordingSink rec;
  PageRun run;
  void* h = nullptr;
  // zone_flag is ORed in unchanged, so callers can pass other flag bits through it too, as the
  // mirror test does with 0x04.
  const uint32_t flags = 0x40 | zone_flag | (o.bits == 2 ? 0x80 : 0);
  if (!weave_open(&h, l.layout, o.x_dpi, o.y_dpi, 0, flags, start_column,
                  static_cast<uint32_t>(s.bytes_per_line), s.lines, &rec.sink, option)) {
    // PrintPage returns a value, and the ASSERT macros work only in functions returning void. The
    // failure is recorded here and the caller stops on ended.
    ADD_FAILURE() << "weave_open failed";
    return run;
  }
  // The last band takes what is left: 250 lines in bands of 16 give 15 full bands and one of 10.
  for (int first = 0; first < s.lines; first += band_lines) {
    const int count = std::min(band_lines, s.lines - first);
    BandDescriptor band{};
    band.bytes_per_line = static_cast<uint32_t>(s.bytes_per_line);
    band.first_line = static_cast<uint32_t>(first);
    band.line_count = static_cast<uint32_t>(count);
    // The descriptor points straight into the caller's planes, moved down to the first line of the
    // band, without a copy. Entries past l.planes keep the value from the zero initialisation.
    for (int p = 0; p < l.planes; ++p)
      band.planes[p] = const_cast<uint8_t*>(planes[p].data()) + first * s.bytes_per_line;
    BandInput input = {1, &band};
    // The error code is read from the engine before weave_close, since the handle must not be used
    // after it.
    if (!weave_put_band(h, &input, 0, 1, 0)) {
      ADD_FAILURE() << "band at line " << first << " refused, error "
                    << static_cast<WeaveEngine*>(h)->pos.error;
      weave_close(h);
      return run;
    }
  }
  // A call without a band ends the page. The recording is read after the close, so output written
  // by either call is part of the stream.
  run.ended = weave_put_band(h, nullptr, 1, 1, 1) == 1;
  weave_close(h);
  run.stream = rec.Bytes();
  return run;
}

class WeavePage : public ::testing::Test {
 protected:
  // Runs the patterns one after the other through print, decode and compare. A failed ASSERT
  // leaves this function only, so the remaining patterns are skipped while the calling test goes
  // on to its next Check.
  void Check(const Layout& l, const Output& o, uint32_t zone_flag, int bytes_per_line, int lines,
             int band_lines, uint32_t start_column = 0) {
    const PageSpec spec = {bytes_per_line, lines, o.bits};
    for (const PatternCase& pattern : kPatterns) {
      SCOPED_TRACE(pattern.name);
      // Seeded anew for each pattern, so a failing page comes back the same when patterns are
      // added, removed or reordered.
      std::mt19937 rng(418);
      std::vector<Plane> planes(l.planes, Plane(static_cast<size_t>(bytes_per_line) * lines, 0));
      pattern.fill(planes, spec, rng);
      const PageRun run = PrintPage(l, o, zone_flag, spec, planes, band_lines, start_column);
      ASSERT_TRUE(run.ended);
      kvpreview::HeadDescription head;
      head.channels = l.planes;
      head.bits_per_dot = o.bits;
      head.nozzle_pitch = 1;
      head.nozzles = 90;
      head.x_dpi = o.x_dpi;
      head.y_dpi = o.y_dpi;
      // Width in dots: 40 bytes are 160 dots at 2 bits and 320 at 1 bit.
      head.page_width = bytes_per_line * 8 / o.bits;
      head.page_length = lines;
      head.move_unit = o.x_dpi;  // the stand-in moves in dots
      // With the start column as its origin the decoder puts the first input dot back at column 0,
      // so the comparison below needs no shift.
      head.origin_x = static_cast<int>(start_column);
      kvpreview::StreamDecoder decoder(head);
      ASSERT_TRUE(decoder.Decode(run.stream)) << decoder.error();
      const kvpreview::DecodedPage& page = decoder.page();
      EXPECT_EQ(page.overprinted_dots, 0u);
      for (int ch = 0; ch < l.planes; ++ch) {
        const Plane& input = planes[PlaneOf(l.layout, ch)];
        // Equal sizes are required first, because the loop reads got and want line by line for the
        // full length of the input.
        ASSERT_EQ(page.planes[ch].size(), input.size());
        for (int line = 0; line < lines; ++line) {
          const uint8_t* got = page.Line(ch, line);
          const uint8_t* want = input.data() + static_cast<size_t>(line) * bytes_per_line;
          ASSERT_TRUE(std::equal(got, got + bytes_per_line, want))
              << "channel " << ch << " line " << line;
          // At most one hit and not exactly one, since these pages contain blank lines that need
          // not be printed. LinesHandedArePrintedOnce makes the strict check on a page without
          // blank lines.
          for (int cls = 0; cls < page.phase_period; ++cls)
            ASSERT_LE(page.ClassHits(ch, line, cls), 1) << "channel " << ch << " line " << line;
        }
      }
    }
  }
  kvtest::WeaveResources res_;
};

// The tests pick entries by index, so the order matters: 1 stands for a 2-bit output and 3 for a
// 1-bit output wherever both depths are wanted.
const Output kOutputs[] = {
    {720, 360, 2}, {720, 720, 2}, {1440, 720, 2}, {2880, 1440, 1}, {2880, 2880, 1},
};

TEST_F(WeavePage, FourChannelsAtEveryOutputResolution) {
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(testing::Message() << o.x_dpi << "x" << o.y_dpi);
    // 16 divides neither the 250 lines nor the 90 rows of the head, so passes start and end inside
    // bands.
    Check({kLayoutFour, 4}, o, 0, 40, 250, 16);
  }
}

TEST_F(WeavePage, ChannelCountsAndZoneModeTwo) {
  const Layout layouts[] = {{kLayoutOne, 1}, {kLayoutThree, 3}, {kLayoutSix, 6}, {kLayoutSeven, 7}};
  for (const Layout& l : layouts) {
    for (const Output& o : {kOutputs[1], kOutputs[3]}) {
      SCOPED_TRACE(testing::Message() << "planes " << l.planes << " " << o.x_dpi << "x" << o.y_dpi);
      Check(l, o, 0x20, 24, 200, 7);
    }
  }
}

TEST_F(WeavePage, OneLineBandsShortPagesAndAStartColumn) {
  // The three pages are 95 lines handed over singly, a page of 3 lines that is far shorter than
  // the head, and 181 lines, one more than two heads of 90, in bands of 64, 64 and 53 with the
  // print moved to column 200.
  Check({kLayoutFour, 4}, kOutputs[2], 0, 16, 95, 1);
  Check({kLayoutFour, 4}, kOutputs[2], 0, 16, 3, 2);
  Check({kLayoutFour, 4}, kOutputs[3], 0, 16, 181, 64, 200);
}

TEST_F(WeavePage, LinesHandedArePrintedOnce) {
  // A long page in one band: every line is printed by exactly one row.
  const int lines = 1000;
  const int bytes = 8;
  // 0x01 sets the last dot of each byte, so no line is blank and none can be skipped, which the
  // exact counts below depend on.
  std::vector<Plane> planes(4, Plane(bytes * lines, 0x01));
  const PageSpec spec = {bytes, lines, 2};
  const PageRun run = PrintPage({kLayoutFour, 4}, kOutputs[1], 0, spec, planes, lines, 0);
  ASSERT_TRUE(run.ended);
  kvpreview::HeadDescription head;
  head.channels = 4;
  head.bits_per_dot = 2;
  head.nozzles = 90;
  head.page_width = bytes * 4;
  head.page_length = lines;
  kvpreview::StreamDecoder decoder(head);
  ASSERT_TRUE(decoder.Decode(run.stream)) << decoder.error();
  const kvpreview::DecodedPage& page = decoder.page();
  // 1000 lines of a 90-row head: 12 passes, 4 channels each.
  EXPECT_EQ(page.raster_blocks, 12 * 4);
  EXPECT_EQ(page.feeds, 11);
  EXPECT_EQ(page.lines_fed, 11 * 90);
  for (int ch = 0; ch < 4; ++ch)
    for (int line = 0; line < lines; ++line) EXPECT_EQ(page.ClassHits(ch, line, 7), 1);
}

TEST_F(WeavePage, DeviceSwitchVariants) {
  // 1014 values: colour form, CR, phase placement, header form, absolute
  // moves, 32-bit feeds, x unit, ESC 06 timing, page-start variant, dot size
  // at page start, direction, colour table.
  // Without the x-unit switch moves count in units of the y resolution,
  // which holds for x resolutions up to 1440 (the 1440 move carries its unit).
  const std::vector<Output> low_x = {kOutputs[0], kOutputs[1], kOutputs[2]};
  const std::vector<Output> all = {kOutputs[0], kOutputs[1], kOutputs[2], kOutputs[3], kOutputs[4]};
  // The order inside switches matters beyond the engine: the test itself reads entry 3 for
  // dot-offset placement, entry 7 for the move unit and entry 12 for the colour table. A variant
  // with entry 7 at 0 has to list low_x as its outputs.
  const struct {
    const char* name;
    std::vector<int> switches;
    Layout layout;
    std::vector<Output> outputs;
  } variants[] = {
      {"ESC . headers, ESC r, relative 16-bit moves and feeds",
       {12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {kLayoutFour, 4},
       low_x},
      {"ESC . headers, ESC ( r, CR per channel, page-start byte",
       {12, 12, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0},
       {kLayoutSix, 6},
       all},
      {"channels placed by dot offset",
       {12, 0, 1, 1, 1, 1, 1, 1, 2, 1, 1, 0, 0},
       {kLayoutFour, 4},
       all},
      {"ESC i with the second colour table",
       {12, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1},
       {kLayoutSeven, 7},
       low_x},
  };
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    res_.standin().Reset();
    // The switches are stored before the loop over outputs, because PrintPage opens a new engine
    // for each page.
    res_.Put(1014, v.switches);
    int moves = 0;
    for (const Output& o : v.outputs) {
      SCOPED_TRACE(testing::Message() << o.x_dpi << "x" << o.y_dpi);
      const PageSpec spec = {20, 200, o.bits};
      std::mt19937 rng(5);
      std::vector<Plane> planes(v.layout.planes, Plane(20 * 200, 0));
      // Data between bytes 6 and 13 only, so every pass moves to its column.
      for (Plane& p : planes)
        for (int line = 0; line < 200; ++line)
          for (int b = 6; b < 14; ++b) p[line * 20 + b] = static_cast<uint8_t>(rng() & rng());
      const PageRun run = PrintPage(v.layout, o, 0, spec, planes, 9, 0);
      ASSERT_TRUE(run.ended);
      kvpreview::HeadDescription head;
      head.channels = v.layout.planes;
      head.bits_per_dot = o.bits;
      head.nozzles = 90;
      head.x_dpi = o.x_dpi;
      head.y_dpi = o.y_dpi;
      head.page_width = 20 * 8 / o.bits;
      head.page_length = 200;
      // The decoder has to count moves in the unit the switches select: at 1440x720 that is 1440
      // with entry 7 set and 720 without it.
      head.move_unit = v.switches[7] ? o.x_dpi : o.y_dpi;
      if (v.switches[12]) head.channel_colors = kvpreview::StandardColorCodes(head.channels, true);
      kvpreview::StreamDecoder decoder(head);
      ASSERT_TRUE(decoder.Decode(run.stream)) << decoder.error();
      for (int ch = 0; ch < v.layout.planes; ++ch)
        ASSERT_EQ(decoder.page().planes[ch], planes[PlaneOf(v.layout.layout, ch)])
            << "channel " << ch;
      EXPECT_EQ(decoder.page().overprinted_dots, 0u);
      moves += decoder.page().moves;
    }
    // Placement by dot offset keeps every channel at the left edge.
    if (v.switches[3] == 0) {
      // Summed over the outputs of the variant. It shows that the blank bytes left of the data
      // were crossed by moves, so the relative and absolute move forms really were exercised.
      EXPECT_GT(moves, 0);
    }
  }
}

// Dot 0 is in the highest bits of a byte. For dot 5 at 2 bits, bit is 10, so byte 1 is read,
// shifted right by 8 - 2 - 2 = 4 and masked with 3.
int DotOf(const Plane& plane, int bytes_per_line, int bits, int line, int dot) {
  const int bit = dot * bits;
  const uint8_t b = plane[static_cast<size_t>(line) * bytes_per_line + bit / 8];
  return (b >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
}

TEST_F(WeavePage, MirroredLinesPrintReversed) {
  for (const Output& o : {kOutputs[1], kOutputs[3]}) {
    SCOPED_TRACE(testing::Message() << o.x_dpi << "x" << o.y_dpi);
    const PageSpec spec = {24, 150, o.bits};
    std::mt19937 rng(7);
    std::vector<Plane> planes(4, Plane(24 * 150, 0));
    // The margins differ from left to right, so a page printed without mirroring cannot pass as
    // its own reverse.
    RaggedMargins(planes, spec, rng);
    const PageRun run = PrintPage({kLayoutFour, 4}, o, 0x04, spec, planes, 10, 0);
    ASSERT_TRUE(run.ended);
    kvpreview::HeadDescription head;
    head.channels = 4;
    head.bits_per_dot = o.bits;
    head.nozzles = 90;
    head.x_dpi = o.x_dpi;
    head.y_dpi = o.y_dpi;
    head.page_width = 24 * 8 / o.bits;
    head.page_length = 150;
    head.move_unit = o.x_dpi;
    kvpreview::StreamDecoder decoder(head);
    ASSERT_TRUE(decoder.Decode(run.stream)) << decoder.error();
    // Input dot d is expected at dots - 1 - d: of the 96 dots of a 2-bit line, dot 0 lands at 95.
    // The value within a dot is not reversed.
    const int dots = head.page_width;
    for (int ch = 0; ch < 4; ++ch)
      for (int line = 0; line < 150; ++line)
        for (int d = 0; d < dots; ++d)
          ASSERT_EQ(decoder.page().Dot(ch, line, dots - 1 - d, o.bits),
                    DotOf(planes[PlaneOf(kLayoutFour, ch)], 24, o.bits, line, d))
              << "channel " << ch << " line " << line << " dot " << d;
  }
}

TEST_F(WeavePage, HeadOffsetsPlaceChannelsByLineParity) {
  // Channel offsets in dots: +2, -2, +1, 0; the largest allowed is 8 dots.
  char text[] = "xxx02FE0100";
  // text, data and option are linked by pointers and have to stay alive until PrintPage returns.
  HeadOffsetData1 data = {120, -1, text};
  HeadOffsetOption option = {1, &data};
  const Output o = kOutputs[1];
  const int bytes = 16;
  const PageSpec spec = {bytes, 120, o.bits};
  std::mt19937 rng(9);
  std::vector<Plane> planes(4, Plane(bytes * 120, 0));
  Random(planes, spec, rng);
  const PageRun run = PrintPage({kLayoutFour, 4}, o, 0, spec, planes, 40, 0, &option);
  ASSERT_TRUE(run.ended);
  kvpreview::HeadDescription head;
  head.channels = 4;
  head.bits_per_dot = o.bits;
  head.nozzles = 90;
  // The 8 extra bytes are 32 dots, 96 in all. The last input dot, 63, moves right by at most 10 to
  // 73 and stays on the page.
  head.page_width = (bytes + 8) * 8 / o.bits;  // room for the offsets
  head.page_length = 120;
  head.move_unit = o.x_dpi;
  kvpreview::StreamDecoder decoder(head);
  ASSERT_TRUE(decoder.Decode(run.stream)) << decoder.error();
  EXPECT_EQ(decoder.page().direction_commands, 2);
  // These must agree with the text handed to the engine above, in engine channel order.
  const int offsets[4] = {2, -2, 1, 0};
  // Added to each shift so that a negative offset still gives a column on the page: channel 0 is
  // shifted by 10 on even lines and 6 on odd ones, channel 1 the other way round.
  const int max_offset = 8;
  for (int ch = 0; ch < 4; ++ch) {
    for (int line = 0; line < 120; ++line) {
      // The first pass starts on line 0: even lines get +offset, odd -offset.
      const int shift = max_offset + (line % 2 == 0 ? offsets[ch] : -offsets[ch]);
      for (int d = 0; d < bytes * 8 / o.bits; ++d)
        ASSERT_EQ(decoder.page().Dot(ch, line, d + shift, o.bits),
                  DotOf(planes[PlaneOf(kLayoutFour, ch)], bytes, o.bits, line, d))
            << "channel " << ch << " line " << line << " dot " << d;
    }
  }
}

}  // namespace
