// Weave configuration from resources: what weave_create reads and derives,
// and the broken resources that make weave_open fail cleanly.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/support/weave_fixture.h"
#include "weave/weave_engine.h"

namespace {

class WeaveConfig : public ::testing::Test {
 protected:
  WeaveEngine* Create(ChannelLayout layout, uint16_t x, uint16_t y, uint32_t flags,
                      uint32_t bytes = 100, int32_t page = 500,
                      const HeadOffsetOption* option = nullptr) {
    WeaveEngine* e = nullptr;
    if (!weave_create(&e, layout, x, y, 0, flags, 0, bytes, page, &rec_.sink, option))
      return nullptr;
    created_.push_back(e);
    return e;
  }
  void TearDown() override {
    for (WeaveEngine* e : created_) weave_destroy(e);
  }
  // A zone-mode-1 row for mode table A at 720 x 720 and a second weave mode row.
  void PutInterleavedRows(int nozzle_dpi, int divisor_override = -1, int phase_override = -1) {
    res_.Put(1102, {1, -1, 720, 720, 1, -1, 1, 0x30, 0, nozzle_dpi, -1, 0x40, -1, -1});
    // Row 1 of resource 1 (rows of 20 values after the row length).
    std::vector<int> weave = res_.Get(1);
    weave.resize(21);
    weave.insert(weave.end(),
                 {8, 8,  0,  0, -1, -1, -1, -1, -1, -1, 100, phase_override, -1, divisor_override,
                  0, -1, -1, 0, -1, -1});
    res_.Put(1, weave);
  }

  kvtest::WeaveResources res_;
  kvtest::RecordingSink rec_;
  std::vector<WeaveEngine*> created_;
};

TEST_F(WeaveConfig, StandInHeadAtEveryOutputResolution) {
  const struct {
    uint16_t x, y;
    uint32_t bits_flag;
    int bits;
    uint8_t dot_size;
  } modes[] = {
      {720, 360, 0x80, 2, 0x20}, {720, 720, 0x80, 2, 0x21}, {1440, 720, 0x80, 2, 0x22},
      {2880, 1440, 0, 1, 0x23},  {2880, 2880, 0, 1, 0x24},
  };
  const struct {
    ChannelLayout layout;
    int channels;
  } layouts[] = {
      {kLayoutOne, 1}, {kLayoutThree, 3}, {kLayoutFour, 4}, {kLayoutSix, 6}, {kLayoutSeven, 7}};
  for (const auto& m : modes) {
    for (const auto& l : layouts) {
      for (uint32_t zone_flag : {0u, 0x20u}) {
        SCOPED_TRACE(testing::Message()
                     << m.x << "x" << m.y << " layout " << l.layout << " zone flag " << zone_flag);
        WeaveEngine* e = Create(l.layout, m.x, m.y, 0x40 | m.bits_flag | zone_flag);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->par.channel_count, l.channels);
        EXPECT_EQ(e->par.bits_per_dot, m.bits);
        EXPECT_EQ(e->par.zone_mode, zone_flag ? 2 : 0);
        EXPECT_EQ(e->par.pitch, 1);  // plain modes: the nozzle dpi is the y dpi
        EXPECT_EQ(e->par.dot_size_code, m.dot_size);
        EXPECT_EQ(e->layouts[kZoneBody].groups[0], 90);
        EXPECT_EQ(e->layouts[kZoneBody].divisor, 1);
        EXPECT_EQ(e->sw.mono_command, l.channels > 1 ? 2 : -1);
        EXPECT_EQ(e->dev.raster_header_form, 1);
        // L = 100 + b x b x D rounded up to 2 x D.
        EXPECT_EQ(e->par.bytes_per_line, (100 + m.bits * m.bits + 1) / 2 * 2);
      }
    }
  }
}

TEST_F(WeaveConfig, OptionFlags) {
  WeaveEngine* e = Create(kLayoutFour, 720, 720, 0xC0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->sw.min_run, -3);
  EXPECT_EQ(e->sw.compression, 1);
  EXPECT_EQ(e->even_mask, 0xCCCC);
  EXPECT_EQ(e->odd_mask, 0x3333);
  EXPECT_EQ(e->sw.form_feed_at_end, 1);
  EXPECT_EQ(e->sw.reset_at_end, 1);
  // Print parameter 0 of 5 without flag 0x40: no compression.
  std::vector<int> params = res_.Get(1001);
  params[1] = 5;
  res_.Put(1001, params);
  e = Create(kLayoutFour, 720, 720, 0x80);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->sw.min_run, 5);
  EXPECT_EQ(e->sw.compression, 0);
  EXPECT_EQ(e->even_mask, 0xCCCC);
  // 0x100 wins over 0x2000: margin bits 3, no form feed, no reset. Margin
  // bits need a mode row that accepts them.
  std::vector<int> rows = res_.Get(1102);
  rows[12] = 3;  // c11 of row 0: any nonzero margin code
  res_.Put(1102, rows);
  e = Create(kLayoutFour, 720, 360, 0x2100 | 0xC0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->sw.margin_bits, 3);
  EXPECT_EQ(e->sw.form_feed_at_end, 0);
  EXPECT_EQ(e->sw.reset_at_end, 0);
  e = Create(kLayoutFour, 720, 720, 0x800 | 0x4 | 0xC0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->sw.refuse_input, 1);
  EXPECT_EQ(e->sw.mirror, 1);
}

TEST_F(WeaveConfig, InterleavedRowGivesPitchAndLayout) {
  PutInterleavedRows(180);
  WeaveEngine* e = Create(kLayoutFour, 720, 720, 0xD0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->par.zone_mode, 1);
  EXPECT_EQ(e->par.pitch, 4);
  EXPECT_EQ(e->layouts[kZoneBody].phase_count, 2);  // g1 / g0 + 1
  // Channel offsets: odd channels 10/360 inch lower, so 20 lines at 720 dpi.
  EXPECT_EQ(e->par.vertical_offsets[1], 20);
  EXPECT_EQ(e->par.vertical_offsets[0], 0);
  EXPECT_EQ(e->par.channel_order[0], 1);
  EXPECT_EQ(e->par.channel_order[1], 3);
  EXPECT_EQ(e->par.channel_order[2], 0);
  EXPECT_EQ(e->par.channel_order[3], 2);
  // Top margin 36/360 inch in lines.
  EXPECT_EQ(e->par.top_offset1, 72);
}

TEST_F(WeaveConfig, ModeTableBWithModeListAndCommandBytes) {
  std::vector<int> params = res_.Get(1001);
  params[8] = 1;  // mode table selector: table B
  res_.Put(1001, params);
  res_.Put(1104, {1, -1, 720, 720, 0, -1, 0, 0, 0, 0, 0});
  res_.Put(1106, {11, 0, 0, -1, 0, 180, 0, 0, 0, 0, 1, 5});
  res_.Put(1107, {4, 2, 0x31, 0x32, 0, 0, 0x44, 0, 0});
  WeaveEngine* e = Create(kLayoutFour, 720, 720, 0xC0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->par.zone_mode, 0);
  EXPECT_EQ(e->par.pitch, 1);  // no main weave mode: the nozzle dpi is the y dpi
  EXPECT_EQ(e->par.page_start_count, 2);
  EXPECT_EQ(e->par.page_start_bytes[0], 0x31);
  EXPECT_EQ(e->par.page_start_bytes[1], 0x32);
  EXPECT_EQ(e->par.dot_size_code, 0x44);
  EXPECT_EQ(e->sw.mono_command, 5);
  // A byte list longer than its row, and a negative main mode, are refused.
  res_.Put(1107, {4, 9, 0x31, 0x32, 0, 0, 0x44, 0, 0});
  EXPECT_EQ(Create(kLayoutFour, 720, 720, 0xC0), nullptr);
  res_.Put(1107, {4, 2, 0x31, 0x32, 0, 0, 0x44, 0, 0});
  // Row 1 of 1106 names a main weave mode of -3.
  res_.Put(1104, {1, -1, 720, 720, 0, -1, 0, 0, 0, 0, 1});
  res_.Put(1106, {11, 0, 0, -1, 0, 180, 0, 0, 0, 0, 1, 5, -3, -3, -1, -3, 180, 0, 0, 0, 0, 1, 5});
  EXPECT_EQ(Create(kLayoutFour, 720, 720, 0xC0), nullptr);
}

TEST_F(WeaveConfig, ModeNumbersResolvedThroughTheMaps) {
  // Main mode 1500 and second mode 1600 on a zone-mode-1 row.
  res_.Put(1102, {1, -1, 720, 720, 1, -1, 1500, 0x30, 0, 180, 1600, 0x40, -1, -1});
  std::vector<int> weave = res_.Get(1);
  weave.resize(21);  // the row lands at row 1
  weave.insert(weave.end(),
               {8, 8, 0, 0, -1, -1, -1, -1, -1, -1, 100, -1, -1, -1, 0, -1, -1, 0, -1, -1});
  res_.Put(1, weave);
  // 1500, kind 3: selector 5 & 3 = 1, the first value (1). 1600, kind 12:
  // (1 & 12) >> 2 = 0, taken as 1: the first value (0).
  res_.Put(1015, {1, 1500, 3, 2, 1, 7});
  res_.Put(1016, {2, 1601, -1, 1, 4, 1600, 12, 3, 0, 8, 7});
  WeaveEngine* e = Create(kLayoutFour, 720, 720, 0xD0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->layouts[kZoneBody].weave_mode, 1);
  EXPECT_EQ(e->layouts[kZoneBody].groups[0], 8);
  EXPECT_EQ(e->par.mode_variant, 0);
  EXPECT_EQ(e->par.pitch, 4);
  const struct {
    const char* name;
    std::vector<int> map;
  } broken[] = {
      {"mode not in the map", {1, 1501, 3, 2, 1, 7}},
      {"entry kind 5", {1, 1500, 5, 2, 1, 7}},
      {"entry without values", {1, 1500, 3, 0}},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.name);
    res_.Put(1015, b.map);
    EXPECT_EQ(Create(kLayoutFour, 720, 720, 0xD0), nullptr);
  }
}

TEST_F(WeaveConfig, HeadOffsetString) {
  char text[] = "xxx04FC0000";
  HeadOffsetData1 data = {500, -1, text};
  HeadOffsetOption option = {1, &data};
  WeaveEngine* e = Create(kLayoutFour, 720, 720, 0xC0, 100, 500, &option);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->sw.head_offsets_present, 1);
  EXPECT_EQ(e->par.head_offsets[0], 8);   // 4 dots of 2 bits
  EXPECT_EQ(e->par.head_offsets[1], -8);  // 0xFC
  EXPECT_EQ(e->par.max_head_offset, 16);
  // A string shorter than the channels reads the missing digits as 0.
  char short_text[] = "xxx02";
  data.head_offsets = short_text;
  e = Create(kLayoutFour, 720, 720, 0xC0, 100, 500, &option);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->par.head_offsets[0], 4);
  EXPECT_EQ(e->par.head_offsets[3], 0);
  // Beyond the largest head offset.
  char far_text[] = "xxx0A";
  data.head_offsets = far_text;
  EXPECT_EQ(Create(kLayoutFour, 720, 720, 0xC0, 100, 500, &option), nullptr);
}

struct BrokenCase {
  const char* name;
  std::function<void(kvtest::WeaveResources&)> change;
  uint32_t flags;
  int layout;
};

// Each broken resource set must fail weave_open with a NULL handle, and
// must not crash or read outside what the stand-in serves.
TEST_F(WeaveConfig, BrokenResourcesFailTheOpen) {
  auto edit = [](int id, int index, int value) {
    return [=](kvtest::WeaveResources& r) {
      std::vector<int> v = r.Get(id);
      v[index] = value;
      r.Put(id, v);
    };
  };
  auto put = [](int id, std::vector<int> v) {
    return [=](kvtest::WeaveResources& r) { r.Put(id, v); };
  };
  auto remove = [](int id) { return [=](kvtest::WeaveResources& r) { r.Remove(id); }; };
  std::vector<int> long_device(14, 0);
  long_device[0] = 13;
  std::vector<int> unterminated;
  for (int i = 0; i < 4000; ++i) unterminated.insert(unterminated.end(), {5, 0, 0});
  const BrokenCase cases[] = {
      {"no print parameters", remove(1001), 0xC0, 0},
      {"no device switches", remove(1014), 0xC0, 0},
      {"device switches with 13 values", put(1014, long_device), 0xC0, 0},
      {"no mode table", remove(1102), 0xC0, 0},
      {"no weave modes", remove(1), 0xC0, 0},
      {"no phase tables", remove(104), 0xC0, 0},
      {"no matching mode row", put(1102, {1, -1, 720, 720, 2, -1, 0, 0, 0, 0, -1, 0, -1, -1}), 0xC0,
       0},
      {"mode table selector 2", edit(1001, 8, 2), 0xC0, 0},
      {"weave mode rows shorter than 16", put(1, {10, 90, 0, 0, 0, -1, -1, -1, -1, -1, -1}), 0xC0,
       0},
      {"weave mode rows of 17 values", edit(1, 0, 17), 0xC0, 0},
      {"zero divisor", edit(1, 14, 0), 0xC0, 0},
      {"zero phases", edit(1, 12, 0), 0xC0, 0},
      {"negative group count", edit(1, 2, -4), 0xC0, 0},
      {"no nozzle rows", edit(1, 1, 0), 0xC0, 0},
      {"edge zones without their layouts", remove(106), 0x4C0, 0},
      {"edge-zone list without an end", put(106, unterminated), 0x4C0, 0},
      {"page-start variant 3", edit(1014, 9, 3), 0xC0, 0},
      {"unknown channel layout", [](kvtest::WeaveResources&) {}, 0xC0, 4},
      {"channel layout 8", [](kvtest::WeaveResources&) {}, 0xC0, 8},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    res_.standin().Reset();
    c.change(res_);
    void* h = reinterpret_cast<void*>(1);
    const auto layout = static_cast<ChannelLayout>(c.layout ? c.layout : kLayoutFour);
    const int ok = weave_open(&h, layout, 720, 720, 0, c.flags, 0, 100, 500, &rec_.sink, nullptr);
    if (std::string(c.name) == "page-start variant 3") {
      // Accepted at open; the first pass refuses to print.
      ASSERT_EQ(ok, 1);
      kvtest::FilledBand b(100, 1, 0xFF);
      EXPECT_EQ(weave_put_band(h, &b.input, 0, 1, 0), 1);
      EXPECT_EQ(weave_put_band(h, nullptr, 1, 1, 1), 0);
      EXPECT_TRUE(rec_.calls.empty());
      weave_close(h);
      continue;
    }
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(h, nullptr);
  }
}

TEST_F(WeaveConfig, PitchOutsideOneToThirtyTwoIsRefused) {
  const struct {
    const char* name;
    int nozzle_dpi;
    bool ok;
  } cases[] = {{"P = 4", 180, true},       {"P = 32", 22, true},
               {"P = 0", 1440, false},     {"P = 34", 21, false},
               {"nozzle dpi 0", 0, false}, {"negative nozzle dpi", -180, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    res_.standin().Reset();
    PutInterleavedRows(c.nozzle_dpi);
    WeaveEngine* e = Create(kLayoutFour, 720, 720, 0xD0);
    EXPECT_EQ(e != nullptr, c.ok);
    // The engine opens (zone mode 1) exactly when the configuration is valid.
    void* h = reinterpret_cast<void*>(1);
    EXPECT_EQ(weave_open(&h, kLayoutFour, 720, 720, 0, 0xD0, 0, 100, 500, &rec_.sink, nullptr),
              c.ok ? 1 : 0);
    EXPECT_EQ(h != nullptr, c.ok);
    weave_close(h);
  }
}

TEST_F(WeaveConfig, FinishLayoutArithmetic) {
  // Six channels of 100 bytes, divisor 2 (phase override), 1 bit per dot.
  res_.Put(1103, {1, -1, 720, 720, 0, -1, 0, 0x20, 1, 0, -1, 0x10, -1, -1});
  res_.Put(1, {16, 90, 0, 0, 0, -1, -1, -1, -1, -1, -1, 0, 2, -1, -1, 0, -1});
  WeaveEngine* e = Create(kLayoutSix, 720, 720, 0x40);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->layouts[kZoneBody].divisor, 2);
  EXPECT_EQ(e->par.trim_granularity, 4);
  EXPECT_EQ(e->par.bytes_per_line, 104);
  EXPECT_EQ(e->par.added_bytes, 4);
  EXPECT_EQ(e->par.tail_bytes, 4);
  EXPECT_EQ(e->par.slot_padding, 144);
}

}  // namespace
