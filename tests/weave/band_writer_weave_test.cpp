// The band writer with the weave engine itself: lines written through the
// line buffer come back from the printer stream as the same dot planes.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "preview/stream_decoder.h"
#include "tests/support/weave_fixture.h"
#include "weave/band_writer.h"
#include "weave/raster_geometry.h"
#include "weave/weave_engine.h"

namespace {

// Sends random lines through a band writer backed by the weave engine, catches the printer bytes
// in a recording sink, and compares the decoded planes with a copy kept on the side. In both tests
// the order is OpenPage, then for each band a refill of the geometry's buffer and one WriteLines,
// then ClosePage, and only then decoding. The first test describes the head to the decoder from
// its own constants. The second swaps in its own open call, so that it can take pitch and offsets
// from the engine that was opened.
TEST(BandWriterWithEngine, PagesDecodeToTheLinesWritten) {
  kvtest::WeaveResources res;
  const struct {
    const char* name;
    int planes;
    int bits;
    ResolutionPair out;
    uint32_t zone_mode2;
  } cases[] = {
      {"four planes, 2 bits, 720 x 720", 4, 2, {720, 720}, 0},
      {"seven planes, 1 bit, 2880 x 1440, zone mode 2", 7, 1, {2880, 1440}, 1},
      {"one plane, 2 bits, 1440 x 720", 1, 2, {1440, 720}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::RecordingSink rec;
    const uint32_t lines_per_band = 8;
    const int page_lines = 203;
    RasterGeometry geometry(c.planes, c.bits, 0, 96, c.out, c.out, lines_per_band, 1);
    BandWriterParams params{};
    params.zone_mode2 = c.zone_mode2;
    params.page_length = page_lines;
    params.printable_length = page_lines;
    params.mode_variant = -1;
    params.spooler = rec.sink.user;
    params.callback = rec.sink.callback;
    params.geometry = &geometry;
    // The writer is handed pointers to the sink, params and geometry; all are declared before it
    // and so are destroyed after it.
    BandWriter writer(&params);
    ASSERT_EQ(writer.OpenPage(), 1);
    const uint32_t line_bytes = geometry.GetLineBytes();
    std::vector<std::vector<uint8_t>> planes(c.planes,
                                             std::vector<uint8_t>(line_bytes * page_lines, 0));
    std::mt19937 rng(11);
    for (int first = 0; first < page_lines; first += lines_per_band) {
      const uint32_t n = std::min<uint32_t>(lines_per_band, page_lines - first);
      for (int k = 0; k < c.planes; ++k) {
        for (uint32_t i = 0; i < n; ++i) {
          uint8_t* line = geometry.GetBuffer() + (k * lines_per_band + i) * line_bytes;
          for (uint32_t b = 0; b < line_bytes; ++b) {
            // Five lines in every 17 are blank (0 to 4, 17 to 21 and so on), so blank runs cross
            // band borders. ANDing two draws leaves about a quarter of the bits set.
            line[b] = (first + i) % 17 < 5 ? 0 : static_cast<uint8_t>(rng() & rng());
            planes[k][(first + i) * line_bytes + b] = line[b];
          }
        }
      }
      // A failed ASSERT leaves the whole test, so the remaining cases do not run either.
      ASSERT_EQ(writer.WriteLines(n), 1) << "lines from " << first;
    }
    ASSERT_EQ(writer.ClosePage(), 1);

    kvpreview::HeadDescription head;
    head.channels = c.planes;
    head.bits_per_dot = c.bits;
    head.nozzles = 90;
    head.x_dpi = c.out.x;
    head.y_dpi = c.out.y;
    // Width in dots, not bytes: at 2 bits a byte holds 4 dots, at 1 bit it holds 8.
    head.page_width = static_cast<int>(line_bytes) * 8 / c.bits;
    head.page_length = page_lines;
    head.move_unit = c.out.x;
    kvpreview::StreamDecoder decoder(head);
    ASSERT_TRUE(decoder.Decode(rec.Bytes())) << decoder.error();
    static const int kRemap[7] = {3, 0, 1, 2, 4, 5, 6};
    for (int ch = 0; ch < c.planes; ++ch) {
      // Channel 0 carries plane 3, channels 1 to 3 carry planes 0 to 2, and the rest match. With
      // one plane the table would index past the end, so plane 0 is taken directly.
      const int plane = c.planes == 1 ? 0 : kRemap[ch];
      EXPECT_EQ(decoder.page().planes[ch], planes[plane]) << "channel " << ch;
    }
    EXPECT_EQ(decoder.page().overprinted_dots, 0u);
  }
}

// The engine the band writer opened, kept so that the test can read the
// geometry the printer model needs.
void* opened_engine = nullptr;

int RecordingOpen(void** handle, ChannelLayout layout, uint16_t x_dpi, uint16_t y_dpi,
                  ModeClass mode_class, uint32_t option_flags, uint32_t start_column,
                  uint32_t bytes_per_line, int32_t page_length, EngineSink* sink,
                  HeadOffsetOption* option) {
  const int ok = weave_open(handle, layout, x_dpi, y_dpi, mode_class, option_flags, start_column,
                            bytes_per_line, page_length, sink, option);
  // Kept even when the open fails; the test checks the result and the pointer before using it.
  opened_engine = *handle;
  return ok;
}

// Words 7, 9 and 11 of the params: a printable length beyond the page length
// with the selector of the stand-in's bottom weave. Every line down to the
// printable length comes back, the lines below the page length included.
TEST(BandWriterWithEngine, PrintableLengthBeyondThePageGoesThroughTheBottomWeave) {
  kvtest::WeaveResources res;
  kvtest::RecordingSink rec;
  constexpr int kPlanes = 4;
  constexpr int kBits = 2;
  constexpr uint32_t kLinesPerBand = 8;
  constexpr int kPageLines = 300;
  constexpr int kPrintableLines = 345;
  const ResolutionPair out = {720, 360};
  RasterGeometry geometry(kPlanes, kBits, 0, 96, out, out, kLinesPerBand, 1);
  BandWriterParams params{};
  params.zone_mode1 = 1;
  params.page_length = kPageLines;
  params.printable_length = kPrintableLines;
  params.mode_variant = 2;
  params.spooler = rec.sink.user;
  params.callback = rec.sink.callback;
  params.geometry = &geometry;
  const WeaveEngineCalls calls = {RecordingOpen, weave_put_band, weave_close};
  BandWriter writer(&params, calls);
  ASSERT_EQ(writer.OpenPage(), 1);
  const auto* e = static_cast<const WeaveEngine*>(opened_engine);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->par.page_length, kPageLines);
  EXPECT_EQ(e->par.printable_length, kPrintableLines);
  // Makes sure the page really ends in the bottom zone; the decoded planes alone would not tell
  // which zone printed them.
  EXPECT_EQ(e->sw.last_zone, kZoneBottom);

  kvpreview::HeadDescription head;
  head.channels = kPlanes;
  head.bits_per_dot = kBits;
  head.nozzle_pitch = e->par.pitch;
  head.nozzles = 90;
  head.x_dpi = out.x;
  head.y_dpi = out.y;
  head.page_width = static_cast<int>(geometry.GetLineBytes()) * 8 / kBits;
  // The model's page runs to the printable length, 345, as the expected planes do; at 300 the last
  // 45 lines would have no place in it.
  head.page_length = kPrintableLines;
  head.move_unit = out.x;
  head.top_offset = e->par.top_offset1;
  for (int ch = 0; ch < kPlanes; ++ch) head.vertical_offsets.push_back(e->par.vertical_offsets[ch]);

  const uint32_t line_bytes = geometry.GetLineBytes();
  std::vector<std::vector<uint8_t>> planes(kPlanes,
                                           std::vector<uint8_t>(line_bytes * kPrintableLines, 0));
  std::mt19937 rng(7);
  for (int first = 0; first < kPrintableLines; first += kLinesPerBand) {
    const uint32_t n = std::min<uint32_t>(kLinesPerBand, kPrintableLines - first);
    for (int k = 0; k < kPlanes; ++k) {
      for (uint32_t i = 0; i < n; ++i) {
        uint8_t* line = geometry.GetBuffer() + (k * kLinesPerBand + i) * line_bytes;
        for (uint32_t b = 0; b < line_bytes; ++b) {
          // Setting the low bit keeps every byte nonzero, so no line is blank and a lost one must
          // show up in the comparison.
          line[b] = static_cast<uint8_t>(rng() | 1);
          planes[k][(first + i) * line_bytes + b] = line[b];
        }
      }
    }
    ASSERT_EQ(writer.WriteLines(n), 1) << "lines from " << first;
  }
  ASSERT_EQ(writer.ClosePage(), 1);

  kvpreview::StreamDecoder decoder(head);
  ASSERT_TRUE(decoder.Decode(rec.Bytes())) << decoder.error();
  static const int kRemap[4] = {3, 0, 1, 2};
  for (int ch = 0; ch < kPlanes; ++ch)
    EXPECT_EQ(decoder.page().planes[ch], planes[kRemap[ch]]) << "channel " << ch;
  // Equal planes do not rule out a dot printed twice; this count does.
  EXPECT_EQ(decoder.page().overprinted_dots, 0u);
}

}  // namespace
