// Shared pieces of the zone-mode-1 page tests: the stand-in outputs, dot
// patterns, an engine that takes a page in bands, and the check that the
// printer model decodes the stream back to the same planes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "preview/stream_decoder.h"
#include "tests/support/weave_fixture.h"
#include "weave/weave_engine.h"

namespace kvtest {
namespace interleave {

using Plane = std::vector<uint8_t>;

struct Output {
  uint16_t x_dpi;
  uint16_t y_dpi;
  int bits;
};

inline const Output kOutputs[] = {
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

inline void Blank(Page&, std::mt19937&) {}

inline void Solid(Page& page, std::mt19937&) {
  for (Plane& p : page.planes) std::fill(p.begin(), p.end(), 0xFF);
}

inline void Checker(Page& page, std::mt19937&) {
  for (Plane& p : page.planes)
    for (int line = 0; line < page.lines; ++line)
      std::fill_n(p.begin() + line * kBytes, kBytes, line % 2 ? 0x55 : 0xAA);
}

inline void Corners(Page& page, std::mt19937&) {
  for (Plane& p : page.planes) {
    p[0] = 0xC0;
    p[kBytes - 1] = 0x03;
    p[(page.lines - 1) * kBytes] = 0xC0;
    p[page.lines * kBytes - 1] = 0x03;
  }
}

inline void Random(Page& page, std::mt19937& rng) {
  for (Plane& p : page.planes)
    for (uint8_t& b : p) b = static_cast<uint8_t>(rng() & rng());
}

// Printed bands of 30 lines between blank bands of 100, channels shifted.
inline void BlankBands(Page& page, std::mt19937& rng) {
  for (size_t c = 0; c < page.planes.size(); ++c)
    for (int line = 0; line < page.lines; ++line)
      if ((line + 13 * static_cast<int>(c)) % 130 < 30)
        for (int b = 0; b < kBytes; ++b)
          page.planes[c][line * kBytes + b] = static_cast<uint8_t>(rng());
}

inline void LastLine(Page& page, std::mt19937&) {
  for (Plane& p : page.planes)
    for (int b = 0; b < kBytes; b += 3) p[(page.lines - 1) * kBytes + b] = 0x81;
}

struct PatternCase {
  const char* name;
  Pattern fill;
};

inline const PatternCase kPatterns[] = {
    {"blank page", Blank},    {"solid", Solid},   {"checker", Checker},
    {"corner dots", Corners}, {"random", Random}, {"blank bands between printed bands", BlankBands},
    {"last line", LastLine},
};

inline Page MakePage(int lines, Pattern fill) {
  Page page{lines, std::vector<Plane>(4, Plane(static_cast<size_t>(kBytes) * lines, 0))};
  std::mt19937 rng(418);
  fill(page, rng);
  return page;
}

// The head the printer model decodes an open engine's stream with: the
// channels, output and nozzle pitch given, the engine's own top offset and
// channel offsets, lines of kBytes bytes.
inline kvpreview::HeadDescription HeadOfEngine(void* handle, const Output& o, int pitch,
                                               int channels, int lines) {
  kvpreview::HeadDescription head;
  head.channels = channels;
  head.bits_per_dot = o.bits;
  head.nozzle_pitch = pitch;
  head.nozzles = kNozzles;
  head.x_dpi = o.x_dpi;
  head.y_dpi = o.y_dpi;
  head.page_width = kBytes * 8 / o.bits;
  head.page_length = lines;
  head.move_unit = o.x_dpi;  // the stand-in moves in dots
  uint16_t top = 0;
  weave_get_value(handle, TAG_VALUE_TOP_OFFSET1, &top, sizeof(top));
  head.top_offset = top;
  const auto* e = static_cast<const WeaveEngine*>(handle);
  for (int ch = 0; ch < channels; ++ch)
    head.vertical_offsets.push_back(e->par.vertical_offsets[ch]);
  return head;
}

// An engine opened for interleaved printing at one output resolution, with
// further option flags (edge zones).
class Engine {
 public:
  Engine(const Output& o, int lines, uint32_t extra_flags = 0,
         const HeadOffsetOption* option = nullptr)
      : output_(o) {
    const uint32_t flags = 0x40 | kInterleave | extra_flags | (o.bits == 2 ? 0x80 : 0);
    opened_ = weave_open(&handle_, kLayoutFour, o.x_dpi, o.y_dpi, 0, flags, 0, kBytes, lines,
                         &rec_.sink, const_cast<HeadOffsetOption*>(option)) == 1;
  }
  ~Engine() { weave_close(handle_); }
  bool opened() const { return opened_; }
  WeaveEngine* engine() const { return static_cast<WeaveEngine*>(handle_); }

  // Hands the page's first lines (all: -1) over in bands and ends it; false
  // with the error code.
  bool Print(const Page& page, int band_lines, int handed = -1) {
    const int lines = handed < 0 ? page.lines : handed;
    for (int first = 0; first < lines; first += band_lines) {
      BandDescriptor band{};
      band.bytes_per_line = kBytes;
      band.first_line = static_cast<uint32_t>(first);
      band.line_count = static_cast<uint32_t>(std::min(band_lines, lines - first));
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

  kvpreview::HeadDescription Head(int lines) const {
    return HeadOfEngine(handle_, output_, output_.y_dpi / kNozzleDpi, 4, lines);
  }

 private:
  Output output_;
  kvtest::RecordingSink rec_;
  void* handle_ = nullptr;
  bool opened_ = false;
};

// Decodes the stream and checks the planes and the passes per line: with
// every dot set, each column class of each line is printed exactly once
// (of the first full_lines lines, -1: all; the page's other lines are blank).
inline void ExpectDecoded(const kvpreview::HeadDescription& head,
                          const std::vector<uint8_t>& stream, const Page& page,
                          bool every_class_once, int full_lines = -1) {
  kvpreview::StreamDecoder decoder(head);
  ASSERT_TRUE(decoder.Decode(stream)) << decoder.error();
  const kvpreview::DecodedPage& d = decoder.page();
  EXPECT_EQ(d.overprinted_dots, 0u) << "first at line " << d.first_overprint_line;
  for (int ch = 0; ch < 4; ++ch) {
    for (int line = 0; line < page.lines; ++line) {
      const uint8_t* got = d.Line(ch, line);
      const uint8_t* want = page.planes[kColorPlane[ch]].data() + line * kBytes;
      ASSERT_TRUE(std::equal(got, got + kBytes, want)) << "channel " << ch << " line " << line;
      for (int cls = 0; cls < d.phase_period; ++cls) {
        if (every_class_once && (full_lines < 0 || line < full_lines))
          ASSERT_EQ(d.ClassHits(ch, line, cls), 1)
              << "channel " << ch << " line " << line << " class " << cls;
        else
          ASSERT_LE(d.ClassHits(ch, line, cls), 1)
              << "channel " << ch << " line " << line << " class " << cls;
      }
    }
  }
}

// Pushes pages through an engine opened with the fixture's extra option flags.
class PagesThroughEngine : public ::testing::Test {
 protected:
  explicit PagesThroughEngine(uint32_t extra_flags = 0) : extra_flags_(extra_flags) {}
  void Check(const Output& o, int lines, const PatternCase& pattern, int band_lines) {
    SCOPED_TRACE(testing::Message()
                 << o.x_dpi << "x" << o.y_dpi << ", " << lines << " lines, " << pattern.name);
    const Page page = MakePage(lines, pattern.fill);
    Engine engine(o, lines, extra_flags_);
    ASSERT_TRUE(engine.opened());
    ASSERT_TRUE(engine.Print(page, band_lines)) << "error " << engine.engine()->pos.error;
    ExpectDecoded(engine.Head(lines), engine.TakeStream(), page, pattern.fill == Solid);
  }
  const uint32_t extra_flags_;
  kvtest::WeaveResources res_;
};

// Gives the weave mode that the output uses the blank-skip switch: resource
// 1's rows are widened to 20 values (the new ones -1) where they are shorter.
// The mode's row, or -1 when the engine does not open.
inline int EnableBlankSkip(kvtest::WeaveResources& res, const Output& o, uint32_t flags) {
  kvtest::RecordingSink rec;
  void* h = nullptr;
  if (weave_open(&h, kLayoutFour, o.x_dpi, o.y_dpi, 0, flags, 0, kBytes, 1000, &rec.sink,
                 nullptr) != 1)
    return -1;
  const int mode = static_cast<WeaveEngine*>(h)->layouts[kZoneBody].weave_mode;
  weave_close(h);
  const std::vector<int> old = res.Get(1);
  const int m = old.at(0);
  const int rows = (static_cast<int>(old.size()) - 1) / m;
  const int wide = std::max(m, 20);
  std::vector<int> values = {wide};
  for (int r = 0; r < rows; ++r) {
    for (int i = 0; i < wide; ++i) values.push_back(i < m ? old[1 + r * m + i] : -1);
    if (r == mode) values[1 + r * wide + 17] = 1;
  }
  res.Put(1, values);
  return mode;
}

// Channels that all print at the head's own rows (resource 107 all 0).
inline void NoChannelOffsets(kvtest::WeaveResources& res) {
  std::vector<int> offsets = res.Get(107);
  for (size_t i = 3; i < offsets.size(); ++i) offsets[i] = 0;
  res.Put(107, offsets);
}

// A weave cut into blocks at 720 x 720 (nozzle pitch 4; weave mode 2 of the
// stand-in, zone mode 1): passes of `rows` rows one line apart, four to a
// block of 4 x rows lines, then a feed past the block (feed table 99:
// 4 x rows - 3, 1, 1, 1). With a top transition, that zone runs one block of
// passes from the top and the body starts right below it (body parameter
// 4 x rows - 3); without one (zone 1 feed code -9) the body starts at the
// top, and the channels have no offsets. Zone 3 feeds by single lines, or by
// the blocks too (zone parameter 102). The mode has the blank-skip switch.
struct Block {
  int rows;
  bool top_zone;
  bool zone3_blocks;
};

inline void PutBlockWeave(kvtest::WeaveResources& res, const Block& b) {
  constexpr int kMode = 2;
  constexpr int kFeeds = 99;
  std::vector<int> modes = res.Get(1);
  const int width = modes[0];
  const int top_feed = b.top_zone ? -1 : -9;
  const int zone3_feed = b.zone3_blocks ? kFeeds : -1;
  const std::vector<int> row = {
      b.rows, 0,  0,  kNozzles - b.rows, top_feed, -1, kFeeds, -1, zone3_feed, -1, 102,
      -1,     -1, -1, 4 * b.rows - 3,    -1,       -1, 1,      -1, -1};
  for (int i = 0; i < width && i < static_cast<int>(row.size()); ++i)
    modes[1 + kMode * width + i] = row[i];
  res.Put(1, modes);
  std::vector<int> feeds = res.Get(101);
  feeds[0] += 1;
  feeds.insert(feeds.end(), {kFeeds, 4, 4 * b.rows - 3, 1, 1, 1});
  res.Put(101, feeds);
}

// The head spans P x 90 lines: pages of about three head heights.
inline int PageLines(const Output& o) { return 3 * kNozzles * (o.y_dpi / kNozzleDpi) + 17; }

}  // namespace interleave
}  // namespace kvtest
