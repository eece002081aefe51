// The weave scheduler on engine records built by hand: feed rules and sums,
// pass positions, the zone state machine, pass start and blank-line skipping,
// nozzle assignment, the rows left out, and the pass record operations.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/platform.h"
#include "weave/weave_engine.h"

namespace {

constexpr int32_t kUnlimited = kPassCountUnlimited;

// A zero engine: pitch p, a pass record of `rows` entries, a hand-made slot
// table of `slots` slots, every zone set to its own layout with one phase.
class SchedulerTest : public ::testing::Test {
 public:
  // A small default engine without slots; tests that loop over cases call Build again to start
  // each case afresh.
  void SetUp() override { Build(2, 6); }

  // Can be called repeatedly: the engine, the pass and the slots are replaced, and the engine's
  // pointers are set again after the vectors were resized. Resizing entries_ or slots_ elsewhere
  // would leave those pointers dangling. Layouts, zones and lines set before a Build are lost, so
  // call it first.
  void Build(int32_t p, int32_t rows, int32_t slots = 0) {
    e_.reset(new WeaveEngine{});
    entries_.assign(static_cast<size_t>(rows), NozzleEntry{});
    for (int32_t i = 0; i < rows; ++i) entries_[static_cast<size_t>(i)].nozzle = i;
    pass_ = PassRecord{};
    pass_.nozzle_count = rows;
    pass_.entries = entries_.data();
    pass_.column_mask = 0xFFFF;
    e_->pass = &pass_;
    e_->par.pitch = p;
    e_->par.channel_count = 1;
    e_->par.page_length = 100;
    e_->par.printable_length = 100;
    e_->pos.last_line = 1000;
    for (int z = 0; z < kWeaveZoneCount; ++z) {
      PageZone& zone = e_->zones[z];
      // Id -1 with a null pointer stands for no table; Table() returns id 1 with real data.
      zone.feed_table = {-1, 0, nullptr};
      zone.mask_table = {-1, 0, nullptr};
      // Each zone is placed by its own layout. Tests of a zone placed by the body set this to 2
      // afterwards.
      zone.layout_zone = z;
      zone.end_line = 1000;
      zone.line_limit = 1000;
      Layout(z, 2, 0);
    }
    slots_.assign(static_cast<size_t>(slots), LineSlot{});
    for (LineSlot& s : slots_) s.flags = kSlotFree;
    // With no slots the engine gets a null pointer, so no line can be stored in such a test.
    e_->slots = slots ? slots_.data() : nullptr;
    e_->slot_count = slots;
    for (int32_t& r : e_->rings) r = -1;
  }

  // Groups of layout z, with the phase count given (0: derived).
  void Layout(int z, int32_t g0, int32_t g1, int32_t g2 = 0, int32_t g4 = 0, int32_t phases = 0) {
    HeadLayout& h = e_->layouts[z];
    h = HeadLayout{};
    h.groups[0] = g0;
    h.groups[1] = g1;
    h.groups[2] = g2;
    h.groups[4] = g4;
    h.pitch = e_->par.pitch;
    h.phase_override = -1;
    h.divisor_override = -1;
    // Both overrides are -1 here, so the counts are derived from the groups. A phase count given
    // by the caller is written afterwards, because deriving would replace it.
    layout_derive(&h, 0);
    if (phases) h.phase_count = h.divisor = phases;
  }

  // Sets only the plan of the zone. The layout zone, end line, line limit and tables keep the
  // values from Build or from the test.
  void Zone(int z, int32_t start, int32_t passes, int32_t code, int32_t parameter = 0) {
    PageZone& zone = e_->zones[z];
    zone.start_line = start;
    zone.pass_count = passes;
    zone.feed_code = code;
    zone.parameter = parameter;
  }

  // The returned pointer refers to the vector kept in tables_. When tables_ grows, the inner
  // vectors are moved and keep their storage, so tables handed out earlier stay valid.
  ResourceTable Table(std::vector<int16_t> values) {
    tables_.push_back(std::move(values));
    return {1, static_cast<int32_t>(tables_.back().size()), tables_.back().data()};
  }

  // Stores line l with the given printed mask. The lines of a ring are
  // stored in turn, P apart, as band intake stores them.
  LineSlot* Store(int32_t line, uint16_t printed = 0) {
    // Gives null when no slot can be had for the line, which callers check where they depend on
    // it. The printed mask is written after slot_init, so the initialisation can't overwrite it.
    LineSlot* s = slot_acquire(e_.get(), line);
    if (!s) return nullptr;
    slot_init(e_.get(), s, line);
    s->printed_mask = printed;
    return s;
  }

  void Lines(int32_t start) { set_nozzle_lines(e_.get(), start); }

  std::unique_ptr<WeaveEngine> e_;
  // Backs pass_.entries; the engine reaches both through plain pointers, so they must live as long
  // as it is used.
  std::vector<NozzleEntry> entries_;
  PassRecord pass_{};
  std::vector<LineSlot> slots_;
  // Keeps the tables alive for the whole test; Build does not clear it.
  std::vector<std::vector<int16_t>> tables_;
};

// Codes -7 and -11 pass the question on to another zone. From zone 2, -7 goes past zone 1, which
// has no passes, to zone 0 and its code -2, so the feed is 3. Code -6 feeds 1 line every second
// pass here, but on odd indices in the top transition and on even ones elsewhere.
TEST_F(SchedulerTest, ZoneFeedCodes) {
  const struct {
    const char* name;
    int32_t zone;
    int32_t code;
    int32_t pass_index;
    int ok;
    int32_t feed;
  } cases[] = {
      {"-1 feeds 1", 2, -1, 0, 1, 1},
      {"-2 feeds 3", 2, -2, 7, 1, 3},
      {"-3 feeds 5", 3, -3, 0, 1, 5},
      {"-4 in the body: its g0", 2, -4, 0, 1, 6},
      {"-4 in the bottom: g0 of layout 4", 4, -4, 0, 1, 4},
      {"-4 in the top transition: the body's rule", 1, -4, 0, 1, 6},
      {"-4 in the bottom transition: the body's rule", 3, -4, 0, 1, 6},
      {"-4 in the top edge fails", 0, -4, 0, 0, 0},
      {"-4 in the tail fails", 5, -4, 0, 0, 0},
      {"-5 table, index modulo the count", 3, -5, 6, 1, 8},
      {"-5 table values are unsigned", 3, -5, 2, 1, 65535},
      {"-6 in the top transition after pass 1", 1, -6, 1, 1, 1},
      {"-6 in the top transition after pass 2", 1, -6, 2, 1, 0},
      {"-6 elsewhere after pass 0", 3, -6, 0, 1, 1},
      {"-6 elsewhere after pass 3", 3, -6, 3, 1, 0},
      {"-7 takes the nearest lower zone with passes", 2, -7, 0, 1, 3},
      {"-7 in the top edge fails", 0, -7, 0, 0, 0},
      {"-8 g0 of the zone's own layout", 5, -8, 0, 1, 8},
      {"-9 feeds 0", 4, -9, 0, 1, 0},
      {"-11 takes the nearest higher zone with passes", 1, -11, 0, 1, 6},
      {"-11 in the bottom with a tail of no passes fails", 4, -11, 0, 0, 0},
      {"-11 in the top edge fails", 0, -11, 0, 0, 0},
      {"-10 fails", 2, -10, 0, 0, 0},
      {"0 fails", 2, 0, 0, 0, 0},
      {"-12 fails", 2, -12, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build(2, 6);
    // Zone 2: body, unlimited, g0 = 6; zone 1 and 3 two phases.
    Layout(kZoneTopTransition, 2, 2, 0, 0, 2);
    Layout(kZoneBody, 6, 0);
    Layout(kZoneBottomTransition, 2, 2, 0, 0, 2);
    Layout(kZoneBottom, 4, 0);
    Layout(kZoneTail, 8, 0);
    Zone(0, -20, 2, -2);
    Zone(1, -10, 0, -2);  // no passes: -7 from zone 3 skips it
    Zone(2, 0, kUnlimited, -4);
    Zone(3, 90, 0, -2);
    Zone(4, 95, kUnlimited, -4);
    Zone(5, 99, 0, -2);
    // Written after the common setup, so that only the zone under test differs from it.
    e_->zones[c.zone].feed_code = c.code;
    // Five entries: pass index 6 reads entry 6 % 5 = 1, which is 8. The -1 is read as an unsigned
    // 16-bit value, 65535.
    e_->zones[3].feed_table = Table({7, 8, -1, 4, 9});
    // Starts at a value no case expects, so a call that reports success without writing the feed
    // is noticed.
    int32_t feed = -1;
    e_->pos.error = 0;
    EXPECT_EQ(zone_feed(e_.get(), c.pass_index, c.zone, &feed), c.ok);
    if (c.ok) {
      EXPECT_EQ(feed, c.feed);
    } else {
      EXPECT_EQ(e_->pos.error, kWeavePlanning);
    }
  }
}

// Code -5 needs a table, and Build gives none. In the second half both zones have passes, so -11
// and -7 keep pointing at each other; the lookup has to end with an error instead of recursing
// forever.
TEST_F(SchedulerTest, ZoneFeedFailsWithoutItsTableAndOnCycles) {
  Zone(3, 0, 4, -5);
  int32_t feed = 0;
  EXPECT_EQ(zone_feed(e_.get(), 0, 3, &feed), 0);
  EXPECT_EQ(e_->pos.error, kWeavePlanning);
  // Zone 1 asks zone 2, which asks zone 1 back.
  Zone(1, 0, 4, -11);
  Zone(2, 0, 4, -7);
  // Cleared so that the next check sees the error of the cycle and not the one left by the missing
  // table.
  e_->pos.error = 0;
  EXPECT_EQ(zone_feed(e_.get(), 0, 1, &feed), 0);
  EXPECT_EQ(e_->pos.error, kWeavePlanning);
}

// The range includes from and excludes to: 3 to 7 is four passes. An empty or reversed range gives
// 0 before the code is looked at, so even the invalid code -10 succeeds there.
TEST_F(SchedulerTest, ZoneFeedSum) {
  const struct {
    const char* name;
    int32_t zone;
    int32_t code;
    int32_t from, to;
    int ok;
    int32_t sum;
  } cases[] = {
      {"empty range", 2, -1, 5, 5, 1, 0},
      {"reversed range", 2, -10, 5, 2, 1, 0},
      {"-9 sums to 0", 2, -9, 0, 10, 1, 0},
      {"-1 over 4 passes", 2, -1, 3, 7, 1, 4},
      {"-2 over 3 passes", 2, -2, 0, 3, 1, 9},
      {"-8 times the passes", 5, -8, 0, 4, 1, 24},
      {"-4 in the body", 2, -4, 1, 3, 1, 12},
      {"-4 in the top transition sums the body", 1, -4, 1, 4, 1, 18},
      {"-4 in the top edge fails", 0, -4, 0, 2, 0, 0},
      {"-5 table wraps", 3, -5, 0, 5, 1, 1 + 2 + 3 + 1 + 2},
      {"-5 from a later pass", 3, -5, 2, 4, 1, 3 + 1},
      {"-6 in the top transition, two phases", 1, -6, 0, 6, 1, 3},
      {"-10 fails", 2, -10, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build(2, 6);
    Layout(kZoneTopTransition, 2, 2, 0, 0, 2);
    Layout(kZoneBody, 6, 0);
    Layout(kZoneTail, 6, 0);
    Zone(2, 0, kUnlimited, -4);
    e_->zones[c.zone].feed_code = c.code;
    // Three entries, so passes 0 to 4 read 1, 2, 3, 1, 2 and sum to 9; starting at pass 2 the
    // first two feeds are 3 and 1.
    e_->zones[3].feed_table = Table({1, 2, 3});
    int32_t sum = -1;
    EXPECT_EQ(zone_feed_sum(e_.get(), c.from, c.to, c.zone, &sum), c.ok);
    // Checked for failures too: the sum starts at -1 and a failing call must leave 0 in it.
    EXPECT_EQ(sum, c.sum);
  }
}

TEST_F(SchedulerTest, ZonePositions) {
  // Zone 1 placed by the body: positions from the body's start and feeds,
  // from the first pass index given; 2 x P x F positions of its own layout.
  Build(2, 6);
  Layout(kZoneTopTransition, 2, 2, 0, 0, 2);
  Zone(2, 30, kUnlimited, -5);  // feeds 1, 2, 3, 4, 1, ...
  e_->zones[2].feed_table = Table({1, 2, 3, 4});
  e_->zones[1].layout_zone = 2;
  ASSERT_EQ(zone_positions(e_.get(), &e_->zones[1], 1, 1), 1);
  // Two times pitch 2 times the 2 phases of zone 1's own layout, although start and feeds come
  // from the body.
  ASSERT_EQ(e_->zones[1].position_count, 8);
  const int32_t expected[8] = {30, 32, 35, 39, 40, 42, 45, 49};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(e_->zones[1].positions[i], expected[i]) << i;

  // The count 2 x P x F is always even. 2 x 1 x 127 = 254 positions are accepted, and 2 x 8 x 16 =
  // 256 are refused.
  const struct {
    const char* name;
    int32_t pitch;
    int32_t phases;
    int ok;
  } limits[] = {
      {"254 positions", 1, 127, 1},
      {"256 positions (P 8, F 16)", 8, 16, 0},
      {"258 positions", 3, 43, 0},
  };
  for (const auto& c : limits) {
    SCOPED_TRACE(c.name);
    Build(c.pitch, 6);
    e_->layouts[2].phase_count = c.phases;
    Zone(2, 0, kUnlimited, -1);
    EXPECT_EQ(zone_positions(e_.get(), &e_->zones[2], 2, 0), c.ok);
    if (c.ok) {
      EXPECT_EQ(e_->zones[2].positions[253], 253);
    }
  }
  // A feed that fails fails the positions.
  Build(2, 6);
  Zone(2, 0, kUnlimited, -10);
  EXPECT_EQ(zone_positions(e_.get(), &e_->zones[2], 2, 0), 0);
}

// The zone state machine run pass after pass, as the pass cycle runs it.
TEST_F(SchedulerTest, ZoneStateStepThroughTheZones) {
  struct Pass {
    int32_t zone, pass_index, start;
  };
  const struct {
    const char* name;
    // Lambdas without captures convert to this plain function pointer. They reach the fixture
    // through a pointer to it, which is why its members are public.
    void (*setup)(SchedulerTest*);
    std::vector<Pass> passes;  // then the page is complete (error 9)
  } cases[] = {
      {"top edge, top transition, finite body, bottom transition, tail",
       [](SchedulerTest* t) {
         t->Zone(0, -10, 2, -1);
         t->Zone(1, -7, 2, -2);
         t->Zone(2, 0, 2, -3);
         t->Zone(3, 0, 2, -1, 4);  // first bottom feed 4
         t->Zone(4, 0, 0, -4);
         t->Zone(5, 50, 2, -2);
       },
       {{0, 0, -10},
        {0, 1, -9},
        {1, 0, -7},
        {1, 1, -4},
        {2, 0, 0},
        {2, 1, 5},
        {3, 0, 9},  // 5 + 4
        {3, 1, 10},
        {5, 0, 50},  // zone 3 ends at 9 + 2; zone 4 has no passes
        {5, 1, 53}}},
      {"no top edge, unlimited body, bottom transition, bottom",
       [](SchedulerTest* t) {
         t->Zone(0, -20, 0, -1);
         t->Zone(1, -6, 1, -1);
         t->Zone(2, 0, kUnlimited, -3);
         t->Zone(3, 12, 1, -1, 104);  // first bottom feed: zone 3's first feed
         t->Zone(4, 0, kUnlimited, -4, 3);
         t->Zone(5, 0, 0, -1);
         // The bottom has no pass limit, so its end line stops it: the pass at 28 runs, and the
         // next one would start at 30.
         t->e_->zones[4].end_line = 30;
       },
       {{1, 0, -6},
        {2, 0, 0},
        {2, 1, 5},
        {2, 2, 10},  // 15 would not be below zone 3's start 12
        {3, 0, 11},
        {4, 0, 16},  // 11 + 3 + g0 of the bottom layout
        {4, 1, 18},
        {4, 2, 20},
        {4, 3, 22},
        {4, 4, 24},
        {4, 5, 26},
        {4, 6, 28}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build(2, 2);
    c.setup(this);
    // The state before the first pass: number and index at -1, and a pass start that no case
    // expects. The first start must therefore come from the zone, not from this value.
    e_->pos.pass_number = -1;
    e_->pos.pass_index = -1;
    e_->pos.zone = 0;
    e_->pos.pass_start = -99;
    for (size_t i = 0; i < c.passes.size(); ++i) {
      SCOPED_TRACE(i);
      // An ASSERT, because each step builds on the position left by the one before.
      ASSERT_EQ(pass_advance(e_.get()), 1);
      EXPECT_EQ(e_->pos.zone, c.passes[i].zone);
      EXPECT_EQ(e_->pos.pass_index, c.passes[i].pass_index);
      EXPECT_EQ(e_->pass->start_line, c.passes[i].start);
      EXPECT_EQ(e_->pass->entries[1].line, c.passes[i].start + 2);
      // pass_advance only plans the start line in the record. The test carries it into the
      // position by hand, as the next feed is counted from there.
      e_->pos.pass_start = e_->pass->start_line;
    }
    // The planning must end with the page complete and not with a planning error.
    EXPECT_EQ(pass_advance(e_.get()), 0);
    EXPECT_EQ(e_->pos.error, kWeavePageComplete);
  }
}

// Zones run from 0 to 5, so 6 is the first invalid one.
TEST_F(SchedulerTest, ZoneStateStepFailsOnAnUnknownZone) {
  int32_t position = 0, zone = 6, index = 1;
  e_->pos.pass_number = 3;
  EXPECT_EQ(zone_state_step(e_.get(), &position, &zone, &index), 0);
  EXPECT_EQ(e_->pos.error, kWeavePlanning);
}

// The zones that skip blank lines (here the body and the bottom zone) move a
// pass whose index is a multiple of P to the next data line, unless a pass
// before reaches the planned start.
TEST_F(SchedulerTest, PassBeginSkipsToTheNextDataLine) {
  constexpr int32_t kNone = INT32_MIN;
  const struct {
    const char* name;
    int32_t zone;
    int32_t pass_index;
    int32_t next_data_line;
    int page_ending;
    int32_t reach;  // last line of the rows of the passes before
    int32_t start;  // -1: refused
    int32_t error;
    int32_t planned = 10;
    int32_t zone3_start = 1000;  // the body ends there (no bottom transition)
  } cases[] = {
      {"pass index a multiple of P skips", kZoneBody, 8, 40, 0, kNone, 40, 0},
      {"other pass indices do not skip", kZoneBody, 9, 40, 0, kNone, 10, 0},
      {"the passes before end above the start", kZoneBody, 8, 40, 0, 9, 40, 0},
      {"a pass before reaches the planned start", kZoneBody, 8, 40, 0, 10, 10, 0},
      // Nothing beyond the pass before is known to print yet: the pass
      // stays, or the page ends.
      {"next data line not beyond the pass start", kZoneBody, 8, 10, 0, kNone, 10, 0},
      {"the same while the page is ending", kZoneBody, 8, 10, 1, kNone, 10, 0},
      {"no data line before the printable end", kZoneBody, 8, 100, 0, kNone, -1, kWeaveIncomplete},
      {"the same while the page is ending", kZoneBody, 8, 100, 1, kNone, -1, kWeavePageComplete},
      {"the bottom zone skips", kZoneBottom, 4, 40, 0, kNone, 40, 0},
      {"a zone that does not skip", kZoneBottomTransition, 8, 40, 0, kNone, 10, 0},
      {"a pass moved up", kZoneBody, 8, 40, 0, kNone, 40, 0, 50},
      {"nor past the body's end", kZoneBody, 8, 40, 0, kNone, 10, 0, 10, 40},
      {"the top edge does not skip", kZoneTopEdge, 0, 40, 0, kNone, 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build(4, 4);
    e_->sw.blank_skip = 1;
    e_->blank_skip_zones = 1 << kZoneBody | 1 << kZoneBottom;
    e_->pass_reach = c.reach;
    e_->sw.page_ending = c.page_ending;
    e_->pos.zone = c.zone;
    e_->pos.pass_index = c.pass_index;
    e_->pos.pass_start = 10;
    e_->pos.next_data_line = c.next_data_line;
    Zone(kZoneBody, 0, kUnlimited, -1);
    e_->zones[kZoneBottomTransition].start_line = c.zone3_start;
    pass_.start_line = c.planned;
    PassRecord* r = pass_begin(e_.get(), &pass_);
    if (c.start < 0) {
      EXPECT_EQ(r, nullptr);
      EXPECT_EQ(e_->pos.error, c.error);
      continue;
    }
    ASSERT_EQ(r, &pass_);
    EXPECT_EQ(e_->pos.error, c.error);
    EXPECT_EQ(e_->pos.pass_start, c.start);
    EXPECT_EQ(pass_.entries[3].line, c.start + 12);
  }
  // Without the switch the planned start stays.
  Build(4, 4);
  e_->blank_skip_zones = 1 << kZoneBody;
  e_->pass_reach = kNone;
  e_->pos.zone = kZoneBody;
  e_->pos.pass_index = 8;
  e_->pos.next_data_line = 40;
  pass_.start_line = 10;
  ASSERT_EQ(pass_begin(e_.get(), &pass_), &pass_);
  EXPECT_EQ(e_->pos.pass_start, 10);
}

// A zone from the body on skips blank lines where the feed into some pass
// whose index is a multiple of P carries the head past the last row of the
// pass before, and no channel is set lower. The top zones never skip.
TEST_F(SchedulerTest, ZonesThatSkipBlankLines) {
  const struct {
    const char* name;
    int32_t pitch;
    int32_t rows;                // g0 of every layout
    int32_t code;                // feed code of every zone (-5: table)
    std::vector<int16_t> feeds;  // the table
    int32_t offset;              // vertical offset of channel 1
    bool skips;                  // zones 2 to 5 skip
  } cases[] = {
      {"one weave: the head's height", 1, 6, -8, {}, 0, true},
      {"one weave, feed a line short", 1, 6, -5, {5}, 0, false},
      {"interleaved at P = 2", 2, 6, -2, {}, 0, false},
      {"block weave at P = 4", 4, 2, -5, {5, 1, 1, 1}, 0, true},
      {"block weave with a short block", 4, 2, -5, {4, 1, 1, 1}, 0, false},
      {"block weave cut every eighth pass", 4, 2, -5, {5, 1, 1, 1, 0, 1, 1, 1}, 0, true},
      {"a channel set lower", 1, 6, -8, {}, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build(c.pitch, c.rows);
    e_->par.channel_count = 2;
    e_->par.vertical_offsets[1] = c.offset;
    for (int z = 0; z < kWeaveZoneCount; ++z) {
      Layout(z, c.rows, 0);
      Zone(z, 0, kUnlimited, c.code);
      if (c.code == -5) e_->zones[z].feed_table = Table(c.feeds);
    }
    e_->sw.blank_skip = 1;
    blank_skip_setup(e_.get());
    EXPECT_EQ(e_->blank_skip_zones, c.skips ? 1 << 2 | 1 << 3 | 1 << 4 | 1 << 5 : 0);
    EXPECT_EQ(e_->pos.error, 0);
  }
  // Without the switch no zone skips.
  Build(1, 6);
  for (int z = 0; z < kWeaveZoneCount; ++z) Zone(z, 0, kUnlimited, -4);
  Layout(kZoneBody, 6, 0);
  blank_skip_setup(e_.get());
  EXPECT_EQ(e_->blank_skip_zones, 0);
}

// P = 2; body layout g0 = g1 = 2, g2 = 1: five rows print, of class 1, with
// the body's mask table. Lines 10, 12, ... under rows 0 to 5.
class AssignmentTest : public SchedulerTest {
 protected:
  // Replaces the base setup, since these tests need slots. Rows are placed last, when the pitch
  // and the record are final.
  void SetUp() override {
    Build(2, 6, 12);
    Layout(kZoneBody, 2, 2, 1, 0, 2);
    Zone(2, 0, kUnlimited, -1);
    // The cast is needed because 0xAAAA does not fit a signed 16-bit value and braces forbid
    // narrowing. The two masks share no column and together cover all 16, so two passes complete a
    // line.
    e_->zones[2].mask_table = Table({static_cast<int16_t>(0xAAAA), 0x5555});
    e_->pos.zone = kZoneBody;
    e_->pos.pass_index = 0;
    e_->pos.last_line = 18;
    Lines(10);
  }
};

TEST_F(AssignmentTest, PlanPassNozzles) {
  struct Row {
    uint8_t flags;
    uint16_t mask;
  };
  const struct {
    const char* name;
    std::vector<std::pair<int32_t, uint16_t>> stored;  // line, printed mask
    int32_t last_line;
    std::vector<Row> rows;
  } cases[] = {
      {"lead row, lines to print, a line completed, beyond the last line",
       {{10, 0}, {12, 0}, {14, 0x5555}, {16, 0}, {18, 0}, {20, 0}},
       16,
       {{kNozzleInactive, 0xAAAA},  // row below g2
        {0, 0xAAAA},
        {kNozzleCompletes, 0xAAAA},
        {0, 0xAAAA},
        {kNozzleInactive, 0xAAAA},    // line 18 beyond the last line received
        {kNozzleInactive, 0xAAAA}}},  // beyond the layout's rows
      {"lines not stored print nothing",
       {{12, 0}},
       18,
       {{kNozzleInactive, 0xAAAA},
        {0, 0xAAAA},
        {kNozzleInactive, 0xAAAA},
        {kNozzleInactive, 0xAAAA},
        {kNozzleInactive, 0xAAAA},
        {kNozzleInactive, 0xAAAA}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (const auto& s : c.stored) ASSERT_NE(Store(s.first, s.second), nullptr);
    e_->pos.last_line = c.last_line;
    // Every row starts with a slot, so the null checks below prove that the planning clears them,
    // also for rows that print.
    for (NozzleEntry& n : entries_) n.slot = &slots_[0];
    ASSERT_EQ(plan_pass_nozzles(e_.get(), kZoneBody, 0), 1);
    EXPECT_EQ(pass_.column_mask, 0xAAAA);
    for (size_t i = 0; i < c.rows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(entries_[i].flags, c.rows[i].flags);
      EXPECT_EQ(entries_[i].mask, c.rows[i].mask);
      EXPECT_EQ(entries_[i].slot, nullptr);
    }
  }
}

// assign_nozzles works from the pass position it is given, not the engine's,
// and leaves the active rows at their slots.
TEST_F(AssignmentTest, AssignNozzlesUsesTheGivenPosition) {
  for (int32_t line = 10; line <= 20; line += 2) ASSERT_NE(Store(line), nullptr);
  PassPosition pos = e_->pos;
  pos.last_line = 14;
  ASSERT_EQ(assign_nozzles(e_.get(), &pos, &pass_), 1);
  EXPECT_EQ(e_->pos.last_line, 18);
  const uint8_t flags[6] = {kNozzleInactive, 0, 0, kNozzleInactive, kNozzleInactive,
                            kNozzleInactive};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries_[i].flags, flags[i]);
    EXPECT_EQ(entries_[i].slot,
              flags[i] ? nullptr : slot_lookup(e_.get(), 10 + 2 * static_cast<int32_t>(i)));
  }
  // Guards the comparison above, which would also hold if both the entry and the lookup were null.
  EXPECT_NE(entries_[1].slot, nullptr);
  // A zone beyond the six fails.
  pos.zone = 6;
  EXPECT_EQ(assign_nozzles(e_.get(), &pos, &pass_), 0);
}

TEST_F(AssignmentTest, PhasePrintedAlreadyFailsTheAssignment) {
  Store(12, 0);
  Store(14, 0x2222);  // shares columns with 0xAAAA
  ASSERT_EQ(plan_pass_nozzles(e_.get(), kZoneBody, 0), 0);
  EXPECT_EQ(e_->pos.error, kWeaveAssignment);
  for (const NozzleEntry& n : entries_) EXPECT_EQ(n.slot, nullptr);
  EXPECT_EQ(assign_nozzles_by_groups(e_.get(), kZoneBody, 0, &pass_), 0);
}

TEST_F(AssignmentTest, ResetPassNozzles) {
  Store(12, 0x5555);
  Store(14, 0)->flags |= kSlotFree;  // taken and given back: not stored
  Store(16, 0);
  pass_.column_mask = 0x5555;
  for (NozzleEntry& n : entries_) n.mask = 0x1111;
  ASSERT_EQ(reset_pass_nozzles(e_.get(), &pass_), 1);
  EXPECT_EQ(pass_.column_mask, 0xFFFF);
  for (size_t i = 0; i < entries_.size(); ++i) {
    SCOPED_TRACE(i);
    const bool stored = i == 1 || i == 3;
    EXPECT_EQ(entries_[i].mask, 0xFFFF);
    EXPECT_EQ(entries_[i].flags, stored ? kNozzleCompletes : kNozzleCompletes | kNozzleInactive);
    EXPECT_EQ(entries_[i].slot,
              stored ? slot_lookup(e_.get(), 10 + 2 * static_cast<int>(i)) : nullptr);
  }
  // Marked as printed, the stored lines are complete, the others untouched.
  weave_mark_printed(e_.get(), &pass_);
  EXPECT_EQ(slot_lookup(e_.get(), 12), nullptr);  // complete: freed
  EXPECT_EQ(slot_lookup(e_.get(), 16), nullptr);
}

TEST_F(AssignmentTest, SetPassNozzleMasks) {
  // A flag that success has to remove and that a refusal has to leave in place.
  for (NozzleEntry& n : entries_) n.flags = kNozzleCompletes;
  // No line of the pass stored: refused, nothing changed.
  EXPECT_EQ(set_pass_nozzle_masks(e_.get(), &pass_, 0x3333), 0);
  for (const NozzleEntry& n : entries_) EXPECT_EQ(n.flags, kNozzleCompletes);
  Store(18, 0);
  ASSERT_EQ(set_pass_nozzle_masks(e_.get(), &pass_, 0x3333), 1);
  for (const NozzleEntry& n : entries_) {
    EXPECT_EQ(n.mask, 0x3333);
    EXPECT_EQ(n.flags, kNozzleInactive);
    EXPECT_EQ(n.slot, nullptr);
  }
  // A pass of such rows prints and marks nothing.
  weave_mark_printed(e_.get(), &pass_);
  ASSERT_NE(slot_lookup(e_.get(), 18), nullptr);
  EXPECT_EQ(slot_lookup(e_.get(), 18)->printed_mask, 0);
}

TEST_F(SchedulerTest, AssignNozzlesByGroupsMatchesThePlanning) {
  // Layouts with classes 0 and 2 (g1 < g0, g4 > 0) in the body, the top
  // transition and the bottom transition; every line stored unprinted.
  // Masks 0, 1, 2 of the pass: 0x2222, 0xFFFF, 0x8888 (the first line has
  // printed nothing), or 0x1111, 0xFFFF, 0x4444 after 0x2222. Rows 0 and 11
  // print nothing and keep mask 1.
  constexpr uint16_t A = 0x2222, F = 0xFFFF, C = 0x8888, D = 0x1111;
  const struct {
    const char* name;
    int32_t zone;
    uint16_t printed;  // of every stored line
    std::vector<uint16_t> masks;
  } cases[] = {
      {"body", kZoneBody, 0, {F, A, A, A, A, F, F, C, C, C, C, F}},
      {"top transition: class 0 rows print mask 1",
       kZoneTopTransition,
       0,
       {F, F, F, F, F, F, F, C, C, C, C, F}},
      {"bottom transition: class 2 rows print mask 1",
       kZoneBottomTransition,
       0,
       {F, A, A, A, A, F, F, F, F, F, F, F}},
      {"bottom transition, lines with mask 0 printed",
       kZoneBottomTransition,
       0x2222,
       {F, D, D, D, D, D, D, D, D, D, D, F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build(2, 12, 32);
    for (int z = 0; z < kWeaveZoneCount; ++z) {
      Layout(z, 6, 2, 1, 2, 2);  // classes 0, 1, 2: rows 1-4, 5-6, 7-10
      e_->zones[z].mask_table = Table({static_cast<int16_t>(0xAAAA), 0x5555});
      Zone(z, 0, kUnlimited, -1);
    }
    e_->pos.zone = c.zone;
    Lines(10);
    for (int32_t line = 10; line < 34; line += 2) Store(line, c.printed);
    ASSERT_EQ(plan_pass_nozzles(e_.get(), c.zone, 0), 1);
    const std::vector<NozzleEntry> planned = entries_;
    const uint16_t planned_mask = pass_.column_mask;
    for (NozzleEntry& n : entries_) n = NozzleEntry{n.nozzle, n.line, 0x55, 0x1234, nullptr};
    pass_.column_mask = 0;
    ASSERT_EQ(assign_nozzles_by_groups(e_.get(), c.zone, 0, &pass_), 1);
    EXPECT_EQ(pass_.column_mask, planned_mask);
    int active = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(entries_[i].flags, planned[i].flags);
      EXPECT_EQ(entries_[i].mask, planned[i].mask);
      EXPECT_EQ(entries_[i].mask, c.masks[i]);
      const bool inactive = i == 0 || i == 11;
      const bool completes = (c.masks[i] | c.printed) == 0xFFFF;
      EXPECT_EQ(entries_[i].flags, inactive ? kNozzleInactive : completes ? kNozzleCompletes : 0);
      if (!(planned[i].flags & kNozzleInactive)) ++active;
    }
    EXPECT_GT(active, 0);
  }
}

TEST_F(SchedulerTest, RowsLeftOut) {
  // Zone 1 placed by the body (P = 2, F = 2 in zone 1): c = 4 body feeds of 3.
  const struct {
    const char* name;
    int32_t layout_zone;
    int32_t body_code;
    int32_t body_passes;
    int ok;
    int32_t rows;
  } cases[] = {
      // X = 12, Next = 1; zone 1 passes 1, 2 (Next 1, 2: one match), then
      // body pass 1 at Next 4 matches again: X = 12 - 4, o = 8 / 2.
      {"walk into the body", 2, -2, kUnlimited, 1, 4},
      {"zone at or beyond its layout zone", 1, -2, kUnlimited, 1, 0},
      {"body feeds of 0 fail", 2, -9, kUnlimited, 0, 0},
      {"no pass left to walk fails", 2, -2, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build(2, 6);
    Layout(kZoneTopTransition, 2, 2, 0, 0, 2);
    Zone(1, 0, 3, -1);
    Zone(2, 4, c.body_passes, c.body_code);
    // No passes after the body, so the walk can only use zone 1 and the body.
    for (int z = 3; z < kWeaveZoneCount; ++z) Zone(z, 0, 0, -1);
    // With layout zone 1 the zone is placed by itself, and no rows are left out.
    e_->zones[1].layout_zone = c.layout_zone;
    e_->pos.zone = kZoneTopTransition;
    e_->pos.pass_index = 0;
    pass_.start_line = 0;
    int32_t o = -1;
    EXPECT_EQ(rows_left_out(e_.get(), &o), c.ok);
    if (c.ok) {
      EXPECT_EQ(o, c.rows);
    }
  }
}

// Entries are numbered from 0 and start without a slot. Freeing null succeeds, and a count of zero
// or less gives no record.
TEST_F(SchedulerTest, PassRecordNewAndFree) {
  PassRecord* p = pass_record_new(e_.get(), 5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->nozzle_count, 5);
  EXPECT_EQ(p->column_mask, 0xFFFF);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(p->entries[i].nozzle, i);
    EXPECT_EQ(p->entries[i].slot, nullptr);
  }
  EXPECT_EQ(pass_record_free(e_.get(), p), 1);
  EXPECT_EQ(pass_record_free(e_.get(), nullptr), 1);
  EXPECT_EQ(pass_record_new(e_.get(), 0), nullptr);
  EXPECT_EQ(pass_record_new(e_.get(), -3), nullptr);
  // Either allocation failing gives no record.
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    platform_fail_mem_alloc_at(n);
    EXPECT_EQ(pass_record_new(e_.get(), 5), nullptr);
    platform_fail_mem_alloc_at(0);
  }
}

// The mask is searched in a table for the phase count, and the mode picks the column of the row
// found: 0x2222 with mode 2 gives 0x8888. Mode 3 keeps the mask's own column. With full 0 the
// middle column is returned whatever the mode, so 0x0C0C with mode 0 gives 0xCCCC. With 8 phases a
// mask is only checked against the list.
TEST(PhaseMaskLookup, TablesAndModes) {
  const struct {
    const char* name;
    uint16_t mask;
    int full;
    int32_t phases;
    int mode;
    int ok;
    uint16_t out;
  } cases[] = {
      {"2 phases: 0x8888, mode 1", 0x8888, 1, 2, 1, 1, 0xAAAA},
      {"2 phases: 0x5555, mode 0", 0x5555, 1, 2, 0, 1, 0x1111},
      {"2 phases: full 0, row 2 column 0", 0x0C0C, 0, 2, 0, 1, 0xCCCC},
      {"2 phases: full 0, row 2 column 2", 0xC0C0, 0, 2, 2, 1, 0xCCCC},
      {"2 phases: full 0, row 2 column 1", 0xCCCC, 0, 2, 3, 1, 0xCCCC},
      {"2 phases: mode 2 of a sub-phase", 0x2222, 1, 2, 2, 1, 0x8888},
      {"2 phases: mode 3 keeps the column found", 0x3030, 1, 2, 3, 1, 0x3030},
      {"2 phases: not in the table", 0x1234, 1, 2, 1, 0, 0},
      {"4 phases: 0x4040, mode 0", 0x4040, 1, 4, 0, 1, 0x0404},
      {"4 phases: 0x0300, mode 1", 0x0300, 1, 4, 1, 1, 0x0303},
      {"4 phases: full 0", 0x000C, 0, 4, 0, 1, 0x0C0C},
      {"4 phases: a 2-phase mask is not in the table", 0xAAAA, 1, 4, 1, 0, 0},
      {"8 phases: listed", 0x0C00, 1, 8, 0, 1, 0x0C00},
      {"8 phases: not listed", 0x0F00, 1, 8, 1, 0, 0},
      {"other phase counts copy the mask", 0x1234, 1, 3, 1, 1, 0x1234},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint16_t out = 0;
    EXPECT_EQ(phase_mask_lookup(c.mask, &out, c.full, c.phases, c.mode), c.ok);
    // The output is checked only on success; after a failure its value is left open.
    if (c.ok) {
      EXPECT_EQ(out, c.out);
    }
  }
}

TEST_F(SchedulerTest, NozzleLineMask) {
  const struct {
    const char* name;
    int32_t zone;
    int32_t g1;      // of the zone's layout (g0 = 2)
    int32_t phases;  // of the zone's layout
    std::vector<int16_t> table;
    int stored;  // the row's line is stored with printed mask `printed`
    uint16_t printed;
    uint16_t given;
    int mode;
    int ok;
    uint16_t mask;
  } cases[] = {
      {"no sub-phases: every column", 2, 0, 2, {}, 0, 0, 0x5555, 1, 1, 0xFFFF},
      {"2 phases, printed 0x5555: the rest", 2, 2, 2, {}, 1, 0x5555, 0x5555, 1, 1, 0xAAAA},
      {"2 phases, printed 0x5555, mode 0", 2, 2, 2, {}, 1, 0x5555, 0x5555, 0, 1, 0x2222},
      {"2 phases, printed a sub-phase", 2, 2, 2, {}, 1, 0x1111, 0x1111, 1, 1, 0xAAAA},
      {"2 phases, printed no phase of the table", 2, 2, 2, {}, 1, 0x1234, 0, 1, 0, 0},
      {"2 phases, nothing printed: the given mask", 2, 2, 2, {}, 1, 0, 0x8888, 1, 1, 0xAAAA},
      {"2 phases, not stored, unknown mask kept", 2, 2, 2, {}, 0, 0, 0x1234, 1, 1, 0x1234},
      {"4 phases, body table", 2, 6, 4, {0x4444}, 0, 0, 0, 2, 1, 0x4040},
      {"4 phases, body table value not a phase", 2, 6, 4, {0x1234}, 0, 0, 0, 1, 0, 0},
      {"4 phases, body without a table", 2, 6, 4, {}, 0, 0, 0, 1, 0, 0},
      {"8 phases, body table value as it is", 2, 14, 8, {0x1234}, 0, 0, 0, 1, 1, 0x1234},
      {"bottom transition, 4 phases: what is left", 3, 6, 4, {}, 1, 0x7777, 0, 1, 1, 0x8888},
      {"bottom transition, 4 phases: the given mask", 3, 6, 4, {}, 1, 0x0001, 0x4444, 1, 1, 0x4444},
      {"bottom transition, 4 phases: given mask printed already",
       3,
       6,
       4,
       {},
       1,
       0x0001,
       0x0001,
       1,
       0,
       0},
      {"tail, 8 phases: listed table value", 5, 14, 8, {0x3000}, 0, 0, 0x0003, 1, 1, 0x3000},
      {"tail, 8 phases: unlisted value keeps the mask",
       5,
       14,
       8,
       {0x1234},
       0,
       0,
       0x0003,
       1,
       1,
       0x0003},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build(2, 2, 4);
    Layout(c.zone, 2, c.g1, 0, 0, c.phases);
    if (!c.table.empty()) e_->zones[c.zone].mask_table = Table(c.table);
    NozzleEntry entry{0, 10, 0, 0, nullptr};
    if (c.stored) {
      ASSERT_NE(Store(10, c.printed), nullptr);
    }
    uint16_t mask = c.given;
    EXPECT_EQ(nozzle_line_mask(e_.get(), &entry, c.zone, 0, &mask, c.mode), c.ok);
    if (c.ok) {
      EXPECT_EQ(mask, c.mask);
    }
  }
  uint16_t mask = 0;
  NozzleEntry entry{0, 10, 0, 0, nullptr};
  EXPECT_EQ(nozzle_line_mask(e_.get(), &entry, 6, 0, &mask, 1), 0);
}

TEST_F(SchedulerTest, PassColumnMasks) {
  const struct {
    const char* name;
    int32_t g0, g1, g4;
    int32_t pass_index;
    int store;  // lines 10 and 12 stored; the first with `printed`
    uint16_t printed;
    uint16_t masks[3];
  } cases[] = {
      {"no sub-phases", 2, 0, 0, 0, 1, 0, {0xFFFF, 0xFFFF, 0xFFFF}},
      {"odd pass without a table: the even mask", 2, 2, 0, 1, 0, 0, {0x8888, 0x8888, 0x8888}},
      {"even pass without a table: the odd mask", 2, 2, 0, 2, 0, 0, {0x4444, 0x4444, 0x4444}},
      {"first unfinished line gives the phase", 2, 2, 0, 1, 1, 0x5555, {0xAAAA, 0xAAAA, 0xAAAA}},
      {"g0 above g1: middle rows print every column", 4, 2, 0, 1, 1, 0, {0xAAAA, 0xFFFF, 0xAAAA}},
      {"g4: sub-phases for the end rows", 4, 2, 2, 1, 1, 0, {0x2222, 0xFFFF, 0x8888}},
      {"every line complete: the pass mask", 4, 2, 2, 1, 2, 0xFFFF, {0x8888, 0x8888, 0x8888}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build(2, 4, 8);
    Layout(kZoneBody, c.g0, c.g1, 0, c.g4, 2);
    e_->even_mask = 0x8888;
    e_->odd_mask = 0x4444;
    e_->pos.zone = kZoneBody;
    e_->pos.pass_index = c.pass_index;
    Lines(10);
    if (c.store) {
      Store(10, c.printed);
      Store(12, c.store == 2 ? 0xFFFF : 0);
    }
    uint16_t masks[3] = {0, 0, 0};
    ASSERT_EQ(pass_column_masks(e_.get(), masks), 1);
    EXPECT_EQ(masks[0], c.masks[0]);
    EXPECT_EQ(masks[1], c.masks[1]);
    EXPECT_EQ(masks[2], c.masks[2]);
  }
}

}  // namespace
