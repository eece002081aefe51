// End to end in zone mode 1 with edge zones: the page goes through the top
// edge, top transition, body, bottom transition and tail zones of the
// stand-in head, and the printer model decodes the stream back: the same
// planes, every line printed once per column phase, no phase twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/support/stream_decoder.h"
#include "tests/support/weave_fixture.h"
#include "weave/weave_engine.h"

namespace {

using Plane = std::vector<uint8_t>;

struct Output {
  uint16_t x_dpi;
  uint16_t y_dpi;
  int bits;
};

const Output kOutputs[] = {
    {720, 360, 2}, {720, 720, 2}, {1440, 720, 2}, {2880, 1440, 1}, {2880, 2880, 1},
};

constexpr int kNozzles = 90;
constexpr int kNozzleDpi = 180;
constexpr uint32_t kInterleave = 0x10;
constexpr uint32_t kEdgeZones = 0x400;
constexpr int kBytes = 24;  // bytes per plane line

// Engine channel ch takes band plane kColorPlane[ch] (four-channel layout).
constexpr int kColorPlane[4] = {3, 0, 1, 2};

struct Page {
  int lines;
  std::vector<Plane> planes;
};

using Pattern = void (*)(Page& page, std::mt19937& rng);

void Blank(Page&, std::mt19937&) {}

void Solid(Page& page, std::mt19937&) {
  for (Plane& p : page.planes) std::fill(p.begin(), p.end(), 0xFF);
}

void Checker(Page& page, std::mt19937&) {
  for (Plane& p : page.planes)
    for (int line = 0; line < page.lines; ++line)
      std::fill_n(p.begin() + line * kBytes, kBytes, line % 2 ? 0x55 : 0xAA);
}

void Corners(Page& page, std::mt19937&) {
  for (Plane& p : page.planes) {
    p[0] = 0xC0;
    p[kBytes - 1] = 0x03;
    p[(page.lines - 1) * kBytes] = 0xC0;
    p[page.lines * kBytes - 1] = 0x03;
  }
}

void Random(Page& page, std::mt19937& rng) {
  for (Plane& p : page.planes)
    for (uint8_t& b : p) b = static_cast<uint8_t>(rng() & rng());
}

// Printed bands of 30 lines between blank bands of 100, channels shifted.
void BlankBands(Page& page, std::mt19937& rng) {
  for (size_t c = 0; c < page.planes.size(); ++c)
    for (int line = 0; line < page.lines; ++line)
      if ((line + 13 * static_cast<int>(c)) % 130 < 30)
        for (int b = 0; b < kBytes; ++b)
          page.planes[c][line * kBytes + b] = static_cast<uint8_t>(rng());
}

void LastLine(Page& page, std::mt19937&) {
  for (Plane& p : page.planes)
    for (int b = 0; b < kBytes; b += 3) p[(page.lines - 1) * kBytes + b] = 0x81;
}

struct PatternCase {
  const char* name;
  Pattern fill;
};

const PatternCase kPatterns[] = {
    {"blank page", Blank},    {"solid", Solid},   {"checker", Checker},
    {"corner dots", Corners}, {"random", Random}, {"blank bands between printed bands", BlankBands},
    {"last line", LastLine},
};

Page MakePage(int lines, Pattern fill) {
  Page page{lines, std::vector<Plane>(4, Plane(static_cast<size_t>(kBytes) * lines, 0))};
  std::mt19937 rng(418);
  fill(page, rng);
  return page;
}

// An engine opened for interleaved printing with edge zones at one output resolution.
class Engine {
 public:
  Engine(const Output& o, int lines) : output_(o) {
    const uint32_t flags = 0x40 | kInterleave | kEdgeZones | (o.bits == 2 ? 0x80 : 0);
    opened_ = weave_open(&handle_, kLayoutFour, o.x_dpi, o.y_dpi, 0, flags, 0, kBytes, lines,
                         &rec_.sink, nullptr) == 1;
  }
  ~Engine() { weave_close(handle_); }
  bool opened() const { return opened_; }
  WeaveEngine* engine() const { return static_cast<WeaveEngine*>(handle_); }

  // Hands the page over in bands and ends it; false with the error code.
  bool Print(const Page& page, int band_lines) {
    for (int first = 0; first < page.lines; first += band_lines) {
      BandDescriptor band{};
      band.bytes_per_line = kBytes;
      band.first_line = static_cast<uint32_t>(first);
      band.line_count = static_cast<uint32_t>(std::min(band_lines, page.lines - first));
      for (int p = 0; p < 4; ++p)
        band.planes[p] = const_cast<uint8_t*>(page.planes[p].data()) + first * kBytes;
      BandInput input = {1, &band};
      if (!weave_put_band(handle_, &input, 0, 1, 0)) return false;
    }
    return weave_put_band(handle_, nullptr, 1, 1, 1) == 1;
  }

  std::vector<uint8_t> TakeStream() {
    std::vector<uint8_t> bytes = rec_.Bytes();
    rec_.Clear();
    return bytes;
  }

  kvtest::HeadDescription Head(int lines) const {
    kvtest::HeadDescription head;
    head.channels = 4;
    head.bits_per_dot = output_.bits;
    head.nozzle_pitch = output_.y_dpi / kNozzleDpi;
    head.nozzles = kNozzles;
    head.x_dpi = output_.x_dpi;
    head.y_dpi = output_.y_dpi;
    head.page_width = kBytes * 8 / output_.bits;
    head.page_length = lines;
    head.move_unit = output_.x_dpi;  // the stand-in moves in dots
    uint16_t top = 0;
    weave_get_value(handle_, TAG_VALUE_TOP_OFFSET1, &top, sizeof(top));
    head.top_offset = top;
    for (int ch = 0; ch < 4; ++ch)
      head.vertical_offsets.push_back(engine()->par.vertical_offsets[ch]);
    return head;
  }

 private:
  Output output_;
  kvtest::RecordingSink rec_;
  void* handle_ = nullptr;
  bool opened_ = false;
};

// Decodes the stream and checks the planes and the passes per line: with
// every dot set, each column class of each line is printed exactly once.
void ExpectDecoded(const kvtest::HeadDescription& head, const std::vector<uint8_t>& stream,
                   const Page& page, bool every_class_once) {
  kvtest::StreamDecoder decoder(head);
  ASSERT_TRUE(decoder.Decode(stream)) << decoder.error();
  const kvtest::DecodedPage& d = decoder.page();
  EXPECT_EQ(d.overprinted_dots, 0u) << "first at line " << d.first_overprint_line;
  for (int ch = 0; ch < 4; ++ch) {
    for (int line = 0; line < page.lines; ++line) {
      const uint8_t* got = d.Line(ch, line);
      const uint8_t* want = page.planes[kColorPlane[ch]].data() + line * kBytes;
      ASSERT_TRUE(std::equal(got, got + kBytes, want)) << "channel " << ch << " line " << line;
      for (int cls = 0; cls < d.phase_period; ++cls) {
        if (every_class_once)
          ASSERT_EQ(d.ClassHits(ch, line, cls), 1)
              << "channel " << ch << " line " << line << " class " << cls;
        else
          ASSERT_LE(d.ClassHits(ch, line, cls), 1)
              << "channel " << ch << " line " << line << " class " << cls;
      }
    }
  }
}

class EdgeZonePage : public ::testing::Test {
 protected:
  void Check(const Output& o, int lines, const PatternCase& pattern, int band_lines) {
    SCOPED_TRACE(testing::Message()
                 << o.x_dpi << "x" << o.y_dpi << ", " << lines << " lines, " << pattern.name);
    const Page page = MakePage(lines, pattern.fill);
    Engine engine(o, lines);
    ASSERT_TRUE(engine.opened());
    ASSERT_TRUE(engine.Print(page, band_lines)) << "error " << engine.engine()->pos.error;
    ExpectDecoded(engine.Head(lines), engine.TakeStream(), page, pattern.fill == Solid);
  }
  kvtest::WeaveResources res_;
};

int PageLines(const Output& o) { return 3 * kNozzles * (o.y_dpi / kNozzleDpi) + 17; }

TEST_F(EdgeZonePage, SixZonesFromTheEdgeEntries) {
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(testing::Message() << o.x_dpi << "x" << o.y_dpi);
    Engine engine(o, PageLines(o));
    ASSERT_TRUE(engine.opened());
    const WeaveEngine* e = engine.engine();
    const int phases = e->layouts[kZoneBody].phase_count;
    const int cycle = phases * e->par.pitch;
    // The top edge prints a cycle where rows pick the phases their lines lack.
    const int edge_passes = phases <= 2 ? cycle : 0;
    EXPECT_EQ(e->sw.last_zone, 5);
    EXPECT_EQ(e->zones[kZoneTopEdge].pass_count, edge_passes);
    EXPECT_EQ(e->zones[kZoneTopTransition].pass_count, cycle);
    EXPECT_EQ(e->zones[kZoneBottomTransition].pass_count, cycle);
    EXPECT_EQ(e->zones[kZoneBottom].pass_count, 0);
    EXPECT_GT(e->zones[kZoneTail].pass_count, 0);
    // The top transition follows the top edge's single-line feeds.
    EXPECT_EQ(e->zones[kZoneTopTransition].start_line,
              e->zones[kZoneTopEdge].start_line + edge_passes);
  }
}

TEST_F(EdgeZonePage, PatternsAtEveryOutputResolution) {
  for (const Output& o : kOutputs)
    for (const PatternCase& pattern : kPatterns) Check(o, PageLines(o), pattern, 16);
}

TEST_F(EdgeZonePage, PageHeightsAroundTheEdgesAndTransitions) {
  for (const Output& o : kOutputs) {
    const int p = o.y_dpi / kNozzleDpi;
    const int span = kNozzles * p;
    for (int lines : {1, 5, span / 4, span - 3, span + 45 * p / 4, 2 * span - p / 2, 6 * span + 1})
      Check(o, lines, kPatterns[4], 32);
  }
}

TEST_F(EdgeZonePage, SeveralPagesThroughOneEngine) {
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(testing::Message() << o.x_dpi << "x" << o.y_dpi);
    const int lines = PageLines(o);
    Engine engine(o, lines);
    ASSERT_TRUE(engine.opened());
    for (const PatternCase& pattern : {kPatterns[1], kPatterns[4], kPatterns[5], kPatterns[1]}) {
      SCOPED_TRACE(pattern.name);
      const Page page = MakePage(lines, pattern.fill);
      ASSERT_TRUE(engine.Print(page, 40)) << "error " << engine.engine()->pos.error;
      ExpectDecoded(engine.Head(lines), engine.TakeStream(), page, pattern.fill == Solid);
    }
  }
}

// A bottom transition that starts by rotating its feed table (zone 3
// parameter -304) over a table of unequal feeds: every page after a reset must
// start from the table as loaded, so the same page gives the same stream.
TEST_F(EdgeZonePage, RotatedBottomFeedsStartAfreshOnEveryPage) {
  constexpr int kMode = 2;  // the 720 x 720 weave
  constexpr int kFeeds = 99;
  constexpr int kRowValues = 15;
  std::vector<int> list = res_.Get(106);
  size_t at = 0;
  while (at + 3 <= list.size() && list[at] >= 0 && list[at] != kMode)
    at += 3 + static_cast<size_t>(list[at + 1]) * list[at + 2];
  ASSERT_LT(at + 3 + 6 * kRowValues, list.size());
  ASSERT_EQ(list[at], kMode);
  int* zone3 = &list[at + 3 + kRowValues * kZoneBottomTransition];
  zone3[6] = kFeeds;
  zone3[10] = -304;
  res_.Put(106, list);
  std::vector<int> feeds = res_.Get(101);
  feeds.insert(feeds.end(), {kFeeds, 7, 1, 1, 1, 1, 1, 1, 2});
  ++feeds[0];
  res_.Put(101, feeds);

  const Output o = kOutputs[1];
  // Pages that end the body after different pass counts rotate by different steps.
  for (int lines : {PageLines(o), PageLines(o) + 45, PageLines(o) + 90, PageLines(o) + 135}) {
    SCOPED_TRACE(testing::Message() << lines << " lines");
    Engine engine(o, lines);
    ASSERT_TRUE(engine.opened());
    const int16_t* table = engine.engine()->zones[kZoneBottomTransition].feed_table.data;
    ASSERT_NE(table, nullptr);
    const std::vector<int16_t> loaded = {1, 1, 1, 1, 1, 1, 2};
    ASSERT_TRUE(std::equal(loaded.begin(), loaded.end(), table));
    const Page page = MakePage(lines, Random);
    std::vector<uint8_t> first;
    for (int n = 0; n < 3; ++n) {
      SCOPED_TRACE(testing::Message() << "page " << n + 1);
      ASSERT_TRUE(engine.Print(page, 40)) << "error " << engine.engine()->pos.error;
      const std::vector<uint8_t> stream = engine.TakeStream();
      ExpectDecoded(engine.Head(lines), stream, page, false);
      EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), table)) << "feeds stay rotated";
      if (n == 0)
        first = stream;
      else
        EXPECT_TRUE(stream == first) << "the stream differs from the first page's";
    }
  }
}

}  // namespace
