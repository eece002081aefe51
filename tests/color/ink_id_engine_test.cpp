// The ink-ID correction inside the colour engine, against the stand-in
// printer's resources: the ids asked after the profile, an unchanged table
// for matching cartridges, the black ink corrected through the served curves,
// and broken resources installed through the control interface.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "color/color_context.h"
#include "color/color_engine.h"
#include "color/ink_id_correction.h"
#include "platform/platform.h"
#include "tests/support/color_resources.h"
#include "tests/support/standin_control.h"

namespace {

using kvtest::Bytes;

// Reaches the stand-in through the platform layer, as the renderer does.
class StandInLibrary {
 public:
  explicit StandInLibrary(const char* name) : standin_(name), saved_(global_dl_rscload) {
    global_dl_rscload = {};
    global_dl_rscload.get_lut = reinterpret_cast<GetLutFn>(dlsym(standin_.handle(), "GetLut"));
    standin_.Reset();
  }
  ~StandInLibrary() {
    standin_.Reset();
    global_dl_rscload = saved_;
  }
  kvtest::StandIn& standin() { return standin_; }

 private:
  kvtest::StandIn standin_;
  ResourceLibrary saved_;
};

// One engine set up for a page, with copies of its finished table and grey curve.
struct EngineRun {
  int32_t result = 0;
  bool missing = false;
  Bytes table;
  std::vector<uint16_t> grey;
  int channels = 0;
};

EngineRun run_setup(const kvtest::PageSetup& page, bool missing_expected = false) {
  EngineRun s;
  ColorConvContext* ctx = nullptr;
  int32_t id = 0;
  s.result = color_conv_open(&page.params, &page.options, nullptr, &id, &ctx);
  for (int steps = 0; s.result == 0 && id != -1 && steps < 16; ++steps) {
    const void* data = rsc_get_lut(id);
    if (!data) {
      // A set-up that cannot finish fails the test; result -1 is no engine
      // code, so the callers' checks of the result stop there.
      s.missing = true;
      if (!missing_expected) {
        ADD_FAILURE() << "resource " << id << " is missing";
        s.result = -1;
      }
      break;
    }
    s.result = color_conv_set_resource(ctx, static_cast<const uint8_t*>(data), &id, 0);
  }
  const ColorLut3D* lut = color_conv_get_lut(ctx);
  if (s.result == 0 && !s.missing && lut) {
    s.channels = lut->channel_count;
    const size_t size = static_cast<size_t>(lut->grid_count[0]) * lut->grid_count[1] *
                        lut->grid_count[2] * lut->grid_count[3] * lut->channel_count;
    s.table.assign(lut->data, lut->data + size);
    if (lut->grey_curve)
      s.grey.assign(
          lut->grey_curve->values,
          lut->grey_curve->values + lut->grey_curve->node_count * lut->grey_curve->channel_count);
  }
  color_conv_close(ctx);
  return s;
}

// A page of a medium and mode with the given ink-ID records (none when empty).
struct Page {
  kvtest::PageSetup setup;
  Bytes records;
  TagValueTable tags = {};
  Page(int type, int pixel_format, const std::vector<int>& ids) {
    setup.options.halftone_method = 1;
    setup.options.pixel_format = pixel_format;
    setup.options.x_dpi = 2880;
    setup.options.y_dpi = 2880;
    setup.options.bits_per_dot = 1;
    setup.params.matching_type = type;
    setup.params.config_value = 5;  // KVPHOTO
    if (ids.empty()) return;
    records = {0x43, 0x57, 0x3A, 1};
    for (int v : ids) records.push_back(static_cast<uint8_t>(v));
    records.push_back(0xFE);
    records.push_back(0xFF);
    tags.count = 1;
    tags.entries[0] = {kInkIdTag, reinterpret_cast<intptr_t>(records.data())};
    setup.params.tags = &tags;
  }
};

// The stand-in's cartridges in slot order (black first) with the reference
// IDs it serves in 990, and the table channel of black.
struct Inks {
  const char* library;
  std::vector<int> reference;
  int black_channel;
};
const Inks kInks[] = {
    {"libkv418tR1.so", {44, 40, 41, 42}, 3},
    {"libkv418tR2.so", {44, 40, 41, 42, 45, 46, 43}, 5},
};

TEST(InkIdEngine, MatchingCartridgesLeaveTheTable) {
  for (const Inks& inks : kInks) {
    StandInLibrary lib(inks.library);
    // Photo page, KVPHOTO 2880 x 2880: profile 2084, curves at 2000 + 950.
    const EngineRun plain = run_setup(Page(5, 1, {}).setup);
    ASSERT_EQ(plain.result, 0) << inks.library;
    lib.standin().ClearLog();
    Page page(5, 1, inks.reference);
    const EngineRun same = run_setup(page.setup);
    EXPECT_EQ(same.result, 0) << inks.library;
    EXPECT_EQ(lib.standin().LoggedIds(STANDIN_GETLUT),
              std::vector<int>({0, 5100, 5200, 2084, 980, 990, 2950}))
        << inks.library;
    EXPECT_EQ(same.table, plain.table) << inks.library;
    EXPECT_EQ(same.grey, plain.grey) << inks.library;
  }
}

TEST(InkIdEngine, DenserBlackGoesThroughItsCurve) {
  for (const Inks& inks : kInks) {
    StandInLibrary lib(inks.library);
    for (int type : {5, 0}) {  // photo (tagged, base 2000) and graphics (legacy, base 1000)
      const EngineRun plain = run_setup(Page(type, 1, {}).setup);
      ASSERT_EQ(plain.result, 0);
      // Black reports 50 against 44: (6 - 30 + 50) / 2 = rank 13; every other
      // ink matches, rank 10, the identity row of the stand-in's curves.
      std::vector<int> ids = inks.reference;
      ids[0] = 50;
      Page page(type, 1, ids);
      const EngineRun corrected = run_setup(page.setup);
      ASSERT_EQ(corrected.result, 0) << inks.library << " type " << type;
      const Bytes curves = lib.standin().Get(STANDIN_GETLUT, type == 5 ? 2950 : 1950);
      ASSERT_GE(curves.size(), 14u * 256);
      const uint8_t* row13 = curves.data() + 13 * 256;
      Bytes expected = plain.table;
      for (size_t i = static_cast<size_t>(inks.black_channel); i < expected.size();
           i += static_cast<size_t>(plain.channels))
        expected[i] = row13[expected[i]];
      EXPECT_EQ(corrected.table, expected) << inks.library << " type " << type;
      EXPECT_NE(corrected.table, plain.table) << inks.library << " type " << type;
      if (type == 5) {
        // The grey curve's 8-bit values of black go through the same row.
        std::vector<uint16_t> grey = plain.grey;
        ASSERT_FALSE(grey.empty());
        for (size_t i = static_cast<size_t>(inks.black_channel); i < grey.size();
             i += static_cast<size_t>(plain.channels))
          grey[i] = row13[grey[i]];
        EXPECT_EQ(corrected.grey, grey) << inks.library;
      }
    }
  }
}

TEST(InkIdEngine, MonochromeTablesCompareOneId) {
  // A one-channel table has one reference ID; four reported IDs end the
  // correction after the ID data.
  StandInLibrary lib("libkv418tR1.so");
  const EngineRun plain = run_setup(Page(5, 0, {}).setup);
  lib.standin().ClearLog();
  Page page(5, 0, {60, 40, 41, 42});
  const EngineRun mono = run_setup(page.setup);
  EXPECT_EQ(mono.result, 0);
  EXPECT_EQ(lib.standin().LoggedIds(STANDIN_GETLUT), std::vector<int>({0, 3084, 980, 990}));
  EXPECT_EQ(mono.table, plain.table);
}

TEST(InkIdEngine, BrokenResourcesFailThePage) {
  struct Case {
    const char* name;
    int id;
    Bytes bytes;  // empty: the resource is removed
    int32_t result;
  };
  const Case cases[] = {
      {"ID data of neither form", 990, {0x7B, 0x7A, 0x7A, 0x7A}, kColorBadResource},
      {"ID text that does not parse",
       990,
       {'z', 'z', 'z', 'z', '<', 'x', '>', 0},
       kColorBadResource},
      {"ink map naming row 25", 980, {1, 25, 0xFE, 0xFF}, kColorBadResource},
      {"no ID data", 990, {}, 0},
      {"no correction curves", 2950, {}, 0},
  };
  for (const Case& c : cases) {
    StandInLibrary lib("libkv418tR1.so");
    if (c.bytes.empty()) {
      lib.standin().Remove(STANDIN_GETLUT, c.id);
    } else {
      lib.standin().Put(STANDIN_GETLUT, c.id, c.bytes);
    }
    Page page(5, 1, {50, 40, 41, 42});
    const EngineRun s = run_setup(page.setup, c.bytes.empty());
    EXPECT_EQ(s.result, c.result) << c.name;
    // A missing resource stops the set-up; the engine's close releases the
    // open correction.
    EXPECT_EQ(s.missing, c.bytes.empty()) << c.name;
  }
}

}  // namespace
