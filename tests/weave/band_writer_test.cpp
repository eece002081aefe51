// Band writer and band sink against the recording weave engine: the open
// arguments, the bands and their line data, blank lines, top blank lines,
// the page end and the failure paths.
#include "weave/band_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fake_weave_engine.h"
#include "weave/band_raster_sink.h"
#include "weave/raster_geometry.h"

namespace {

using kvtest::FakeWeaveEngine;
using kvtest::WeaveBandCall;
using Bytes = std::vector<uint8_t>;
using Events = std::vector<std::string>;

// The result is not used here; OpenArguments compares the address of this function with the
// callback that reached the engine.
int dummy_callback(unsigned char*, unsigned, int, void*) { return 1; }
// Its address serves as the sink's user pointer and is compared by identity; the value plays no
// part.
int g_spooler_stand_in = 0;

// Arguments for the RasterGeometry that Build creates. The defaults double the resolution both
// ways, so the 64 pixels become 128 dots, which take 16 bytes at one bit per dot and 32 at two.
struct GeometryShape {
  int planes = 4;
  int bits = 1;
  uint32_t left = 0;
  uint32_t width = 64;
  ResolutionPair in = {360, 360};
  ResolutionPair out = {720, 720};
};

// The braces value-initialise the params, so a test sets just the fields it is about. The geometry
// pointer is not owned and has to outlive the writer built from these params.
BandWriterParams default_params(RasterGeometry* geometry) {
  BandWriterParams p{};
  p.page_length = 100;
  p.printable_length = 100;
  p.mode_class = 7;
  p.mode_variant = -1;
  p.spooler = &g_spooler_stand_in;
  p.callback = dummy_callback;
  // A recognisable value, so that OpenArguments can tell that it reached the engine's sink
  // unchanged.
  p.sink_reserved = 0xABCD;
  p.geometry = geometry;
  return p;
}

// The byte that FillBuffer puts at byte j of line n of plane k.
uint8_t pattern(uint32_t k, uint32_t n, uint32_t j, int round) {
  return static_cast<uint8_t>((k << 5) | (n << 4) | ((j + static_cast<uint32_t>(round)) & 15));
}

// Bytes that plane k of a band of the given buffer lines must carry.
Bytes expected_plane(uint32_t k, std::vector<uint32_t> buffer_lines, uint32_t line_bytes,
                     int round) {
  Bytes out;
  for (uint32_t n : buffer_lines) {
    for (uint32_t j = 0; j < line_bytes; ++j) out.push_back(pattern(k, n, j, round));
  }
  return out;
}

// Each test calls Build, or fills the members itself, then drives the writer and reads what the
// fake engine recorded. The fake is shared by all writers of one test, so its records run on
// across Build calls unless the test clears them.
class BandWriterTest : public ::testing::Test {
 protected:
  void Build(const GeometryShape& shape = {},
             const std::function<void(BandWriterParams&)>& tweak = nullptr) {
    // The old writer goes first, because its destructor ends a page that is still open and must
    // not find its geometry already replaced.
    writer_.reset();
    // The 2 is the number of buffer lines per plane and the final 1 asks for a line buffer;
    // GeometryWithoutBufferHandsNoData passes 0 there.
    geometry_ = std::make_unique<RasterGeometry>(shape.planes, shape.bits, shape.left, shape.width,
                                                 shape.in, shape.out, 2, 1);
    params_ = default_params(geometry_.get());
    // An empty function tests false, so a test without a tweak keeps the defaults. The tweak runs
    // before the writer is constructed, so that the constructor already sees the changed values.
    if (tweak) tweak(params_);
    writer_ = std::make_unique<BandWriter>(&params_, FakeWeaveEngine::calls);
  }

  // Overwrites the whole buffer. Tests call it again between writes and check the bands
  // afterwards, which works because the fake keeps the data of each band as it was at the time of
  // the call.
  void FillBuffer(int round) {
    const uint32_t lines = geometry_->GetLineNum();
    const uint32_t bytes = geometry_->GetLineBytes();
    for (int k = 0; k < geometry_->PlaneCount(); ++k) {
      for (uint32_t n = 0; n < lines; ++n) {
        unsigned char* line = geometry_->LineBuffer(static_cast<uint32_t>(k) * lines + n);
        for (uint32_t j = 0; j < bytes; ++j) line[j] = pattern(k, n, j, round);
      }
    }
  }

  // Checks one stored band: numbering, the trailing arguments, plane
  // pointers (plane k is k x 2 lines after plane 0) and the data.
  void ExpectDataBand(const WeaveBandCall& b, uint32_t first, uint32_t count,
                      uint32_t first_buffer_line, int round) {
    const uint32_t L = geometry_->GetLineBytes();
    unsigned char* buffer = geometry_->GetBuffer();
    EXPECT_EQ(b.end, 0);
    EXPECT_EQ(b.flush, 1);
    EXPECT_EQ(b.blank, 0);
    EXPECT_EQ(b.kind, 1);
    EXPECT_EQ(b.band.left_pad, 0u);
    EXPECT_EQ(b.band.bytes_per_line, L);
    EXPECT_EQ(b.band.first_line, first);
    EXPECT_EQ(b.band.line_count, count);
    std::vector<uint32_t> lines;
    for (uint32_t i = 0; i < count; ++i) lines.push_back(first_buffer_line + i);
    // All 12 plane slots are checked, so a pointer left in a slot beyond the plane count is
    // noticed.
    for (uint32_t k = 0; k < 12; ++k) {
      if (k < static_cast<uint32_t>(geometry_->PlaneCount())) {
        EXPECT_EQ(b.band.planes[k], buffer + (k * 2 + first_buffer_line) * L) << "plane " << k;
        EXPECT_EQ(b.data[k], expected_plane(k, lines, L, round)) << "plane " << k;
      } else {
        EXPECT_EQ(b.band.planes[k], nullptr) << "plane " << k;
      }
    }
  }

  // A blank band carries a position and a count but no plane pointers. Its kind, padding and line
  // size are not checked.
  static void ExpectBlankBand(const WeaveBandCall& b, uint32_t first, uint32_t count) {
    EXPECT_EQ(b.end, 0);
    EXPECT_EQ(b.flush, 1);
    EXPECT_EQ(b.blank, 1);
    EXPECT_EQ(b.band.first_line, first);
    EXPECT_EQ(b.band.line_count, count);
    for (unsigned char* plane : b.band.planes) EXPECT_EQ(plane, nullptr);
  }

  // Members are destroyed in reverse order, so the writer goes first and can still end an open
  // page through the params, the geometry and the fake. Keep it declared last.
  FakeWeaveEngine fake_;
  std::unique_ptr<RasterGeometry> geometry_;
  BandWriterParams params_{};
  std::unique_ptr<BandWriter> writer_;
};

// --- weave_open arguments -------------------------------------------------

struct OpenCase {
  const char* name;
  // Input of the case; the fields after the tweak are what the engine must receive.
  GeometryShape geometry;
  std::function<void(BandWriterParams&)> tweak;
  ChannelLayout layout;
  uint32_t flags;
  uint32_t start_column;
  uint32_t bytes_per_line;
  // Both lengths are in output lines, so the default 100 is expected as 200 at y ratio 2.
  int32_t page_length;
  int32_t printable_length;
  // The low 16 bits of the params value, read as signed: 0x12345 gives 0x2345, and 0x18000 gives
  // 0x8000, which is -32768.
  int16_t mode_variant;
  // 1 when a head-offset string is given, 0 otherwise.
  int32_t option_kind;
};

GeometryShape planes_bits(int planes, int bits) {
  GeometryShape g;
  g.planes = planes;
  g.bits = bits;
  return g;
}

// 13 is not a multiple of 8, which separates a start column rounded down to 8 from the exact one.
GeometryShape ratio1_left13() {
  GeometryShape g;
  g.left = 13;
  g.out = {360, 360};
  return g;
}

// The two ratios differ, so the result shows which one scaled the start column: horizontally 13 x
// 2 = 26 rounds down to 24, vertically 13 x 1 = 13 rounds down to 8.
GeometryShape x720_y360_left13() {
  GeometryShape g;
  g.left = 13;
  g.out = {720, 360};
  return g;
}

char g_head_offsets[] = "0,2,4";

// One table covers the translation from params to open arguments. Each row changes a few params
// and lists the full expected result, so an unwanted side effect on another argument fails as
// well.
TEST_F(BandWriterTest, OpenArguments) {
  using P = BandWriterParams;
  // The expected flags are sums. Every row has 0x40; two bits per dot add 0x80, zone mode 2 adds
  // 0x20, zone mode 1 adds 0x10, mirror adds 0x04 and edge zones add 0x400. The variant bit adds
  // 0x01 just in the rows with a zone mode.
  const GeometryShape def = planes_bits(4, 1);
  // Default geometry: 64 pixels at 360 dpi to 720 x 720 dpi: 128 dots, y ratio 2.
  const OpenCase cases[] = {
      {"one plane", planes_bits(1, 1), nullptr, kLayoutOne, 0x40, 0, 16, 200, 200, -1, 0},
      {"three planes", planes_bits(3, 1), nullptr, kLayoutThree, 0x40, 0, 16, 200, 200, -1, 0},
      {"four planes two bits", planes_bits(4, 2), nullptr, kLayoutFour, 0xC0, 0, 32, 200, 200, -1,
       0},
      {"six planes", planes_bits(6, 2), nullptr, kLayoutSix, 0xC0, 0, 32, 200, 200, -1, 0},
      {"seven planes", planes_bits(7, 1), nullptr, kLayoutSeven, 0x40, 0, 16, 200, 200, -1, 0},
      {"zone mode 2", def, [](P& p) { p.zone_mode2 = 1; }, kLayoutFour, 0x60, 0, 16, 200, 200, -1,
       0},
      {"zone mode 2 with variant bit", def,
       [](P& p) {
         // 0x40 + 0x20 + 0x01 = 0x61.
         p.zone_mode2 = 1;
         p.mode_variant_bit = 1;
       },
       kLayoutFour, 0x61, 0, 16, 200, 200, -1, 0},
      {"zone mode 1", def, [](P& p) { p.zone_mode1 = 1; }, kLayoutFour, 0x50, 0, 16, 200, 200, -1,
       0},
      {"zone mode 1 with variant bit", def,
       [](P& p) {
         p.zone_mode1 = 1;
         p.mode_variant_bit = 1;
       },
       kLayoutFour, 0x51, 0, 16, 200, 200, -1, 0},
      {"variant bit alone", def, [](P& p) { p.mode_variant_bit = 1; }, kLayoutFour, 0x40, 0, 16,
       200, 200, -1, 0},
      {"zone mode 2 wins over 1", def,
       [](P& p) {
         // The modes do not combine: 0x20 is set and 0x10 stays clear.
         p.zone_mode2 = 1;
         p.zone_mode1 = 1;
       },
       kLayoutFour, 0x60, 0, 16, 200, 200, -1, 0},
      {"only exactly 1 counts", def,
       [](P& p) {
         // These switches are compared with 1, not tested for nonzero, so a 2 leaves the flags at
         // 0x40 and the page-end variant is ignored too.
         p.zone_mode2 = 2;
         p.mirror = 2;
         p.use_page_end_variant = 2;
         p.page_end_variant = 0x2000;
       },
       kLayoutFour, 0x40, 0, 16, 200, 200, -1, 0},
      {"mirror", def, [](P& p) { p.mirror = 1; }, kLayoutFour, 0x44, 0, 16, 200, 200, -1, 0},
      {"page-end variant 0x2000", def,
       [](P& p) {
         // With the switch at 1 the variant value enters the flags as it is: 0x40 + 0x2000 =
         // 0x2040.
         p.use_page_end_variant = 1;
         p.page_end_variant = 0x2000;
       },
       kLayoutFour, 0x2040, 0, 16, 200, 200, -1, 0},
      {"page-end variant 0x200", def,
       [](P& p) {
         p.use_page_end_variant = 1;
         p.page_end_variant = 0x200;
       },
       kLayoutFour, 0x240, 0, 16, 200, 200, -1, 0},
      {"variant bits without word 5", def, [](P& p) { p.page_end_variant = 0x2000; }, kLayoutFour,
       0x40, 0, 16, 200, 200, -1, 0},
      // Left 13 at ratio 1: out left 13, bit phase 5, 69 dots in 9 bytes.
      {"start column rounded down to 8", ratio1_left13(), nullptr, kLayoutFour, 0x40, 8, 9, 100,
       100, -1, 0},
      {"edge zones: exact start column plus offset", ratio1_left13(),
       [](P& p) {
         // The column is not rounded here, and the offset is added to it: 13 + 3 = 16. Rounding
         // first would give 11.
         p.edge_zones = 1;
         p.start_column_offset = 3;
       },
       kLayoutFour, 0x440, 16, 9, 100, 100, -1, 0},
      {"edge-zone word 2: exact start column, no flag", ratio1_left13(),
       [](P& p) {
         // Any nonzero word would not do for both effects: 2 still selects the exact column 13 + 3
         // = 16, but flag 0x400 needs a 1.
         p.edge_zones = 2;
         p.start_column_offset = 3;
       },
       kLayoutFour, 0x40, 16, 9, 100, 100, -1, 0},
      // Out 720 x 360: out left 26, bit phase 2, 130 dots in 17 bytes.
      {"start column scaled horizontally", x720_y360_left13(), [](P& p) { p.start_column_x = 1; },
       kLayoutFour, 0x40, 24, 17, 100, 100, -1, 0},
      {"start column scaled vertically", x720_y360_left13(), nullptr, kLayoutFour, 0x40, 8, 17, 100,
       100, -1, 0},
      {"lengths scaled by y ratio", def,
       [](P& p) {
         // The printable length may exceed the page length, and each is scaled on its own: 50
         // becomes 100 and 60 becomes 120.
         p.page_length = 50;
         p.printable_length = 60;
       },
       kLayoutFour, 0x40, 0, 16, 100, 120, -1, 0},
      {"head-offset string and low 16 bits of the variant", def,
       [](P& p) {
         p.head_offsets = g_head_offsets;
         p.mode_variant = 0x12345;
       },
       kLayoutFour, 0x40, 0, 16, 200, 200, 0x2345, 1},
      {"variant sign from bit 15", def, [](P& p) { p.mode_variant = 0x18000; }, kLayoutFour, 0x40,
       0, 16, 200, 200, -32768, 0},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so that the count of 1 below and index 0 refer to this case.
    fake_.opens.clear();
    Build(c.geometry, c.tweak);
    ASSERT_EQ(writer_->OpenPage(), 1);
    ASSERT_EQ(fake_.opens.size(), 1u);
    const kvtest::WeaveOpenCall& o = fake_.opens[0];
    EXPECT_EQ(o.layout, c.layout);
    // The engine is given the output resolution, not the input one.
    EXPECT_EQ(o.x_dpi, c.geometry.out.x);
    EXPECT_EQ(o.y_dpi, c.geometry.out.y);
    EXPECT_EQ(o.mode_class, 7);
    EXPECT_EQ(o.option_flags, c.flags);
    EXPECT_EQ(o.start_column, c.start_column);
    EXPECT_EQ(o.bytes_per_line, c.bytes_per_line);
    EXPECT_EQ(o.page_length, c.page_length);
    EXPECT_EQ(o.sink.reserved, 0xABCDu);
    EXPECT_EQ(o.sink.user, &g_spooler_stand_in);
    EXPECT_EQ(o.sink.callback, &dummy_callback);
    ASSERT_TRUE(o.has_option);
    EXPECT_EQ(o.option_kind, c.option_kind);
    EXPECT_EQ(o.printable_length, c.printable_length);
    EXPECT_EQ(o.mode_variant, c.mode_variant);
    // This compares addresses, not text: the caller's own string has to arrive, and null when
    // there is none.
    EXPECT_EQ(o.head_offsets, c.option_kind == 1 ? g_head_offsets : nullptr);
    writer_.reset();
  }
}

// --- bands and their data ---------------------------------------------------

struct DataCase {
  // Becomes part of the test name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  int planes;
  int bits;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const DataCase& c, std::ostream* os) { *os << c.name; }

class BandWriterData : public BandWriterTest, public ::testing::WithParamInterface<DataCase> {};

// One page with a full buffer, a partial one, a gap and another full buffer. The page lines run
// 0-1, 2, 3-5 and 6-7, which the band checks at the end repeat.
TEST_P(BandWriterData, LinesReachTheEngineAsBands) {
  GeometryShape shape = planes_bits(GetParam().planes, GetParam().bits);
  // Left 3 becomes output dot 6, so at one bit per dot a line holds 6 + 128 = 134 dots in 17 bytes
  // instead of 16.
  shape.left = 3;  // a bit phase, so the line bytes include the dots before the first
  Build(shape);
  ASSERT_EQ(writer_->OpenPage(), 1);

  FillBuffer(0);
  ASSERT_EQ(writer_->WriteLines(2), 1);
  EXPECT_EQ(writer_->GetLastRasterAbsVPos(), 2u);
  FillBuffer(1);
  ASSERT_EQ(writer_->WriteLines(1), 1);
  EXPECT_EQ(writer_->GetLastRasterAbsVPos(), 3u);
  ASSERT_EQ(writer_->SkipLines(3), 1);
  // A skip moves the page line to 6 but leaves the last raster position behind, since no data line
  // was written. The next write brings it to 8.
  EXPECT_EQ(writer_->GetLastRasterAbsVPos(), 3u);
  FillBuffer(2);
  ASSERT_EQ(writer_->WriteLines(2), 1);
  EXPECT_EQ(writer_->GetLastRasterAbsVPos(), 8u);
  ASSERT_EQ(writer_->ClosePage(), 1);

  // The page end is logged as "end" rather than "band", yet it is stored among the bands too,
  // hence five stored bands for four "band" events.
  EXPECT_EQ(fake_.events, (Events{"open", "band", "band", "band", "band", "end", "close"}));
  ASSERT_EQ(fake_.bands.size(), 5u);
  ExpectDataBand(fake_.bands[0], 0, 2, 0, 0);
  ExpectDataBand(fake_.bands[1], 2, 1, 0, 1);
  ExpectBlankBand(fake_.bands[2], 3, 3);
  ExpectDataBand(fake_.bands[3], 6, 2, 0, 2);
  // The page end: first line is the page length, the count keeps its last value.
  const WeaveBandCall& end = fake_.bands[4];
  EXPECT_EQ(end.end, 1);
  EXPECT_EQ(end.flush, 1);
  EXPECT_EQ(end.blank, 1);
  EXPECT_EQ(end.band.first_line, 200u);
  EXPECT_EQ(end.band.line_count, 2u);
  for (unsigned char* plane : end.band.planes) EXPECT_EQ(plane, nullptr);
  EXPECT_EQ(fake_.closes, 1);
}

// These are the plane counts the writer has a layout for; RefusesUnusableParams covers counts it
// rejects.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BandWriterData,
    ::testing::Values(DataCase{"one_plane_1bit", 1, 1}, DataCase{"three_planes_2bit", 3, 2},
                      DataCase{"four_planes_1bit", 4, 1}, DataCase{"four_planes_2bit", 4, 2},
                      DataCase{"six_planes_2bit", 6, 2}, DataCase{"seven_planes_1bit", 7, 1}),
    [](const ::testing::TestParamInfo<DataCase>& info) { return std::string(info.param.name); });

TEST_F(BandWriterTest, TopBlankLinesDropTheirData) {
  Build({}, [](BandWriterParams& p) { p.top_blank_lines = 3; });
  ASSERT_EQ(writer_->OpenPage(), 1);
  FillBuffer(0);
  ASSERT_EQ(writer_->WriteLines(2), 1);
  // Dropped lines still count as written for the position, unlike lines passed to SkipLines.
  EXPECT_EQ(writer_->GetLastRasterAbsVPos(), 2u);
  FillBuffer(1);
  ASSERT_EQ(writer_->WriteLines(2), 1);
  EXPECT_EQ(writer_->GetLastRasterAbsVPos(), 4u);
  FillBuffer(2);
  ASSERT_EQ(writer_->WriteLines(2), 1);
  EXPECT_EQ(writer_->GetLastRasterAbsVPos(), 6u);

  ASSERT_EQ(fake_.bands.size(), 5u);
  // Each dropped line becomes a blank band of its own; they are not merged into one band of two or
  // three lines.
  ExpectBlankBand(fake_.bands[0], 0, 1);
  ExpectBlankBand(fake_.bands[1], 1, 1);
  ExpectBlankBand(fake_.bands[2], 2, 1);
  // Line 3 comes from buffer line 1 of the second call, as a one-line band.
  ExpectDataBand(fake_.bands[3], 3, 1, 1, 1);
  ExpectDataBand(fake_.bands[4], 4, 2, 0, 2);
}

// A write of zero lines is not a no-op: it sends an empty, non-blank band and moves the last
// raster position to the current page line, here past the 4 skipped lines.
TEST_F(BandWriterTest, EmptyWriteSetsTheLastRasterPosition) {
  Build();
  ASSERT_EQ(writer_->OpenPage(), 1);
  ASSERT_EQ(writer_->SkipLines(4), 1);
  EXPECT_EQ(writer_->GetLastRasterAbsVPos(), 0u);
  ASSERT_EQ(writer_->WriteLines(0), 1);
  EXPECT_EQ(writer_->GetLastRasterAbsVPos(), 4u);
  ASSERT_EQ(fake_.bands.size(), 2u);
  EXPECT_EQ(fake_.bands[1].band.first_line, 4u);
  EXPECT_EQ(fake_.bands[1].band.line_count, 0u);
  EXPECT_EQ(fake_.bands[1].blank, 0);
}

TEST_F(BandWriterTest, RefusesMoreLinesThanTheBufferHolds) {
  Build();
  ASSERT_EQ(writer_->OpenPage(), 1);
  // The buffer holds 2 lines per plane. A request for 3 is refused as a whole, with no band sent
  // and no position moved.
  EXPECT_EQ(writer_->WriteLines(3), 0);
  EXPECT_TRUE(fake_.bands.empty());
  EXPECT_EQ(writer_->GetLastRasterAbsVPos(), 0u);
}

TEST_F(BandWriterTest, GeometryWithoutBufferHandsNoData) {
  // Build always asks for a buffer, so the members are set by hand here, in the same order:
  // geometry, params, writer.
  geometry_ = std::make_unique<RasterGeometry>(4, 1, 0, 64, ResolutionPair{360, 360},
                                               ResolutionPair{720, 720}, 2, 0);
  params_ = default_params(geometry_.get());
  writer_ = std::make_unique<BandWriter>(&params_, FakeWeaveEngine::calls);
  ASSERT_EQ(writer_->OpenPage(), 1);
  // Without a buffer a write of one line fails, while an empty write still goes through with null
  // planes.
  EXPECT_EQ(writer_->WriteLines(1), 0);
  ASSERT_EQ(writer_->WriteLines(0), 1);
  ASSERT_EQ(fake_.bands.size(), 1u);
  for (unsigned char* plane : fake_.bands[0].band.planes) EXPECT_EQ(plane, nullptr);
}

// --- page open ----------------------------------------------------------------

TEST_F(BandWriterTest, EdgeZonesSkipInitialLinesWhenThePageOpens) {
  Build({}, [](BandWriterParams& p) {
    p.edge_zones = 1;
    p.initial_skip_lines = 10;
  });
  ASSERT_EQ(writer_->OpenPage(), 1);
  EXPECT_EQ(fake_.events, (Events{"open", "band"}));
  // The skip is given in input lines and scaled by the y ratio: 10 x 2 = 20.
  ExpectBlankBand(fake_.bands[0], 0, 20);
  EXPECT_EQ(writer_->GetLastRasterAbsVPos(), 0u);
  FillBuffer(0);
  ASSERT_EQ(writer_->WriteLines(1), 1);
  ExpectDataBand(fake_.bands[1], 20, 1, 0, 0);
  EXPECT_EQ(writer_->GetLastRasterAbsVPos(), 21u);
}

TEST_F(BandWriterTest, NoInitialSkipWithoutEdgeZoneFlag) {
  // Each tweak breaks one condition for the skip: a positive line count, or an edge-zone word of
  // exactly 1.
  const std::function<void(BandWriterParams&)> tweaks[] = {
      [](BandWriterParams& p) {
        p.edge_zones = 1;
        p.initial_skip_lines = 0;
      },
      [](BandWriterParams& p) {
        p.edge_zones = 1;
        p.initial_skip_lines = -5;
      },
      [](BandWriterParams& p) {
        p.edge_zones = 2;  // nonzero but not 1: no flag 0x400
        p.initial_skip_lines = 10;
      },
      [](BandWriterParams& p) { p.initial_skip_lines = 10; },
  };
  for (const auto& tweak : tweaks) {
    fake_.events.clear();
    Build({}, tweak);
    ASSERT_EQ(writer_->OpenPage(), 1);
    EXPECT_EQ(fake_.events, (Events{"open"}));
    // The writer must go before the next pass clears the events. Otherwise Build would destroy it
    // after the clear, and its "end" and "close" would precede the expected "open".
    writer_.reset();
  }
}

TEST_F(BandWriterTest, RefusedSkipAtOpenStillOpensThePage) {
  Build({}, [](BandWriterParams& p) {
    p.edge_zones = 1;
    p.initial_skip_lines = 10;
  });
  // Bands are counted from 1, so this refuses the initial skip. OpenPage ignores that result, and
  // the 20 lines count as handed over all the same.
  fake_.fail_band_at = 1;
  EXPECT_EQ(writer_->OpenPage(), 1);
  FillBuffer(0);
  EXPECT_EQ(writer_->WriteLines(1), 1);
  ExpectDataBand(fake_.bands[1], 20, 1, 0, 0);
}

TEST_F(BandWriterTest, OpenFailure) {
  Build();
  // Setting this after Build is early enough, because the constructor makes no engine call.
  fake_.fail_open = true;
  EXPECT_EQ(writer_->OpenPage(), 0);
  FillBuffer(0);
  EXPECT_EQ(writer_->WriteLines(2), 0);
  EXPECT_EQ(writer_->SkipLines(2), 0);
  EXPECT_EQ(writer_->ClosePage(), 0);
  EXPECT_EQ(writer_->GetLastRasterAbsVPos(), 0u);
  // The page never opened, so the destructor has nothing to end and the log keeps its single
  // "open".
  writer_.reset();
  EXPECT_EQ(fake_.events, (Events{"open"}));
}

TEST_F(BandWriterTest, ZeroPrintableLengthIsRefusedBeforeTheEngine) {
  // The engine extends a page by its printable length; 0 would never end.
  Build({}, [](BandWriterParams& p) {
    p.page_length = 0;
    p.printable_length = 0;
  });
  EXPECT_EQ(writer_->OpenPage(), 0);
  EXPECT_TRUE(fake_.events.empty());

  // Output y coarser than input y: y ratio 0 scales every length to 0.
  GeometryShape coarse;
  coarse.in = {720, 720};
  coarse.out = {720, 360};
  // The params hold nonzero lengths, but 100 x 0 = 0, so the check has to look at the scaled
  // value.
  Build(coarse);
  EXPECT_EQ(writer_->OpenPage(), 0);
  EXPECT_TRUE(fake_.events.empty());
}

TEST_F(BandWriterTest, SecondOpenKeepsThePageOpen) {
  Build();
  ASSERT_EQ(writer_->OpenPage(), 1);
  // The writer refuses this itself; the engine sees no second open, and the first page stays
  // usable.
  EXPECT_EQ(writer_->OpenPage(), 0);
  EXPECT_EQ(fake_.opens.size(), 1u);
  FillBuffer(0);
  EXPECT_EQ(writer_->WriteLines(1), 1);
}

// --- page end and failures --------------------------------------------------

TEST_F(BandWriterTest, FailedPageEndStillClosesTheEngine) {
  Build();
  ASSERT_EQ(writer_->OpenPage(), 1);
  fake_.fail_end = true;
  // The failed end is reported, but the page counts as closed from here on: later calls return 0
  // and do not reach the engine.
  EXPECT_EQ(writer_->ClosePage(), 0);
  EXPECT_EQ(fake_.closes, 1);
  EXPECT_EQ(writer_->WriteLines(1), 0);
  EXPECT_EQ(writer_->ClosePage(), 0);
  EXPECT_EQ(fake_.events, (Events{"open", "end", "close"}));
}

TEST_F(BandWriterTest, NextPageStartsAtLineZeroAndKeepsTheLastPosition) {
  Build();
  ASSERT_EQ(writer_->OpenPage(), 1);
  FillBuffer(0);
  ASSERT_EQ(writer_->WriteLines(2), 1);
  ASSERT_EQ(writer_->ClosePage(), 1);

  ASSERT_EQ(writer_->OpenPage(), 1);
  EXPECT_EQ(writer_->GetLastRasterAbsVPos(), 2u);
  ASSERT_EQ(writer_->SkipLines(5), 1);
  ASSERT_EQ(writer_->ClosePage(), 1);
  // A page without a data line reports the previous page's position.
  EXPECT_EQ(writer_->GetLastRasterAbsVPos(), 2u);

  ASSERT_EQ(fake_.opens.size(), 2u);
  // Both pages hand the engine the same sink object.
  EXPECT_EQ(fake_.opens[0].sink_address, fake_.opens[1].sink_address);
  // Index 2, because the first page left a data band and its end band.
  ExpectBlankBand(fake_.bands[2], 0, 5);
  EXPECT_EQ(fake_.closes, 2);
}

TEST_F(BandWriterTest, RefusedBandFailsTheCall) {
  Build();
  ASSERT_EQ(writer_->OpenPage(), 1);
  FillBuffer(0);
  ASSERT_EQ(writer_->WriteLines(2), 1);
  fake_.fail_band_at = 2;
  EXPECT_EQ(writer_->WriteLines(2), 0);
  EXPECT_EQ(writer_->GetLastRasterAbsVPos(), 2u);
  fake_.fail_band_at = 3;
  // A refused skip fails its call just as a refused write does.
  EXPECT_EQ(writer_->SkipLines(1), 0);
  // Lines handed include the refused bands.
  fake_.fail_band_at = 0;
  ASSERT_EQ(writer_->WriteLines(1), 1);
  // 2 lines accepted, 2 refused and 1 refused skip add up to 5, so a retry does not resend at the
  // old line.
  EXPECT_EQ(fake_.bands.back().band.first_line, 5u);
}

TEST_F(BandWriterTest, RefusedTopBlankLineFailsTheCall) {
  Build({}, [](BandWriterParams& p) { p.top_blank_lines = 3; });
  ASSERT_EQ(writer_->OpenPage(), 1);
  fake_.fail_band_at = 2;
  EXPECT_EQ(writer_->WriteLines(2), 0);
  EXPECT_EQ(fake_.bands.size(), 2u);
  // The first blank line was accepted, yet the position does not move when the call fails partway.
  EXPECT_EQ(writer_->GetLastRasterAbsVPos(), 0u);
}

// The destructor ends the page in the same order as ClosePage, and does nothing for a writer that
// never opened one.
TEST_F(BandWriterTest, DestructorEndsAnOpenPageOnce) {
  Build();
  ASSERT_EQ(writer_->OpenPage(), 1);
  writer_.reset();
  EXPECT_EQ(fake_.events, (Events{"open", "end", "close"}));

  fake_.events.clear();
  Build();
  writer_.reset();
  EXPECT_TRUE(fake_.events.empty());
}

// --- construction -------------------------------------------------------------

TEST(BandWriterConstruction, RefusesUnusableParams) {
  // The call table is static but records into this object, so the fake has to outlive the writers
  // that use it.
  FakeWeaveEngine fake;
  for (int planes : {2, 5, 8}) {
    RasterGeometry geometry(planes, 1, 0, 64, {360, 360}, {720, 720}, 2, 1);
    BandWriterParams params = default_params(&geometry);
    // Caught by hand because EXPECT_THROW checks the type alone and the text matters here. The
    // constructor throws a plain string, which a handler for std::exception would miss.
    try {
      BandWriter writer(&params, FakeWeaveEngine::calls);
      ADD_FAILURE() << planes << " planes: no exception";
    } catch (const char* message) {
      EXPECT_STREQ(message, "Illegal Parameter Exception") << planes << " planes";
    }
  }
  BandWriterParams no_geometry = default_params(nullptr);
  EXPECT_THROW(BandWriter(&no_geometry, FakeWeaveEngine::calls), const char*);
  EXPECT_THROW(BandWriter(nullptr, FakeWeaveEngine::calls), const char*);
  EXPECT_TRUE(fake.events.empty());
}

// --- the band sink ------------------------------------------------------------

TEST(BandRasterSink, ForwardsToItsBandWriter) {
  FakeWeaveEngine fake;
  RasterGeometry geometry(4, 2, 0, 64, {360, 360}, {720, 720}, 2, 1);
  BandWriterParams params = default_params(&geometry);
  auto* sink = new BandRasterSink(&params, FakeWeaveEngine::calls);
  // Lines go in through the base interface, and the sink is later deleted through it, so that
  // deletion relies on a virtual destructor.
  RasterSink* lines = sink;

  ASSERT_EQ(sink->OpenPage(), 1);
  ASSERT_EQ(lines->WriteLines(2), 1);
  ASSERT_EQ(lines->SkipLines(3), 1);
  ASSERT_EQ(lines->WriteLines(1), 1);
  // 2 written, 3 skipped and 1 written. The buffer is never filled, as this test looks at the
  // calls and not at the data.
  EXPECT_EQ(sink->GetLastRasterAbsVPos(), 6u);
  ASSERT_EQ(sink->ClosePage(), 1);
  ASSERT_EQ(sink->OpenPage(), 1);
  // Deleting the sink ends the open page.
  delete lines;
  EXPECT_EQ(fake.events,
            (Events{"open", "band", "band", "band", "end", "close", "open", "end", "close"}));
  // The second write follows 2 + 3 lines.
  EXPECT_EQ(fake.bands[2].band.first_line, 5u);
}

// Five planes have no layout. The writer's exception has to leave the sink's constructor with its
// type and text unchanged.
TEST(BandRasterSink, ConstructionFailurePassesThrough) {
  FakeWeaveEngine fake;
  RasterGeometry geometry(5, 1, 0, 64, {360, 360}, {720, 720}, 2, 1);
  BandWriterParams params = default_params(&geometry);
  try {
    BandRasterSink sink(&params, FakeWeaveEngine::calls);
    ADD_FAILURE() << "no exception";
  } catch (const char* message) {
    EXPECT_STREQ(message, "Illegal Parameter Exception");
  }
}

}  // namespace
