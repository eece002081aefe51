// The group-by-group nozzle assignment against the pass planning on whole
// pages: at every printed pass it gives each row the mask and flags that the
// pass is printed with, so that it too prints every line's column phases
// exactly once.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/weave_fixture.h"
#include "weave/weave_engine.h"

namespace {

struct Checker {
  WeaveEngine* engine = nullptr;
  int32_t last_pass = -1;
  int passes = 0;
  int active_rows = 0;
  int mismatches = 0;
};

// Runs when the engine sends a command: the first command of a pass comes
// after its planning and before it is marked printed.
int check_pass(unsigned char*, unsigned, int, void* user) {
  auto* c = static_cast<Checker*>(user);
  WeaveEngine* e = c->engine;
  if (!e || e->pos.pass_number == c->last_pass) return 1;
  c->last_pass = e->pos.pass_number;
  ++c->passes;
  std::vector<NozzleEntry> entries(e->pass->entries, e->pass->entries + e->pass->nozzle_count);
  for (NozzleEntry& n : entries) {
    n.flags = 0x55;
    n.mask = 0x1234;
  }
  PassRecord copy = *e->pass;
  copy.entries = entries.data();
  copy.column_mask = 0x1234;
  const int32_t error = e->pos.error;
  if (!assign_nozzles_by_groups(e, e->pos.zone, e->pos.pass_index, &copy) ||
      copy.column_mask != e->pass->column_mask) {
    ++c->mismatches;
  }
  e->pos.error = error;
  for (int32_t i = 0; i < copy.nozzle_count; ++i) {
    const NozzleEntry& want = e->pass->entries[i];
    if (entries[i].flags != want.flags || entries[i].mask != want.mask) ++c->mismatches;
    if (!(want.flags & kNozzleInactive)) ++c->active_rows;
  }
  return 1;
}

TEST(NozzleGroupsPage, SameAssignmentAsThePlanning) {
  const struct {
    const char* name;
    uint16_t x_dpi, y_dpi;
    uint32_t flags;
  } cases[] = {
      {"720x720, one weave", 720, 720, 0xC0},
      {"720x720, interleaved", 720, 720, 0xD0},
      {"1440x720, interleaved, two column phases", 1440, 720, 0xD0},
      {"2880x1440, interleaved, four column phases", 2880, 1440, 0x50},
  };
  kvtest::WeaveResources res;
  constexpr int kLines = 700, kBytes = 64;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Checker checker;
    EngineSink sink{0, &checker, check_pass};
    void* h = nullptr;
    ASSERT_EQ(weave_open(&h, kLayoutFour, c.x_dpi, c.y_dpi, 0, c.flags, 0, kBytes, kLines, &sink,
                         nullptr),
              1);
    checker.engine = static_cast<WeaveEngine*>(h);
    std::mt19937 rng(418);
    std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(kBytes * kLines));
    for (auto& p : planes)
      for (uint8_t& b : p) b = static_cast<uint8_t>(rng() & rng());
    for (int first = 0; first < kLines; first += 35) {
      BandDescriptor band{};
      band.bytes_per_line = kBytes;
      band.first_line = static_cast<uint32_t>(first);
      band.line_count = 35;
      for (int p = 0; p < 4; ++p) band.planes[p] = planes[p].data() + first * kBytes;
      BandInput in = {1, &band};
      ASSERT_EQ(weave_put_band(h, &in, 0, 1, 0), 1) << first;
    }
    ASSERT_EQ(weave_put_band(h, nullptr, 1, 1, 1), 1);
    checker.engine = nullptr;
    weave_close(h);
    EXPECT_GT(checker.passes, 5);
    EXPECT_GT(checker.active_rows, 0);
    EXPECT_EQ(checker.mismatches, 0);
  }
}

}  // namespace
