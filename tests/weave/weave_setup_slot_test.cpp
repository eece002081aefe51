// Size of the slot pool: every ring holds the rows of a pass and the lines
// that the channels' vertical offsets add below them.
#include <gtest/gtest.h>

#include <memory>

#include "weave/weave_engine.h"

namespace {

TEST(SlotPool, RingsHoldTheRowsAndTheChannelOffsets) {
  const struct {
    const char* name;
    int32_t offsets[3];
    int32_t slots;
  } cases[] = {
      {"no offsets", {0, 0, 0}, 90 * 4},
      {"an offset below one pitch", {0, 3, 0}, 91 * 4},
      {"20 lines lower", {0, 20, 0}, 95 * 4},
      {"above and below", {-5, 20, 2}, 97 * 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = std::make_unique<WeaveEngine>();
    e->par.pitch = 4;
    e->par.channel_count = 3;
    for (int ch = 0; ch < 3; ++ch) e->par.vertical_offsets[ch] = c.offsets[ch];
    e->layouts[kZoneBody].groups[0] = 45;
    e->layouts[kZoneBody].groups[1] = 45;
    EXPECT_EQ(weave_slot_count(e.get()), c.slots);
  }
}

}  // namespace
