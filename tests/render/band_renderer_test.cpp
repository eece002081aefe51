// Band renderers on small bands: which rows or columns reach the engine, in
// which order and with which arguments, and what the line sink is told.
#include "render/band_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/fake_render_engines.h"

namespace {

using kvtest::FakeEngines;
using kvtest::FakeLutLibrary;
using kvtest::RenderPage;
using Bytes = std::vector<uint8_t>;
using Events = std::vector<std::string>;

constexpr ResolutionPair k360 = {360, 360};

// An RGB band whose pixel (r, c) is (r, c, 100 + 10 r + c).
struct Band {
  Band(uint32_t width, uint32_t height, uint32_t pixel_size = 3)
      : bytes(static_cast<size_t>(width) * height * pixel_size) {
    // Bytes 0 and 1 name the pixel's row and column, so an engine's input can be traced back to
    // its place: pixel (3, 1) is 3, 1, 131. A fourth byte, where there is one, is 9. Lines have no
    // padding.
    for (uint32_t r = 0; r < height; ++r)
      for (uint32_t c = 0; c < width; ++c)
        for (uint32_t b = 0; b < pixel_size; ++b)
          bytes[(r * width + c) * pixel_size + b] =
              static_cast<uint8_t>(b == 0 ? r : (b == 1 ? c : (b == 2 ? 100 + 10 * r + c : 9)));
    bitmap = {static_cast<int32_t>(width * pixel_size), bytes.data()};
  }
  Bytes bytes;
  BandBitmap bitmap;
};

// Engine calls and sink calls in the order they happened: a process call
// shows as "P <rows> <first row or column> <second or -> @<line number>".
class BandRendering : public testing::Test {
 protected:
  void SetUp() override {
    FakeEngines::Reset();
    library.reset(new FakeLutLibrary({0}));
  }
  // Runs after a failed assertion too, so an armed allocation failure cannot reach the next test.
  void TearDown() override { platform_fail_mem_alloc_at(0); }

  // Row index of a row pointer into the band, "-" for none, "w" for a row
  // that is not the band's (the renderer's white row).
  static std::string RowOf(const uint8_t* p, const Band& band, uint32_t x0, uint32_t pixel_size) {
    if (p == nullptr) return "-";
    const uint8_t* begin = band.bytes.data();
    if (p < begin || p >= begin + band.bytes.size()) return "w";
    // The pointer is at pixel x0 of its row, so that offset comes off before the division by the
    // line length. With 24-byte lines and x0 1, row 1 starts at byte 27: (27 - 3) / 24 = 1.
    return std::to_string((p - begin - x0 * pixel_size) / band.bitmap.bytes_per_line);
  }

  Events RowEvents(const Band& band, uint32_t x0, uint32_t pixel_size = 3) const {
    Events events;
    // order holds only names, and calls holds the arguments of the process calls in the same
    // sequence, so k moves on once for each "process" entry. Of the other entries only the sink's
    // W (lines written) and S (lines skipped) are kept.
    size_t k = 0;
    for (const std::string& e : FakeEngines::Get().order) {
      if (e != "process") {
        if (e[0] == 'W' || e[0] == 'S') events.push_back(e);
        continue;
      }
      const kvtest::ProcessCall& c = FakeEngines::Get().calls[k++];
      events.push_back("P " + std::to_string(c.rows) + " " + RowOf(c.src[0], band, x0, pixel_size) +
                       " " + RowOf(c.src[1], band, x0, pixel_size) + " @" +
                       std::to_string(c.line_number));
    }
    return events;
  }

  std::unique_ptr<FakeLutLibrary> library;
};

struct RowCase {
  const char* name;
  uint32_t output_y;  // 360 per 360 input lines times the y ratio
  int32_t bottom_up;
  BandRect source;
  BandRect band;
  // For a band with no source pixels at all, the list holds one skip of the band height for each
  // step of the y ratio: three rows at ratio 2 give S 3 twice, six lines in all.
  Events expected;
};

TEST_F(BandRendering, RowsInPairsTopDownAndBottomUp) {
  // At y ratio 1 two neighbouring rows share a call. If one of them is outside the source it is
  // sent as the white row w, and if both are, the two lines are skipped: source rows 0 to 4 in a
  // band of 8 give 0 1, 2 3, 4 w and S 2. A higher ratio repeats one row, so ratio 3 needs a call
  // with two lines and one with a single line.
  const RowCase cases[] = {
      {"three rows",
       360,
       0,
       {0, 0, 8, 3},
       {0, 0, 8, 3},
       {"P 2 0 1 @0", "W 2", "P 1 2 - @2", "W 1"}},
      {"three rows bottom-up",
       360,
       1,
       {0, 0, 8, 3},
       {0, 0, 8, 3},
       {"P 2 2 1 @0", "W 2", "P 1 0 - @2", "W 1"}},
      {"y ratio 2 doubles rows in range",
       720,
       0,
       {0, 0, 8, 2},
       {0, 0, 8, 3},
       {"P 2 0 0 @0", "W 2", "P 2 1 1 @2", "W 2", "S 2"}},
      {"y ratio 3 sends three lines a row",
       1080,
       0,
       {0, 1, 8, 2},
       {0, 0, 8, 2},
       {"S 3", "P 2 1 1 @3", "W 2", "P 1 1 - @5", "W 1"}},
      {"source shorter than the band",
       360,
       0,
       {0, 0, 8, 5},
       {0, 0, 8, 8},
       {"P 2 0 1 @0", "W 2", "P 2 2 3 @2", "W 2", "P 2 4 w @4", "W 2", "S 2"}},
      {"pair with its first row out of range",
       360,
       0,
       {0, 1, 8, 4},
       {0, 0, 8, 4},
       {"P 2 w 1 @0", "W 2", "P 2 2 3 @2", "W 2"}},
      {"odd last row out of range",
       360,
       0,
       {0, 0, 8, 2},
       {0, 0, 8, 3},
       {"P 2 0 1 @0", "W 2", "S 1"}},
      {"odd last row bottom-up out of range",
       360,
       1,
       {0, 1, 8, 3},
       {0, 0, 8, 3},
       {"P 2 2 1 @0", "W 2", "S 1"}},
      {"empty x range at y ratio 2", 720, 0, {4, 0, 4, 3}, {0, 0, 8, 3}, {"S 3", "S 3"}},
      {"left beyond right is blank", 360, 0, {6, 0, 2, 3}, {0, 0, 8, 3}, {"S 3"}},
      {"rows all above the band are blank", 360, 0, {0, 5, 8, 9}, {0, 0, 8, 3}, {"S 3"}},
  };
  for (const RowCase& c : cases) {
    // The fakes' logs grow from call to call, so without this a case would also see the events of
    // the cases before it.
    FakeEngines::Reset();
    RenderPage p(4, 1, 0, 8, k360, {360, c.output_y});
    p.settings.bottom_up = c.bottom_up;
    RowBandRenderer r(&p.settings, kvtest::fake_render_engines);
    Band band(8, static_cast<uint32_t>(c.band.bottom - c.band.top));
    ASSERT_EQ(r.RenderBand(&c.source, &band.bitmap, nullptr, &c.band, nullptr), 1) << c.name;
    EXPECT_EQ(RowEvents(band, r.x0()), c.expected) << c.name;
  }
}

// A pair rendered whole whose partner row lies outside the source rows gets
// a white row of the renderer's: the caller's buffer, which ends at the last
// source row, is neither read nor written past it.
TEST_F(BandRendering, PartnerOutsideTheSourceRowsIsWhite) {
  // Where the partner falls depends on the walk. Top-down over 4 rows the pairs are 0 1 and 2 3,
  // so missing row 3 is slot 1 of call 1; bottom-up over 3 rows the first pair is 2 1, so missing
  // row 2 is slot 0 of call 0.
  const struct {
    const char* name;
    int32_t bottom_up;
    int32_t matching;
    BandRect source;
    BandRect band;
    size_t partner_call;  // the call that holds the partner
    int slot;             // the partner's row in it: 0 (walked first) or 1
  } cases[] = {
      {"odd bottom, top-down", 0, 0, {0, 0, 8, 3}, {0, 0, 8, 4}, 1, 1},
      {"odd bottom, bottom-up", 1, 0, {0, 0, 8, 2}, {0, 0, 8, 3}, 0, 0},
      {"odd bottom with attributes", 0, 11, {0, 0, 8, 3}, {0, 0, 8, 4}, 1, 1},
  };
  for (const auto& c : cases) {
    FakeEngines::Reset();
    // Makes the fake copy each line's 8 pixels of 3 bytes, and 8 attributes, during the call, so
    // the contents can be compared after RenderBand has returned.
    FakeEngines::Get().copy_bytes = 24;
    FakeEngines::Get().copy_attribute_bytes = 8;
    RenderPage p(4, 1, 0, 8, k360, k360);
    p.settings.bottom_up = c.bottom_up;
    // With correction on, the source rows change in place, which the last check relies on, while
    // the white partner must still arrive as 255s.
    p.settings.rgb_correction = 1;
    p.page.color_matching = c.matching;
    RowBandRenderer r(&p.settings, kvtest::fake_render_engines);
    // Exactly the source rows, on the heap, so a read past them is caught.
    const uint32_t rows = static_cast<uint32_t>(c.source.bottom);
    Band band(8, rows);
    const Bytes original = band.bytes;
    // Ones, so that the zeros expected for the partner cannot come from the plane.
    std::vector<uint8_t> plane(8 * rows, 1);
    BandBitmap attributes = {8, plane.data()};
    ASSERT_EQ(r.RenderBand(&c.source, &band.bitmap, &attributes, &c.band, nullptr), 1) << c.name;
    const std::vector<kvtest::ProcessCall>& calls = FakeEngines::Get().calls;
    ASSERT_GT(calls.size(), c.partner_call) << c.name;
    const kvtest::ProcessCall& pair = calls[c.partner_call];
    EXPECT_EQ(pair.rows, 2u) << c.name;
    EXPECT_EQ(RowOf(pair.src[c.slot], band, 0, 3), "w") << c.name;
    EXPECT_EQ(pair.row_bytes[c.slot], Bytes(24, 255)) << c.name;
    EXPECT_NE(RowOf(pair.src[1 - c.slot], band, 0, 3), "w") << c.name;
    if (c.matching == 11) {
      // Slots 2 and 3 are the attribute rows of slots 0 and 1. The partner's must lie outside the
      // plane, which ends with the source rows just as the pixels do.
      const uint8_t* a = pair.src[2 + c.slot];
      EXPECT_TRUE(a < plane.data() || a >= plane.data() + plane.size()) << c.name;
      EXPECT_EQ(pair.attribute_bytes[c.slot], Bytes(8, 0)) << c.name;
    }
    // The rows in range were corrected in place; nothing else changed size.
    EXPECT_EQ(band.bytes.size(), original.size()) << c.name;
    EXPECT_NE(band.bytes, original) << c.name;
  }
}

TEST_F(BandRendering, RowCallArgumentsAndClipping) {
  // Page width 5 clips the band of 8; the engine gets 5 dots from dot 1.
  RenderPage p(4, 1, 0, 8, k360, k360);
  p.settings.page_width = 5;
  RowBandRenderer r(&p.settings, kvtest::fake_render_engines);
  Band band(8, 2);
  const BandRect source = {1, 0, 8, 2};
  const BandRect rect = {0, 0, 8, 2};
  ASSERT_EQ(r.RenderBand(&source, &band.bitmap, nullptr, &rect, nullptr), 1);
  // The right edge is the smaller of the band's 8 and the page's 5, so pixels 1 to 4 remain: four
  // dots, from byte 3 of each row.
  EXPECT_EQ(r.x1(), 5u);
  ASSERT_EQ(FakeEngines::Get().calls.size(), 1u);
  const kvtest::ProcessCall& c = FakeEngines::Get().calls[0];
  EXPECT_EQ(c.src[0], band.bytes.data() + 3);
  EXPECT_EQ(c.src[1], band.bytes.data() + 24 + 3);
  EXPECT_EQ(c.start_dot, 1u);
  EXPECT_EQ(c.dot_count, 4u);
  EXPECT_EQ(c.bit_phase, 1);
  EXPECT_EQ(c.dst[0], p.geometry->GetBuffer());
  EXPECT_EQ(c.dst[1], p.geometry->GetBuffer() + p.geometry->GetLineBytes());
  // The two lines of a pair lie one after the other within a plane, so the next plane begins two
  // lines on.
  EXPECT_EQ(c.plane_stride, 2 * p.geometry->GetLineBytes());
}

TEST_F(BandRendering, TwoPixelsPerDotStartAtAnEvenPixel) {
  RenderPage p(4, 1, 0, 8, {720, 360}, k360);
  RowBandRenderer r(&p.settings, kvtest::fake_render_engines);
  Band band(8, 1);
  // 720 input against 360 output makes two pixels one dot. Left edge 3 falls inside the dot of
  // pixels 2 and 3, so x0 goes back to 2, which is byte 6 of the row and dot 2 / 2 = 1.
  const BandRect source = {3, 0, 8, 1};
  const BandRect rect = {0, 0, 8, 1};
  ASSERT_EQ(r.RenderBand(&source, &band.bitmap, nullptr, &rect, nullptr), 1);
  EXPECT_EQ(r.x0(), 2u);
  const kvtest::ProcessCall& c = FakeEngines::Get().calls.at(0);
  EXPECT_EQ(c.src[0], band.bytes.data() + 6);
  EXPECT_EQ(c.start_dot, 1u);
  EXPECT_EQ(c.dot_count, 3u);  // six pixels, rounded up
}

TEST_F(BandRendering, RowsAreConvertedInPlace) {
  RenderPage p(4, 1, 0, 2, k360, k360);
  p.settings.pixel_format = 2;  // B, G, R to the R, G, B engine
  RowBandRenderer r(&p.settings, kvtest::fake_render_engines);
  Band band(2, 1);  // (0, 0, 100), (0, 1, 101)
  const BandRect rect = {0, 0, 2, 1};
  ASSERT_EQ(r.RenderBand(&rect, &band.bitmap, nullptr, &rect, nullptr), 1);
  // The renderer swaps bytes 0 and 2 in the caller's own buffer, so a caller that needs the band
  // afterwards has to keep a copy.
  EXPECT_EQ(band.bytes, (Bytes{100, 0, 0, 101, 1, 0}));
}

TEST_F(BandRendering, FailuresStopTheBand) {
  const BandRect rect = {0, 0, 8, 6};
  {
    RenderPage p(4, 1, 0, 8, k360, k360);
    RowBandRenderer r(&p.settings, kvtest::fake_render_engines);
    Band band(8, 6);
    // Six rows make three pairs. The first is written, the second fails in the engine, and the
    // band ends with one write and no attempt at the third.
    FakeEngines::Get().halftone_fail_process_at = 2;
    EXPECT_EQ(r.RenderBand(&rect, &band.bitmap, nullptr, &rect, nullptr), 0);
    EXPECT_EQ(p.sink.calls, (std::vector<std::string>{"W 2"}));
  }
  {
    FakeEngines::Reset();
    RenderPage p(4, 1, 0, 8, k360, k360);
    RowBandRenderer r(&p.settings, kvtest::fake_render_engines);
    Band band(8, 6);
    // Here the sink refuses the first write, so the engine is not called for the second pair.
    p.sink.fail_at = 1;
    EXPECT_EQ(r.RenderBand(&rect, &band.bitmap, nullptr, &rect, nullptr), 0);
    EXPECT_EQ(FakeEngines::Get().calls.size(), 1u);
  }
}

TEST_F(BandRendering, RefusedBands) {
  RenderPage p(4, 1, 0, 8, k360, k360);
  RowBandRenderer r(&p.settings, kvtest::fake_render_engines);
  Band band(8, 2);
  const BandRect rect = {0, 0, 8, 2};
  const BandRect inverted = {0, 2, 8, 0};
  BandBitmap no_data = {24, nullptr};
  // Eight pixels of three bytes need 24 bytes a line; 20 is too few, and the band is refused
  // before engine or sink hears of it.
  BandBitmap narrow = {20, band.bytes.data()};
  EXPECT_EQ(r.RenderBand(&rect, nullptr, nullptr, &rect, nullptr), 0);
  EXPECT_EQ(r.RenderBand(&rect, &band.bitmap, nullptr, &inverted, nullptr), 0);
  EXPECT_EQ(r.RenderBand(&rect, &no_data, nullptr, &rect, nullptr), 0);
  EXPECT_EQ(r.RenderBand(&rect, &narrow, nullptr, &rect, nullptr), 0);
  EXPECT_TRUE(FakeEngines::Get().calls.empty());
  EXPECT_TRUE(p.sink.calls.empty());
}

// Colour matching AUTO: two colour tables, chosen per pixel by the attribute plane.
TEST_F(BandRendering, AutoMatchingNeedsTheAttributePlaneOfThreeBytePixels) {
  RenderPage p(4, 1, 0, 4, k360, k360);
  p.page.color_matching = 11;
  RowBandRenderer r(&p.settings, kvtest::fake_render_engines);
  ASSERT_EQ(FakeEngines::Get().colour_params.size(), 2u);
  EXPECT_EQ(FakeEngines::Get().colour_params[0].matching_type, 2);
  EXPECT_EQ(FakeEngines::Get().colour_params[1].matching_type, 5);

  Band band(4, 2);
  const BandRect source = {1, 0, 4, 2};
  const BandRect rect = {0, 0, 4, 2};
  EXPECT_EQ(r.RenderBand(&source, &band.bitmap, nullptr, &rect, nullptr), 0);
  EXPECT_TRUE(FakeEngines::Get().calls.empty());

  Bytes plane = {1, 2, 3, 4, 5, 6, 7, 8};
  BandBitmap attributes = {4, plane.data()};
  ASSERT_EQ(r.RenderBand(&source, &band.bitmap, &attributes, &rect, nullptr), 1);
  const kvtest::ProcessCall& c = FakeEngines::Get().calls.at(0);
  // Source left is 1 and a plane line is 4 bytes, so the pair's attributes begin at 1 and at 4 + 1
  // = 5.
  EXPECT_EQ(c.src[2], plane.data() + 1);
  EXPECT_EQ(c.src[3], plane.data() + 5);
}

TEST_F(BandRendering, AutoMatchingOfOtherSources) {
  Band band(4, 1, 4);
  const BandRect rect = {0, 0, 4, 1};
  Bytes plane(4, 1);
  BandBitmap attributes = {4, plane.data()};
  {
    // Four-byte pixels carry their own attribute: the plane is not used.
    RenderPage p(4, 1, 0, 4, k360, k360);
    // Mode 10 opens two colour tables as well, so the choice per pixel still has to be made;
    // src[2] is null because the pixel carries the attribute.
    p.page.color_matching = 10;
    p.settings.pixel_format = 7;
    p.settings.engine_pixel_format = 3;
    RowBandRenderer r(&p.settings, kvtest::fake_render_engines);
    ASSERT_EQ(r.RenderBand(&rect, &band.bitmap, &attributes, &rect, nullptr), 1);
    EXPECT_EQ(FakeEngines::Get().calls.at(0).src[2], nullptr);
  }
  {
    // A grey source has no attribute unit: every band fails.
    FakeEngines::Reset();
    RenderPage p(1, 1, 0, 4, k360, k360);
    p.page.color_matching = 11;
    p.settings.pixel_format = 0;
    p.settings.ink_set = 0;
    RowBandRenderer r(&p.settings, kvtest::fake_render_engines);
    EXPECT_EQ(r.RenderBand(&rect, &band.bitmap, &attributes, &rect, nullptr), 0);
    EXPECT_TRUE(FakeEngines::Get().calls.empty());
  }
}

TEST_F(BandRendering, ColumnsBecomeLinesFromTheBottomRowUp) {
  FakeEngines::Get().copy_bytes = 15;  // four pixels and the terminator
  RenderPage p(4, 1, 0, 8, k360, k360);
  RotatedBandRenderer r(&p.settings, kvtest::fake_render_engines);
  Band band(3, 4);  // three columns, four rows
  const BandRect rect = {0, 0, 3, 4};
  ASSERT_EQ(r.RenderBand(&rect, &band.bitmap, nullptr, &rect, nullptr), 1);
  const std::vector<kvtest::ProcessCall>& calls = FakeEngines::Get().calls;
  ASSERT_EQ(calls.size(), 2u);
  // Pixel (r, c) = (r, c, 100 + 10 r + c); rows 3, 2, 1, 0 of each column.
  const Bytes column0 = {3, 0, 130, 2, 0, 120, 1, 0, 110, 0, 0, 100, 255, 255, 255};
  const Bytes column1 = {3, 1, 131, 2, 1, 121, 1, 1, 111, 0, 1, 101, 255, 255, 255};
  const Bytes column2 = {3, 2, 132, 2, 2, 122, 1, 2, 112, 0, 2, 102, 255, 255, 255};
  EXPECT_EQ(calls[0].rows, 2u);
  // Each column becomes a line whose first pixel comes from the bottom row, with three 255 bytes
  // after the last one. Columns 0 and 1 share the first call.
  EXPECT_EQ(calls[0].row_bytes[0], column0);
  EXPECT_EQ(calls[0].row_bytes[1], column1);
  EXPECT_EQ(calls[0].start_dot, 0u);
  EXPECT_EQ(calls[0].dot_count, 4u);
  EXPECT_EQ(calls[1].rows, 1u);
  EXPECT_EQ(calls[1].row_bytes[0], column2);
  // The third column has no neighbour left, so it goes alone, with a null second line and line
  // number 2.
  EXPECT_EQ(calls[1].src[1], nullptr);
  EXPECT_EQ(calls[1].line_number, 2u);
  EXPECT_EQ(p.sink.calls, (std::vector<std::string>{"W 2", "W 1"}));
  // The caller's band is left as it was.
  EXPECT_EQ(band.bytes, Band(3, 4).bytes);
}

TEST_F(BandRendering, RotatedBottomUpAndClipping) {
  FakeEngines::Get().copy_bytes = 9;
  {
    RenderPage p(4, 1, 0, 8, k360, k360);
    // Bottom-up turns round the order of the columns, 2, 1, 0; inside a line the pixels still run
    // from row 1 to row 0, as they do top-down.
    p.settings.bottom_up = 1;
    RotatedBandRenderer r(&p.settings, kvtest::fake_render_engines);
    Band band(3, 2);
    const BandRect rect = {0, 0, 3, 2};
    ASSERT_EQ(r.RenderBand(&rect, &band.bitmap, nullptr, &rect, nullptr), 1);
    const std::vector<kvtest::ProcessCall>& calls = FakeEngines::Get().calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].row_bytes[0], (Bytes{1, 2, 112, 0, 2, 102, 255, 255, 255}));
    EXPECT_EQ(calls[0].row_bytes[1], (Bytes{1, 1, 111, 0, 1, 101, 255, 255, 255}));
    EXPECT_EQ(calls[1].row_bytes[0], (Bytes{1, 0, 110, 0, 0, 100, 255, 255, 255}));
  }
  {
    // Page width 2 below the band's four rows: only the two bottom rows print.
    FakeEngines::Reset();
    FakeEngines::Get().copy_bytes = 9;
    RenderPage p(4, 1, 0, 8, k360, k360);
    p.settings.page_width = 2;
    RotatedBandRenderer r(&p.settings, kvtest::fake_render_engines);
    Band band(1, 4);
    const BandRect rect = {0, 0, 1, 4};
    ASSERT_EQ(r.RenderBand(&rect, &band.bitmap, nullptr, &rect, nullptr), 1);
    // A line takes one dot per row, so width 2 leaves room for two of the four. Lines begin at the
    // bottom row, so rows 3 and 2 stay and y0 is 4 - 2 = 2.
    EXPECT_EQ(r.y0(), 2u);
    const kvtest::ProcessCall& c = FakeEngines::Get().calls.at(0);
    EXPECT_EQ(c.dot_count, 2u);
    EXPECT_EQ(c.row_bytes[0], (Bytes{3, 0, 130, 2, 0, 120, 255, 255, 255}));
  }
  {
    // Rows cut off at the bottom leave a pad at the left of the line.
    FakeEngines::Reset();
    FakeEngines::Get().copy_bytes = 9;
    RenderPage p(4, 1, 0, 8, k360, k360);
    RotatedBandRenderer r(&p.settings, kvtest::fake_render_engines);
    Band band(1, 3);
    const BandRect source = {0, 0, 1, 2};
    const BandRect rect = {0, 0, 1, 3};
    ASSERT_EQ(r.RenderBand(&source, &band.bitmap, nullptr, &rect, nullptr), 1);
    const kvtest::ProcessCall& c = FakeEngines::Get().calls.at(0);
    // Band row 2 lies below the source and would have been dot 0, so printing starts at 3 - 2 = 1
    // with rows 1 and 0.
    EXPECT_EQ(c.start_dot, 1u);
    EXPECT_EQ(c.dot_count, 2u);
    EXPECT_EQ(c.row_bytes[0], (Bytes{1, 0, 110, 0, 0, 100, 255, 255, 255}));
  }
}

TEST_F(BandRendering, RotatedAutoMatchingGathersAttributeColumns) {
  FakeEngines::Get().copy_attribute_bytes = 3;
  RenderPage p(4, 1, 0, 8, k360, k360);
  p.page.color_matching = 11;
  RotatedBandRenderer r(&p.settings, kvtest::fake_render_engines);
  Band band(2, 2);
  Bytes plane = {1, 2, 3, 4};  // rows {1, 2} and {3, 4}
  BandBitmap attributes = {2, plane.data()};
  const BandRect rect = {0, 0, 2, 2};
  // This refused band must leave no engine call behind, or calls.at(0) below would describe it and
  // not the accepted one.
  EXPECT_EQ(r.RenderBand(&rect, &band.bitmap, nullptr, &rect, nullptr), 0);
  ASSERT_EQ(r.RenderBand(&rect, &band.bitmap, &attributes, &rect, nullptr), 1);
  const kvtest::ProcessCall& c = FakeEngines::Get().calls.at(0);
  EXPECT_EQ(c.attribute_bytes[0], (Bytes{3, 1, 255}));
  EXPECT_EQ(c.attribute_bytes[1], (Bytes{4, 2, 255}));
}

TEST_F(BandRendering, RotatedRendererBuffers) {
  for (int fail_at : {1, 2}) {
    FakeEngines::Reset();
    RenderPage p(4, 1, 0, 8, k360, k360);
    // Armed after RenderPage is built, so the count starts with the renderer's constructor: 1 and
    // 2 hit its first two allocations.
    platform_fail_mem_alloc_at(fail_at);
    std::string thrown = "nothing";
    try {
      RotatedBandRenderer r(&p.settings, kvtest::fake_render_engines);
    } catch (const char* message) {
      thrown = message;
    }
    platform_fail_mem_alloc_at(0);
    EXPECT_EQ(thrown, "Memory Allocation Exception") << fail_at;
  }
  // Two tables with a grey source ask for attribute columns of 0 bytes.
  FakeEngines::Reset();
  RenderPage p(1, 1, 0, 8, k360, k360);
  p.page.color_matching = 10;
  p.settings.pixel_format = 0;
  p.settings.ink_set = 0;
  std::string thrown = "nothing";
  try {
    RotatedBandRenderer r(&p.settings, kvtest::fake_render_engines);
  } catch (const char* message) {
    thrown = message;
  }
  // mem_alloc answers null for size 0, and the constructor treats that like a failed allocation.
  EXPECT_EQ(thrown, "Memory Allocation Exception");
  // A constructor that throws does not run its own destructor, so the halftone engines opened so
  // far must be closed on the way out by other means.
  EXPECT_EQ(FakeEngines::Get().halftone_closed, FakeEngines::Get().halftone_opened);
}

TEST_F(BandRendering, ColourEnginesByMatchingMode) {
  const struct {
    int32_t mode;
    std::vector<int32_t> types;  // params word 10 at each colour engine's open
  } cases[] = {
      {-1, {}}, {0, {0}}, {2, {2}},     {3, {0}},     {4, {4}},
      {5, {5}}, {6, {6}}, {10, {2, 0}}, {11, {2, 5}},
  };
  for (const auto& c : cases) {
    FakeEngines::Reset();
    RenderPage p(4, 1, 0, 8, k360, k360);
    p.page.color_matching = c.mode;
    RowBandRenderer r(&p.settings, kvtest::fake_render_engines);
    std::vector<int32_t> types;
    for (const ColorConvParams& params : FakeEngines::Get().colour_params)
      types.push_back(params.matching_type);
    EXPECT_EQ(types, c.types) << c.mode;
    // The halftone engine gets one table slot for each colour engine, so a slot without an engine
    // must stay null.
    EXPECT_EQ(FakeEngines::Get().halftone_luts[0] != nullptr, !c.types.empty()) << c.mode;
    EXPECT_EQ(FakeEngines::Get().halftone_luts[1] != nullptr, c.types.size() == 2) << c.mode;
  }
}

TEST_F(BandRendering, BlankLinesOfThePage) {
  RenderPage p(4, 1, 0, 8, k360, {360, 720});
  p.settings.page_length = 30;
  RowBandRenderer r(&p.settings, kvtest::fake_render_engines);
  EXPECT_EQ(r.FlushBlankLines(), 1);
  // Output is 720 to 360 input, a y ratio of 2, so the 30 lines of the page are skipped twice, 60
  // output lines.
  EXPECT_EQ(p.sink.calls, (std::vector<std::string>{"S 30", "S 30"}));
  p.sink.fail_at = 3;
  EXPECT_EQ(r.SkipReplicatedLines(4), 0);
  EXPECT_EQ(p.sink.calls.size(), 3u);
  // The third sink call is the first skip of 4. It fails, so the second is not tried, but the 4
  // lines of the failed one are counted: 60 + 4 = 64.
  EXPECT_EQ(r.lines_sent(), 64u);
}

TEST_F(BandRendering, FactoryRefusesAMissingRecord) {
  std::string thrown = "nothing";
  try {
    delete create_band_renderer(nullptr);
  } catch (const char* message) {
    thrown = message;
  }
  EXPECT_EQ(thrown, "Illegal Parameter Exception");
}

// The row addressing of the walks: first index, step, pointer and stride.
TEST_F(BandRendering, RowAddressAndDirection) {
  // The using-declarations make the two walk helpers callable from the test and take over the
  // constructors.
  struct Probe : RowBandRenderer {
    using BandRenderer::RowAddress;
    using BandRenderer::RowDirection;
    using RowBandRenderer::RowBandRenderer;
  };
  Band band(8, 5);  // 24 bytes per line
  const struct {
    const char* name;
    int32_t bottom_up;
    uint32_t rows;
    int64_t first, step;
    size_t offset;  // of the pointer into the band, first pixel 2
    int64_t stride;
  } cases[] = {
      {"top-down", 0, 5, 0, 1, 6, 24},
      {"bottom-up", 1, 5, 4, -1, 4 * 24 + 6, -24},
      {"bottom-up, one row", 1, 1, 0, -1, 6, -24},
  };
  for (const auto& c : cases) {
    FakeEngines::Reset();
    RenderPage p(4, 1, 0, 8, k360, k360);
    p.settings.bottom_up = c.bottom_up;
    Probe r(&p.settings, kvtest::fake_render_engines);
    // Starting values that no case expects, so an output left unwritten shows up.
    int64_t first = -7, step = 0;
    r.RowDirection(c.rows, &first, &step);
    EXPECT_EQ(first, c.first) << c.name;
    EXPECT_EQ(step, c.step) << c.name;
    uint8_t* pointer = nullptr;
    int64_t stride = 0;
    // Pixel 2 of 3 bytes is offset 6. Bottom-up the pointer starts at the last of the 5 rows, 4 *
    // 24 + 6 = 102, and the stride of -24 leads on to row 3. A single row keeps the negative
    // stride though nothing follows it.
    r.RowAddress(&band.bitmap, 2, 3, c.rows, &pointer, &stride);
    EXPECT_EQ(pointer, band.bytes.data() + c.offset) << c.name;
    EXPECT_EQ(stride, c.stride) << c.name;
  }
}

}  // namespace
