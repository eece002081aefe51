// Long runs of blank lines: passed over by whole periods of the weave, the
// stream is byte for byte the one the line-by-line fill gives, the printer
// model decodes it to the page, and a page of 2^30 lines with a band at its
// foot takes no longer than a short one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "preview/stream_decoder.h"
#include "tests/support/interleave_pages.h"
#include "tests/support/weave_fixture.h"
#include "weave/weave_engine.h"

namespace {

using namespace kvtest::interleave;

// Changes to the stand-in's resources that make a weave of the test's own.
using Setup = void (*)(kvtest::WeaveResources& res);

struct Config {
  const char* name;
  const char* library;
  ChannelLayout layout;
  int channels;
  Output output;
  uint32_t flags;
  bool blank_skip;  // the weave mode is given the blank-skip switch
  Setup setup;
};

// A weave cut into blocks of 8 rows at nozzle pitch 4, with the blank-skip
// switch; its body moves passes to the next data line.
void BlocksOfEight(kvtest::WeaveResources& res) {
  PutBlockWeave(res, {8, true, false});
  NoChannelOffsets(res);
}

// The edge-zone weave of 720x360 (weave mode 1, nozzle pitch 2) made into
// one whose body feeds by the top transition's rule (feed code -7), a rule
// that steps with four phases (feed code -6, phase count 4), while the body
// has two: the feed after a body pass repeats every four passes, not every
// two. Every zone prints whole columns (divisor 1), the top transition whole
// lines.
void BodyFeedsByAFourPhaseTopRule(kvtest::WeaveResources& res) {
  constexpr int kMode = 1;
  constexpr int kZoneValues = 15;
  std::vector<int> list = res.Get(106);
  size_t at = 0;
  while (list.at(at) != kMode) at += 3 + list.at(at + 1) * list.at(at + 2);
  int* zone = &list.at(at + 3);
  for (int z = 0; z < 6; ++z, zone += kZoneValues) {
    zone[0] = 44;             // g0
    zone[1] = 44;             // g1: two phases
    zone[3] = 2;              // g3
    zone[8] = 1;              // divisor
    if (z == 0) zone[9] = 0;  // no top edge passes
    if (z == 1) {
      zone[0] = 88;  // every row prints whole lines
      zone[1] = 0;
      zone[5] = 4;   // phase count
      zone[6] = -6;  // feed 1 after every fourth pass
    }
    if (z == 2) {
      zone[6] = -7;  // the top transition's rule
      zone[10] = 1;  // starts a line below the top transition's last pass
    }
  }
  res.Put(106, list);
}

const Config kConfigs[] = {
    {"720x360 interleaved", "libkv418tR1.so", kLayoutFour, 4, {720, 360, 2}, 0xD0, false, nullptr},
    {"720x720 interleaved", "libkv418tR1.so", kLayoutFour, 4, {720, 720, 2}, 0xD0, false, nullptr},
    {"1440x720 interleaved",
     "libkv418tR1.so",
     kLayoutFour,
     4,
     {1440, 720, 2},
     0xD0,
     false,
     nullptr},
    {"2880x1440 interleaved",
     "libkv418tR1.so",
     kLayoutFour,
     4,
     {2880, 1440, 1},
     0x50,
     false,
     nullptr},
    {"2880x2880 interleaved",
     "libkv418tR1.so",
     kLayoutFour,
     4,
     {2880, 2880, 1},
     0x50,
     false,
     nullptr},
    {"1440x720 interleaved, edge zones",
     "libkv418tR1.so",
     kLayoutFour,
     4,
     {1440, 720, 2},
     0x4D0,
     false,
     nullptr},
    {"720x720 one weave", "libkv418tR1.so", kLayoutFour, 4, {720, 720, 2}, 0xC0, false, nullptr},
    {"1440x720 one weave", "libkv418tR1.so", kLayoutFour, 4, {1440, 720, 2}, 0xC0, false, nullptr},
    {"seven channels, zone mode 2",
     "libkv418tR2.so",
     kLayoutSeven,
     7,
     {720, 720, 2},
     0xE0,
     false,
     nullptr},
    {"six channels, zone mode 2",
     "libkv418tR1.so",
     kLayoutSix,
     6,
     {1440, 720, 2},
     0xE0,
     false,
     nullptr},
    {"one channel 2880x1440",
     "libkv418tR1.so",
     kLayoutOne,
     1,
     {2880, 1440, 1},
     0x40,
     false,
     nullptr},
    {"720x720 one weave, blank skipping",
     "libkv418tR1.so",
     kLayoutFour,
     4,
     {720, 720, 2},
     0xC0,
     true,
     nullptr},
    {"1440x720 one weave, blank skipping",
     "libkv418tR1.so",
     kLayoutFour,
     4,
     {1440, 720, 2},
     0xC0,
     true,
     nullptr},
    {"720x720 blocks of 8 rows, blank skipping",
     "libkv418tR1.so",
     kLayoutFour,
     4,
     {720, 720, 2},
     0xD0,
     true,
     BlocksOfEight},
    {"720x360 edge zones, body fed by a four-phase top rule",
     "libkv418tR1.so",
     kLayoutFour,
     4,
     {720, 360, 2},
     0x4D0,
     false,
     BodyFeedsByAFourPhaseTopRule},
};

// How a run of blank lines reaches the engine.
enum class Gap { Skipped, BlankBand, NoPlanes, NoBytes };

// A page with data at its top, above its foot and on its last line; the
// lines between are blank.
struct GapPage {
  int lines;
  int channels;
  std::vector<Plane> planes;
  GapPage(int n, int ch) : lines(n), channels(ch), planes(ch, Plane(size_t{kBytes} * n, 0)) {
    std::mt19937 rng(4180);
    for (Plane& p : planes)
      for (int line = 0; line < n; ++line)
        if (line < 150 || (line >= n - 260 && line < n - 60) || line == n - 1)
          for (int b = 0; b < kBytes; ++b)
            p[line * kBytes + b] = static_cast<uint8_t>(rng() & rng());
  }
};

struct Result {
  bool ok = false;
  int blank_skip = -1;
  int32_t error = 0;
  int64_t skipped = 0;
  std::vector<uint8_t> stream;
  kvpreview::HeadDescription head;
};

class BlankGap : public ::testing::Test {
 protected:
  Result Print(const Config& c, const GapPage& page, Gap gap, int skip) {
    kvtest::RecordingSink rec;
    Result r;
    void* h = nullptr;
    if (weave_open(&h, c.layout, c.output.x_dpi, c.output.y_dpi, 0, c.flags, 0, kBytes, page.lines,
                   &rec.sink, nullptr) != 1)
      return r;
    auto* e = static_cast<WeaveEngine*>(h);
    e->gap_skip = skip;
    const int n = page.lines;
    auto put = [&](int first, int count, bool with_planes, int blank, uint32_t bytes = kBytes) {
      BandDescriptor band{};
      band.bytes_per_line = bytes;
      band.first_line = static_cast<uint32_t>(first);
      band.line_count = static_cast<uint32_t>(count);
      for (int p = 0; with_planes && p < page.channels; ++p)
        band.planes[p] = const_cast<uint8_t*>(page.planes[p].data()) + first * kBytes;
      BandInput input = {1, &band};
      return weave_put_band(h, &input, 0, 1, blank) == 1;
    };
    r.ok = put(0, 150, true, 0);
    if (gap == Gap::BlankBand) r.ok = r.ok && put(150, n - 410, true, 1);
    if (gap == Gap::NoPlanes) r.ok = r.ok && put(150, n - 410, false, 0);
    if (gap == Gap::NoBytes) r.ok = r.ok && put(150, n - 410, true, 0, 0);
    r.ok = r.ok && put(n - 260, 200, true, 0) && put(n - 1, 1, true, 0) &&
           weave_put_band(h, nullptr, 1, 1, 1) == 1;
    r.error = e->pos.error;
    r.skipped = e->gap_lines_skipped;
    r.blank_skip = e->sw.blank_skip;
    r.head =
        HeadOfEngine(h, c.output, static_cast<const WeaveEngine*>(h)->par.pitch, page.channels, n);
    weave_close(h);
    r.stream = rec.Bytes();
    return r;
  }
};

// Decodes a four-channel stream and compares every line with the page.
void ExpectPage(const Result& r, const GapPage& page) {
  Page whole{page.lines, page.planes};
  ExpectDecoded(r.head, r.stream, whole, false);
}

TEST_F(BlankGap, SameStreamAsTheLineByLineFill) {
  constexpr int kLines = 30000;
  // The stand-in is loaded once per library: building its resources is slow.
  for (const char* library : {"libkv418tR1.so", "libkv418tR2.so"}) {
    kvtest::WeaveResources res(library);
    for (const Config& c : kConfigs) {
      if (std::string(c.library) != library) continue;
      SCOPED_TRACE(c.name);
      res.standin().Reset();
      if (c.setup) {
        c.setup(res);
      } else if (c.blank_skip) {
        ASSERT_GE(EnableBlankSkip(res, c.output, c.flags), 0);
      }
      const GapPage page(kLines, c.channels);
      std::vector<uint8_t> first_stream;
      for (Gap gap : {Gap::Skipped, Gap::BlankBand, Gap::NoPlanes, Gap::NoBytes}) {
        SCOPED_TRACE(static_cast<int>(gap));
        const Result slow = Print(c, page, gap, 0);
        const Result fast = Print(c, page, gap, 1);
        ASSERT_TRUE(slow.ok) << "error " << slow.error;
        ASSERT_TRUE(fast.ok) << "error " << fast.error;
        EXPECT_EQ(fast.blank_skip, c.blank_skip ? 1 : 0);
        EXPECT_EQ(slow.skipped, 0);
        EXPECT_GT(fast.skipped, kLines / 2);
        ASSERT_EQ(fast.stream, slow.stream);
        // However the blank lines come, the page is the same.
        if (gap == Gap::Skipped) first_stream = fast.stream;
        EXPECT_EQ(fast.stream, first_stream);
        if (c.channels == 4 && gap == Gap::Skipped) ExpectPage(fast, page);
      }
    }
  }
}

// A band refused at its first line (too long for the channel line) after a
// blank gap hands that line's slot back and steps its ring back: the page
// handed again from that line prints every line, and ends. (With the ring
// left a step ahead, a pass went by a stored line without printing it, and
// the page end then ran passes to the page's foot.)
TEST_F(BlankGap, ARefusedLineKeepsItsRingInOrder) {
  kvtest::WeaveResources res;
  for (const Config& c : {kConfigs[1], kConfigs[2], kConfigs[6], kConfigs[7]}) {
    SCOPED_TRACE(c.name);
    const int lines = 900;
    Page page = MakePage(lines, Random);
    for (Plane& p : page.planes) std::fill_n(p.begin(), 160 * kBytes, 0);
    kvtest::RecordingSink rec;
    void* h = nullptr;
    ASSERT_EQ(weave_open(&h, c.layout, c.output.x_dpi, c.output.y_dpi, 0, c.flags, 0, kBytes, lines,
                         &rec.sink, nullptr),
              1);
    auto* e = static_cast<WeaveEngine*>(h);
    std::vector<uint8_t> wide(83 * 9, 0xFF);
    BandDescriptor band{};
    band.bytes_per_line = 83;
    band.first_line = 160;
    band.line_count = 9;
    for (int p = 0; p < 4; ++p) band.planes[p] = wide.data();
    BandInput input = {1, &band};
    ASSERT_EQ(weave_put_band(h, &input, 0, 1, 0), 0);
    EXPECT_EQ(e->pos.error, kWeaveLineTooLong);
    EXPECT_EQ(e->pos.last_line, 159);
    band.bytes_per_line = kBytes;
    for (int first = 160; first < lines; first += 40) {
      band.first_line = static_cast<uint32_t>(first);
      band.line_count = static_cast<uint32_t>(std::min(40, lines - first));
      for (int p = 0; p < 4; ++p) band.planes[p] = page.planes[p].data() + first * kBytes;
      ASSERT_EQ(weave_put_band(h, &input, 0, 1, 0), 1)
          << "line " << first << " error " << e->pos.error;
    }
    ASSERT_EQ(weave_put_band(h, nullptr, 1, 1, 1), 1) << "error " << e->pos.error;
    const kvpreview::HeadDescription head =
        HeadOfEngine(h, c.output, static_cast<const WeaveEngine*>(h)->par.pitch, 4, lines);
    weave_close(h);
    ExpectDecoded(head, rec.Bytes(), page, false);
  }
}

// Sum of the feeds of a recorded stream (ESC ( v with a 16- or 32-bit count).
int64_t FedLines(const kvtest::RecordingSink& rec) {
  int64_t fed = 0;
  for (const auto& call : rec.calls) {
    const std::vector<uint8_t>& b = call.bytes;
    if (b.size() < 7 || b[0] != 0x1B || b[1] != '(' || b[2] != 'v') continue;
    if (b[3] == 2 && b.size() == 7) fed += b[5] | b[6] << 8;
    if (b[3] == 4 && b.size() == 9)
      fed += static_cast<int64_t>(b[5] | b[6] << 8 | b[7] << 16) | int64_t{b[8]} << 24;
  }
  return fed;
}

// Pages of 2^28 and 2^30 lines with data at the top and on the last line:
// the gap of up to a billion blank lines is passed in about the time of a
// short page, and the head is fed down to the foot to print the last line
// (at 2^30 lines, past 0xFFFFFF body passes and in 32-bit feeds of more than
// 0x7FFFFFF lines).
TEST_F(BlankGap, PagesOfHundredsOfMillionsOfLines) {
  const int32_t pages[] = {1 << 28, 1 << 30};
  const Config configs[] = {kConfigs[2], kConfigs[4], kConfigs[9]};
  kvtest::WeaveResources res;
  for (const int32_t lines : pages) {
    for (const Config& c : configs) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << lines << " lines");
      kvtest::RecordingSink rec;
      void* h = nullptr;
      ASSERT_EQ(weave_open(&h, c.layout, c.output.x_dpi, c.output.y_dpi, 0, c.flags, 0, kBytes,
                           lines, &rec.sink, nullptr),
                1);
      auto* e = static_cast<WeaveEngine*>(h);
      std::vector<uint8_t> plane(kBytes * 100, 0x5A);
      BandDescriptor band{};
      band.bytes_per_line = kBytes;
      band.line_count = 100;
      for (int p = 0; p < c.channels; ++p) band.planes[p] = plane.data();
      BandInput input = {1, &band};
      const auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(weave_put_band(h, &input, 0, 1, 0), 1);
      band.first_line = static_cast<uint32_t>(lines - 1);
      band.line_count = 1;
      EXPECT_EQ(weave_put_band(h, &input, 0, 1, 0), 1) << "error " << e->pos.error;
      EXPECT_EQ(weave_put_band(h, nullptr, 1, 1, 1), 1) << "error " << e->pos.error;
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // Line by line the gap takes minutes.
      EXPECT_LT(seconds, 20.0);
      EXPECT_GT(e->gap_lines_skipped, lines / 2);
      // Nozzle row 0 of the last pass stands at most a head's height above
      // the last line, which it prints.
      uint16_t top = 0;
      weave_get_value(h, TAG_VALUE_TOP_OFFSET1, &top, sizeof(top));
      const int64_t row0 = FedLines(rec) - top;
      int32_t offset = 0;
      for (int ch = 0; ch < c.channels; ++ch)
        offset = std::max(offset, e->par.vertical_offsets[ch]);
      EXPECT_LE(row0, lines - 1);
      EXPECT_GE(row0, int64_t{lines} - 1 - e->par.pitch * (kNozzles - 1) - offset);
      weave_close(h);
    }
  }
}

}  // namespace
