// The whole raster path as a print filter drives it: jobs of every print
// mode through the keyword interface into a stream, the job start and end
// where the sequencer puts them, and each page's raster decoded by the
// printer model. What is checked needs no knowledge of the halftoning: white
// prints nothing, black prints on every line, dots stay inside the page and
// none is printed twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "preview/standin_head.h"
#include "preview/stream_decoder.h"
#include "tests/support/libprt_job.h"
#include "tests/support/standin_control.h"

namespace {

using kvtest::Bytes;

// The job end of the stand-in printer: reset, remote mode IR n (2 for cut
// sheets, 0 for paper that runs on), LD, JE, exit.
Bytes job_end(uint8_t ir) {
  return {0x1B, 0x40, 0x1B, 0x28, 0x52, 0x08, 0x00, 0x00, 0x52, 0x45, 0x4D, 0x4F,
          0x54, 0x45, 0x31, 0x49, 0x52, 0x02, 0x00, 0x00, ir,   0x4C, 0x44, 0x00,
          0x00, 0x4A, 0x45, 0x01, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00};
}
// The job header opens every job start.
const Bytes kJobHeader = {0x00, 0x00, 0x00, 0x1B, 0x01, 0x40, 'Q', 'R',  'B',
                          ' ',  '1',  '2',  '8',  '4',  '.',  '4', 0x0A, 0x40,
                          'Q',  'R',  'B',  ' ',  ' ',  ' ',  ' ', ' ',  0x0A};
// The job start ends with the page's ink selection.
const Bytes kColourMode = {0x1B, 0x28, 0x4B, 0x02, 0x00, 0x00, 0x02};
const Bytes kBlackInk = {0x1B, 0x72, 0x00};

bool starts_with(const Bytes& b, const Bytes& head) {
  return b.size() >= head.size() && std::equal(head.begin(), head.end(), b.begin());
}
bool ends_with(const Bytes& b, const Bytes& tail) {
  return b.size() >= tail.size() && std::equal(tail.begin(), tail.end(), b.end() - tail.size());
}

// One print mode of the stand-in printer as a job asks for it.
struct Mode {
  const char* media;
  const char* quality;
  const char* resolution;  // input dpi
  const char* direction;
  int x_dpi, y_dpi, bits;  // what the print-mode row gives
  bool row_weave;          // the row switches weave on whatever the keyword
};

constexpr Mode kPlainDraft = {"PLAIN", "DRAFT", "360", "ON", 720, 360, 2, false};
constexpr Mode kPlainFine = {"PLAIN", "FINE720", "360", "OFF", 720, 360, 2, false};
constexpr Mode kVqn720 = {"VQN", "SFINE720", "360", "OFF", 720, 720, 2, true};
constexpr Mode kPhoto1440 = {"KVPHOTO", "PHOTO1440", "720", "OFF", 1440, 720, 2, true};
constexpr Mode kPhoto2880 = {"KVPHOTO", "PHOTO2880", "720", "OFF", 2880, 1440, 1, true};
constexpr Mode kVqn2880 = {"VQN", "SPHOTO2880", "720", "OFF", 2880, 2880, 1, true};
constexpr Mode kMatt2880 = {"KVMATT", "PHOTO2880", "720", "OFF", 2880, 1440, 1, true};

enum class Content { kWhite, kBlack, kLeftWhite, kGradient };

struct JobCase {
  const char* name;
  Mode mode;
  const char* color;
  const char* ink_set;
  const char* weave;
  const char* paper_source;
  const char* roll_mode;
  const char* matching;
  int band_lines;
};

// Channels the decoder is told about: black first, in the standard order.
int channels_of(const JobCase& c) {
  if (std::strcmp(c.color, "MONO") == 0) return 1;
  return std::strcmp(c.ink_set, "CMYK") == 0 ? 4 : 7;
}

constexpr int kWidth = 150;  // input pixels
constexpr int kLength = 96;  // input lines

const JobCase kJobs[] = {
    {"R1 photo 1440x720 weave off", kPhoto1440, "COLOR", "CMYK", "OFF", "AUTO", "NONE", "PHOTO",
     16},
    {"R1 photo 1440x720 weave on", kPhoto1440, "COLOR", "CMYK", "ON", "AUTO", "NONE", "PHOTO", 7},
    {"R1 graphics 2880x1440", kPhoto2880, "COLOR", "CMYK", "ON", "AUTO", "NONE", "GRAPH", 64},
    {"R1 photo 2880x2880, one-line bands", kVqn2880, "COLOR", "CMYK", "ON", "AUTO", "NONE", "PHOTO",
     1},
    {"R1 draft 720x360, direction on", kPlainDraft, "COLOR", "CMYK", "OFF", "AUTO", "NONE", "PHOTO",
     33},
    {"R1 no colour matching 720x360, band over the page", kPlainFine, "COLOR", "CMYK", "OFF",
     "AUTO", "NONE", "NONE", 200},
    {"R1 automatic matching 1440x720", kPhoto1440, "COLOR", "CMYK", "OFF", "AUTO", "NONE", "AUTO",
     24},
    {"R2 DEFAULT photo 720x720", kVqn720, "COLOR", "DEFAULT", "ON", "AUTO", "NONE", "PHOTO", 9},
    {"R2 CMYKcmDY photo 1440x720", kPhoto1440, "COLOR", "CMYKcmDY", "OFF", "AUTO", "NONE", "PHOTO",
     64},
    {"R2 DEFAULT graphics 2880x1440", kMatt2880, "COLOR", "DEFAULT", "ON", "AUTO", "NONE", "GRAPH",
     5},
    {"R2 DEFAULT photo 2880x2880", kVqn2880, "COLOR", "DEFAULT", "ON", "AUTO", "NONE", "PHOTO", 32},
    {"R2 automatic matching 720x720", kVqn720, "COLOR", "DEFAULT", "OFF", "AUTO", "NONE", "AUTO",
     13},
    {"R1 mono 1440x720", kPhoto1440, "MONO", "CMYK", "OFF", "AUTO", "NONE", "PHOTO", 16},
    {"R1 mono 720x720", kVqn720, "MONO", "CMYK", "ON", "AUTO", "NONE", "PHOTO", 11},
    {"R2 mono 720x360", kPlainFine, "MONO", "DEFAULT", "OFF", "AUTO", "NONE", "PHOTO", 64},
    {"R1 mono 2880x1440 one bit", kPhoto2880, "MONO", "CMYK", "OFF", "AUTO", "NONE", "PHOTO", 24},
    {"R2 mono 2880x2880 one bit", kVqn2880, "MONO", "DEFAULT", "OFF", "AUTO", "NONE", "PHOTO", 40},
    {"R1 roll paper, mode 1", kPhoto1440, "COLOR", "CMYK", "OFF", "ROLL", "1", "PHOTO", 16},
    {"R2 roll paper, mode 2", kVqn720, "COLOR", "DEFAULT", "OFF", "ROLL", "2", "PHOTO", 16},
    {"R1 continuous paper without roll mode", kPhoto1440, "COLOR", "CMYK", "OFF", "TROLL", "NONE",
     "PHOTO", 16},
};

kvtest::JobKeywords keywords_of(const JobCase& c) {
  kvtest::JobKeywords k;
  k.color = c.color;
  k.resolution = c.mode.resolution;
  k.direction = c.mode.direction;
  k.paper_source = c.paper_source;
  k.media = c.mode.media;
  k.quality = c.mode.quality;
  k.weave = c.weave;
  k.ink_set = c.ink_set;
  k.roll_mode = c.roll_mode;
  k.paper_width = kWidth;
  k.paper_length = kLength;
  k.page_width = kWidth;
  k.page_length = kLength;
  return k;
}

// Pixels of a page: white 0xFF, black 0, a gradient of every grey and hue.
kvtest::LineSource source_of(Content content, bool mono) {
  const int bpp = mono ? 1 : 3;
  return [content, bpp](int line, uint8_t* px) {
    for (int x = 0; x < kWidth; ++x) {
      for (int k = 0; k < bpp; ++k) {
        uint8_t v = 0;
        switch (content) {
          case Content::kWhite:
            v = 0xFF;
            break;
          case Content::kBlack:
            v = 0;
            break;
          case Content::kLeftWhite:
            v = x < kWidth / 2 ? 0xFF : 0x30;
            break;
          case Content::kGradient:
            v = static_cast<uint8_t>(k == 0   ? x * 255 / kWidth
                                     : k == 1 ? line * 255 / kLength
                                              : (x + line) & 0xFF);
            break;
        }
        px[x * bpp + k] = v;
      }
    }
  };
}

struct Decoded {
  bool ok = false;
  std::string error;
  kvpreview::DecodedPage page;
};

// The four-ink library (also serving monochrome jobs with ink set CMYK)
// prints weave-on jobs through the interleaved weave; the seven-ink library
// prints them through the plain zone-mode-2 weave.
bool interleaved(const JobCase& c) {
  const bool weave_on = c.mode.row_weave || std::strcmp(c.weave, "OFF") != 0;
  return weave_on && std::strcmp(c.ink_set, "CMYK") == 0;
}

Decoded decode(const JobCase& c, const Bytes& page_bytes, int pages) {
  kvpreview::HeadDescription head = kvpreview::StandInHead(
      channels_of(c), c.mode.bits, c.mode.x_dpi, c.mode.y_dpi, interleaved(c));
  const int in = std::atoi(c.mode.resolution);
  head.page_width = kWidth * c.mode.x_dpi / in;
  head.page_length = pages * kLength * c.mode.y_dpi / in;
  kvpreview::StreamDecoder decoder(head);
  Decoded d;
  d.ok = decoder.Decode(page_bytes);
  d.error = decoder.error();
  d.page = decoder.page();
  return d;
}

// Dots of a channel in columns [from, to) of one line.
int dots_in(const kvpreview::DecodedPage& p, int channel, int line, int from, int to, int bits) {
  int n = 0;
  for (int d = from; d < to; ++d) n += p.Dot(channel, line, d, bits) != 0;
  return n;
}

// The pages of every job, in order: each property on its own page, and a
// second page after the first so pages follow each other.
constexpr Content kPages[] = {Content::kWhite, Content::kBlack, Content::kLeftWhite,
                              Content::kGradient};
constexpr int kPageCount = sizeof kPages / sizeof kPages[0];

// Checks one page of content on lines [first, first + lines) of a decoded
// page.
void check_page(const JobCase& c, Content content, const kvpreview::DecodedPage& page, int first,
                int lines) {
  const int in = std::atoi(c.mode.resolution);
  const int width = kWidth * c.mode.x_dpi / in;
  const int half = kWidth / 2 * c.mode.x_dpi / in;
  const int channels = static_cast<int>(page.planes.size());
  const int bits = c.mode.bits;
  int left = 0, right = 0, black_lines = 0;
  for (int ch = 0; ch < channels; ++ch) {
    for (int line = first; line < first + lines; ++line) {
      const int l = dots_in(page, ch, line, 0, half, bits);
      const int r = dots_in(page, ch, line, half, width, bits);
      left += l;
      right += r;
      if (ch == 0 && l + r > 0) ++black_lines;
    }
  }
  switch (content) {
    case Content::kWhite:
      EXPECT_EQ(left + right, 0) << "white page";
      break;
    case Content::kBlack:
      EXPECT_EQ(black_lines, lines) << "black page: lines with black dots";
      break;
    case Content::kLeftWhite:
      EXPECT_EQ(left, 0) << "white left half";
      EXPECT_GT(right, 0) << "grey right half";
      break;
    case Content::kGradient:
      EXPECT_GT(left + right, 0) << "gradient";
      break;
  }
}

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

class RasterPath : public kvtest::WithBothStandIns<JobCase> {};

TEST_P(RasterPath, PagesDecodeInsideThePageEachDotOnce) {
  const JobCase& c = GetParam();
  const bool mono = std::strcmp(c.color, "MONO") == 0;
  const bool continuous = std::strcmp(c.paper_source, "AUTO") != 0;
  std::vector<kvtest::PagePlan> plans(kPageCount);
  for (int i = 0; i < kPageCount; ++i) {
    plans[i].color_matching = c.matching;
    plans[i].source = source_of(kPages[i], mono);
    plans[i].band_lines = c.band_lines;
    plans[i].with_attributes = std::strcmp(c.matching, "AUTO") == 0;
  }
  const kvtest::JobRecord r = kvtest::RunJob(keywords_of(c), plans);
  ASSERT_EQ(r.init, kLibprtOk);
  ASSERT_EQ(r.page_results, std::vector<int>(3 * kPageCount, kLibprtOk));
  ASSERT_EQ(r.end, kLibprtOk);

  // The job start comes whole from libprt_init; the job end is the last
  // thing written.
  EXPECT_TRUE(starts_with(r.start, kJobHeader));
  EXPECT_TRUE(ends_with(r.start, mono ? kBlackInk : kColourMode));
  const Bytes end = job_end(continuous ? 0 : 2);
  ASSERT_TRUE(ends_with(r.end_bytes, end));
  const Bytes before_end(r.end_bytes.begin(), r.end_bytes.end() - end.size());

  const int page_lines = kLength * c.mode.y_dpi / std::atoi(c.mode.resolution);
  auto expect_clean = [](const Decoded& d) {
    EXPECT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.page.overprinted_dots, 0u)
        << "first at channel " << d.page.first_overprint_channel << " line "
        << d.page.first_overprint_line << " dot " << d.page.first_overprint_dot;
  };
  if (continuous) {
    // The pages run on: one raster down the paper, the last page finished
    // by the job end.
    Bytes all;
    for (const Bytes& p : r.pages) all.insert(all.end(), p.begin(), p.end());
    all.insert(all.end(), before_end.begin(), before_end.end());
    const Decoded d = decode(c, kvtest::RasterPart(all), kPageCount);
    expect_clean(d);
    for (int i = 0; i < kPageCount; ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      check_page(c, kPages[i], d.page, i * page_lines, page_lines);
    }
    return;
  }
  EXPECT_TRUE(before_end.empty());
  for (int i = 0; i < kPageCount; ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_FALSE(starts_with(r.pages[i], kJobHeader));
    const Decoded d = decode(c, kvtest::RasterPart(r.pages[i]), 1);
    expect_clean(d);
    check_page(c, kPages[i], d.page, 0, page_lines);
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, RasterPath, testing::ValuesIn(kJobs),
                         [](const testing::TestParamInfo<JobCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
