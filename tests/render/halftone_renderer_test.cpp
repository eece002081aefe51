// The renderer core: engine records, tag table, refusals, output range, grey
// expansion and the resource feed of the colour and halftone engines.
#include "render/halftone_renderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "render/band_renderer.h"
#include "tests/support/fake_render_engines.h"

namespace {

using kvtest::FakeEngines;
using kvtest::FakeLutLibrary;
using kvtest::RenderPage;
using Bytes = std::vector<uint8_t>;

constexpr ResolutionPair k360 = {360, 360};

// The core alone, with the fake engines; it renders no bands.
class CoreRenderer : public HalftoneRenderer {
 public:
  // Construction opens no engine; a test that needs engines open calls OpenEngines itself. That
  // lets the options, parameters and refusals be checked without any resource library.
  explicit CoreRenderer(const RendererSettings* s)
      : HalftoneRenderer(s, kvtest::fake_render_engines) {}
  int RenderBand(const BandRect*, BandBitmap*, BandBitmap*, const BandRect*, void*) override {
    return 0;
  }
};

// The renderer reports a refusal by throwing a C string from its constructor, so the handler must
// catch const char*. The text is copied into a std::string, and a constructor that succeeds yields
// "nothing", which no refusal message equals.
std::string thrown_by(const RendererSettings* s) {
  try {
    CoreRenderer r(s);
  } catch (const char* message) {
    return message;
  }
  return "nothing";
}

class RendererCore : public testing::Test {
 protected:
  // FakeEngines is shared by the whole test program, so recorded calls and preset return codes
  // would leak from one test into the next without this.
  void SetUp() override { FakeEngines::Reset(); }
  // Passing 0 disarms the allocation failure. It is done here as well as in the loop that arms it,
  // because a test that leaves early must not make a later one run out of memory.
  void TearDown() override { platform_fail_mem_alloc_at(0); }
};

struct OptionsCase {
  const char* name;
  int bits_per_dot;       // of the geometry
  // True gives an input of 720 dpi across and 360 down, false gives 360 both ways. The expected
  // line width follows from it: 16 at x step 0, but 8 at x step -1.
  bool two_pixels_a_dot;  // input 720 dpi to output 360 dpi: x step -1
  int32_t ink_set;
  // A value of -1 means the printer gives no code of its own and ink_set is used. With ink_set 1
  // and 5 here, the options carry 5.
  int32_t engine_ink_set;
  // A value of -1 takes the bits per dot from the geometry. Otherwise this value wins: geometry 2
  // with 1 here gives 1.
  int32_t engine_bits;
  uint32_t step_mode;
  // Only bit 0 counts. 0xFFFE has every other low bit set and still leaves the step flag at 0.
  uint32_t step_flags;
  // Expected words 2, 3, 6, 7, 9, 10, 11.
  int32_t pixel_format, ink_code, bits, x_step, line_width, step_flag, marker;
};

// The step flag needs three things at once: a step mode other than 0, bit 0 of the step flags and
// x step -1. The marker depends on the step mode alone, so it is still present in the rows where
// the flag stays 0.
TEST_F(RendererCore, ConversionOptionsFromTheSettings) {
  const OptionsCase cases[] = {
      {"colour page", 1, false, 1, -1, -1, 0, 0, 1, 1, 1, 0, 16, 0, 0},
      {"ink set 0 has grey pixels", 1, false, 0, -1, -1, 0, 0, 0, 0, 1, 0, 16, 0, 0},
      {"printer ink-set code", 1, false, 1, 5, -1, 0, 0, 1, 5, 1, 0, 16, 0, 0},
      {"geometry bits per dot", 2, false, 4, -1, -1, 0, 0, 1, 4, 2, 0, 16, 0, 0},
      {"printer bits per dot", 2, false, 4, -1, 1, 0, 0, 1, 4, 1, 0, 16, 0, 0},
      {"no step mode", 1, true, 1, -1, -1, 0, 1, 1, 1, 1, -1, 8, 0, 0},
      {"step mode at x step -1", 1, true, 1, -1, -1, 1, 1, 1, 1, 1, -1, 8, 1, 0x000300C8},
      {"step mode without the flag bit", 1, true, 1, -1, -1, 1, 0xFFFE, 1, 1, 1, -1, 8, 0,
       0x000300C8},
      {"step mode at x step 0", 1, false, 1, -1, -1, 1, 1, 1, 1, 1, 0, 16, 0, 0x000300C8},
  };
  for (const OptionsCase& c : cases) {
    const ResolutionPair input = c.two_pixels_a_dot ? ResolutionPair{720, 360} : k360;
    // Seven planes leave room for the ink codes 4 and 5 used in the table. On four planes code 4
    // is refused by the constructor, as the refusal test shows.
    RenderPage p(7, c.bits_per_dot, 0, 10, input, k360);
    p.page.halftone_method = 6;
    p.settings.ink_set = c.ink_set;
    p.settings.engine_ink_set = c.engine_ink_set;
    p.settings.engine_bits_per_dot = c.engine_bits;
    p.settings.step_mode = c.step_mode;
    p.settings.step_flags = c.step_flags;
    CoreRenderer r(&p.settings);
    const ConversionOptions& o = r.options();
    EXPECT_EQ(o.halftone_method, 6) << c.name;
    EXPECT_EQ(o.reserved1, 0) << c.name;
    EXPECT_EQ(o.pixel_format, c.pixel_format) << c.name;
    EXPECT_EQ(o.ink_set, c.ink_code) << c.name;
    EXPECT_EQ(o.x_dpi, 360) << c.name;
    EXPECT_EQ(o.y_dpi, 360) << c.name;
    EXPECT_EQ(o.bits_per_dot, c.bits) << c.name;
    EXPECT_EQ(o.x_step, c.x_step) << c.name;
    EXPECT_EQ(o.line_width, c.line_width) << c.name;
    EXPECT_EQ(o.step_mode, c.step_flag) << c.name;
    EXPECT_EQ(o.step_marker, c.marker) << c.name;
    // The OR is 0 only if both words are 0, so one check covers the two.
    EXPECT_EQ(o.reserved8 | o.reserved12, 0) << c.name;
  }
}

TEST_F(RendererCore, ColourParamsFromThePage) {
  RenderPage p(4, 1, 0, 10, k360, k360);
  const int32_t adjustments[6] = {-50, 1, 2, 3, 4, 50};
  for (int i = 0; i < 6; ++i) p.page.adjustments[i] = adjustments[i];
  p.settings.config_value = 77;
  // -1 stands for an unset second value and must reach the engine as 0, while 9 passes through
  // unchanged. The renderer is rebuilt for each value because the parameters are filled in during
  // construction.
  for (int32_t second : {-1, 9}) {
    p.settings.config_value2 = second;
    CoreRenderer r(&p.settings);
    const ColorConvParams& c = r.params();
    EXPECT_EQ(c.reserved0, 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.adjustments[i], adjustments[i]) << i;
    EXPECT_EQ(c.config_value2, second == -1 ? 0 : 9);
    EXPECT_EQ(c.config_value, 77);
    EXPECT_EQ(c.page_reserved, 0);
    EXPECT_EQ(c.matching_type, 0);
    EXPECT_EQ(c.reserved11 | c.reserved12 | c.reserved13, 0);
  }
}

// A missing table and an empty one are different results. With no gamma and no ink ids the pointer
// is null, unless the table flag or extension option 1 asks for a table, which then exists with
// count 0.
TEST_F(RendererCore, TagTableOnlyWhenThePageAsksForOne) {
  static const uint8_t records[] = {'C', 'W', ':', 1, 0xFE, 0xFF};
  const struct {
    const char* name;
    int32_t gamma;
    const void* records;
    int32_t table_flag;
    int32_t ext_present;
    int32_t count;  // -1: no table
  } cases[] = {
      {"nothing", 0, nullptr, 0, 0, -1},
      {"table flag alone", 0, nullptr, 1, 0, 0},
      {"extension option alone", 0, nullptr, 0, 1, 0},
      {"extension value 2 is not presence", 0, nullptr, 0, 2, -1},
      {"gamma only", 180, nullptr, 0, 0, 1},
      {"ink ids only", 0, records, 0, 0, 1},
      {"gamma and ink ids", 180, records, 0, 0, 2},
  };
  for (const auto& c : cases) {
    RenderPage p(4, 1, 0, 10, k360, k360);
    p.page.gamma_level = c.gamma;
    p.page.ink_id_records = c.records;
    p.page.table_flag = c.table_flag;
    p.settings.ext_present = c.ext_present;
    CoreRenderer r(&p.settings);
    const TagValueTable* t = r.params().tags;
    if (c.count < 0) {
      EXPECT_EQ(t, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(t->count, c.count) << c.name;
    // Entries are packed, with gamma ahead of the ink ids. The ink ids are therefore at index 1
    // when gamma is set and at index 0 when it is not.
    int i = 0;
    if (c.gamma != 0) {
      EXPECT_EQ(t->entries[i].tag, 1) << c.name;
      // The gamma entry holds the address of a 32-bit number, not the number itself, so it has to
      // be dereferenced to get 180.
      EXPECT_EQ(*reinterpret_cast<const int32_t*>(t->entries[i].value), 180) << c.name;
      ++i;
    }
    if (c.records != nullptr) {
      EXPECT_EQ(t->entries[i].tag, 512) << c.name;
      // Here the value is the caller's own pointer. The records are not copied, so they must stay
      // alive as long as the table is used.
      EXPECT_EQ(t->entries[i].value, reinterpret_cast<intptr_t>(records)) << c.name;
    }
    EXPECT_EQ(t->end, 0) << c.name;
  }
}

// Each case spoils one valid four-plane page. The same page without a change is built at the end
// and must be accepted, which proves that the change caused the refusal and not the page itself.
TEST_F(RendererCore, RefusesRecordsItCannotRender) {
  const struct {
    const char* name;
    void (*change)(RenderPage&);
    const char* thrown;
  } cases[] = {
      {"reserved page word", [](RenderPage& p) { p.page.reserved = 1; },
       "Illegal Parameter Exception"},
      {"source format 5", [](RenderPage& p) { p.settings.pixel_format = 5; },
       "Illegal Parameter Exception"},
      {"source format 6", [](RenderPage& p) { p.settings.pixel_format = 6; },
       "Illegal Parameter Exception"},
      {"source format 8", [](RenderPage& p) { p.settings.pixel_format = 8; },
       "Illegal Parameter Exception"},
      {"grey expansion for a mono job",
       [](RenderPage& p) {
         p.settings.ink_set = 0;
         // Format 0 goes with ink set 0, as in the mono plane test, so the expansion is the only
         // thing wrong in this job.
         p.settings.pixel_format = 0;
         p.settings.grey_expansion = 1;
       },
       "Illegal Parameter Exception"},
      {"grey expansion into format 5",
       [](RenderPage& p) {
         p.settings.engine_pixel_format = 5;
         p.settings.grey_expansion = 1;
       },
       "Illegal Parameter Exception"},
      {"two bits per dot on a one-bit line",
       [](RenderPage& p) { p.settings.engine_bits_per_dot = 2; }, "Illegal Parameter Exception"},
      {"seven inks on four planes", [](RenderPage& p) { p.settings.engine_ink_set = 4; },
       "Illegal Parameter Exception"},
      {"grey rows to an RGB engine", [](RenderPage& p) { p.settings.pixel_format = 0; },
       "Illegal Parameter Exception"},
      {"RGB rows to a four-byte engine", [](RenderPage& p) { p.settings.engine_pixel_format = 3; },
       "Illegal Parameter Exception"},
      {"no sink", [](RenderPage& p) { p.settings.sink = nullptr; }, "Illegal Parameter Exception"},
      {"first grey buffer",
       [](RenderPage& p) {
         // Grey rows with expansion are a valid job for this engine, so the constructor gets as
         // far as its buffers and the failed allocation is what it reports.
         p.settings.pixel_format = 0;
         p.settings.grey_expansion = 1;
         platform_fail_mem_alloc_at(1);
       },
       "Memory Allocation Exception"},
      {"second grey buffer",
       [](RenderPage& p) {
         p.settings.pixel_format = 0;
         p.settings.grey_expansion = 1;
         platform_fail_mem_alloc_at(2);
       },
       "Memory Allocation Exception"},
  };
  for (const auto& c : cases) {
    RenderPage p(4, 1, 0, 10, k360, k360);
    c.change(p);
    EXPECT_EQ(thrown_by(&p.settings), std::string(c.thrown)) << c.name;
    // The failure is disarmed before the next turn of the loop builds its page, which would
    // otherwise run with it still set.
    platform_fail_mem_alloc_at(0);
  }
  RenderPage p(4, 1, 0, 10, k360, k360);
  EXPECT_EQ(thrown_by(&p.settings), "nothing");
}

// The 200 bits of dots plus 10 phase and 6 pad bits make 216 bits, or 27 bytes. Mirrored lines
// start after the pad bits, the others after the phase bits.
TEST_F(RendererCore, OutputRangeFollowsPhaseOrPadBits) {
  // Left 13, width 100, two bits per dot: phase bits 10, pad bits 6, line bytes 27.
  RenderPage p(4, 2, 13, 100, k360, k360);
  for (int32_t mirror : {1, 0}) {
    p.settings.mirror = mirror;
    CoreRenderer r(&p.settings);
    uint8_t* base = p.geometry->GetBuffer();
    if (mirror) {
      r.SetOutputRange(0, 100);
      EXPECT_EQ(r.start_dot(), 0u);
      // The phase counts dots within a byte, not bits: the 6 pad bits at two bits per dot are 3
      // dots, still inside byte 0.
      EXPECT_EQ(r.bit_phase(), 3u);
      EXPECT_EQ(r.destination_row(0), base);
      EXPECT_EQ(r.destination_row(1), base + 27);
    } else {
      r.SetOutputRange(3, 40);
      EXPECT_EQ(r.start_dot(), 3u);
      EXPECT_EQ(r.dot_count(), 40u);
      // The 10 phase bits and 3 dots of 2 bits make 16 bits, so the range starts exactly on byte 2
      // with no phase left over.
      EXPECT_EQ(r.bit_phase(), 0u);
      EXPECT_EQ(r.destination_row(0), base + 2);
      EXPECT_EQ(r.destination_row(1), base + 27 + 2);
    }
  }
}

// The range is given in input pixels and stored in output dots. Start 4 becomes dot 2, and the
// five pixels 4 to 8 touch dots 2, 3 and 4, so the count rounds up to 3.
TEST_F(RendererCore, OutputRangeAtTwoPixelsPerDot) {
  RenderPage p(4, 1, 0, 10, {720, 360}, k360);
  CoreRenderer r(&p.settings);
  r.SetOutputRange(4, 5);
  EXPECT_EQ(r.start_dot(), 2u);
  EXPECT_EQ(r.dot_count(), 3u);
}

// Each grey value is repeated three times; formats 3, 4 and 7 add a zero byte, in front for 3 and
// behind for the others. The terminator is one more pixel of 255s, except in format 4, where it is
// all zero.
TEST_F(RendererCore, GreyExpansionPerEngineFormat) {
  const struct {
    int32_t format;
    Bytes expected;  // two grey pixels 10 and 200, then the terminator
  } cases[] = {
      {1, {10, 10, 10, 200, 200, 200, 255, 255, 255}},
      {2, {10, 10, 10, 200, 200, 200, 255, 255, 255}},
      {3, {0, 10, 10, 10, 0, 200, 200, 200, 0, 255, 255, 255}},
      {4, {10, 10, 10, 0, 200, 200, 200, 0, 0, 0, 0, 0}},
      {7, {10, 10, 10, 0, 200, 200, 200, 0, 255, 255, 255, 0}},
  };
  for (const auto& c : cases) {
    FakeEngines::Reset();
    // The fake engine copies this many bytes of each source row during the call. The count
    // includes the terminator, so the comparison also covers the pixel after the last one.
    FakeEngines::Get().copy_bytes = static_cast<uint32_t>(c.expected.size());
    FakeEngines::Get().copy_attribute_bytes = 2;
    // A width of two pixels: a call for five expands only two.
    RenderPage p(4, 1, 0, 2, k360, k360);
    p.settings.pixel_format = 0;
    p.settings.engine_pixel_format = static_cast<uint32_t>(c.format);
    p.settings.grey_expansion = 1;
    CoreRenderer r(&p.settings);
    uint8_t row0[5] = {10, 200, 30, 40, 50};
    // The first two pixels match row0 and the rest differ. Both rows must expand to the same
    // bytes, so reading past the page width would show up as a mismatch.
    uint8_t row1[5] = {10, 200, 1, 2, 3};
    uint8_t attributes[2] = {7, 8};
    r.SetOutputRange(0, 2);
    ASSERT_EQ(r.ProcessLines(nullptr, 2, row0, row1, attributes, nullptr, 5), 1);
    ASSERT_EQ(FakeEngines::Get().calls.size(), 1u);
    const kvtest::ProcessCall& call = FakeEngines::Get().calls[0];
    EXPECT_EQ(call.row_bytes[0], c.expected) << c.format;
    EXPECT_EQ(call.row_bytes[1], c.expected) << c.format;
    // Attributes are handed on by pointer and are not expanded, unlike the pixel rows. The absent
    // second attribute row stays null.
    EXPECT_EQ(call.src[2], attributes) << c.format;
    EXPECT_EQ(call.attribute_bytes[0], (Bytes{7, 8})) << c.format;
    EXPECT_EQ(call.src[3], nullptr) << c.format;
  }
}

// Range start 2 added to the page's phase of 3 gives bit 5 of byte 0. Skipped and written lines
// add up to 5, and that sum is the line number the engine receives.
TEST_F(RendererCore, ProcessCallArgumentsAndLineNumbers) {
  RenderPage p(4, 1, 3, 20, k360, k360);  // bit phase 3, dot count 23, line bytes 3
  CoreRenderer r(&p.settings);
  uint8_t row[60] = {};
  r.SetOutputRange(2, 10);
  EXPECT_EQ(r.SkipLines(3), 1);
  p.sink.fail_at = 2;
  EXPECT_EQ(r.WriteLines(2), 0);  // counted although the sink refused
  EXPECT_EQ(r.lines_sent(), 5u);
  EXPECT_EQ(r.ProcessLines(nullptr, 1, row, nullptr, nullptr, nullptr, 10), 1);
  // A code other than success from the engine turns the result into 0 and is kept in last_code.
  // The checks below look at the first call, made before this.
  FakeEngines::Get().halftone_process_code = 512;
  EXPECT_EQ(r.ProcessLines(nullptr, 1, row, nullptr, nullptr, nullptr, 10), 0);
  EXPECT_EQ(r.last_code(), 512);

  const kvtest::ProcessCall& c = FakeEngines::Get().calls[0];
  EXPECT_EQ(c.src[0], row);
  EXPECT_EQ(c.src[1], nullptr);
  EXPECT_EQ(c.dst[0], p.geometry->GetBuffer() + 0);  // bit 5 of byte 0
  EXPECT_EQ(c.dst[1], p.geometry->GetBuffer() + 3);
  // The two rows of one plane lie next to each other, 3 bytes apart, so the next plane begins 6
  // bytes on.
  EXPECT_EQ(c.plane_stride, 2u * 3u);
  EXPECT_EQ(c.bit_phase, 5);
  EXPECT_EQ(c.dot_count, 10u);
  EXPECT_EQ(c.start_dot, 2u);
  EXPECT_EQ(c.rows, 1u);
  EXPECT_EQ(c.line_number, 5u);
  EXPECT_EQ(c.reserved, 0);
  EXPECT_EQ(c.reserved_ptr, nullptr);
}

TEST_F(RendererCore, MonoJobPlanesAreNotStrided) {
  RenderPage p(1, 2, 0, 8, k360, k360);
  p.settings.ink_set = 0;
  p.settings.pixel_format = 0;
  CoreRenderer r(&p.settings);
  uint8_t row[9] = {};
  r.SetOutputRange(0, 8);
  ASSERT_EQ(r.ProcessLines(nullptr, 1, row, nullptr, nullptr, nullptr, 8), 1);
  EXPECT_EQ(FakeEngines::Get().calls[0].plane_stride, 0u);
  EXPECT_EQ(r.options().pixel_format, 0);
}

// The resource feed of the engines, with a library serving the ids listed.
class EngineFeed : public RendererCore {
 protected:
  // Closes the engines even when opening failed, so tests that use it can check the close order
  // too. Tests that need the code left by OpenEngines must not use it, since CloseEngines can set
  // last_code as well.
  int Open(const int32_t types[2]) {
    renderer.reset(new CoreRenderer(&page.settings));
    const int ok = renderer->OpenEngines(&halftone, colour, types);
    renderer->CloseEngines(halftone, colour);
    return ok;
  }
  RenderPage page{4, 1, 0, 10, k360, k360};
  // Declared after the page, so it is destroyed before the settings it was built from.
  std::unique_ptr<CoreRenderer> renderer;
  HalftoneHandle* halftone = nullptr;
  ColorConvContext* colour[2] = {nullptr, nullptr};
};

// Resource 0 is fed to the colour engine first, without being asked for. The halftone engine's
// requests end at -7 here, while a colour engine's end only at -1.
TEST_F(EngineFeed, FeedsEachEngineTheIdsItAsksForInOrder) {
  FakeLutLibrary library({0, 30, 31, 700, 701, 702});
  FakeEngines& f = FakeEngines::Get();
  f.colour_ids[0] = {30, 31, -1};
  f.halftone_ids = {700, 701, 702, -7};
  const int32_t types[2] = {3, -1};
  ASSERT_EQ(Open(types), 1);
  EXPECT_EQ(f.colour_fed[0], (std::vector<int32_t>{0, 30, 31}));
  EXPECT_EQ(f.halftone_fed, (std::vector<int32_t>{700, 701, 702}));
  EXPECT_EQ(FakeLutLibrary::asked(), (std::vector<int32_t>{0, 30, 31, 700, 701, 702}));
  ASSERT_EQ(f.colour_params.size(), 1u);
  EXPECT_EQ(f.colour_params[0].matching_type, 0);  // type 3 maps to 0
  EXPECT_EQ(f.halftone_luts[0], kvtest::fake_colour_table(0));
  // The halftone engine receives one table per colour engine, so the slot of the engine that was
  // not opened stays null.
  EXPECT_EQ(f.halftone_luts[1], nullptr);
  EXPECT_EQ(f.order, (std::vector<std::string>{"colour open 0", "halftone open", "colour close 0",
                                               "halftone close"}));
}

TEST_F(EngineFeed, TwoColourEnginesGetTheirOwnTypes) {
  FakeLutLibrary library({0});
  FakeEngines& f = FakeEngines::Get();
  const int32_t types[2] = {2, 5};
  ASSERT_EQ(Open(types), 1);
  ASSERT_EQ(f.colour_params.size(), 2u);
  EXPECT_EQ(f.colour_params[0].matching_type, 2);
  EXPECT_EQ(f.colour_params[1].matching_type, 5);
  EXPECT_EQ(f.halftone_luts[0], kvtest::fake_colour_table(0));
  EXPECT_EQ(f.halftone_luts[1], kvtest::fake_colour_table(1));
}

// The library serves nothing and opening still succeeds, because resource 0 is needed only when a
// colour engine is opened.
TEST_F(EngineFeed, NoColourEngineForTypeMinusOne) {
  FakeLutLibrary library({});
  const int32_t types[2] = {-1, -1};
  ASSERT_EQ(Open(types), 1);
  EXPECT_EQ(FakeEngines::Get().colour_opened, 0);
  EXPECT_EQ(FakeEngines::Get().halftone_luts[0], nullptr);
}

TEST_F(EngineFeed, FailuresAndTheirCodes) {
  const struct {
    const char* name;
    std::vector<int32_t> served;
    std::vector<int32_t> colour_ids;
    int32_t colour_open_code;
    std::vector<int32_t> halftone_ids;
    int32_t halftone_open_code;
    int32_t halftone_set_code;
    // Stays 0 when a resource could not be found, since no engine returned a code; an engine's own
    // refusal leaves its code here.
    int32_t last_code;
    // Shows how far set-up came. Resource 0 is missing from the list only when the colour engine
    // itself did not open; a failed halftone open comes after it.
    std::vector<int32_t> asked;
  } cases[] = {
      {"colour resource missing", {0}, {40, -1}, 0, {-1}, 0, 0, 0, {0, 40}},
      {"colour set-up ends only at -1", {0}, {-2}, 0, {-1}, 0, 0, 0, {0, -2}},
      {"colour engine does not open", {0}, {}, 257, {-1}, 0, 0, 257, {}},
      {"halftone engine does not open", {0}, {}, 0, {-1}, 513, 0, 513, {0}},
      {"halftone resource missing", {0}, {}, 0, {700, -1}, 0, 0, 0, {0, 700}},
      {"halftone resource refused", {0, 700}, {}, 0, {700, -1}, 0, 1022, 1022, {0, 700}},
  };
  for (const auto& c : cases) {
    FakeEngines::Reset();
    FakeLutLibrary library(c.served);
    FakeEngines& f = FakeEngines::Get();
    f.colour_ids[0] = c.colour_ids;
    f.colour_open_code[0] = c.colour_open_code;
    f.halftone_ids = c.halftone_ids;
    f.halftone_open_code = c.halftone_open_code;
    f.halftone_set_code = c.halftone_set_code;
    const int32_t types[2] = {5, -1};
    renderer.reset(new CoreRenderer(&page.settings));
    EXPECT_EQ(renderer->OpenEngines(&halftone, colour, types), 0) << c.name;
    EXPECT_EQ(renderer->last_code(), c.last_code) << c.name;
    EXPECT_EQ(FakeLutLibrary::asked(), c.asked) << c.name;
  }
}

TEST_F(EngineFeed, SetUpThatNeverEndsFails) {
  FakeLutLibrary library({0, 700});
  // Every request is for a resource that is served, so nothing but the step limit can stop the
  // loop. It must fail after exactly kMaxSetupSteps feeds, short of the end of this list.
  FakeEngines::Get().halftone_ids.assign(kMaxSetupSteps + 10, 700);
  const int32_t types[2] = {5, -1};
  EXPECT_EQ(Open(types), 0);
  EXPECT_EQ(FakeEngines::Get().halftone_fed.size(), static_cast<size_t>(kMaxSetupSteps));
}

TEST_F(EngineFeed, CloseReachesEveryEngineAndKeepsTheFirstCode) {
  FakeLutLibrary library({0});
  FakeEngines& f = FakeEngines::Get();
  const int32_t types[2] = {2, 5};
  renderer.reset(new CoreRenderer(&page.settings));
  ASSERT_EQ(renderer->OpenEngines(&halftone, colour, types), 1);
  // The colour engines close before the halftone engine, so 260 is the first code and the later
  // 259 must not replace it. The second colour engine is closed although the first reported an
  // error.
  f.colour_close_code = 260;
  f.halftone_close_code = 259;
  EXPECT_EQ(renderer->CloseEngines(halftone, colour), 0);
  EXPECT_EQ(renderer->last_code(), 260);
  EXPECT_EQ(f.colour_closed, 2);
  EXPECT_EQ(f.halftone_closed, 1);
}

TEST_F(EngineFeed, FailedSetUpClosesWhatOpenedBeforeTheException) {
  FakeLutLibrary library({0});
  FakeEngines& f = FakeEngines::Get();
  f.halftone_ids = {700, -1};  // 700 is not served
  std::string thrown = "nothing";
  try {
    // This renderer opens its engines in its constructor. C++ does not run the destructor of an
    // object whose constructor throws, so the closing has to happen before the exception leaves.
    RowBandRenderer r(&page.settings, kvtest::fake_render_engines);
  } catch (const char* message) {
    thrown = message;
  }
  EXPECT_EQ(thrown, "HT Exception");
  EXPECT_EQ(f.order, (std::vector<std::string>{"colour open 0", "halftone open", "colour close 0",
                                               "halftone close"}));
}

TEST_F(RendererCore, NeverReused) {
  RenderPage p(4, 1, 0, 10, k360, k360);
  CoreRenderer r(&p.settings);
  // The answer is 0 even for the very settings the renderer was built from.
  EXPECT_EQ(r.CanReuse(&p.settings), 0);
  EXPECT_EQ(HalftoneRenderer::MapColorMatchType(2), 2);
  EXPECT_EQ(HalftoneRenderer::MapColorMatchType(4), 4);
  EXPECT_EQ(HalftoneRenderer::MapColorMatchType(6), 6);
  // Types without a mapping fall back to 0 instead of being refused, whether they lie between
  // known ones, like 3, or beyond them, like 11.
  EXPECT_EQ(HalftoneRenderer::MapColorMatchType(3), 0);
  EXPECT_EQ(HalftoneRenderer::MapColorMatchType(11), 0);
}

}  // namespace
