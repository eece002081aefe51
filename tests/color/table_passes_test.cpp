// Table passes: the CMY operations of the GRAPH pass, matrices and gamma
// tables, the rebuild of the table with the page's adjustments, the grey
// curve and the density curve.
#include "color/table_passes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "color/color_context.h"
#include "color/image_adjust.h"
#include "platform/platform.h"
#include "tests/support/color_resources.h"

namespace {

using kvtest::Bytes;
using kvtest::OpenEngine;
using kvtest::PageSetup;

// Each row runs one operation in place on copies of its C, M and Y, then checks all three
// channels, so a channel that should stay put is tested too. The three amounts are equal within a
// row, so the results show which channels move and how far, not which of the amounts was used.
TEST(CmyOperations, Table) {
  uint8_t identity[256], zero[256] = {};
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
  struct Case {
    const char* name;
    int op;  // 0 primary, 1 secondary, 2 hue, 3 grey part
    // The amount a is a percentage. In the first row cyan leads the next channel by 200 - 100 =
    // 100 and loses 50 percent of that, which gives 150. Operation 3 is not passed the amount and
    // uses the table instead.
    int c, m, y, a;
    const uint8_t* table;
    int C, M, Y;
  } cases[] = {
      {"primary: cyan strict maximum", 0, 200, 100, 50, 50, nullptr, 150, 100, 50},
      {"primary: tie changes nothing", 0, 200, 200, 50, 50, nullptr, 200, 200, 50},
      {"secondary: cyan strict minimum", 1, 50, 100, 150, 50, nullptr, 50, 75, 125},
      {"hue +30", 2, 50, 100, 150, 30, nullptr, 50, 85, 150},
      {"hue -30", 2, 50, 100, 150, -30, nullptr, 50, 100, 135},
      {"grey part through the identity", 3, 100, 50, 200, 0, identity, 100, 50, 200},
      {"grey part through zero", 3, 100, 50, 200, 0, zero, 50, 0, 150},
  };
  for (const Case& c : cases) {
    int32_t C = c.c, M = c.m, Y = c.y;
    switch (c.op) {
      case 0:
        color_reduce_primary(&C, &M, &Y, c.a, c.a, c.a);
        break;
      case 1:
        // In the cyan row the minimum stays at 50, and the two channels above it each lose 25,
        // half of the 50 between cyan and magenta.
        color_reduce_secondary(&C, &M, &Y, c.a, c.a, c.a);
        break;
      case 2:
        // The sign picks the channel that moves: +30 lowers the middle one, 100 - 30 * 50 / 100 =
        // 85, and -30 lowers the largest one, 150 - 15 = 135.
        color_shift_hue(&C, &M, &Y, c.a, c.a, c.a);
        break;
      default:
        // The smallest channel, 50 here, goes through the table and the other two move by the same
        // difference. With 50 mapped to 0, the values 100, 50, 200 become 50, 0, 150.
        color_map_grey_part(&C, &M, &Y, c.table);
        break;
    }
    EXPECT_EQ(C, c.C) << c.name;
    EXPECT_EQ(M, c.M) << c.name;
    EXPECT_EQ(Y, c.Y) << c.name;
  }
}

TEST(MatrixStep, CombineNormaliseAndApply) {
  ColorConvContext ctx = {};
  // The two matrices use different scales: 4096 stands for 1 in the profile matrix and 16384 in
  // the other. The shift by 14 after the product removes the second scale, so the result is again
  // in units of 4096.
  const int32_t P[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  const int32_t Q[9] = {16384, 0, 0, 0, 16384, 0, 0, 0, 16384};
  std::copy(P, P + 9, ctx.profile_matrix);
  std::copy(Q, Q + 9, ctx.matrix);
  int32_t m[9];
  color_combine_matrices(&ctx, m);
  // Each row already sums to 4096, so normalising has nothing to hand out.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], P[i]) << i;
  // A row summing to 4094 after the shift gets a third of 2, rounded: 1 each.
  ctx.matrix[0] = 16384 - 8;  // (4096 * 16376) >> 14 = 4094
  color_combine_matrices(&ctx, m);
  // The correction is rounded per entry, so the row ends at 4095 + 1 + 1 = 4097 and not at exactly
  // 4096.
  EXPECT_EQ(m[0], 4095);
  EXPECT_EQ(m[1], 1);
  EXPECT_EQ(m[2], 1);

  int32_t lin[256], out[512];
  // Equal gammas of 100 give exponent 1 in both tables, so each entry must equal its index. The
  // output table has 512 entries and its values run to 511, twice as fine as the 256-entry input
  // table.
  color_build_gamma_tables(lin, out, 100, 100);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(lin[i], i);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(out[i], i);
  // (i / 511)^(100 / 200) * 511: out[128] = 255.75 -> 256.
  color_build_gamma_tables(lin, out, 200, 200);
  EXPECT_EQ(out[128], 256);
  EXPECT_EQ(lin[128], 64);  // (128 / 255)^2 * 255 = 64.25

  // Pixels are four bytes apart with the colours at offsets 1, 2 and 3. The 9 at offset 0 of both
  // pixels belongs to no channel and must come through untouched.
  ctx.layout = {4, {1, 2, 3}};
  uint8_t pixels[8] = {9, 10, 128, 255, 9, 0, 1, 2};
  color_build_gamma_tables(lin, out, 100, 100);
  const int32_t identity[9] = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
  // The last argument counts pixels, not bytes: 2 pixels of 4 bytes cover the whole array.
  color_apply_matrix(&ctx, pixels, lin, out, identity, 2);
  const uint8_t same[8] = {9, 10, 128, 255, 9, 0, 1, 2};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(pixels[i], same[i]) << i;
}

// A three-channel profile on nodes 0, 128, 255 whose entries are the node
// coordinates: looking a pixel up gives the pixel back.
kvtest::LegacyProfile identity_profile() {
  kvtest::LegacyProfile p;
  p.channels = 3;
  p.nodes = {0, 128, 255};
  // The first channel varies slowest and the last fastest, the order node() relies on when it
  // computes an offset.
  for (int r : p.nodes)
    for (int g : p.nodes)
      for (int b : p.nodes)
        p.table.insert(p.table.end(),
                       {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
  // One ramp byte per node, and one grey row of three channels per node: 3 * 3 = 9 bytes.
  p.ramp = Bytes(3, 0);
  p.grey_rows = Bytes(9, 0);
  return p;
}

const uint8_t* node(const ColorLut3D* lut, int i, int j, int k) {
  // Takes node indices, not channel values, and holds only for three nodes per axis with three
  // bytes per entry. Node (0, 1, 2) is entry (0 * 3 + 1) * 3 + 2 = 5 and starts at byte 15.
  return lut->data + ((i * 3 + j) * 3 + k) * 3;
}

TEST(Rebuild, NeutralSettingsReproduceTheProfile) {
  for (int version : {200, 500}) {
    // A new engine per version, so the second rebuild can't start from the table the first one
    // left.
    OpenEngine engine;
    ColorConvContext* ctx = engine.ctx();
    ctx->index_version = static_cast<int16_t>(version);
    // No prelut and no matrix is loaded in this test; -1 in all three ids makes the rebuild go
    // without them.
    ctx->prelut1_id = ctx->prelut2_id = ctx->matrix_id = -1;
    ctx->profile_gamma = 150;  // the level of version 500 rebuilds
    const kvtest::LegacyProfile p = identity_profile();
    ASSERT_EQ(color_load_legacy_profile(ctx, p.Build().data()), 0);
    ctx->layout = {4, {1, 2, 3}};
    ASSERT_EQ(color_rebuild_lut(ctx), 0) << version;
    const ColorLut3D* lut = engine.lut();
    for (size_t i = 0; i < p.table.size(); ++i)
      ASSERT_EQ(lut->data[i], p.table[i]) << version << " byte " << i;
  }
}

TEST(Rebuild, IdentityPrelutAndMatrixKeepTheTable) {
  // Page gamma 100 against the profile's 100: no gamma change either.
  int32_t gamma = 100;
  TagValueTable tags = {};
  tags.count = 1;
  // The entry carries the address of gamma, not its value, so gamma has to live until the rebuild
  // has run.
  tags.entries[0] = {1, reinterpret_cast<intptr_t>(&gamma)};
  PageSetup page;
  page.params.tags = &tags;
  OpenEngine engine(page);
  ColorConvContext* ctx = engine.ctx();
  ctx->index_version = 500;
  // Only the second prelut and the matrix take part. Both are loaded by hand below, the prelut
  // into slot 1, which goes with prelut2_id.
  ctx->prelut1_id = -1;
  ctx->prelut2_id = 5100;
  ctx->matrix_id = 5200;
  // Eight corner entries of a two-node grid, each equal to its own coordinates. Interpolating
  // between 0 and 255 then returns the input, so this prelut is an identity.
  Bytes corners;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k)
        for (int v : {i, j, k}) corners.push_back(static_cast<uint8_t>(255 * v));
  kvtest::TagResource prelut;
  prelut.Add("clut", kvtest::clut_tag(3, 0, {0, 255}, {0, 0, 0}, corners));
  ASSERT_EQ(color_load_prelut(ctx, prelut.Build().data(), ctx->prelut[1]), 0);
  kvtest::TagResource matrix;
  // 16384 on the diagonal is 1 in this matrix's scale, and the gamma of 100 adds no curve.
  matrix.Add("clut", kvtest::le16({16384, 0, 0, 0, 16384, 0, 0, 0, 16384}));
  matrix.Add("gama", {100});
  ASSERT_EQ(color_load_matrix(ctx, matrix.Build().data()), 0);
  const kvtest::LegacyProfile p = identity_profile();
  ASSERT_EQ(color_load_legacy_profile(ctx, p.Build().data()), 0);
  ctx->profile_gamma = 100;
  // Indices 0, 4 and 8 are the diagonal. This and the gamma are set after the profile load, so
  // they hold whatever the load stored.
  for (int i = 0; i < 9; ++i) ctx->profile_matrix[i] = i % 4 == 0 ? 4096 : 0;
  ctx->layout = {4, {1, 2, 3}};
  ASSERT_EQ(color_rebuild_lut(ctx), 0);
  for (size_t i = 0; i < p.table.size(); ++i) ASSERT_EQ(engine.lut()->data[i], p.table[i]) << i;
}

TEST(GraphPass, ControlsAndGreyRowsOnTheDiagonal) {
  struct Case {
    const char* name;
    bool tagged;
    int diagonal1;  // channel 0 of node (1, 1, 1)
  } cases[] = {{"legacy '2': grey rows on the diagonal", false, 21},
               {"tagged: the diagonal from the lookup", true, 128}};
  for (const Case& c : cases) {
    PageSetup page;
    page.params.matching_type = 2;
    OpenEngine engine(page);
    ColorConvContext* ctx = engine.ctx();
    kvtest::LegacyProfile p = identity_profile();
    // The tens digit names the node and the units digit the channel, so 21 at node (1, 1, 1) can
    // only be channel 0 of the middle grey row.
    p.grey_rows = {11, 12, 13, 21, 22, 23, 31, 32, 33};
    Bytes res;
    if (c.tagged) {
      kvtest::TagResource t('5');
      // The same control value of 50 that the legacy branch writes into its built bytes, so both
      // cases share the expectations off the diagonal.
      t.Add("dncn", {50, 0, 0, 0});
      t.Add("clut", kvtest::clut_tag(3, 1, p.nodes, {1, 2, 3}, p.table));
      Bytes rows = p.grey_rows;
      rows.insert(rows.begin(), 4, 0);  // rows at T + 8 + 0 + 0
      // The tagged profile carries the same grey rows, yet the diagonal is expected to stay at the
      // table's 128. The rows are there to show that they are not used.
      t.Add("cgry", rows);
      res = t.Build();
      ctx->format_byte = '5';
      ASSERT_EQ(color_load_tagged_profile(ctx, res.data()), 0) << c.name;
    } else {
      res = p.Build();
      res[32] = 50;  // first density control
      ASSERT_EQ(color_load_legacy_profile(ctx, res.data()), 0) << c.name;
    }
    ctx->layout = {4, {1, 2, 3}};
    ASSERT_EQ(color_graph_pass(ctx), 0) << c.name;
    const ColorLut3D* lut = engine.lut();
    EXPECT_EQ(node(lut, 1, 1, 1)[0], c.diagonal1) << c.name;
    // (0, 128, 255) is C 255, M 127, Y 0: cyan is the strict maximum and
    // loses 50 * (255 - 127) / 100 = 64, so red becomes 64.
    const uint8_t* e = node(lut, 0, 1, 2);
    EXPECT_EQ(e[0], 64) << c.name;
    // Magenta stays at 127 and yellow at 0, so green and blue come back as 255 - 127 = 128 and 255
    // - 0 = 255.
    EXPECT_EQ(e[1], 128) << c.name;
    EXPECT_EQ(e[2], 255) << c.name;
    // (255, 0, 0): magenta and yellow tie, nothing changes.
    EXPECT_EQ(node(lut, 2, 0, 0)[0], 255) << c.name;
    EXPECT_EQ(node(lut, 2, 0, 0)[1], 0) << c.name;
  }
}

TEST(Rebuild, RedOffsetSparesTheFirstAndLastNode) {
  // Red +20: the red table is v + 20 (smoothing keeps a straight line).
  PageSetup page;
  // Index 3 holds the red offset; the green and blue entries of the expected rows therefore equal
  // their node coordinates.
  page.params.adjustments[3] = 20;
  OpenEngine engine(page);
  ColorConvContext* ctx = engine.ctx();
  ctx->index_version = 200;
  ASSERT_EQ(color_load_legacy_profile(ctx, identity_profile().Build().data()), 0);
  ctx->layout = {4, {1, 2, 3}};
  ASSERT_EQ(color_rebuild_lut(ctx), 0);
  const ColorLut3D* lut = engine.lut();
  struct Case {
    const char* name;
    // Node indices, while the case names give the coordinates. Red 0 becomes 20 and 128 becomes
    // 148, but 255 + 20 is held at 255.
    int i, j, k;
    int r, g, b;
  } cases[] = {
      {"first node keeps its entry", 0, 0, 0, 0, 0, 0},
      {"(0, 0, 128)", 0, 0, 1, 20, 0, 128},
      {"(128, 0, 0)", 1, 0, 0, 148, 0, 0},
      {"(255, 128, 0)", 2, 1, 0, 255, 128, 0},
      {"last node keeps its entry", 2, 2, 2, 255, 255, 255},
  };
  for (const Case& c : cases) {
    const uint8_t* e = node(lut, c.i, c.j, c.k);
    EXPECT_EQ(e[0], c.r) << c.name;
    EXPECT_EQ(e[1], c.g) << c.name;
    EXPECT_EQ(e[2], c.b) << c.name;
  }
}

TEST(Rebuild, GreyCurveDroppedWithAChannelOffset) {
  // A tagged profile with a grey curve, rebuilt from a version 500 index.
  kvtest::TagResource t('5');
  const kvtest::LegacyProfile p = identity_profile();
  t.Add("clut", kvtest::clut_tag(3, 1, p.nodes, {1, 2, 3}, p.table));
  t.Add("gama", kvtest::le16({150}));
  Bytes e = {0, 3, 0, 3, 150, 0, 8, 0, 0, 0, 0, 0, 0, 0, 128, 255};
  // Three nodes of three channels, 16 bits each; the middle node is 100 in all channels.
  const Bytes values = kvtest::le16({0, 0, 0, 100, 100, 100, 255, 255, 255});
  e.insert(e.end(), values.begin(), values.end());
  t.Add("egry", e);
  for (bool offset : {false, true}) {
    PageSetup page;
    page.params.adjustments[4] = offset ? 5 : 0;
    OpenEngine engine(page);
    ColorConvContext* ctx = engine.ctx();
    ctx->index_version = 500;
    ctx->prelut1_id = ctx->prelut2_id = ctx->matrix_id = -1;
    ASSERT_EQ(color_load_tagged_profile(ctx, t.Build().data()), 0);
    // The curve must exist before the rebuild, otherwise finding it gone afterwards would prove
    // nothing.
    ASSERT_NE(engine.lut()->grey_curve, nullptr);
    ctx->layout = {4, {1, 2, 3}};
    ASSERT_EQ(color_rebuild_lut(ctx), 0);
    if (offset) {
      // Pointer and handle are cleared together; either one left behind would still refer to the
      // dropped curve.
      EXPECT_EQ(engine.lut()->grey_curve, nullptr);
      EXPECT_EQ(engine.lut()->grey_curve_handle, nullptr);
    } else {
      // Neutral controls at the curve's own level: the values stay.
      ASSERT_NE(engine.lut()->grey_curve, nullptr);
      // Entry 4 is channel 1 of the middle node, 1 * 3 + 1.
      EXPECT_EQ(engine.lut()->grey_curve->values[4], 100);
    }
  }
}

TEST(DensityCurve, ScaleFromTag768) {
  int32_t scale;
  TagValueTable tags = {};
  tags.count = 1;
  // The tag points at scale, which the loop sets at the start of each case, before the curve is
  // applied.
  tags.entries[0] = {768, reinterpret_cast<intptr_t>(&scale)};
  struct Case {
    const char* name;
    int32_t scale;
    int lut_type;
    int32_t result;
    // At half scale the direct way gives (512 * 200 + 512) >> 10 = 100 and the map gives 201 >> 1
    // = 100, so types 1 and 3 agree. The black entry becomes 101 >> 1 = 50.
    int byte_200;   // a table byte of 200 afterwards
    int black_100;  // a black-table entry of 100 afterwards
  } cases[] = {
      {"scale 1024 changes nothing", 1024, 1, 0, 200, 100},
      // Equal densities: f(i) = i, target (512 i + 512) >> 10, M[i] = (i + 1) >> 1.
      {"half, type 1: bytes through M", 512, 1, 0, 100, 50},
      {"half, type 3: bytes scaled", 512, 3, 0, 100, 50},
      {"type 0 refused", 512, 0, kColorBadResource, 200, 100},
  };
  for (const Case& c : cases) {
    scale = c.scale;
    PageSetup page;
    page.params.tags = &tags;
    OpenEngine engine(page);
    ColorLut3D* lut = engine.lut();
    // Eight bytes for 2 * 2 * 2 * 1 nodes of one channel, matching the counts set below. The check
    // on data[7] shows that the pass reaches the last byte.
    std::vector<uint8_t> data(8, 200);
    lut->data = data.data();
    lut->lut_type = c.lut_type;
    lut->channel_count = 1;
    for (int a = 0; a < 3; ++a) lut->grid_count[a] = 2;
    lut->grid_count[3] = 1;
    lut->density_low = lut->density_full = 100;
    lut->black_table[7] = 100;
    EXPECT_EQ(color_apply_density_curve(engine.ctx()), c.result) << c.name;
    EXPECT_EQ(data[7], c.byte_200) << c.name;
    EXPECT_EQ(lut->black_table[7], c.black_100) << c.name;
    // The vector owns these bytes and is destroyed before the engine, which was declared earlier.
    // Without this reset the engine would be torn down with a dangling table pointer.
    lut->data = nullptr;
  }
}

TEST(DensityCurve, LevelMapAndItsApplications) {
  // Equal densities: f(i) = i, so with half the scale M[i] = (i + 1) >> 1.
  int32_t map[256];
  ASSERT_EQ(density_curve_table(map, 512, 100, 100), 0);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], 1);
  EXPECT_EQ(map[2], 1);
  EXPECT_EQ(map[3], 2);
  EXPECT_EQ(map[255], 128);
  // Twice the scale: targets above f(255) = 255 keep the previous entry.
  ASSERT_EQ(density_curve_table(map, 2048, 100, 100), 0);
  EXPECT_EQ(map[127], 254);
  EXPECT_EQ(map[128], 254);
  EXPECT_EQ(map[255], 254);
  // A density pair whose divisor is 0.
  EXPECT_EQ(density_curve_table(map, 512, 0, 0), kColorBadResource);
  // Low 100 below full 200, scale 1024: M[i] is the first j with f(j) >= f(i).
  // D(v) = 51000 + (-100 (255 - v)^2 + 1) / 255 (truncated), q = D / 100:
  //   f(1) = 383 / 257 = 1, f(127) = 32607 / 445 = 73, f(128) = 32863 / 446 = 73,
  //   f(252) = 64514 / 509 = 126, f(253) = 64769 / 509 = 127, f(254) = 65025 /
  //   510 = 127, f(255) = 65280 / 510 = 128.
  // A wrapped (unsigned) difference would make every f but f(255) 0.
  ASSERT_EQ(density_curve_table(map, 1024, 200, 100), 0);
  const std::pair<int, int32_t> low_below_full[] = {{0, 0},     {1, 1},     {127, 127},
                                                    {128, 127}, {254, 253}, {255, 255}};
  for (const auto& [level, mapped] : low_below_full)
    EXPECT_EQ(map[level], mapped) << "level " << level;

  uint8_t data[3] = {200, 10, 255};
  uint8_t black[4] = {100, 3, 255, 0};
  uint16_t grey[3] = {4000, 1000, 3};
  // Type 2: bytes scaled, (512 v + 512) >> 10; black through M; grey scaled.
  EXPECT_EQ(density_curve_apply_grey(data, 3, 2, black, 4, 512, 100, 100, grey, 2), 0);
  EXPECT_EQ(std::vector<uint8_t>(data, data + 3), (std::vector<uint8_t>{100, 5, 128}));
  EXPECT_EQ(std::vector<uint8_t>(black, black + 4), (std::vector<uint8_t>{50, 2, 128, 0}));
  EXPECT_EQ(std::vector<uint16_t>(grey, grey + 3), (std::vector<uint16_t>{2000, 500, 3}));
  // A larger scale holds bytes at 255 and grey values at 4079.
  uint8_t full[1] = {200};
  uint16_t high[1] = {4000};
  EXPECT_EQ(density_curve_apply_grey(full, 1, 3, black, 0, 2048, 100, 100, high, 1), 0);
  EXPECT_EQ(full[0], 255);
  EXPECT_EQ(high[0], 4079);
  // Type 0 is refused before anything changes.
  uint8_t kept[1] = {200};
  EXPECT_EQ(density_curve_apply(kept, 1, 0, black, 4, 512, 100, 100), kColorBadResource);
  EXPECT_EQ(kept[0], 200);
}

}  // namespace

namespace {

TEST(GreyCurvePass, LevelsAdjustedAndValuesResampled) {
  // Contrast -50: T = 64 + v / 2, smoothed; node 128 becomes 127 (the first
  // and last node are not adjusted).
  PageSetup page;
  page.params.adjustments[1] = -50;
  OpenEngine engine(page);
  GreyCurve* curve = engine.lut()->grey_curve;
  ASSERT_NE(curve, nullptr);
  curve->node_count = 3;
  curve->channel_count = 1;
  curve->value_bits = 12;
  curve->nodes[0] = 0, curve->nodes[1] = 128, curve->nodes[2] = 255;
  // Three nodes of one channel at two bytes each make 6 bytes.
  curve->values_handle = handle_alloc(6);
  curve->values = static_cast<uint16_t*>(handle_lock(curve->values_handle));
  const uint16_t old_values[3] = {0, 1000, 4000};
  std::copy(old_values, old_values + 3, curve->values);
  ToneAdjust adjust = {};
  const int32_t mode = 0;
  ASSERT_EQ(color_grey_curve_pass(engine.ctx(), &page.params, &mode, 3, &adjust, 150), 0);
  // Level 127 lies in [0, 128]: (1 * 0 + 127 * 1000) / 128 = 992.
  EXPECT_EQ(curve->values[0], 0);
  // The node positions stay and the values are resampled at the adjusted levels. The division
  // drops the fraction of 992.19.
  EXPECT_EQ(curve->values[1], 992);
  EXPECT_EQ(curve->values[2], 4000);

  // Not applicable with a channel offset or on NONE pages; 515 for a layout.
  ColorConvParams offset = page.params;
  // Each variant is a copy of the page with one field changed, so the return code has a single
  // cause.
  offset.adjustments[5] = 1;
  EXPECT_EQ(color_grey_curve_pass(engine.ctx(), &offset, &mode, 3, &adjust, 150), 1024);
  ColorConvParams none = page.params;
  none.matching_type = 4;
  EXPECT_EQ(color_grey_curve_pass(engine.ctx(), &none, &mode, 3, &adjust, 150), 1024);
  EXPECT_EQ(color_grey_curve_pass(engine.ctx(), &page.params, &mode, 5, &adjust, 150), 515);
}

}  // namespace
