// The colour engine: open, the resource steps against the stand-in printer's
// resources (ids asked for, in order, from its request log), the finished
// table at known grid points, and lock, unlock, size and close.
#include "color/color_engine.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "color/color_context.h"
#include "platform/platform.h"
#include "tests/support/color_resources.h"
#include "tests/support/standin_control.h"

namespace {

using kvtest::PageSetup;

// Reaches the stand-in through the platform layer, as the renderer does.
class StandInLibrary {
 public:
  explicit StandInLibrary(const char* name) : standin_(name), saved_(global_dl_rscload) {
    global_dl_rscload = {};
    global_dl_rscload.get_lut = reinterpret_cast<GetLutFn>(dlsym(standin_.handle(), "GetLut"));
    standin_.ClearLog();
  }
  ~StandInLibrary() { global_dl_rscload = saved_; }
  kvtest::StandIn& standin() { return standin_; }

 private:
  kvtest::StandIn standin_;
  ResourceLibrary saved_;
};

// Drives one engine's set-up the way the renderer does: fetch what it asks
// for until it asks -1, a step fails or a resource is missing. A missing
// resource fails the test unless the caller expects one, and leaves result
// -1 (no engine code), so a check of the result stops before the table that
// was never built is read.
struct SetupRun {
  ColorConvContext* ctx = nullptr;
  int32_t result = 0;
  bool missing = false;
  ~SetupRun() {
    if (ctx) color_conv_close(ctx);
  }
};

void run_setup(const PageSetup& page, SetupRun& run, bool missing_expected = false) {
  int32_t id = 0;
  run.result = color_conv_open(&page.params, &page.options, nullptr, &id, &run.ctx);
  for (int steps = 0; run.result == 0 && id != -1 && steps < 16; ++steps) {
    const void* data = rsc_get_lut(id);
    if (!data) {
      run.missing = true;
      if (!missing_expected) {
        ADD_FAILURE() << "resource " << id << " is missing";
        run.result = -1;
      }
      return;
    }
    run.result = color_conv_set_resource(run.ctx, static_cast<const uint8_t*>(data), &id, 0);
  }
}

PageSetup page(int method, int pixel_format, int type, int medium, int x, int y, int bits) {
  PageSetup p;
  p.options.halftone_method = method;
  p.options.pixel_format = pixel_format;
  p.options.x_dpi = x;
  p.options.y_dpi = y;
  p.options.bits_per_dot = bits;
  p.params.matching_type = type;
  p.params.config_value = medium;
  return p;
}

// Stand-in media (configuration values): PLAIN 1, OHP 2, KVPHOTO 5, TWX 8.
// Profile ids: graphics 1000 + 20 m + r, photo 2000 + 20 m + r, monochrome
// 3000 + 20 m + r (m = value - 1; r: 720x360 0, 720x720 1, 1440x720 2,
// 2880x1440 3, 2880x2880 4). Photo rows add pre-LUT 2 (5100) and the matrix
// (5200), and pre-LUT 1 at 10 + base (5000, 6000, 7000 by tag 288).
TEST(ColorEngineSteps, ResourcesAskedInOrder) {
  uint8_t on = 1, kind2 = 2;
  TagValueTable prelut_tags = {};
  prelut_tags.count = 2;
  prelut_tags.entries[0] = {272, reinterpret_cast<intptr_t>(&on)};
  prelut_tags.entries[1] = {288, reinterpret_cast<intptr_t>(&kind2)};
  PageSetup photo_prelut1 = page(1, 1, 5, 5, 2880, 2880, 1);
  photo_prelut1.params.tags = &prelut_tags;
  struct Case {
    const char* name;
    PageSetup page;
    std::vector<int> asked;
    int32_t result;
  } cases[] = {
      {"graphics page", page(1, 1, 0, 1, 720, 360, 2), {0, 1000}, 0},
      {"GRAPH page", page(3, 1, 2, 1, 1440, 720, 2), {0, 1002}, 0},
      {"halftone method 0 is GRAPH with method 3", page(0, 1, 0, 1, 1440, 720, 2), {0, 1002}, 0},
      {"photo page: pre-LUT 2 and matrix",
       page(1, 1, 5, 5, 2880, 2880, 1),
       {0, 5100, 5200, 2084},
       0},
      {"photo page with tag 272: pre-LUT 1 first", photo_prelut1, {0, 6010, 5100, 5200, 2084}, 0},
      {"monochrome page", page(1, 0, 5, 8, 720, 720, 2), {0, 3141}, 0},
      {"no matching row", page(1, 1, 5, 5, 720, 720, 2), {0}, kColorBadResource},
  };
  for (const char* library : {"libkv418tR1.so", "libkv418tR2.so"}) {
    StandInLibrary lib(library);
    for (const Case& c : cases) {
      lib.standin().ClearLog();
      SetupRun run;
      run_setup(c.page, run);
      EXPECT_FALSE(run.missing) << c.name;
      EXPECT_EQ(run.result, c.result) << library << ": " << c.name;
      EXPECT_EQ(lib.standin().LoggedIds(STANDIN_GETLUT), c.asked) << library << ": " << c.name;
    }
  }
}

TEST(ColorEngineSteps, StandInTablesAtKnownGridPoints) {
  // The stand-in's ink model per node: the pixel asks for the densities
  // -log10(sRGB^-1(v / 255)) (at most 4); black covers (grey - 0.595) / 1.105
  // of its cells above grey density 0.595 (0.35 of black's 1.70); cyan,
  // magenta and yellow solve the rest through their densities
  // (1.30 0.42 0.16 / 0.12 1.15 0.45 / 0.03 0.10 1.00 in R G B), clipped to
  // 0..1, their sum held to the medium's limit (PLAIN 1.2, KVPHOTO 2.4). A
  // coverage becomes the ink value whose dots cover it: two bits per dot
  // split value i into the dot amounts of the three-size curve
  // (i (1-u)^2, 2 i u (1-u), i u^2 with u = i / 255, rounded) of areas 0.4,
  // 0.7, 1.0; one bit prints coverage x 255. Legacy (graphics) profiles carry
  // no gamma: the engine turns a pixel v into 255 (v / 255)^(180 / 150)
  // before the lookup, so their node q holds the inks of the pixel
  // 255 (q / 255)^(150 / 180); black, white and the primaries keep theirs.
  struct Node {
    int i, j, k;
    std::vector<int> cmyk;
  };
  struct Case {
    const char* name;
    PageSetup page;
    int grid;
    std::vector<Node> nodes;
  } cases[] = {
      // Black: C = M = Y = 1 scaled to 0.4 each. Value 140 splits into 29
      // small, 69 medium and 42 large dots: (0.4 x 29 + 0.7 x 69 + 42) / 255
      // = 0.3996; 141 covers 0.4047, so 0.4 rounds to 140. K = 255.
      {"PLAIN graphics",
       page(1, 1, 0, 1, 720, 360, 2),
       17,
       {{16, 16, 16, {0, 0, 0, 0}},
        {0, 0, 0, {140, 140, 140, 255}},
        // Cyan (0, 255, 255): densities (4, 0, 0) give C above 1 (clipped),
        // M below 0 and a little Y (0.02 of coverage, value 9).
        {0, 16, 16, {255, 0, 9, 0}},
        // Node 128 holds grey 143.6: density 0.557 each, below black's
        // start; C 0.392, M 0.311, Y 0.355 (sum 1.06, under the limit).
        {8, 8, 8, {138, 117, 129, 0}}}},
      // Black: C = M = Y = 1 scaled to the limit 2.4: 0.8 each = 204; K 255.
      {"KVPHOTO photo on 33 points",
       page(1, 1, 5, 5, 2880, 2880, 1),
       33,
       {{32, 32, 32, {0, 0, 0, 0}}, {0, 0, 0, {204, 204, 204, 255}}, {32, 0, 32, {0, 255, 0, 0}}}},
  };
  for (const Case& c : cases) {
    StandInLibrary lib("libkv418tR1.so");
    SetupRun run;
    run_setup(c.page, run);
    ASSERT_EQ(run.result, 0) << c.name;
    const ColorLut3D* lut = color_conv_get_lut(run.ctx);
    ASSERT_EQ(lut->channel_count, 4) << c.name;
    ASSERT_EQ(lut->grid_count[0], c.grid) << c.name;
    for (const Node& n : c.nodes) {
      const uint8_t* e = lut->data + ((n.i * c.grid + n.j) * c.grid + n.k) * 4;
      for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(e[ch], n.cmyk[ch]) << c.name << " node " << n.i << "," << n.j << "," << n.k;
    }
    EXPECT_EQ(lut->black_table[0], 255) << c.name;
    EXPECT_EQ(lut->black_table[255], 0) << c.name;
  }
}

TEST(ColorEngineSteps, SevenInkTableKeepsBlackInChannelFive) {
  StandInLibrary lib("libkv418tR2.so");
  SetupRun run;
  run_setup(page(1, 1, 0, 1, 720, 360, 2), run);
  ASSERT_EQ(run.result, 0);
  const ColorLut3D* lut = color_conv_get_lut(run.ctx);
  EXPECT_EQ(lut->lut_type, 4);
  EXPECT_EQ(lut->channel_count, 7);
  EXPECT_EQ(run.ctx->black_position, 5);
  // Channels C c M m Y K DY, the order in which the halftone engine hands
  // them to its planes. Cyan: the dark ink at full, no light ink, a little
  // yellow (see StandInTablesAtKnownGridPoints).
  const uint8_t* cyan = lut->data + ((0 * 17 + 16) * 17 + 16) * 7;
  const int cyan_expected[7] = {255, 0, 0, 0, 9, 0, 0};
  for (int ch = 0; ch < 7; ++ch) EXPECT_EQ(cyan[ch], cyan_expected[ch]) << ch;
  // Black: K 1 leaves density 2.30 in each channel; the solve gives Y 1.464,
  // half of which (0.732) goes to dark yellow; solving again gives C and M
  // above 1 (clipped) and Y 0.790. PLAIN's limit 1.2 scales the colour inks
  // (sum 3.522) by 0.341: C = M = 0.341 (value 125), Y 0.269 (106), DY
  // 0.249 (100); the light inks stay 0 (a dark ink at full coverage needs no
  // light ink).
  const uint8_t* black = lut->data;
  const int black_expected[7] = {125, 0, 125, 0, 106, 255, 100};
  for (int ch = 0; ch < 7; ++ch) EXPECT_EQ(black[ch], black_expected[ch]) << ch;
  EXPECT_NE(lut->extra_block, nullptr);
}

TEST(ColorEngineSteps, MonochromeTableAndDensityLimit) {
  // PLAIN monochrome (profile 3000): one black channel on the grey
  // diagonal, the black that prints the level under the ink model. The
  // legacy node 128 holds grey 255 (128 / 255)^(150 / 180) = 143.6 (see
  // StandInTablesAtKnownGridPoints), which asks for density 0.557, black
  // coverage 0.557 / 1.70 = 0.328; the cascade curve of two-bit monochrome
  // pages covers 3 i x 0.4 / 255 with small dots up to i = 85, so 0.328
  // needs i = 69.7, value 70. Method 3 with halftone id 310 also applies the
  // density limit (110 / 100): D(70) = 25500 + (10 * 185^2 + 1) / 255 =
  // 26842, so 70 becomes (255 * 70 + 134) / 268 = 67.
  struct Case {
    const char* name;
    int method;
    int diagonal8;
    int black128;
  } cases[] = {{"method 1", 1, 70, 70}, {"method 3: density limit", 3, 67, 67}};
  for (const Case& c : cases) {
    StandInLibrary lib("libkv418tR1.so");
    SetupRun run;
    run_setup(page(c.method, 0, 0, 1, 720, 360, 2), run);
    ASSERT_EQ(run.result, 0) << c.name;
    EXPECT_EQ(lib.standin().LoggedIds(STANDIN_GETLUT), (std::vector<int>{0, 3000})) << c.name;
    const ColorLut3D* lut = color_conv_get_lut(run.ctx);
    EXPECT_EQ(lut->channel_count, 1);
    EXPECT_EQ(lut->color_input, 0);
    EXPECT_EQ(lut->halftone_id, 310);
    EXPECT_EQ(lut->data[(8 * 17 + 8) * 17 + 8], c.diagonal8) << c.name;
    EXPECT_EQ(lut->black_table[128], c.black128) << c.name;
    // Between the nodes 240 and 255 (black 6 and 0), black never reaches 0 below white.
    EXPECT_EQ(lut->black_table[254], 1) << c.name;
    EXPECT_EQ(lut->black_table[255], 0) << c.name;
  }
}

TEST(ColorEngineSteps, AMissingResourceStopsTheSetUpAndCloseReleasesAll) {
  StandInLibrary lib("libkv418tR1.so");
  for (int missing : {5100, 5200, 2084}) {
    lib.standin().Reset();
    lib.standin().Remove(STANDIN_GETLUT, missing);
    SetupRun run;
    run_setup(page(1, 1, 5, 5, 2880, 2880, 1), run, true);
    EXPECT_TRUE(run.missing) << missing;
    EXPECT_EQ(run.result, 0) << missing;
  }
}

TEST(ColorEngineSteps, StepsAfterTheFinalTableAreRefused) {
  StandInLibrary lib("libkv418tR1.so");
  SetupRun run;
  run_setup(page(1, 1, 0, 1, 720, 360, 2), run);
  ASSERT_EQ(run.result, 0);
  int32_t id = 5;
  const auto* index = static_cast<const uint8_t*>(rsc_get_lut(0));
  EXPECT_EQ(color_conv_set_resource(run.ctx, index, &id, 0), kColorBadResource);
  EXPECT_EQ(color_conv_set_resource(run.ctx, nullptr, &id, 0), kColorBadResource);
  EXPECT_EQ(color_conv_set_resource(nullptr, index, &id, 0), kColorBadParams);
}

TEST(ColorEngineSteps, BrokenResourcesFailTheirStep) {
  kvtest::TagResource no_clut;
  no_clut.Add("gama", {100});
  kvtest::TagResource matrix_without_gamma;
  matrix_without_gamma.Add("clut", kvtest::le16({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  const std::string zero_row =
      "//\nh\n0 5 ED KVPHOTO 2880 2880 K5 0 1\n/\nM0 ED\n5 KVPHOTO\nK0 K1 K2 K3 K4 K5\nK0\n";
  const std::string negative_row =
      "//\nh\n-7 5 ED KVPHOTO 2880 2880 K5 0 1\n/\nM0 ED\n5 KVPHOTO\nK0 K1 K2 K3 K4 K5\nK0\n";
  auto text = [](const std::string& s) {
    std::vector<uint8_t> b(s.begin(), s.end());
    b.push_back(0);
    return b;
  };
  kvtest::Bytes zero_grid = kvtest::LegacyProfile().Build();
  zero_grid[72] = zero_grid[73] = zero_grid[74] = 0;
  struct Case {
    const char* name;
    int id;
    std::vector<uint8_t> resource;
    int32_t result;
  } cases[] = {
      {"pre-LUT 2 without clut", 5100, no_clut.Build(), kColorBadResource},
      {"matrix without gama", 5200, matrix_without_gamma.Build(), kColorBadResource},
      {"profile with zero grids", 2084, zero_grid, kColorBadResource},
      {"index row with profile id 0", 0, text(zero_row), kColorBadResource},
      {"index row with a negative profile id", 0, text(negative_row), kColorAllocFailed},
      {"index without its version mark", 0, text("no mark\n" + negative_row.substr(3)),
       kColorBadResource},
  };
  StandInLibrary lib("libkv418tR1.so");
  for (const Case& c : cases) {
    lib.standin().Reset();
    lib.standin().Put(STANDIN_GETLUT, c.id, c.resource);
    SetupRun run;
    run_setup(page(1, 1, 5, 5, 2880, 2880, 1), run);
    EXPECT_FALSE(run.missing) << c.name;
    EXPECT_EQ(run.result, c.result) << c.name;
  }
}

TEST(ColorEngineOpen, DerivesTheIndexKind) {
  struct Case {
    const char* name;
    int method, pixel_format, page_reserved, type;
    int copy_method, copy_type, kind;
  } cases[] = {
      {"method 0 becomes 3 with GRAPH", 0, 1, 0, 0, 3, 2, 4},
      {"GRAPH", 3, 1, 0, 2, 3, 2, 4},
      {"NONE", 3, 1, 0, 4, 3, 4, 4},
      {"PHOTO", 3, 1, 0, 5, 3, 5, 5},
      {"type 6", 3, 1, 0, 6, 3, 6, 6},
      {"monochrome", 3, 0, 0, 5, 3, 0, 0},
      {"reserved word 1", 3, 1, 1, 0, 3, 0, 4},
      {"reserved word 4", 3, 1, 4, 2, 3, 0, 0},
  };
  for (const Case& c : cases) {
    PageSetup p = page(c.method, c.pixel_format, c.type, 1, 720, 720, 2);
    p.params.page_reserved = c.page_reserved;
    kvtest::OpenEngine engine(p);
    ASSERT_EQ(engine.open_result(), 0) << c.name;
    EXPECT_EQ(engine.next_id(), 0) << c.name;
    const ColorConvContext* ctx = engine.ctx();
    EXPECT_EQ(ctx->state, 1) << c.name;
    EXPECT_EQ(ctx->options.halftone_method, c.copy_method) << c.name;
    EXPECT_EQ(ctx->params.matching_type, c.copy_type) << c.name;
    EXPECT_EQ(ctx->index_kind, c.kind) << c.name;
    ASSERT_NE(engine.lut(), nullptr);
    EXPECT_NE(engine.lut()->grey_curve, nullptr) << c.name;
  }
}

TEST(ColorEngineOpen, FailedAllocationsFreeEverything) {
  PageSetup p;
  for (int k = 1; k <= 5; ++k) {
    ColorConvContext* ctx = reinterpret_cast<ColorConvContext*>(0x1);
    int32_t id = 7;
    platform_fail_handle_alloc_at(k);
    EXPECT_EQ(color_conv_open(&p.params, &p.options, nullptr, &id, &ctx), kColorAllocFailed) << k;
    platform_fail_handle_alloc_at(0);
    EXPECT_EQ(ctx, nullptr) << k;
    EXPECT_EQ(id, 0) << k;
  }
  ColorConvContext* ctx = nullptr;
  int32_t id = 0;
  EXPECT_EQ(color_conv_open(nullptr, &p.options, nullptr, &id, &ctx), kColorBadParams);
  EXPECT_EQ(color_conv_open(&p.params, &p.options, nullptr, nullptr, &ctx), kColorBadParams);
}

TEST(ColorEngineLock, UnlockLockSizeAndClose) {
  StandInLibrary lib("libkv418tR1.so");
  SetupRun run;
  run_setup(page(1, 1, 5, 5, 2880, 2880, 1), run);
  ASSERT_EQ(run.result, 0);
  ColorLut3D* lut = color_conv_get_lut(run.ctx);
  uint8_t* data = lut->data;
  EXPECT_EQ(color_conv_lut_size(run.ctx), 33 * 4 * 33 * 33);
  EXPECT_EQ(color_conv_unlock(run.ctx), 0);
  EXPECT_EQ(color_conv_get_lut(run.ctx), nullptr);
  EXPECT_EQ(color_conv_unlock(run.ctx), kColorUnlockFailed);
  EXPECT_EQ(color_conv_lut_size(run.ctx), kColorLockFailed);
  EXPECT_EQ(color_conv_lock(run.ctx), 0);
  EXPECT_EQ(color_conv_get_lut(run.ctx), lut);
  EXPECT_EQ(lut->data, data);
  // Close works on an unlocked engine too.
  EXPECT_EQ(color_conv_unlock(run.ctx), 0);
  EXPECT_EQ(color_conv_close(run.ctx), 0);
  run.ctx = nullptr;
  EXPECT_EQ(color_conv_check(), 0);
}

TEST(ColorEngineLock, SizeOfAFourInputTableCountsThreeAxes) {
  kvtest::LegacyProfile p;
  p.format = 128;
  p.channels = 2;
  p.nodes = {0, 128, 255};
  p.nodes4 = {0, 60, 120, 180, 255};
  p.table = kvtest::Bytes(27 * 5 * 2, 1);
  p.ramp = kvtest::Bytes(3, 0);
  kvtest::OpenEngine engine;
  ASSERT_EQ(color_load_legacy_profile(engine.ctx(), p.Build().data()), 0);
  EXPECT_EQ(color_conv_lut_size(engine.ctx()), 3 * 2 * 3 * 3);
}

TEST(TagValues, FirstMatchAmongCountEntries) {
  TagValueTable t = {};
  t.count = 2;
  t.entries[0] = {1, 180};
  t.entries[1] = {1, 999};
  t.end = 512;
  EXPECT_EQ(find_table_value(1, &t), 180);
  EXPECT_EQ(find_table_value(512, &t), 0);  // the trailing word is not an entry
  EXPECT_EQ(find_table_value(7, &t), 0);
  t.count = 0;
  EXPECT_EQ(find_table_value(1, &t), 0);
  EXPECT_EQ(find_table_value(1, nullptr), 0);
}

}  // namespace
