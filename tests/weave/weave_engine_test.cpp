// The weave engine through its exported interface: the byte stream of small
// pages worked out by hand, band intake rules, options and values.
#include "weave/weave_engine.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/platform.h"
#include "tests/support/weave_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A two-row head at 360 x 360 dpi, one channel, every switch off: ESC r
// colour, ESC . headers, relative 16-bit moves and feeds.
void PutTwoRowHead(kvtest::WeaveResources& res) {
  res.Put(1001, {0});
  res.Put(1014, {0});
  res.Put(1101, {1, -1, 360, 360, 0, -1, 0, 0, 0, 0, -1, 0, -1, -1});
  res.Put(1, {16, 2, 0, 0, 0, -1, -1, -1, -1, -1, -1, 0, -1, -1, -1, 0, -1});
}

struct Page {
  std::vector<Bytes> lines;  // one plane
};

BandDescriptor OnePlaneBand(std::vector<uint8_t>& plane, const Page& page, uint32_t first) {
  plane.clear();
  for (const Bytes& l : page.lines) plane.insert(plane.end(), l.begin(), l.end());
  BandDescriptor b{};
  b.bytes_per_line = static_cast<uint32_t>(page.lines[0].size());
  b.first_line = first;
  b.line_count = static_cast<uint32_t>(page.lines.size());
  b.planes[0] = plane.data();
  return b;
}

class WeaveEngineTest : public ::testing::Test {
 protected:
  // Opens the engine of PutTwoRowHead on lines of 4 bytes, recording into rec_.
  int OpenTwoRowHead(void** h, int32_t page_lines, uint32_t flags = 0x40) {
    return weave_open(h, kLayoutOne, 360, 360, 0, flags, 0, 4, page_lines, &rec_.sink, nullptr);
  }

  kvtest::WeaveResources res_;
  kvtest::RecordingSink rec_;
};

TEST_F(WeaveEngineTest, TwoRowHeadStreamByteForByte) {
  PutTwoRowHead(res_);
  const struct {
    const char* name;
    Page page;
    Bytes expected;
  } cases[] = {
      {"sparse dots, uncompressed",
       {{{0x80, 0, 0, 0}, {0, 0, 0, 0}, {0, 0xFF, 0, 0}, {0, 0, 0, 1}}},
       {0x1B, 0x72, 0x00, 0x1B, 0x2E, 0x00, 0x0A, 0x0A, 0x02, 0x10, 0x00, 0x80, 0x00, 0x00,
        0x00, 0x1B, 0x28, 0x76, 0x02, 0x00, 0x02, 0x00, 0x1B, 0x72, 0x00, 0x1B, 0x2E, 0x00,
        0x0A, 0x0A, 0x02, 0x20, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
      {"solid top, compressed, blank pass not printed",
       {{{0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
       {0x1B, 0x72, 0x00, 0x1B, 0x2E, 0x01, 0x0A, 0x0A, 0x02, 0x20, 0x00, 0xFD, 0xFF, 0xFD, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rec_.Clear();
    void* h = nullptr;
    ASSERT_EQ(OpenTwoRowHead(&h, 4), 1);
    std::vector<uint8_t> plane;
    BandDescriptor band = OnePlaneBand(plane, c.page, 0);
    BandInput input = {1, &band};
    ASSERT_EQ(weave_put_band(h, &input, 0, 1, 0), 1);
    ASSERT_EQ(weave_put_band(h, nullptr, 1, 1, 1), 1);
    EXPECT_EQ(rec_.Bytes(), c.expected);
    // The page end reset the engine for another page of the same geometry.
    EXPECT_EQ(static_cast<WeaveEngine*>(h)->pos.pass_number, 0);
    EXPECT_EQ(weave_close(h), 1);
  }
}

TEST_F(WeaveEngineTest, PageStartCommandsOncePerPage) {
  // Default stand-in head at 720 x 720, 2 bits per dot, four channels.
  void* h = nullptr;
  ASSERT_EQ(weave_open(&h, kLayoutFour, 720, 720, 0, 0xC0, 0, 4, 200, &rec_.sink, nullptr), 1);
  kvtest::FilledBand b(4, 200, 0);  // plane 0: engine channel 1
  for (int line = 0; line < 200; line += 7) b.plane[4 * line + 1] = 0x40;
  ASSERT_EQ(weave_put_band(h, &b.input, 0, 1, 0), 1);
  ASSERT_EQ(weave_put_band(h, nullptr, 1, 1, 1), 1);
  const Bytes page_start = {0x1B, 0x28, 0x69, 0x01, 0x00, 0x11};
  const Bytes dot_size = {0x1B, 0x28, 0x65, 0x02, 0x00, 0x00, 0x21};
  const Bytes resolution = {0x1B, 0x28, 0x44, 0x04, 0x00, 0x40, 0x38, 0x14, 0x14};
  const Bytes mono = {0x1B, 0x28, 0x4B, 0x03, 0x00, 0x00, 0x00, 0x02};
  ASSERT_GE(rec_.calls.size(), 4u);
  EXPECT_EQ(rec_.calls[0].bytes, page_start);
  EXPECT_EQ(rec_.calls[1].bytes, dot_size);
  EXPECT_EQ(rec_.calls[2].bytes, resolution);
  EXPECT_EQ(rec_.calls[3].bytes, mono);
  int starts = 0, monos = 0, feeds = 0;
  for (const auto& call : rec_.calls) {
    if (call.bytes == page_start) ++starts;
    if (call.bytes == mono) ++monos;
    if (call.bytes.size() == 9 && call.bytes[2] == 0x76) ++feeds;
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(monos, 3);  // three passes of 90 lines, each with colour
  EXPECT_EQ(feeds, 2);
  weave_close(h);
}

TEST_F(WeaveEngineTest, IntakeStoresGapsAsBlankLines) {
  PutTwoRowHead(res_);
  void* h = nullptr;
  ASSERT_EQ(OpenTwoRowHead(&h, 100), 1);
  auto* e = static_cast<WeaveEngine*>(h);
  EXPECT_EQ(e->pos.last_line, -1);
  kvtest::FilledBand b(4, 2, 0xFF);
  b.band.first_line = 3;
  ASSERT_EQ(weave_put_band(h, &b.input, 0, 1, 0), 1);
  EXPECT_EQ(e->pos.last_line, 4);
  // Lines 0 to 2 were stored blank before the band, printed with pass 0..1.
  b.band.first_line = 10;
  ASSERT_EQ(weave_put_band(h, &b.input, 0, 1, 0), 1);
  EXPECT_EQ(e->pos.last_line, 11);
  for (int32_t line = 5; line < 10; ++line) {
    const LineSlot* s = slot_lookup(e, line);
    if (s) {
      EXPECT_EQ(s->empty[0], 1) << line;
    }
  }
  // Bands that go back are refused: lines of a ring must arrive in order.
  b.band.first_line = 11;
  EXPECT_EQ(weave_put_band(h, &b.input, 0, 1, 0), 0);
  weave_close(h);
}

// Bands that hold no bytes: no lines at all, or lines of no bytes with a
// pad inside the channel line; these lines are stored blank and print nothing.
TEST_F(WeaveEngineTest, BandsWithoutBytes) {
  PutTwoRowHead(res_);
  const struct {
    const char* name;
    uint32_t bytes_per_line;
    uint32_t line_count;
    uint32_t left_pad;
    int32_t last_line;
  } cases[] = {
      {"no lines, a pad", 4, 0, 2, -1},
      {"lines of no bytes, a pad", 0, 2, 2, 1},
      {"lines of no bytes, a pad to the last byte", 0, 2, 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rec_.Clear();
    void* h = nullptr;
    ASSERT_EQ(OpenTwoRowHead(&h, 4), 1);
    auto* e = static_cast<WeaveEngine*>(h);
    std::vector<uint8_t> plane(8, 0xFF);
    BandDescriptor band{};
    band.bytes_per_line = c.bytes_per_line;
    band.line_count = c.line_count;
    band.left_pad = c.left_pad;
    band.planes[0] = plane.data();
    BandInput input = {1, &band};
    ASSERT_EQ(weave_put_band(h, &input, 0, 1, 0), 1);
    EXPECT_EQ(e->pos.last_line, c.last_line);
    for (int32_t line = 0; line <= c.last_line; ++line) {
      const LineSlot* s = slot_lookup(e, line);
      ASSERT_NE(s, nullptr) << line;
      EXPECT_EQ(s->empty[0], 1) << line;
    }
    ASSERT_EQ(weave_put_band(h, nullptr, 1, 1, 1), 1);
    EXPECT_TRUE(rec_.calls.empty());  // nothing to print
    weave_close(h);
  }
}

// weave_open16 is weave_open with its 16-bit values widened and no head-offset
// option: the same engine, the same stream.
TEST_F(WeaveEngineTest, Open16) {
  kvtest::FilledBand b(100, 200, 0);
  for (size_t i = 0; i < b.plane.size(); ++i) b.plane[i] = static_cast<uint8_t>(i * 37 % 251);
  std::vector<uint8_t> streams[2];
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    rec_.Clear();
    void* h = nullptr;
    const int opened =
        k == 0 ? weave_open16(&h, kLayoutFour, 720, 720, 0, 0xC0, 0, 100, 200, &rec_.sink)
               : weave_open(&h, kLayoutFour, 720, 720, 0, 0xC0, 0, 100, 200, &rec_.sink, nullptr);
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(static_cast<const WeaveEngine*>(h)->opened_page_length, 200);
    ASSERT_EQ(weave_put_band(h, &b.input, 0, 1, 0), 1);
    ASSERT_EQ(weave_put_band(h, nullptr, 1, 1, 1), 1);
    streams[k] = rec_.Bytes();
    weave_close(h);
  }
  EXPECT_FALSE(streams[0].empty());
  EXPECT_EQ(streams[0], streams[1]);
  // A failed open leaves no handle.
  int dummy = 0;
  void* h = &dummy;
  EXPECT_EQ(weave_open16(&h, kLayoutFour, 720, 720, 0, 0xC0, 0, 100, 0, &rec_.sink), 0);
  EXPECT_EQ(h, nullptr);
}

TEST_F(WeaveEngineTest, IntakeRefusals) {
  PutTwoRowHead(res_);
  kvtest::FilledBand b(4, 2, 0xFF);
  BandInput other_kind = {2, &b.band};
  BandInput no_band = {1, nullptr};
  EXPECT_EQ(weave_put_band(nullptr, &b.input, 0, 1, 0), 0);
  void* h = nullptr;
  ASSERT_EQ(OpenTwoRowHead(&h, 100), 1);
  EXPECT_EQ(weave_put_band(h, nullptr, 0, 1, 0), 0);
  EXPECT_EQ(weave_put_band(h, &other_kind, 0, 1, 0), 0);
  EXPECT_EQ(weave_put_band(h, &no_band, 0, 1, 0), 0);
  EXPECT_EQ(weave_put_lines(h, nullptr, 0, 1, 0), 0);
  weave_close(h);
  // Refuse input: nothing is stored and closing is safe.
  ASSERT_EQ(OpenTwoRowHead(&h, 100, 0x840), 1);
  EXPECT_EQ(static_cast<WeaveEngine*>(h)->slots, nullptr);
  EXPECT_EQ(weave_put_band(h, &b.input, 0, 1, 0), 0);
  EXPECT_EQ(weave_put_band(h, nullptr, 1, 1, 1), 0);
  EXPECT_EQ(weave_close(h), 1);
}

// After a page end that did not reset the page state (none configured, or
// an end that printed nothing yet) a band is refused with the code of a
// complete page, and a second end sends nothing; after a reset the engine
// takes the next page.
TEST_F(WeaveEngineTest, ABandAfterAnEndedPageIsRefused) {
  PutTwoRowHead(res_);
  const struct {
    const char* name;
    uint32_t flags;  // 0x08: no reset at the page end
    int flush;
    int accepted;
  } cases[] = {
      {"end without a reset", 0x48, 1, 0},
      {"end that prints nothing yet", 0x48, 0, 0},
      {"end that prints nothing yet, reset configured", 0x40, 0, 0},
      {"end with a reset: the next page", 0x40, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rec_.Clear();
    void* h = nullptr;
    ASSERT_EQ(OpenTwoRowHead(&h, 100, c.flags), 1);
    auto* e = static_cast<WeaveEngine*>(h);
    kvtest::FilledBand b(4, 2, 0xFF);
    ASSERT_EQ(weave_put_band(h, &b.input, 0, 1, 0), 1);
    ASSERT_EQ(weave_put_band(h, nullptr, 1, c.flush, 1), 1);
    const size_t sent = rec_.calls.size();
    const int32_t last_line = e->pos.last_line;
    b.band.first_line = 60;
    EXPECT_EQ(weave_put_band(h, &b.input, 0, 1, 0), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(e->pos.last_line, 61);
      weave_close(h);
      continue;
    }
    EXPECT_EQ(e->pos.error, kWeavePageComplete);
    EXPECT_EQ(e->pos.last_line, last_line);
    b.band.first_line = 0;
    EXPECT_EQ(weave_put_band(h, &b.input, 0, 1, 0), 0);
    EXPECT_EQ(e->pos.error, kWeavePageComplete);
    // Nothing was taken: a second end has nothing left but what the first
    // left unprinted.
    EXPECT_EQ(weave_put_band(h, nullptr, 1, 1, 1), 1);
    if (c.flush) {
      EXPECT_EQ(rec_.calls.size(), sent);
    } else {
      EXPECT_GT(rec_.calls.size(), sent);
    }
    weave_close(h);
  }
}

TEST_F(WeaveEngineTest, WithoutFlushAFullRingFailsWithCodeOne) {
  PutTwoRowHead(res_);
  void* h = nullptr;
  ASSERT_EQ(OpenTwoRowHead(&h, 100), 1);
  kvtest::FilledBand b(4, 3, 0xFF);
  EXPECT_EQ(weave_put_band(h, &b.input, 0, 0, 0), 0);
  auto* e = static_cast<WeaveEngine*>(h);
  EXPECT_EQ(e->pos.error, kWeaveNoSlot);
  EXPECT_EQ(e->pos.last_line, 1);  // the two lines before stay stored
  EXPECT_TRUE(rec_.calls.empty());
  weave_close(h);
}

TEST_F(WeaveEngineTest, BandsBeyondThePrintableLengthExtendThePage) {
  PutTwoRowHead(res_);
  void* h = nullptr;
  ASSERT_EQ(OpenTwoRowHead(&h, 4), 1);
  auto* e = static_cast<WeaveEngine*>(h);
  kvtest::FilledBand b(4, 10, 0x11);
  ASSERT_EQ(weave_put_band(h, &b.input, 0, 1, 0), 1);
  EXPECT_EQ(e->par.page_length, 12);
  EXPECT_EQ(e->par.printable_length, 12);
  EXPECT_EQ(e->zones[kZoneBody].end_line, 12);
  EXPECT_EQ(e->zones[kZoneBottomTransition].start_line, 12);
  ASSERT_EQ(weave_put_band(h, nullptr, 1, 1, 1), 1);
  // The page reset restores the length as opened.
  EXPECT_EQ(e->par.page_length, 4);
  weave_close(h);
}

// A page of 4 lines grows by at most 64 steps of 4 lines: 260 lines. A band
// past that is refused at once, before the gap above it is filled.
TEST_F(WeaveEngineTest, PageExtensionStopsAt64Steps) {
  PutTwoRowHead(res_);
  const struct {
    const char* name;
    uint32_t first, count;
    int accepted;
  } cases[] = {
      {"last line at the bound", 258, 2, 1},
      {"one line past the bound", 259, 2, 0},
      {"one line far below the page", 2000000000, 1, 0},
      {"line count past the bound", 0, 261, 0},
      {"line count near 2^32", 1, 0xFFFFFFF0u, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    void* h = nullptr;
    ASSERT_EQ(OpenTwoRowHead(&h, 4), 1);
    auto* e = static_cast<WeaveEngine*>(h);
    // A refused band is never read, so the longest ones get a plane of two lines.
    kvtest::FilledBand b(4, c.count < 1000 ? c.count : 2, 0x11);
    b.band.first_line = c.first;
    b.band.line_count = c.count;
    EXPECT_EQ(weave_put_band(h, &b.input, 0, 1, 0), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(e->par.printable_length, 260);
      EXPECT_EQ(weave_put_band(h, nullptr, 1, 1, 1), 1);
    } else {
      EXPECT_EQ(e->pos.error, kWeavePlanning);
      EXPECT_EQ(e->pos.last_line, -1);  // nothing of the gap was stored
      EXPECT_EQ(e->par.printable_length, 4);
    }
    weave_close(h);
  }
}

TEST_F(WeaveEngineTest, NullPlanesAndShortDescriptorsAreBlank) {
  PutTwoRowHead(res_);
  void* h = nullptr;
  ASSERT_EQ(OpenTwoRowHead(&h, 4), 1);
  std::vector<uint8_t> plane = {0x80, 0, 0, 0, 0, 0, 0, 0};
  ShortBandDescriptor band{};
  band.planes[0] = plane.data();
  band.bytes_per_line = 4;
  band.first_line = 0;
  band.line_count = 2;
  ASSERT_EQ(weave_put_lines(h, &band, 0, 1, 0), 1);
  band.planes[0] = nullptr;
  band.first_line = 2;
  ASSERT_EQ(weave_put_lines(h, &band, 0, 1, 0), 1);
  ASSERT_EQ(weave_put_lines(h, nullptr, 1, 1, 1), 1);
  EXPECT_EQ(rec_.Bytes(), (Bytes{0x1B, 0x72, 0x00, 0x1B, 0x2E, 0x00, 0x0A, 0x0A, 0x02, 0x10, 0x00,
                                 0x80, 0x00, 0x00, 0x00}));
  weave_close(h);
}

TEST_F(WeaveEngineTest, OptionsAndValues) {
  void* h = nullptr;
  ASSERT_EQ(weave_open(&h, kLayoutFour, 720, 720, 0, 0xC0, 0, 100, 500, &rec_.sink, nullptr), 1);
  auto* e = static_cast<WeaveEngine*>(h);
  const int32_t l = e->par.bytes_per_line;
  EXPECT_EQ(weave_set_option(h, TAG_OPTION_FIRST_PASS_WIDTH, 13), 1);
  EXPECT_EQ(e->dev.first_pass_width, 4);  // 16 dots of 2 bits
  EXPECT_EQ(weave_set_option(h, TAG_OPTION_FIRST_PASS_WIDTH, 4L * (l + 1)), 0);
  EXPECT_EQ(weave_set_option(h, TAG_OPTION_FIRST_PASS_WIDTH, -8), 0);
  EXPECT_EQ(e->dev.first_pass_width, 4);
  EXPECT_EQ(weave_set_option(h, TAG_OPTION_LEFT_POSITION, 100), 1);
  // x-unit switch set, divisor 1, 2 bits: split at 16 dots.
  EXPECT_EQ(e->par.start_column, 96);
  EXPECT_EQ(e->par.residual_bits, 8);
  EXPECT_EQ(weave_set_option(h, TAG_OPTION_FIRST_PRINTABLE, 7), 1);
  EXPECT_EQ(e->par.first_printable_line, 7);
  EXPECT_EQ(weave_set_option(h, TAG_OPTION_COMPRESSION, 0), 1);
  EXPECT_EQ(e->sw.compression, 0);
  EXPECT_EQ(weave_set_option(h, static_cast<TAG_OPTION>(4), 0), 0);
  EXPECT_EQ(weave_set_option(nullptr, TAG_OPTION_COMPRESSION, 0), 0);

  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(weave_get_value(h, TAG_VALUE_PAGE_LENGTH, out, 0), 0);
  EXPECT_EQ(weave_get_value(h, static_cast<TAG_VALUE>(5), out, 4), 0);
  EXPECT_EQ(weave_get_value(h, static_cast<TAG_VALUE>(-1), out, 4), 0);
  EXPECT_EQ(weave_get_value(h, TAG_VALUE_PAGE_LENGTH, nullptr, 4), 0);
  ASSERT_EQ(weave_get_value(h, TAG_VALUE_PAGE_LENGTH, out, 4), 1);
  EXPECT_EQ(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24, 500);
  // A size below the value's width: the call gets the whole buffer and may
  // write only the first size bytes of it.
  const struct {
    const char* name;
    TAG_VALUE selector;
    long size;
    Bytes expected;
  } short_sizes[] = {
      {"4-byte value into 1", TAG_VALUE_PAGE_LENGTH, 1, {500 & 0xFF, 0xEE, 0xEE, 0xEE}},
      {"4-byte value into 2", TAG_VALUE_PAGE_LENGTH, 2, {500 & 0xFF, 500 >> 8, 0xEE, 0xEE}},
      {"2-byte value into 1", TAG_VALUE_PAGE_START, 1, {0x11, 0xEE, 0xEE, 0xEE}},
      {"2-byte value into 4", TAG_VALUE_PAGE_START, 4, {0x11, 0x00, 0xEE, 0xEE}},
  };
  for (const auto& c : short_sizes) {
    SCOPED_TRACE(c.name);
    Bytes buffer(4, 0xEE);
    ASSERT_EQ(weave_get_value(h, c.selector, buffer.data(), c.size), 1);
    EXPECT_EQ(buffer, c.expected);
  }
  uint16_t v = 0;
  ASSERT_EQ(weave_get_value(h, TAG_VALUE_PAGE_START, &v, 2), 1);
  EXPECT_EQ(v, 0x11);
  ASSERT_EQ(weave_get_value(h, TAG_VALUE_DOT_SIZE, &v, 2), 1);
  EXPECT_EQ(v, 0x21);
  ASSERT_EQ(weave_get_value(h, TAG_VALUE_TOP_OFFSET1, &v, 2), 1);
  EXPECT_EQ(v, 0);  // main weave mode 0 has no top offsets
  weave_close(h);
}

TEST_F(WeaveEngineTest, MirroredEngineRefusesTheLeftPosition) {
  void* h = nullptr;
  ASSERT_EQ(weave_open(&h, kLayoutFour, 720, 720, 0, 0xC4, 0, 100, 500, &rec_.sink, nullptr), 1);
  EXPECT_EQ(weave_set_option(h, TAG_OPTION_LEFT_POSITION, 100), 0);
  weave_close(h);
}

TEST_F(WeaveEngineTest, QueryMemory) {
  uint32_t sizes[4] = {};
  ASSERT_EQ(weave_query_memory(kLayoutFour, 720, 720, 0, 0xC0, 100, &rec_.sink, nullptr, sizes), 1);
  void* h = nullptr;
  ASSERT_EQ(weave_open(&h, kLayoutFour, 720, 720, 0, 0xC0, 0, 100, 500, &rec_.sink, nullptr), 1);
  const auto* e = static_cast<const WeaveEngine*>(h);
  const uint32_t s = static_cast<uint32_t>(e->slot_bytes);
  const uint32_t n = static_cast<uint32_t>(e->slot_count);
  const uint32_t a = n / static_cast<uint32_t>(e->par.pitch);
  EXPECT_EQ(sizes[0] - sizes[2], n * s);
  EXPECT_EQ(sizes[1] - sizes[2], a * s + n * static_cast<uint32_t>(sizeof(LineSlot)));
  const uint32_t m = static_cast<uint32_t>(e->par.bytes_per_line) * 90;
  EXPECT_EQ(sizes[3], (m * 4 + 65735) & ~0xFFFFu);
  weave_close(h);
}

// The reset at the page end leaves the engine as it was opened: the page
// and printable lengths that the page extended, the zones and the first
// pass planned again.
TEST_F(WeaveEngineTest, TheResetAtThePageEndRestoresThePageAsOpened) {
  void* fresh = nullptr;
  void* h = nullptr;
  ASSERT_EQ(weave_open(&fresh, kLayoutFour, 1440, 720, 0, 0xC0, 0, 12, 150, &rec_.sink, nullptr),
            1);
  ASSERT_EQ(weave_open(&h, kLayoutFour, 1440, 720, 0, 0xC0, 0, 12, 150, &rec_.sink, nullptr), 1);
  std::vector<uint8_t> plane(12 * 400);
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i * 37 % 251);
  BandDescriptor band{};
  band.bytes_per_line = 12;
  band.line_count = 400;  // past the page: it is extended
  for (int p = 0; p < 4; ++p) band.planes[p] = plane.data();
  BandInput input = {1, &band};
  ASSERT_EQ(weave_put_band(h, &input, 0, 1, 0), 1);
  const auto* e = static_cast<const WeaveEngine*>(h);
  const auto* f = static_cast<const WeaveEngine*>(fresh);
  ASSERT_GT(e->par.page_length, 150);
  ASSERT_EQ(weave_put_band(h, nullptr, 1, 1, 1), 1);
  EXPECT_FALSE(rec_.calls.empty());
  EXPECT_EQ(e->par.page_length, 150);
  EXPECT_EQ(e->par.printable_length, 150);
  EXPECT_EQ(e->pos.pass_number, f->pos.pass_number);
  EXPECT_EQ(e->pos.pass_index, f->pos.pass_index);
  EXPECT_EQ(e->pos.zone, f->pos.zone);
  EXPECT_EQ(e->pos.head_position, 0);
  EXPECT_EQ(e->pos.last_line, f->pos.last_line);
  EXPECT_EQ(e->pos.pass_start, f->pos.pass_start);
  EXPECT_EQ(e->pos.next_data_line, f->pos.next_data_line);
  EXPECT_EQ(e->pass->start_line, f->pass->start_line);
  for (int z = 0; z < kWeaveZoneCount; ++z) {
    SCOPED_TRACE(z);
    EXPECT_EQ(e->zones[z].start_line, f->zones[z].start_line);
    EXPECT_EQ(e->zones[z].end_line, f->zones[z].end_line);
    EXPECT_EQ(e->zones[z].line_limit, f->zones[z].line_limit);
    EXPECT_EQ(e->zones[z].pass_count, f->zones[z].pass_count);
  }
  for (int32_t i = 0; i < e->slot_count; ++i) EXPECT_TRUE(e->slots[i].flags & kSlotFree) << i;
  weave_close(h);
  weave_close(fresh);
}

TEST_F(WeaveEngineTest, TheResetAtThePageEndPrintsTheNextPageAlike) {
  void* h = nullptr;
  ASSERT_EQ(weave_open(&h, kLayoutFour, 1440, 720, 0, 0xC0, 0, 12, 150, &rec_.sink, nullptr), 1);
  std::vector<uint8_t> plane(12 * 150);
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(i * 37 % 251);
  BandDescriptor band{};
  band.bytes_per_line = 12;
  band.line_count = 150;
  for (int p = 0; p < 4; ++p) band.planes[p] = plane.data();
  BandInput input = {1, &band};
  std::vector<Bytes> pages;
  for (int page = 0; page < 2; ++page) {
    rec_.Clear();
    ASSERT_EQ(weave_put_band(h, &input, 0, 1, 0), 1);
    ASSERT_EQ(weave_put_band(h, nullptr, 1, 1, 1), 1);
    pages.push_back(rec_.Bytes());
  }
  EXPECT_FALSE(pages[0].empty());
  EXPECT_EQ(pages[0], pages[1]);
  weave_close(h);
}

TEST_F(WeaveEngineTest, CallerArgumentsThatCannotOpen) {
  void* h = reinterpret_cast<void*>(1);
  const struct {
    const char* name;
    uint16_t x, y;
    uint32_t bytes;
    int32_t page;
  } cases[] = {
      {"page length 0", 720, 720, 100, 0},
      {"negative page length", 720, 720, 100, -5},
      {"x dpi 0", 0, 720, 100, 100},
      {"y dpi 0", 720, 0, 100, 100},
      {"huge line", 720, 720, 0x40000000u, 100},
      {"page past 2^30 lines", 720, 720, 100, (1 << 30) + 1},
      {"page of INT32_MAX lines", 720, 720, 100, INT32_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        weave_open(&h, kLayoutFour, c.x, c.y, 0, 0xC0, 0, c.bytes, c.page, &rec_.sink, nullptr), 0);
    EXPECT_EQ(h, nullptr);
  }
  EXPECT_EQ(weave_open(nullptr, kLayoutFour, 720, 720, 0, 0xC0, 0, 100, 100, &rec_.sink, nullptr),
            0);
  EXPECT_EQ(weave_open(&h, kLayoutFour, 720, 720, 0, 0xC0, 0, 100, 100, nullptr, nullptr), 0);
  HeadOffsetData0 shorter = {50, -1};
  HeadOffsetOption option = {0, &shorter};
  EXPECT_EQ(weave_open(&h, kLayoutFour, 720, 720, 0, 0xC0, 0, 100, 100, &rec_.sink, &option), 0);
  // A printable length past 2^30 lines is refused; 2^30 itself opens.
  shorter.printable_length = (1 << 30) + 1;
  EXPECT_EQ(weave_open(&h, kLayoutFour, 720, 720, 0, 0xC0, 0, 100, 100, &rec_.sink, &option), 0);
  shorter.printable_length = 1 << 30;
  ASSERT_EQ(weave_open(&h, kLayoutFour, 720, 720, 0, 0xC0, 0, 100, 100, &rec_.sink, &option), 1);
  EXPECT_EQ(weave_close(h), 1);
  option.kind = 2;
  shorter.printable_length = 200;
  EXPECT_EQ(weave_open(&h, kLayoutFour, 720, 720, 0, 0xC0, 0, 100, 100, &rec_.sink, &option), 0);
  EXPECT_EQ(weave_close(nullptr), 1);
}

// The page grows by extension steps up to 2^30 lines, not beyond: a band
// whose end would pass that is refused, nothing of its gap stored.
TEST_F(WeaveEngineTest, PageExtensionStopsAtTwoToTheThirtyLines) {
  PutTwoRowHead(res_);
  constexpr int32_t kPage = (1 << 29) - 7;
  void* h = nullptr;
  ASSERT_EQ(OpenTwoRowHead(&h, kPage), 1);
  auto* e = static_cast<WeaveEngine*>(h);
  kvtest::FilledBand b(4, 1, 0x11);
  b.band.first_line = (1 << 30) - 1;  // two extension steps: 2^30 + 2^29 - 21 lines
  EXPECT_EQ(weave_put_band(h, &b.input, 0, 1, 0), 0);
  EXPECT_EQ(e->pos.error, kWeavePlanning);
  EXPECT_EQ(e->pos.last_line, -1);
  EXPECT_EQ(e->par.printable_length, kPage);
  b.band.first_line = kPage;  // one step: 2^30 - 14 lines
  EXPECT_EQ(weave_put_band(h, &b.input, 0, 1, 0), 1) << "error " << e->pos.error;
  EXPECT_EQ(e->par.printable_length, 2 * kPage);
  weave_close(h);
}

TEST_F(WeaveEngineTest, EveryAllocationFailureFailsTheOpenCleanly) {
  int failures = 0;
  for (int n = 1; n < 64; ++n) {
    platform_fail_mem_alloc_at(n);
    void* h = reinterpret_cast<void*>(1);
    const int ok = weave_open(&h, kLayoutFour, 720, 720, 0, 0xC0, 0, 100, 100, &rec_.sink, nullptr);
    platform_fail_mem_alloc_at(0);
    if (ok) {
      weave_close(h);
      break;
    }
    EXPECT_EQ(h, nullptr) << "allocation " << n;
    ++failures;
  }
  EXPECT_GE(failures, 5);
}

TEST_F(WeaveEngineTest, AFailedWriteFailsThePageWithCodeSeven) {
  PutTwoRowHead(res_);
  void* h = nullptr;
  ASSERT_EQ(OpenTwoRowHead(&h, 4), 1);
  rec_.fail_at = 2;
  kvtest::FilledBand b(4, 4, 0x81);
  EXPECT_EQ(weave_put_band(h, &b.input, 0, 1, 0), 0);
  EXPECT_EQ(static_cast<WeaveEngine*>(h)->pos.error, kWeaveOutputFailed);
  EXPECT_EQ(rec_.calls.size(), 2u);  // nothing after the failed command
  weave_close(h);
}

}  // namespace
