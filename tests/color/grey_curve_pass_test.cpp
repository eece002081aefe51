// Grey-curve pass on curves with few nodes or repeated levels: the resampling
// stays inside the curve's values.
#include <gtest/gtest.h>

#include <vector>

#include "color/color_context.h"
#include "color/image_adjust.h"
#include "color/table_passes.h"
#include "platform/platform.h"
#include "tests/support/color_resources.h"

namespace {

using kvtest::OpenEngine;
using kvtest::PageSetup;

// Gives the engine's grey curve these node levels and one channel of values.
void set_curve(GreyCurve* curve, const std::vector<int>& levels, const std::vector<int>& values) {
  curve->node_count = static_cast<int32_t>(levels.size());
  curve->channel_count = 1;
  curve->value_bits = 8;
  for (size_t i = 0; i < levels.size(); ++i) curve->nodes[i] = static_cast<uint8_t>(levels[i]);
  curve->values_handle = handle_alloc(values.size() * 2);
  curve->values = static_cast<uint16_t*>(handle_lock(curve->values_handle));
  for (size_t i = 0; i < values.size(); ++i) curve->values[i] = static_cast<uint16_t>(values[i]);
}

TEST(GreyCurveNodes, FewNodesAndRepeatedLevels) {
  // Contrast -50 moves an inner level v to about 64 + v / 2; the first and
  // the last node are never adjusted.
  struct Case {
    const char* name;
    std::vector<int> levels, values, expected;
  } cases[] = {
      // One node: nothing to adjust and nothing to interpolate between.
      {"one node keeps its value", {128}, {77}, {77}},
      // Two nodes: both are ends, so neither moves.
      {"two nodes keep their values", {0, 255}, {10, 250}, {10, 250}},
      // Levels 0, 0, 64, 255. Node 0 stays at level 0, which the repeated
      // level 0 of node 1 reaches: the value of node 1, with no division by
      // the empty cell. Node 1 moves to T[0] = 64, node 2's level: 40. Node 2
      // moves to 95 (64 + 64 / 2, smoothed), in the cell 64..255:
      // (160 * 40 + 31 * 200) / 191 = 65.
      {"repeated first level", {0, 0, 64, 255}, {5, 6, 40, 200}, {6, 40, 65, 200}},
  };
  for (const Case& c : cases) {
    PageSetup page;
    page.params.adjustments[1] = -50;
    OpenEngine engine(page);
    GreyCurve* curve = engine.lut()->grey_curve;
    ASSERT_NE(curve, nullptr) << c.name;
    set_curve(curve, c.levels, c.values);
    ToneAdjust adjust = {};
    const int32_t mode = 0;
    ASSERT_EQ(color_grey_curve_pass(engine.ctx(), &page.params, &mode, 3, &adjust, 150), 0)
        << c.name;
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(curve->values[i], c.expected[i]) << c.name << " node " << i;
  }
}

}  // namespace
