// Rotated pages through the whole raster path: the job object with the real
// renderer, engines and weave engine on the stand-in printer, each band's
// columns becoming output lines; the printer model decodes the page's raster.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/resource_library.h"
#include "job/print_job.h"
#include "preview/standin_head.h"
#include "preview/stream_decoder.h"
#include "tests/support/job_settings.h"
#include "tests/support/recording_writer.h"
#include "tests/support/standin_control.h"

namespace {

// A square page, so that columns and rows span the same output lines.
constexpr int32_t kSide = 96;     // input pixels at 720 dpi
constexpr int32_t kColumns = 24;  // page lines per band

struct RotatedCase {
  const char* name;
  bool mono;
  uint8_t value;    // every pixel's bytes
  bool left_white;  // the page's left half white instead
  bool inked;
};

TEST(RotatedPageStream, ColumnsPrintAsLinesInsideThePage) {
  kvtest::StandIn standin;
  standin.Reset();
  const RotatedCase cases[] = {
      {"colour white", false, 0xFF, false, false},
      {"colour black", false, 0x00, false, true},
      {"colour left half white", false, 0x00, true, true},
      {"mono white", true, 0xFF, false, false},
      {"mono black", true, 0x00, false, true},
      {"mono left half white", true, 0x00, true, true},
  };
  for (const RotatedCase& c : cases) {
    SCOPED_TRACE(c.name);
    JobSettings settings = c.mono ? kvtest::mono_job() : kvtest::photo_job();
    settings.paper_width = settings.page_width = settings.page_width2 = kSide;
    settings.paper_length = settings.page_length = settings.page_length2 = kSide;
    ASSERT_EQ(load_resource_library(1), 1);
    kvtest::RecordingWriter writer;
    OutputSink sink = {};
    sink.write = kvtest::RecordingWriter::Write;
    sink.user = &writer;
    PrintJob job;
    ASSERT_EQ(job.BeginJob(&settings, &sink), kJobOk);
    const size_t start = writer.Bytes().size();
    PageSettings page = {1, 5, 1, 1, {0, 0, 0, 0, 0, 0}, 180, 0, nullptr, 0};
    ASSERT_EQ(job.BeginPage(&page), kJobOk);
    const int32_t pixel = c.mono ? 1 : 3;
    std::vector<uint8_t> pixels(static_cast<size_t>(pixel * kColumns * kSide));
    for (int32_t first = 0; first < kSide; first += kColumns) {
      std::fill(pixels.begin(), pixels.end(), c.value);
      // Page columns left of the middle: white.
      for (int32_t x = first; c.left_white && x < std::min(first + kColumns, kSide / 2); ++x)
        for (int32_t y = 0; y < kSide; ++y)
          std::fill_n(pixels.begin() + (y * kColumns + (x - first)) * pixel, pixel, 0xFF);
      BandBitmap bitmap = {pixel * kColumns, pixels.data()};
      // The source rectangle within the bitmap; the band's place on the page.
      const BandRect source = {0, 0, kColumns, kSide};
      const BandRect band = {first, 0, first + kColumns, kSide};
      ASSERT_EQ(job.RenderBand(&source, &bitmap, nullptr, &band, nullptr), kJobOk)
          << "band at " << first;
    }
    ASSERT_EQ(job.FinishPage(), kJobOk);
    const std::vector<uint8_t> all = writer.Bytes();
    job.FinishJob();
    unload_resource_library();

    // The page's bytes end with the page end: CR, FF.
    std::vector<uint8_t> raster(all.begin() + static_cast<long>(start), all.end());
    ASSERT_GE(raster.size(), 1u);
    // Weave is on: the four-ink library prints through the interleaved weave.
    kvpreview::HeadDescription head = kvpreview::StandInHead(c.mono ? 1 : 4, 2, 1440, 720, true);
    head.page_width = 2 * kSide;
    head.page_length = kSide;
    kvpreview::StreamDecoder decoder(head);
    ASSERT_TRUE(decoder.Decode(raster)) << decoder.error();
    const kvpreview::DecodedPage& d = decoder.page();
    EXPECT_EQ(d.overprinted_dots, 0u);
    EXPECT_EQ(d.form_feeds, 1);
    // Page column x prints as output line x: the white columns leave their
    // lines blank in every channel, the others print black.
    int black_lines = 0;
    for (int line = 0; line < kSide; ++line) {
      const bool white = c.left_white && line < kSide / 2;
      for (size_t ch = 0; ch < d.planes.size(); ++ch) {
        const uint8_t* l = d.Line(static_cast<int>(ch), line);
        const bool any = std::any_of(l, l + d.bytes_per_line, [](uint8_t b) { return b != 0; });
        EXPECT_FALSE(white && any) << "channel " << ch << " line " << line;
        if (ch == 0 && any) ++black_lines;
      }
    }
    size_t inked = 0;
    for (const std::vector<uint8_t>& plane : d.planes)
      inked += static_cast<size_t>(
          std::count_if(plane.begin(), plane.end(), [](uint8_t b) { return b; }));
    EXPECT_EQ(inked > 0, c.inked);
    EXPECT_EQ(black_lines, !c.inked ? 0 : c.left_white ? kSide / 2 : kSide);
  }
}

}  // namespace
