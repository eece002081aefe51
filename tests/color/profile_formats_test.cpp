// Colour profile formats: legacy and tagged profiles, pre-LUTs and matrices
// loaded into the engine's records, and malformed resources refused.
#include <gtest/gtest.h>

#include <vector>

#include "color/color_context.h"
#include "platform/platform.h"
#include "tests/support/color_resources.h"

namespace {

using kvtest::Bytes;
using kvtest::LegacyProfile;
using kvtest::OpenEngine;
using kvtest::PageSetup;
using kvtest::TagResource;

// Entry (i, j, k) of a g^3 table with c channels: byte ch = 10 i + 3 j + k + 50 ch.
Bytes counting_table(int g, int c) {
  // The loops run in storage order, first axis slowest and channel fastest, so entry (i, j, k)
  // starts at byte ((i * g + j) * g + k) * c. With the g = 2, c = 4 used here the largest value is
  // 10 + 3 + 1 + 150 = 164, so no byte wraps and each expected value can be worked out by hand.
  Bytes t;
  for (int i = 0; i < g; ++i)
    for (int j = 0; j < g; ++j)
      for (int k = 0; k < g; ++k)
        for (int ch = 0; ch < c; ++ch)
          t.push_back(static_cast<uint8_t>(10 * i + 3 * j + k + 50 * ch));
  return t;
}

// Baseline legacy profile for the loading tests; the malformed cases start from it and change a
// few fields. The format is a character, '2' or '3', not a number.
LegacyProfile two_node_legacy(uint8_t format) {
  LegacyProfile p;
  p.format = format;
  p.lut_type = 2;
  p.density_low = 300;  // big-endian 01 2C
  p.density_full = 100;
  p.table = counting_table(2, 4);
  // One ramp byte per grid node, while the grey rows hold one byte per node and channel: 2 * 4 =
  // 8. A test that changes the node or channel count leaves these parts at their old sizes unless
  // it sets them too.
  p.ramp = {255, 0};
  p.grey_rows = {1, 2, 3, 4, 5, 6, 7, 8};
  // Only format '3' carries memory colours. They descend from 255, so entry 0 differs from the 0
  // that the context holds when none were taken.
  if (format == '3')
    for (int i = 0; i < 256; ++i) p.memory_colours.push_back(static_cast<uint8_t>(255 - i));
  p.extra = {4, 0, 0, 0, 1, 0, 0x21, 0x03, 0xFB, 0x69, 0xF7, 0xDC};
  return p;
}

// Matching type 2 is what makes both loaders take grey rows and memory colours; on the default
// page they leave the grey rows alone.
PageSetup graph_page() {
  PageSetup page;
  page.params.matching_type = 2;
  return page;
}

// Pixel format 0 selects the monochrome path, which rewrites part of the loaded table. The ink set
// then decides whether the ramp is used as it stands (0) or corrected by the two densities (1 in
// these tests).
PageSetup mono_page(int ink_set) {
  PageSetup page;
  page.options.pixel_format = 0;
  page.options.ink_set = ink_set;
  return page;
}

// Patches single header bytes of a built profile and follows each into the context or the table
// record. The ids set on the context beforehand must come out in the table, because the loader
// copies them there.
TEST(LegacyProfile, HeaderTableAndExtraBlock) {
  OpenEngine engine;
  ColorConvContext* ctx = engine.ctx();
  ctx->profile_id = 1234;
  ctx->halftone_id = 701;
  Bytes res = two_node_legacy('2').Build();
  // Byte 200 must stay 200, whereas the hue byte 0xF6 is read as signed: 246 - 256 = -10. The
  // tagged loader differs here, since it reads its density bytes as signed too.
  res[32] = 200;   // density controls are unsigned
  res[36] = 0xF6;  // hue -10
  res[39] = 0x05;
  res[42] = 0xFD;  // legacy -3
  ASSERT_EQ(color_load_legacy_profile(ctx, res.data()), 0);
  const ColorLut3D* lut = engine.lut();
  EXPECT_EQ(lut->lut_type, 1);  // type 2 is stored as 1
  EXPECT_EQ(lut->channel_count, 4);
  EXPECT_EQ(lut->color_input, 1);
  EXPECT_EQ(lut->density_low, 300);
  EXPECT_EQ(lut->density_full, 100);
  // two_node_legacy sets none of these four values, so they come from the builder. They are
  // separate from controls.legacy, which is checked further down with the patched byte.
  const int legacy[4] = {1, -2, 3, -4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lut->legacy_values[i], legacy[i]);
  // A profile with three inputs still has a fourth axis in the record, with a single node, so the
  // entry count is the product of all four: 2 * 2 * 2 * 1 = 8.
  const int grid[4] = {2, 2, 2, 1};
  for (int a = 0; a < 4; ++a) EXPECT_EQ(lut->grid_count[a], grid[a]);
  EXPECT_EQ(lut->grid_nodes[2][1], 255);
  EXPECT_EQ(lut->profile_id, 1234);
  EXPECT_EQ(lut->halftone_id, 701);
  // With four channels black is the last one, channel 3. The six-channel type-4 profile puts it in
  // channel 5 instead.
  EXPECT_EQ(ctx->black_position, 3);
  EXPECT_EQ(ctx->format_byte, '2');
  EXPECT_EQ(ctx->controls.density[0], 200);
  EXPECT_EQ(ctx->controls.hue[0], -10);
  EXPECT_EQ(ctx->controls.chroma, 5);
  EXPECT_EQ(ctx->controls.legacy[0], -3);
  // Node (1, 0, 1), channel 2: 10 + 0 + 1 + 100.
  EXPECT_EQ(lut->data[((1 * 2 + 0) * 2 + 1) * 4 + 2], 111);
  ASSERT_NE(lut->extra_block, nullptr);
  EXPECT_EQ(lut->extra_block[6], 0x21);
  EXPECT_EQ(lut->extra_block[11], 0xDC);
  EXPECT_EQ(lut->grey_curve, nullptr);
  EXPECT_EQ(lut->grey_curve_handle, nullptr);
  // Not a GRAPH page: neither grey rows nor memory colours are taken.
  EXPECT_EQ(ctx->grey_rows[0], 0);
  EXPECT_EQ(ctx->memory_colors[0], 0);
}

// Both formats deliver the grey rows on such a page, but memory colours arrive only with format 3,
// where entry 0 is 255 - 0. With format 2 the context keeps its 0.
TEST(LegacyProfile, GraphPageTakesGreyRowsAndMemoryColours) {
  struct Case {
    const char* name;
    uint8_t format;
    int grey_row0;
    int memory0;
  } cases[] = {{"format 2", '2', 1, 0}, {"format 3", '3', 1, 255}};
  for (const Case& c : cases) {
    OpenEngine engine(graph_page());
    // The built resource is a temporary that is gone after this statement, so the checks below
    // rely on the engine holding its own copy of what it loaded.
    ASSERT_EQ(color_load_legacy_profile(engine.ctx(), two_node_legacy(c.format).Build().data()), 0);
    EXPECT_EQ(engine.ctx()->grey_rows[0], c.grey_row0) << c.name;
    EXPECT_EQ(engine.ctx()->grey_rows[7], 8) << c.name;
    EXPECT_EQ(engine.ctx()->memory_colors[0], c.memory0) << c.name;
  }
}

// A type-4 table of six channels (black in channel 5) whose ramp bytes are
// the node positions: the density formula is then visible at known values.
LegacyProfile type4_mono(int low, int full) {
  // Seven uneven nodes include both ends and their neighbours 1 and 254, where rounding and
  // clamping show first. The table size follows from them: 7^3 entries of six channels.
  LegacyProfile p;
  p.lut_type = 4;
  p.channels = 6;
  p.density_low = low;
  p.density_full = full;
  p.nodes = {0, 1, 64, 128, 192, 254, 255};
  // The filler 0x77 is neither 0 nor a ramp value, so an entry that the monochrome path wrote can
  // be told from one it left alone.
  p.table = Bytes(7 * 7 * 7 * 6, 0x77);
  p.ramp = {0, 1, 64, 128, 192, 254, 255};
  p.grey_rows = Bytes(7 * 6, 0);
  return p;
}

// Each ramp value v becomes (255 v + d / 2) / d, where d is D(v) / 100 in whole numbers and D
// falls from the low to the full density as v rises. For low 200 and v = 64, D = 25500 + 100 *
// 191^2 / 255 = 39806, d = 398, and (16320 + 199) / 398 = 41. At v = 255 only the full density
// counts, so 100 leaves 255 as it is.
TEST(LegacyProfile, MonochromeRampOnTheGreyDiagonal) {
  struct Case {
    const char* name;
    int ink_set;
    int low, full;
    int black[7];
  } cases[] = {
      {"ink set 0: the ramp as it stands", 0, 150, 100, {0, 1, 64, 128, 192, 254, 255}},
      {"equal densities leave it", 1, 100, 100, {0, 1, 64, 128, 192, 254, 255}},
      // D(64) = 25500 + (50 * 191^2 + 1) / 255 = 32653; (255 * 64 + 163) / 326 = 50.
      {"low 150, full 100", 1, 150, 100, {0, 1, 50, 114, 187, 254, 255}},
      {"low 200, full 100", 1, 200, 100, {0, 1, 41, 103, 181, 254, 255}},
      // Both 80: (255 v + 102) / 204; 254 -> 318 and 255 -> 319 clamp at 255.
      {"densities below 100 clamp at 255", 1, 80, 80, {0, 1, 80, 160, 240, 255, 255}},
  };
  for (const Case& c : cases) {
    OpenEngine engine(mono_page(c.ink_set));
    ASSERT_EQ(color_load_legacy_profile(engine.ctx(), type4_mono(c.low, c.full).Build().data()), 0)
        << c.name;
    const ColorLut3D* lut = engine.lut();
    // A monochrome page clears the colour flag that the same kind of profile gets as 1 on the
    // default page.
    EXPECT_EQ(lut->color_input, 0);
    EXPECT_EQ(engine.ctx()->black_position, 5);
    for (int j = 0; j < 7; ++j) {
      // Node (j, j, j) is entry j * (7 * 7 + 7 + 1) = 57 j, and an entry has six bytes, so node 1
      // starts at byte 342. These seven entries are the ones the ramp goes into.
      const uint8_t* e = lut->data + j * (49 + 7 + 1) * 6;
      // The ramp goes into black alone; the five other channels are cleared so that grey is
      // printed without colour ink.
      for (int ch = 0; ch < 5; ++ch) EXPECT_EQ(e[ch], 0) << c.name << " node " << j;
      EXPECT_EQ(e[5], c.black[j]) << c.name << " node " << j;
    }
    // Off the diagonal the table is untouched.
    EXPECT_EQ(lut->data[6 * 1], 0x77) << c.name;
  }
}

// Format 128 adds a fourth input axis with its own node list, which here is longer than the
// two-node colour axes. The table is loaded once as it stands and once for a monochrome page, to
// show which entries the latter rewrites.
TEST(LegacyProfile, FourInputFormatWithFiveFourthAxisNodes) {
  LegacyProfile p;
  p.format = 128;
  p.channels = 2;
  // Five uneven positions, so that a loader which took the colour nodes or even steps for this
  // axis would fail the checks on nodes 1 and 4.
  p.nodes4 = {0, 60, 120, 180, 255};
  // 2 * 2 * 2 * 5 entries of two channels; channel 1 of node (0,0,0,l) = 10 + l.
  for (int n = 0; n < 8; ++n)
    for (int l = 0; l < 5; ++l)
      p.table.insert(p.table.end(), {static_cast<uint8_t>(200 + l), static_cast<uint8_t>(10 + l)});
  // The ramp is all zero, yet channel 1 of entry 2 is still 12 on the monochrome page. With four
  // inputs the black values therefore come from the table along the fourth axis and not from the
  // ramp.
  p.ramp = {0, 0};
  for (bool mono : {false, true}) {
    OpenEngine engine(mono ? mono_page(1) : PageSetup());
    ASSERT_EQ(color_load_legacy_profile(engine.ctx(), p.Build().data()), 0);
    const ColorLut3D* lut = engine.lut();
    EXPECT_EQ(lut->grid_count[3], 5);
    EXPECT_EQ(lut->channel_count, 2);
    EXPECT_EQ(lut->grid_nodes[3][1], 60);
    EXPECT_EQ(lut->grid_nodes[3][4], 255);
    // Data starts at 77 + 3 * 2 + 5: entry (0,0,0,1).
    EXPECT_EQ(lut->data[1 * 2 + 1], 11);
    // On a monochrome page, equal densities make the inverse curve the
    // identity: the first g4 entries keep only their last channel.
    EXPECT_EQ(lut->data[2 * 2 + 0], mono ? 0 : 202);
    // 10 + l with l = 2, the same in both runs: the monochrome step clears the other channel of
    // this entry but keeps the last one.
    EXPECT_EQ(lut->data[2 * 2 + 1], 12);
    // Entry (0,0,1,0) is not one of them.
    EXPECT_EQ(lut->data[5 * 2 + 0], 200);
  }
}

// A tagged profile: 2x2x2 table of four channels, ids C M K Y.
TagResource tagged_profile(bool grey_curve, bool memory_colours) {
  // The order of the Add calls is part of the contract: the span test below addresses entries by
  // index, with "clut" as 5, "mlut" as 6, "cgry" as 7 and "gama" as 9. A new tag belongs at the
  // end, where the optional ones are appended. In the offsets noted here T is the start of the
  // tag's data, and the bytes passed to Add begin at T + 4.
  TagResource t('5');
  t.Add("dncn", {5, 0xFB, 0, 1});
  t.Add("hucn", {1, 2, 0xFF});
  t.Add("chcn", {0xF8});
  // The two density tags hold different pairs, so that the table shows which of them was read.
  t.Add("cdbg", kvtest::le16({120, 100}));
  t.Add("mdbg", kvtest::le16({140, 200}));
  t.Add("clut", kvtest::clut_tag(4, 2, {0, 255}, {1, 2, 0, 3}, counting_table(2, 4)));
  t.Add("mlut", {0, 0, 0, 1, 9, 240, 15});                    // ramp at T + 8 + 1
  t.Add("cgry", {0, 2, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});  // rows at T + 8 + 2
  t.Add("cspc", kvtest::le16({4096, 1, 2, 3, 4096, 5, 6, 7, -4096}));
  t.Add("gama", kvtest::le16({180}));
  // No loader knows this tag. It has to be passed over without failing the load, and it still
  // counts as one of the 11 directory entries.
  t.Add("xxxx", {1, 2, 3});
  if (memory_colours) {
    // Two bytes precede the 256 colours, which run from 0 to 127. Entry 0 being 0 proves that the
    // tag was read, since the context holds 0xFF there without it.
    Bytes g = {0, 0};
    for (int i = 0; i < 256; ++i) g.push_back(static_cast<uint8_t>(i / 2));
    t.Add("gmcn", g);
  }
  if (grey_curve) {
    // n = 2 channels, m = 3 nodes, level -5, 8 bits; nodes after T+14+n.
    Bytes e = {0, 2, 0, 3};
    Bytes level = kvtest::le16({-5});
    e.insert(e.end(), level.begin(), level.end());
    // Value width 8, then five filler bytes, then the nodes 0, 128 and 255. They start at byte 12
    // of this payload, which is T + 16 = T + 14 + n for n = 2.
    e.insert(e.end(), {8, 0, 0, 0, 0, 0, 0, 128, 255});
    // One 16-bit value per channel and node, 2 * 3 = 6 in all. The last is 65535, which would come
    // out as -1 if the reader took the values as signed.
    Bytes values = kvtest::le16({10, 20, 300, 400, 4000, 65535});
    e.insert(e.end(), values.begin(), values.end());
    t.Add("egry", e);
  }
  return t;
}

// Loads every known tag except "gmcn" on a default page. Ids set on the context beforehand are
// expected in the table record, as with the legacy loader.
TEST(TaggedProfile, TagsIntoTableAndContext) {
  OpenEngine engine;
  ColorConvContext* ctx = engine.ctx();
  ctx->dot_curve_id = 801;
  ctx->halftone_id2 = 5;
  ASSERT_EQ(color_load_tagged_profile(ctx, tagged_profile(true, false).Build().data()), 0);
  const ColorLut3D* lut = engine.lut();
  EXPECT_EQ(lut->lut_type, 1);
  EXPECT_EQ(lut->channel_count, 4);
  EXPECT_EQ(lut->grid_count[3], 1);
  // Ids past the table's own four channels are filled with 0xFF, up to the last slot, 15.
  const uint8_t ids[6] = {1, 2, 0, 3, 0xFF, 0xFF};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(lut->channel_ids[i], ids[i]) << i;
  EXPECT_EQ(lut->channel_ids[15], 0xFF);
  // Black is in the third channel here, so its position must come from the "clut" data and cannot
  // be assumed to be the last channel as in a legacy table.
  EXPECT_EQ(ctx->black_position, 2);
  EXPECT_EQ(lut->data[((1 * 2 + 1) * 2 + 1) * 4 + 3], 10 + 3 + 1 + 150);
  EXPECT_EQ(lut->dot_curve_id, 801);
  EXPECT_EQ(lut->halftone_id2, 5);
  EXPECT_EQ(lut->extra_block, nullptr);
  EXPECT_EQ(ctx->controls.density[1], -5);
  EXPECT_EQ(ctx->controls.hue[2], -1);
  EXPECT_EQ(ctx->controls.chroma, -8);
  EXPECT_EQ(ctx->profile_gamma, 180);
  EXPECT_EQ(ctx->profile_matrix[0], 4096);
  EXPECT_EQ(ctx->profile_matrix[8], -4096);
  // 0xFF marks memory colours as absent. The legacy loader leaves 0 in the same place.
  EXPECT_EQ(ctx->memory_colors[0], 0xFF);  // no "gmcn"
  const GreyCurve* curve = lut->grey_curve;
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->channel_count, 2);
  EXPECT_EQ(curve->node_count, 3);
  EXPECT_EQ(curve->level, -5);
  EXPECT_EQ(curve->value_bits, 8);
  EXPECT_EQ(curve->nodes[1], 128);
  const uint16_t values[6] = {10, 20, 300, 400, 4000, 65535};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(curve->values[i], values[i]) << i;
}

// The same profile is loaded twice and only the ink set differs, so the choice between the two
// density tags cannot depend on anything in the resource.
TEST(TaggedProfile, DensityPairByInkSet) {
  struct Case {
    const char* name;
    int ink_set;
    int low, full;
  } cases[] = {{"colour ink set reads cdbg", 4, 120, 100}, {"ink set 0 reads mdbg", 0, 140, 200}};
  for (const Case& c : cases) {
    PageSetup page;
    page.options.ink_set = c.ink_set;
    OpenEngine engine(page);
    ASSERT_EQ(color_load_tagged_profile(engine.ctx(), tagged_profile(false, false).Build().data()),
              0);
    EXPECT_EQ(engine.lut()->density_low, c.low) << c.name;
    EXPECT_EQ(engine.lut()->density_full, c.full) << c.name;
  }
}

TEST(TaggedProfile, WithoutGreyCurveTheBlockIsReleased) {
  OpenEngine engine;
  ASSERT_EQ(color_load_tagged_profile(engine.ctx(), tagged_profile(false, false).Build().data()),
            0);
  // Pointer and handle have to be cleared together: a handle left behind would be freed later or
  // leak, and a pointer left behind would look like a loaded curve.
  EXPECT_EQ(engine.lut()->grey_curve, nullptr);
  EXPECT_EQ(engine.lut()->grey_curve_handle, nullptr);
}

// Ends of both blocks are checked, since a start that is off by one header byte would shift the
// whole run. Colour 255 is 255 / 2 = 127.
TEST(TaggedProfile, GraphPageTakesGreyRowsAndMemoryColours) {
  OpenEngine engine(graph_page());
  ASSERT_EQ(color_load_tagged_profile(engine.ctx(), tagged_profile(false, true).Build().data()), 0);
  EXPECT_EQ(engine.ctx()->grey_rows[0], 1);
  EXPECT_EQ(engine.ctx()->grey_rows[7], 8);
  EXPECT_EQ(engine.ctx()->memory_colors[0], 0);
  EXPECT_EQ(engine.ctx()->memory_colors[255], 127);
}

// Ink set 0 uses the ramp without density correction, so its bytes 240 and 15 appear unchanged.
TEST(TaggedProfile, MonochromePageGetsTheRampInTheBlackChannel) {
  OpenEngine engine(mono_page(0));
  ASSERT_EQ(color_load_tagged_profile(engine.ctx(), tagged_profile(false, false).Build().data()),
            0);
  const ColorLut3D* lut = engine.lut();
  // Diagonal nodes (0,0,0) and (1,1,1): black (channel 2) from the ramp 240, 15.
  const uint8_t first[4] = {0, 0, 240, 0};
  const uint8_t last[4] = {0, 0, 15, 0};
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(lut->data[ch], first[ch]);
    // Entry 7 is (1 * 2 + 1) * 2 + 1, the node (1, 1, 1), which is the last of the eight.
    EXPECT_EQ(lut->data[7 * 4 + ch], last[ch]);
  }
}

// Without a grid the table has no size, and this loader reports that as a failed allocation. The
// pre-LUT and matrix loaders answer a missing "clut" with kColorBadResource, so callers cannot
// expect one code for both.
TEST(TaggedProfile, WithoutClutTheEmptyTableIsRefused) {
  OpenEngine engine;
  TagResource t('5');
  t.Add("gama", kvtest::le16({180}));
  EXPECT_EQ(color_load_tagged_profile(engine.ctx(), t.Build().data()), kColorAllocFailed);
}

// Three channels on a 3-node grid {0, 100, 255}: entry = (i, j, k) * 100.
TagResource prelut_resource(int channels) {
  // Channel 0 follows i, channel 1 follows j and the rest follow k, which makes a swapped axis
  // visible. The largest value is 200, so the bytes do not wrap. Passing two channels builds the
  // resource that must be refused.
  Bytes table;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        for (int ch = 0; ch < channels; ++ch)
          table.push_back(static_cast<uint8_t>(ch == 0 ? 100 * i : ch == 1 ? 100 * j : 100 * k));
  TagResource t;
  t.Add("clut", kvtest::clut_tag(channels, 0, {0, 100, 255},
                                 Bytes(static_cast<size_t>(channels), 0), table));
  return t;
}

TEST(Prelut, LoadsNodesAndTable) {
  OpenEngine engine;
  ClutTable* table = engine.ctx()->prelut[0];
  ASSERT_EQ(color_load_prelut(engine.ctx(), prelut_resource(3).Build().data(), table), 0);
  EXPECT_EQ(table->channel_count, 3);
  EXPECT_EQ(table->grid_count[2], 3);
  // The resource gives one node list, and the loader repeats it for each of the three axes.
  EXPECT_EQ(table->nodes[1][1], 100);
  EXPECT_EQ(table->nodes[2][2], 255);
  ASSERT_NE(table->data, nullptr);
  // Entry (2, 1, 0): 200, 100, 0.
  EXPECT_EQ(table->data[((2 * 3 + 1) * 3 + 0) * 3 + 0], 200);
  EXPECT_EQ(table->data[((2 * 3 + 1) * 3 + 0) * 3 + 1], 100);
}

// The second table is larger, 2^3 * 4 = 32 bytes against 24. Byte 31 exists only if the loader
// replaced the first block instead of reusing it.
TEST(Prelut, RepeatedClutKeepsTheLaterOne) {
  OpenEngine engine;
  TagResource t;
  t.Add("clut", kvtest::clut_tag(3, 0, {0, 255}, {0, 0, 0}, Bytes(24, 9)));
  t.Add("clut", kvtest::clut_tag(4, 0, {0, 255}, {0, 0, 0, 0}, Bytes(32, 7)));
  ClutTable* table = engine.ctx()->prelut[1];
  ASSERT_EQ(color_load_prelut(engine.ctx(), t.Build().data(), table), 0);
  EXPECT_EQ(table->channel_count, 4);
  EXPECT_EQ(table->data[31], 7);
}

// In a matrix resource the "clut" tag holds nine signed 16-bit coefficients and no grid, and
// "gama" is a single byte where a tagged profile has two. Either tag alone is refused.
TEST(MatrixResource, NeedsBothTags) {
  const Bytes coefficients = kvtest::le16({16384, -2, 3, 4, 16384, 6, 7, 8, -16384});
  struct Case {
    const char* name;
    bool clut, gamma;
    int32_t result;
  } cases[] = {{"both", true, true, 0},
               {"clut without gama", true, false, kColorBadResource},
               {"gama without clut", false, true, kColorBadResource}};
  for (const Case& c : cases) {
    OpenEngine engine;
    TagResource t;
    if (c.clut) t.Add("clut", coefficients);
    if (c.gamma) t.Add("gama", {200});
    EXPECT_EQ(color_load_matrix(engine.ctx(), t.Build().data()), c.result) << c.name;
    // After a refusal only the return code is specified, so the context is not looked at.
    if (c.result != 0) continue;
    EXPECT_EQ(engine.ctx()->matrix[1], -2);
    EXPECT_EQ(engine.ctx()->matrix[8], -16384);
    EXPECT_EQ(engine.ctx()->matrix_gamma, 200);
  }
}

// Resources whose counts, grids or offsets do not describe a usable table.
TEST(MalformedResources, RefusedWithBadResourceData) {
  // Takes a plain function pointer, so the lambdas in the table below may not capture anything;
  // they work on the profile they are given.
  auto legacy = [](void (*change)(LegacyProfile&)) {
    LegacyProfile p = two_node_legacy('2');
    change(p);
    return p.Build();
  };
  // The table is sized to match the channels and nodes, so nothing but the tested count or node
  // list is wrong with the resource.
  auto tagged_clut = [](int channels, std::vector<int> nodes) {
    TagResource t('5');
    const size_t g = nodes.size();
    t.Add("clut", kvtest::clut_tag(channels, 1, nodes, Bytes(static_cast<size_t>(channels), 1),
                                   Bytes(g * g * g * static_cast<size_t>(channels), 0)));
    return t.Build();
  };
  // Bytes 20 to 23 hold the tag count. The directory follows at byte 24 with eight bytes per
  // entry, and the offset is the second half of each, so the first offset is at byte 28, low byte
  // first.
  Bytes huge_count = tagged_profile(false, false).Build();
  huge_count[20] = huge_count[21] = huge_count[22] = huge_count[23] = 0xFF;
  Bytes far_offset = tagged_profile(false, false).Build();
  far_offset[28 + 3] = 0x40;  // first tag at 1 GiB
  std::vector<int> nodes65;
  // These 65 positions ascend in steps of 3 or 4 from 0 to exactly 255. The list would be valid
  // but for its length, so only the limit on the count can refuse it.
  for (int i = 0; i < 65; ++i) nodes65.push_back(i * 255 / 64);

  struct Case {
    const char* name;
    Bytes resource;
    bool tagged;
  } cases[] = {
      {"legacy: one node per axis", legacy([](LegacyProfile& p) {
         p.nodes = {0};
         p.table = Bytes(4);
         p.ramp = {0};
       }),
       false},
      {"legacy: 65 nodes", legacy([](LegacyProfile& p) {
         std::vector<int> n;
         for (int i = 0; i < 65; ++i) n.push_back(i * 255 / 64);
         p.nodes = n;
       }),
       false},
      {"legacy: 17 channels", legacy([](LegacyProfile& p) { p.channels = 17; }), false},
      {"legacy: no channels", legacy([](LegacyProfile& p) { p.channels = 0; }), false},
      {"legacy: nodes not ascending", legacy([](LegacyProfile& p) {
         // Four nodes would need 4^3 * 4 = 256 table bytes while the profile keeps its 32. The
         // node check has to refuse it before the table is read.
         p.nodes = {0, 200, 100, 255};
       }),
       false},
      {"legacy: last node below 255", legacy([](LegacyProfile& p) {
         p.nodes = {0, 254};
       }),
       false},
      {"legacy: type 4 with four channels", legacy([](LegacyProfile& p) { p.lut_type = 4; }),
       false},
      {"legacy: extra block of 1 MiB",
       legacy([](LegacyProfile& p) { p.extra = Bytes(1 << 20, 0); }), false},
      {"tagged: 65 nodes", tagged_clut(4, nodes65), true},
      {"tagged: 17 channels", tagged_clut(17, {0, 255}), true},
      {"tagged: first node above 0", tagged_clut(4, {1, 255}), true},
      {"tagged: repeated node", tagged_clut(4, {0, 128, 128, 255}), true},
      {"tagged: tag count past any table", huge_count, true},
      {"tagged: tag offset past any resource", far_offset, true},
  };
  // Besides the code, every case checks that no table was left behind, so a refused profile cannot
  // be mistaken for a loaded one.
  for (const Case& c : cases) {
    OpenEngine engine;
    const int32_t rc = c.tagged ? color_load_tagged_profile(engine.ctx(), c.resource.data())
                                : color_load_legacy_profile(engine.ctx(), c.resource.data());
    EXPECT_EQ(rc, kColorBadResource) << c.name;
    EXPECT_EQ(engine.lut()->data, nullptr) << c.name;
  }

  // Unequal grids on the colour axes of a legacy profile.
  {
    OpenEngine engine;
    Bytes res = two_node_legacy('2').Build();
    // Byte 73 is one of the axis counts in the header. Changing it to 3 leaves the colour axes
    // unequal, although each count is valid by itself.
    res[73] = 3;
    EXPECT_EQ(color_load_legacy_profile(engine.ctx(), res.data()), kColorBadResource);
  }
  // Pre-LUTs: fewer than three channels, no "clut", a 65-node axis.
  {
    OpenEngine engine;
    ClutTable* table = engine.ctx()->prelut[0];
    EXPECT_EQ(color_load_prelut(engine.ctx(), prelut_resource(2).Build().data(), table),
              kColorBadResource);
    TagResource no_clut;
    no_clut.Add("gama", {100});
    EXPECT_EQ(color_load_prelut(engine.ctx(), no_clut.Build().data(), table), kColorBadResource);
    TagResource big;
    // All 65^3 * 3 bytes are really present, so the refusal can only be due to the number of
    // nodes.
    big.Add("clut", kvtest::clut_tag(3, 0, nodes65, {0, 0, 0}, Bytes(65 * 65 * 65 * 3, 0)));
    EXPECT_EQ(color_load_prelut(engine.ctx(), big.Build().data(), table), kColorBadResource);
    EXPECT_EQ(table->data, nullptr);
  }
}

// Tag offsets reach no further than the resource's own tags can span: the
// table, then per entry the longest data its tag can have, a "clut" with
// the table bytes its header gives. Each resource is padded to that span by
// hand, so a read past it is a heap over-read.
TEST(MalformedResources, TagOffsetsStayWithinTheSpan) {
  // The three loaders share the directory layout but know different tags, so each has its own
  // span. A tag longer or shorter than its maximum does not change the span; apart from the entry
  // count, only the table bytes of "clut" depend on the resource.
  enum Kind { kProfile, kPrelut, kMatrix };
  // Profile: 11 entries (24 + 88), dncn 8 + hucn 7 + chcn 5 + cdbg 8 + mdbg 8
  // + clut 283 + mlut 327 + cgry 1542 + cspc 22 + gama 6, the 32 table bytes.
  constexpr uint32_t kProfileSpan = 2360;
  // Pre-LUT: one entry (24 + 8), clut 218 and 27 x 3 table bytes.
  constexpr uint32_t kPrelutSpan = 331;
  // Matrix: two entries (24 + 16), clut 22, gama 5.
  constexpr uint32_t kMatrixSpan = 67;
  struct Case {
    const char* name;
    Kind kind;
    int entry;
    uint32_t offset;
    int32_t result;
  } cases[] = {
      {"gama ends at the span", kProfile, 9, kProfileSpan - 6, 0},
      {"gama one byte past the span", kProfile, 9, kProfileSpan - 5, kColorBadResource},
      {"clut at the span", kProfile, 5, kProfileSpan, kColorBadResource},
      {"clut at 16 MiB", kProfile, 5, 1u << 24, kColorBadResource},
      {"mlut ramp ends at the span", kProfile, 6, kProfileSpan - 11, 0},
      {"mlut ramp one byte past the span", kProfile, 6, kProfileSpan - 10, kColorBadResource},
      {"cgry at 1 MiB", kProfile, 7, 1u << 20, kColorBadResource},
      {"pre-LUT table ends at the span", kPrelut, 0, kPrelutSpan - 103, 0},
      {"pre-LUT table one byte past the span", kPrelut, 0, kPrelutSpan - 102, kColorBadResource},
      {"matrix gama ends at the span", kMatrix, 1, kMatrixSpan - 5, 0},
      {"matrix clut one byte past the span", kMatrix, 0, kMatrixSpan - 21, kColorBadResource},
  };
  for (const Case& c : cases) {
    Bytes res;
    uint32_t span = 0;
    if (c.kind == kProfile) {
      res = tagged_profile(false, false).Build();
      span = kProfileSpan;
    } else if (c.kind == kPrelut) {
      res = prelut_resource(3).Build();
      span = kPrelutSpan;
    } else {
      TagResource t;
      t.Add("clut", kvtest::le16({16384, 0, 0, 0, 16384, 0, 0, 0, 16384}));
      t.Add("gama", {200});
      res = t.Build();
      span = kMatrixSpan;
    }
    // The builder adds 64 bytes at the end. They have to go before the padding, or an over-read of
    // a few bytes would land in them unnoticed.
    res.resize(res.size() - 64);  // without the builder's slack
    ASSERT_LE(res.size(), span) << c.name;
    res.resize(span, 0);
    // The tag moves with its data, as far as the span holds it.
    const Bytes before = res;
    // Two bytes of the old offset are enough, since no resource here is longer than 2360 bytes.
    const uint32_t from = static_cast<uint32_t>(before[28 + 8 * c.entry]) |
                          static_cast<uint32_t>(before[29 + 8 * c.entry]) << 8;
    // Copies from the saved bytes because source and target may overlap. For an offset beyond the
    // span the loop does not run at all, and the entry then points at nothing in the buffer.
    for (uint32_t i = 0; c.offset + i < span && from + i < span; ++i)
      res[c.offset + i] = before[from + i];
    // Offsets are stored low byte first. Only this entry changes, so the other tags stay where the
    // builder put them.
    for (int i = 0; i < 4; ++i)
      res[28 + 8 * c.entry + i] = static_cast<uint8_t>(c.offset >> (8 * i));
    OpenEngine engine;
    int32_t rc = 0;
    if (c.kind == kProfile) rc = color_load_tagged_profile(engine.ctx(), res.data());
    if (c.kind == kPrelut) rc = color_load_prelut(engine.ctx(), res.data(), engine.ctx()->prelut[0]);
    if (c.kind == kMatrix) rc = color_load_matrix(engine.ctx(), res.data());
    EXPECT_EQ(rc, c.result) << c.name;
  }
}

// A legacy extra block lies within the profile's parts or right after them.
TEST(MalformedResources, LegacyExtraBlockWithinTheProfile) {
  // Header 76, nodes 6, table 32, ramp 2, grey rows 8: the parts end at 124.
  struct Case {
    // The offset 124 is 76 + 6 + 32 + 2 + 8. It is the last start allowed, so 125 tests the first
    // one past it.
    const char* name;
    uint32_t offset;
    int32_t result;
  } cases[] = {{"right after the parts", 124, 0},
               {"one byte further", 125, kColorBadResource},
               {"at 1 MiB", 1u << 20, kColorBadResource}};
  for (const Case& c : cases) {
    Bytes res = two_node_legacy('2').Build();
    ASSERT_EQ(res.size(), 124u + 12u + 64u);  // the builder's slack follows the block
    // Leaves room for the 12-byte block even at offset 125. That case is therefore refused by the
    // rule about where the block may start and not because the bytes run out.
    res.resize(125 + 12);
    // Header bytes 16 to 19 hold the offset of the extra block, low byte first.
    for (int i = 0; i < 4; ++i) res[16 + i] = static_cast<uint8_t>(c.offset >> (8 * i));
    OpenEngine engine;
    EXPECT_EQ(color_load_legacy_profile(engine.ctx(), res.data()), c.result) << c.name;
  }
}

// The case numbers follow the order in which the legacy loader allocates: extra block, table data,
// grey rows. A change of that order shifts what each case fails.
TEST(ProfileMemory, FailedAllocationsReportTheirCode) {
  struct Case {
    const char* name;
    int fail_at;  // handle allocation counted from the reader's first
    int32_t result;
  } cases[] = {{"extra block", 1, kColorAllocFailed},
               {"table data", 2, kColorAllocFailed},
               {"grey rows", 3, kColorAllocFailed}};
  for (const Case& c : cases) {
    OpenEngine engine;
    const Bytes res = two_node_legacy('2').Build();
    // Armed only after the engine is open, so that the engine's own allocations do not count.
    platform_fail_handle_alloc_at(c.fail_at);
    EXPECT_EQ(color_load_legacy_profile(engine.ctx(), res.data()), c.result) << c.name;
    // Zero switches the failure off again before the engine is torn down. The check above is an
    // EXPECT, which does not leave the test, so this line is reached even when it fails.
    platform_fail_handle_alloc_at(0);
  }
}

}  // namespace
