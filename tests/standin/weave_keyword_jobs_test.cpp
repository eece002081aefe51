// Keyword jobs on the stand-in printer, from their keywords to the printed
// stream: the job settings are built as the keyword interface builds them,
// the job object renders the pages with the real engines, and the weave
// engine's input is recorded on its way in; the six keyword functions write
// the same page byte for byte. The printer model decodes the
// stream back into planes equal, value for value, to that input, and a
// weave-ON job of the four-ink library shows the interleaved weave: nozzle
// rows several lines apart, the channels' vertical offsets and the column
// phases of its resolution.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "api/job_setup.h"
#include "api/option_tables.h"
#include "api/resource_library.h"
#include "job/print_job.h"
#include "preview/standin_head.h"
#include "preview/stream_decoder.h"
#include "tests/support/job_keywords.h"
#include "tests/support/libprt_job.h"
#include "tests/support/recording_writer.h"
#include "tests/support/standin_control.h"
#include "weave/band_writer.h"

namespace {

using Plane = std::vector<uint8_t>;

// What the band writer handed the weave engine during one page.
struct HandedPage {
  int32_t layout = -1;
  uint32_t option_flags = 0;
  uint32_t bytes_per_line = 0;
  std::vector<Plane> planes;  // by band plane; one line of bytes_per_line per raster line
};
HandedPage handed;

int open_recorded(void** handle, ChannelLayout layout, uint16_t x_dpi, uint16_t y_dpi,
                  ModeClass mode_class, uint32_t flags, uint32_t start_column,
                  uint32_t bytes_per_line, int32_t page_length, EngineSink* sink,
                  HeadOffsetOption* option) {
  handed = HandedPage{};
  handed.layout = layout;
  handed.option_flags = flags;
  return weave_open(handle, layout, x_dpi, y_dpi, mode_class, flags, start_column, bytes_per_line,
                    page_length, sink, option);
}

int put_band_recorded(void* handle, const BandInput* input, int end, int flush, int blank) {
  if (input != nullptr && input->kind == 1 && blank == 0) {
    const auto* band = static_cast<const BandDescriptor*>(input->band);
    handed.bytes_per_line = band->bytes_per_line;
    const size_t end_line = static_cast<size_t>(band->first_line) + band->line_count;
    for (int p = 0; p < 12; ++p) {
      if (band->planes[p] == nullptr) continue;
      if (handed.planes.size() <= static_cast<size_t>(p)) handed.planes.resize(p + 1);
      Plane& plane = handed.planes[p];
      if (plane.size() < end_line * band->bytes_per_line)
        plane.resize(end_line * band->bytes_per_line);
      std::copy_n(band->planes[p], static_cast<size_t>(band->line_count) * band->bytes_per_line,
                  plane.begin() + static_cast<long>(band->first_line * band->bytes_per_line));
    }
  }
  return weave_put_band(handle, input, end, flush, blank);
}

const WeaveEngineCalls kRecordedWeave = {open_recorded, put_band_recorded, weave_close};

// Band plane of engine (and decoder) channel ch: black from plane 3 in the
// colour layouts, one plane in the monochrome layout.
int plane_of(int32_t layout, int ch) {
  constexpr int kColour[7] = {3, 0, 1, 2, 4, 5, 6};
  return layout == kLayoutOne ? ch : kColour[ch];
}

struct JobCase {
  const char* name;
  const char* ink_set;
  const char* color;
  const char* media;
  const char* quality;
  const char* resolution;  // input dpi
  const char* weave;
  int x_dpi, y_dpi, bits;  // output, from the print-mode row
  bool interleaved;        // weave on and parameter 11001 nonzero: zone mode 1
  int phases;              // column phases of the stand-in's weave
  const char* direction = "OFF";
  const char* paper_source = "AUTO";  // T4AUTO prints the page through the edge zones
};

// Weave ON reaches the interleaved weave with the four-ink library at every
// resolution that has a weave row (720 x 360 has none); the rows of these
// modes switch weave on even when the keyword says OFF. The seven-ink
// library serves parameter 11001 = 0: weave ON selects zone mode 2 and its
// plain rows. Weave OFF on plain paper prints through the plain weave. Paper
// source T4AUTO prints through the edge-zone weaves, the plain one included
// (page length = paper length, so the first page is as long as the others).
const JobCase kJobs[] = {
    {"R1 720x720 weave on", "CMYK", "COLOR", "VQN", "SFINE720", "360", "ON", 720, 720, 2, true, 2},
    {"R1 1440x720 weave on", "CMYK", "COLOR", "KVPHOTO", "PHOTO1440", "720", "ON", 1440, 720, 2,
     true, 2},
    {"R1 1440x720 weave super", "CMYK", "COLOR", "KVPHOTO", "PHOTO1440", "720", "SUPER", 1440, 720,
     2, true, 2},
    {"R1 1440x720 weave off, on by the row", "CMYK", "COLOR", "KVPHOTO", "PHOTO1440", "720", "OFF",
     1440, 720, 2, true, 2},
    {"R1 2880x1440 weave on", "CMYK", "COLOR", "KVPHOTO", "PHOTO2880", "720", "ON", 2880, 1440, 1,
     true, 4},
    {"R1 2880x2880 weave on", "CMYK", "COLOR", "VQN", "SPHOTO2880", "720", "ON", 2880, 2880, 1,
     true, 4},
    {"R1 mono 1440x720 weave on", "CMYK", "MONO", "KVPHOTO", "PHOTO1440", "720", "ON", 1440, 720, 2,
     true, 2},
    {"R1 720x360 weave off", "CMYK", "COLOR", "PLAIN", "FINE720", "360", "OFF", 720, 360, 2, false,
     1},
    {"R2 720x720 weave on, zone mode 2", "DEFAULT", "COLOR", "VQN", "SFINE720", "360", "ON", 720,
     720, 2, false, 1},
    {"R2 1440x720 weave on, zone mode 2", "CMYKcmDY", "COLOR", "KVPHOTO", "PHOTO1440", "720", "ON",
     1440, 720, 2, false, 1},
    {"R2 2880x2880 weave on, zone mode 2", "DEFAULT", "COLOR", "VQN", "SPHOTO2880", "720", "ON",
     2880, 2880, 1, false, 1},
    {"R1 720x360 draft T4AUTO", "CMYK", "COLOR", "PLAIN", "DRAFT", "360", "OFF", 720, 360, 2, false,
     1, "ON", "T4AUTO"},
    {"R1 mono 720x360 draft T4AUTO", "CMYK", "MONO", "PLAIN", "DRAFT", "360", "OFF", 720, 360, 2,
     false, 1, "ON", "T4AUTO"},
    {"R2 720x360 draft T4AUTO", "DEFAULT", "COLOR", "PLAIN", "DRAFT", "360", "OFF", 720, 360, 2,
     false, 1, "ON", "T4AUTO"},
    {"R1 1440x720 weave on T4AUTO", "CMYK", "COLOR", "KVPHOTO", "PHOTO1440", "720", "ON", 1440, 720,
     2, true, 2, "OFF", "T4AUTO"},
    {"R1 2880x1440 weave on T4AUTO", "CMYK", "COLOR", "KVPHOTO", "PHOTO2880", "720", "ON", 2880,
     1440, 1, true, 4, "OFF", "T4AUTO"},
    {"R2 1440x720 weave on T4AUTO", "DEFAULT", "COLOR", "KVPHOTO", "PHOTO1440", "720", "ON", 1440,
     720, 2, false, 1, "OFF", "T4AUTO"},
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

constexpr int kWidth = 120;  // input pixels
constexpr int kLength = 64;  // input lines
constexpr int kBandLines = 16;

// A page of every grey and hue: red across, green down, blue along the
// diagonals, so light, middle and dark tones (all three dot sizes) occur.
std::vector<uint8_t> page_pixels(bool mono) {
  const int bpp = mono ? 1 : 3;
  std::vector<uint8_t> px(static_cast<size_t>(kWidth) * kLength * bpp);
  for (int y = 0; y < kLength; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = px.data() + (static_cast<size_t>(y) * kWidth + x) * bpp;
      if (mono) {
        p[0] = static_cast<uint8_t>((x * 255 / kWidth + y) & 0xFF);
      } else {
        p[0] = static_cast<uint8_t>(x * 255 / kWidth);
        p[1] = static_cast<uint8_t>(y * 255 / kLength);
        p[2] = static_cast<uint8_t>((x + 2 * y) & 0xFF);
      }
    }
  }
  return px;
}

struct PrintedPage {
  std::vector<uint8_t> raster;  // the page's bytes, from its first raster command to the form feed
  HandedPage handed;
};

kvtest::JobKeywords keywords_of(const JobCase& c) {
  kvtest::JobKeywords k;
  k.ink_set = c.ink_set;
  k.color = c.color;
  k.media = c.media;
  k.quality = c.quality;
  k.resolution = c.resolution;
  k.weave = c.weave;
  k.direction = c.direction;
  k.paper_source = c.paper_source;
  k.paper_width = k.page_width = kWidth;
  k.paper_length = k.page_length = kLength;
  return k;
}

// Runs one page of the job through the job object, as the keyword interface
// would, with the recording weave engine.
void print_page(const JobCase& c, PrintedPage& out) {
  const kvtest::JobKeywords k = keywords_of(c);
  RollModeRecord roll = {};
  JobSetup setup = {};
  ASSERT_EQ(build_job_setup(k.Params(nullptr), &roll, &setup), kLibprtOk);
  finish_ink_set(&setup);
  ASSERT_EQ(setup.row->x_dpi, c.x_dpi);
  ASSERT_EQ(setup.row->y_dpi, c.y_dpi);
  ASSERT_EQ(load_resource_library(setup.library_ink_set), 1);
  kvtest::RecordingWriter writer;
  OutputSink sink = {};
  sink.write = kvtest::RecordingWriter::Write;
  sink.user = &writer;
  {
    PrintJobSeams seams = default_print_job_seams;
    seams.weave = &kRecordedWeave;
    PrintJob job(seams);
    ASSERT_EQ(job.BeginJob(&setup.settings, &sink), kJobOk);
    const size_t start = writer.Bytes().size();
    PageSettings page = {};
    page.version = 1;
    page.color_matching = lookup_option(kColorMatchingOptions, "PHOTO");
    page.halftone_method = lookup_option(kHalftoneOptions, "ED");
    page.gamma_level = 180;
    ASSERT_EQ(job.BeginPage(&page), kJobOk);
    const bool mono = std::strcmp(c.color, "MONO") == 0;
    std::vector<uint8_t> pixels = page_pixels(mono);
    const int bpp = mono ? 1 : 3;
    for (int first = 0; first < kLength; first += kBandLines) {
      const BandRect rect = {0, 0, kWidth, kBandLines};
      BandBitmap bitmap = {kWidth * bpp, pixels.data() + static_cast<size_t>(first) * kWidth * bpp};
      ASSERT_EQ(job.RenderBand(&rect, &bitmap, nullptr, &rect, nullptr), kJobOk);
    }
    ASSERT_EQ(job.FinishPage(), kJobOk);
    const std::vector<uint8_t> all = writer.Bytes();
    out.raster.assign(all.begin() + static_cast<long>(start), all.end());
    out.handed = handed;
    job.FinishJob();
  }
  unload_resource_library();
}

// The printer's view of the page with the stand-in's head, as interleaved or
// plain as asked.
kvpreview::HeadDescription head_of(const JobCase& c, const HandedPage& h, bool interleaved) {
  const int channels = static_cast<int>(h.planes.size());
  kvpreview::HeadDescription head =
      kvpreview::StandInHead(channels, c.bits, c.x_dpi, c.y_dpi, interleaved);
  head.page_width = static_cast<int>(h.bytes_per_line) * 8 / c.bits;
  head.page_length = static_cast<int>(h.planes.empty() ? 0 : h.planes[0].size() / h.bytes_per_line);
  return head;
}

// Channel-line pairs whose decoded bytes differ from what the engine was handed.
int differing_lines(const kvpreview::DecodedPage& d, const HandedPage& h) {
  int differ = 0;
  const size_t bytes = h.bytes_per_line;
  for (size_t ch = 0; ch < h.planes.size(); ++ch) {
    const Plane& want = h.planes[plane_of(h.layout, static_cast<int>(ch))];
    for (size_t line = 0; line * bytes < want.size(); ++line) {
      const uint8_t* got = d.Line(static_cast<int>(ch), static_cast<int>(line));
      differ += !std::equal(got, got + bytes, want.begin() + static_cast<long>(line * bytes));
    }
  }
  return differ;
}

std::array<long, 4> code_counts(const Plane& p, int bits) {
  std::array<long, 4> n = {0, 0, 0, 0};
  for (uint8_t b : p)
    for (int d = 0; d < 8 / bits; ++d) ++n[(b >> (8 - bits * (d + 1))) & ((1 << bits) - 1)];
  return n;
}

class KeywordJobDots : public kvtest::WithBothStandIns<JobCase> {};

// The decoded planes are the engine's planes, value for value, with every
// dot size present in two-bit modes.
TEST_P(KeywordJobDots, DecodedPlanesEqualTheEnginesPlanes) {
  const JobCase& c = GetParam();
  PrintedPage page;
  ASSERT_NO_FATAL_FAILURE(print_page(c, page));
  const HandedPage& h = page.handed;
  ASSERT_FALSE(h.planes.empty());
  EXPECT_EQ((h.option_flags & 0x10) != 0, c.interleaved) << "zone mode 1";
  EXPECT_EQ((h.option_flags & 0x400) != 0, std::strcmp(c.paper_source, "T4AUTO") == 0)
      << "edge zones";
  if (c.bits == 2) {
    std::array<long, 4> all = {0, 0, 0, 0};
    for (const Plane& p : h.planes) {
      const std::array<long, 4> n = code_counts(p, 2);
      for (int k = 0; k < 4; ++k) all[k] += n[k];
    }
    ASSERT_GT(all[1], 0) << "small dots";
    ASSERT_GT(all[2], 0) << "medium dots";
    ASSERT_GT(all[3], 0) << "large dots";
  }
  kvpreview::StreamDecoder decoder(head_of(c, h, c.interleaved));
  ASSERT_TRUE(decoder.Decode(page.raster)) << decoder.error();
  const kvpreview::DecodedPage& d = decoder.page();
  EXPECT_EQ(d.overprinted_dots, 0u) << "first at line " << d.first_overprint_line;
  EXPECT_EQ(differing_lines(d, h), 0);

  // The six keyword functions write the same page, byte for byte.
  const bool mono = std::strcmp(c.color, "MONO") == 0;
  const std::vector<uint8_t> pixels = page_pixels(mono);
  const size_t line_bytes = static_cast<size_t>(kWidth) * (mono ? 1 : 3);
  kvtest::PagePlan plan;
  plan.color_matching = "PHOTO";
  plan.band_lines = kBandLines;
  plan.source = [&pixels, line_bytes](int line, uint8_t* px) {
    std::copy_n(pixels.begin() + static_cast<long>(line * line_bytes), line_bytes, px);
  };
  const kvtest::JobRecord r = kvtest::RunJob(keywords_of(c), {plan});
  ASSERT_EQ(r.init, kLibprtOk);
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_TRUE(r.pages[0] == page.raster) << "the keyword interface wrote another page";
}

// A weave-ON job of the four-ink library shows the interleaved stream: its
// rows are placed y dpi / 180 lines apart (a decoder that expects adjacent
// rows refuses the raster headers), the odd channels stand 10/360 inch
// lower (decoded without the offsets, they land on other lines), and each
// row prints one column phase of its lines.
TEST_P(KeywordJobDots, WeaveOnShowsTheInterleavedStream) {
  const JobCase& c = GetParam();
  PrintedPage page;
  ASSERT_NO_FATAL_FAILURE(print_page(c, page));
  const HandedPage& h = page.handed;
  ASSERT_FALSE(h.planes.empty());

  kvpreview::StreamDecoder as_printed(head_of(c, h, c.interleaved));
  ASSERT_TRUE(as_printed.Decode(page.raster)) << as_printed.error();
  const int period = 16 / c.bits;  // column classes of a 16-bit column mask
  EXPECT_EQ(as_printed.page().widest_row_classes, period / c.phases);

  kvpreview::HeadDescription plain = head_of(c, h, false);
  kvpreview::StreamDecoder adjacent_rows(plain);
  EXPECT_EQ(adjacent_rows.Decode(page.raster), !c.interleaved) << adjacent_rows.error();

  if (c.interleaved && h.planes.size() > 1) {
    kvpreview::HeadDescription no_offsets = head_of(c, h, true);
    no_offsets.vertical_offsets.assign(no_offsets.channels, 0);
    kvpreview::StreamDecoder in_line(no_offsets);
    const bool decoded = in_line.Decode(page.raster);
    EXPECT_TRUE(!decoded || differing_lines(in_line.page(), h) > 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, KeywordJobDots, testing::ValuesIn(kJobs),
                         [](const testing::TestParamInfo<JobCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
