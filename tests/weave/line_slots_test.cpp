// Line slots: storing channel lines (normal and mirrored, shifted, bounds),
// and the ring discipline of slot acquisition and lookup.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "weave/weave_engine.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kL = 8;
// Guard bytes on both sides of the line reveal a write outside it; their value differs from the
// 0x77 that fills the line beforehand.
constexpr int kGuard = 4;
constexpr uint8_t kGuardByte = 0xA5;

// One call of store_channel_line and its outcome. In the first case pad 2 puts the source at bytes
// 2 and 3, and c 3 turns 0xF0 into 0x1E at byte 3. Mirroring reverses the order of the dots but
// keeps the bits within a dot: at two bits per dot 0x1B (00 01 10 11) becomes 0xE4 (11 10 01 00).
struct StoreCase {
  const char* name;
  int mirror;
  int bpd;
  // With source bytes, a pad that pushes them past the line is refused: 6 + 3 bytes exceed 8.
  // Without source bytes any pad is accepted and the line is blank.
  uint32_t pad;
  int32_t c;
  // Moves mirrored data away from the end of the line. Tail 2, pad 1 and c 8 (one byte) put a
  // single source byte at byte 3, four bytes before the end.
  int32_t tail;
  Bytes source;
  bool ok;
  Bytes line;  // expected channel line when ok
  // A margin may be one byte less than the zeros in the line, because the byte that takes the
  // shifted-out bits counts as data even when it is zero. In the first case bytes 4 to 7 are zero
  // but trailing is 3; in the shifted mirrored case leading is 6, not 7.
  int32_t leading;
  int32_t trailing;
  int32_t empty;
};

TEST(LineStore, StoresInsideTheChannelLine) {
  const StoreCase cases[] = {
      {"normal shifted with pad",
       0,
       1,
       2,
       3,
       0,
       {0x00, 0xF0},
       true,
       {0, 0, 0, 0x1E, 0, 0, 0, 0},
       3,
       3,
       0},
      {"normal shift ending at the last byte",
       0,
       1,
       0,
       1,
       0,
       Bytes(7, 0xFF),
       true,
       {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80},
       0,
       0,
       0},
      {"normal whole bytes of offset",
       0,
       2,
       1,
       16,
       0,
       {0x40},
       true,
       {0, 0, 0, 0x40, 0, 0, 0, 0},
       3,
       4,
       0},
      {"mirrored one bit",
       1,
       1,
       0,
       0,
       0,
       {0x01, 0x80},
       true,
       {0, 0, 0, 0, 0, 0, 0x01, 0x80},
       6,
       0,
       0},
      {"mirrored two bits", 1, 2, 0, 0, 0, {0x1B}, true, {0, 0, 0, 0, 0, 0, 0, 0xE4}, 7, 0, 0},
      {"mirrored shifted", 1, 1, 0, 1, 0, {0x80}, true, {0, 0, 0, 0, 0, 0, 0, 0x02}, 6, 0, 0},
      {"mirrored after tail and pad",
       1,
       1,
       1,
       8,
       2,
       {0x01},
       true,
       {0, 0, 0, 0x80, 0, 0, 0, 0},
       3,
       4,
       0},
      {"blank source", 0, 1, 0, 0, 0, {0, 0, 0}, true, Bytes(kL, 0), kL, kL, 1},
      {"no bytes, pad at the line's end", 0, 1, kL, 0, 0, {}, true, Bytes(kL, 0), kL, kL, 1},
      {"no bytes, pad past the line", 0, 1, 1000, 9, 0, {}, true, Bytes(kL, 0), kL, kL, 1},
      {"no bytes, mirrored pad past the line", 1, 1, 1000, 9, 2, {}, true, Bytes(kL, 0), kL, kL, 1},
      {"pad pushes data out", 0, 1, 6, 0, 0, {0x11, 0x22, 0x33}, false, {}, 0, 0, 0},
      {"shifted bits leave the line", 0, 1, 0, 1, 0, Bytes(8, 0xFF), false, {}, 0, 0, 0},
      {"mirrored bits leave the line", 1, 1, 0, 1, 0, Bytes(8, 0xFF), false, {}, 0, 0, 0},
      {"mirrored tail pushes data out", 1, 1, 0, 0, 8, {0x01}, false, {}, 0, 0, 0},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = std::make_unique<WeaveEngine>();
    e->par.bytes_per_line = kL;
    e->par.bits_per_dot = c.bpd;
    e->par.tail_bytes = c.tail;
    e->sw.mirror = c.mirror;
    e->sw.left_trim_allowed = 1;
    Bytes buffer(kL + 2 * kGuard, kGuardByte);
    // Stale contents that the store must overwrite completely, including the bytes that the source
    // does not reach.
    for (int i = 0; i < kL; ++i) buffer[kGuard + i] = 0x77;
    // No valid result is -1, so an output that was left unset fails the comparison.
    int32_t leading = -1, trailing = -1, empty = -1;
    const int ok = store_channel_line(e.get(), buffer.data() + kGuard, c.source.data(), c.pad,
                                      static_cast<uint32_t>(c.source.size()), c.c, &leading,
                                      &trailing, &empty);
    // Checked before the outcome is looked at, so a refused line must leave the guards intact too.
    for (int i = 0; i < kGuard; ++i) {
      EXPECT_EQ(buffer[i], kGuardByte) << "guard before the line";
      EXPECT_EQ(buffer[kGuard + kL + i], kGuardByte) << "guard after the line";
    }
    EXPECT_EQ(ok != 0, c.ok);
    if (!c.ok) {
      EXPECT_EQ(e->pos.error, kWeaveLineTooLong);
      continue;
    }
    EXPECT_EQ(Bytes(buffer.begin() + kGuard, buffer.begin() + kGuard + kL), c.line);
    EXPECT_EQ(leading, c.leading);
    EXPECT_EQ(trailing, c.trailing);
    EXPECT_EQ(empty, c.empty);
  }
}

// The blank margins of long lines, with the data next to the edges of the
// runs of zeros that are passed at once (256 and 8 bytes).
TEST(LineStore, MarginsOfLongLines) {
  // 1000 - 256 = 744 and 1000 - 8 = 992, so the pairs 743, 744 and 991, 992 lie on either side of
  // a run counted from the end, as 7, 8 and 255, 256 do from the start.
  constexpr int kLong = 1000;
  const struct {
    int first, last;  // the line's nonzero bytes; -1: none
  } cases[] = {{-1, -1},   {0, 0},     {7, 7},     {8, 8},     {255, 255}, {256, 256},
               {257, 740}, {511, 512}, {743, 744}, {991, 992}, {999, 999}, {0, 999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
    auto e = std::make_unique<WeaveEngine>();
    e->par.bytes_per_line = kLong;
    e->par.bits_per_dot = 1;
    e->sw.left_trim_allowed = 1;
    Bytes src(kLong, 0);
    // Equal first and last set a single byte. For 257 and 740 the margins are 257 = 256 + 1 and
    // 259 = 256 + 3, so both need a long run and a remainder.
    if (c.first >= 0) src[c.first] = src[c.last] = 0x40;
    Bytes line(kLong, 0x77);
    int32_t leading = -1, trailing = -1, empty = -1;
    ASSERT_EQ(store_channel_line(e.get(), line.data(), src.data(), 0, kLong, 0, &leading, &trailing,
                                 &empty),
              1);
    EXPECT_EQ(line, src);
    if (c.first < 0) {
      EXPECT_EQ(empty, 1);
      EXPECT_EQ(leading, kLong);
      EXPECT_EQ(trailing, kLong);
    } else {
      EXPECT_EQ(empty, 0);
      EXPECT_EQ(leading, c.first);
      EXPECT_EQ(trailing, kLong - 1 - c.last);
    }
  }
}

// Two zero bytes precede 0x10, yet leading must be 0 when trimming is off. The trailing margin is
// still counted: 8 - 3 = 5.
TEST(LineStore, NoLeftTrimMeansNoLeadingZeros) {
  auto e = std::make_unique<WeaveEngine>();
  e->par.bytes_per_line = kL;
  e->par.bits_per_dot = 1;
  e->sw.left_trim_allowed = 0;
  Bytes line(kL);
  const Bytes src = {0, 0, 0x10};
  int32_t leading = -1, trailing = -1, empty = -1;
  ASSERT_EQ(
      store_channel_line(e.get(), line.data(), src.data(), 0, 3, 0, &leading, &trailing, &empty),
      1);
  EXPECT_EQ(leading, 0);
  EXPECT_EQ(trailing, 5);
}

// A pool of 8 slots with pitch 4: two slots per ring.
class Rings : public ::testing::Test {
 protected:
  void SetUp() override {
    e_ = std::make_unique<WeaveEngine>();
    e_->par.pitch = 4;
    e_->par.channel_count = 1;
    e_->par.printable_length = 1000;
    e_->slot_count = 8;
    e_->slots = slots_;
    for (LineSlot& s : slots_) s.flags = kSlotFree;
    // With -1 as the last position taken, the first line of each ring goes to the ring's first
    // slot.
    for (int32_t& r : e_->rings) r = -1;
  }
  // Acquiring only picks a slot; slot_init then ties it to the line, and lookups by line depend on
  // that. Returns null when the ring's next slot still holds an unfinished line.
  LineSlot* Take(int32_t line) {
    LineSlot* s = slot_acquire(e_.get(), line);
    if (s) slot_init(e_.get(), s, line);
    return s;
  }
  // Marks every column phase printed and the only channel done, which lets slot_acquire hand the
  // slot out again although it was not flagged free.
  void Complete(LineSlot* s) {
    s->printed_mask = 0xFFFF;
    s->done[0] = 1;
  }
  int Index(const LineSlot* s) const { return s ? static_cast<int>(s - slots_) : -1; }

  std::unique_ptr<WeaveEngine> e_;
  LineSlot slots_[8] = {};
};

TEST_F(Rings, LinesGoToTheRingOfTheirResidue) {
  for (int32_t line = 0; line < 8; ++line) ASSERT_NE(Take(line), nullptr) << line;
  EXPECT_EQ(Index(slot_lookup(e_.get(), 0)), 0);
  EXPECT_EQ(Index(slot_lookup(e_.get(), 4)), 1);
  EXPECT_EQ(Index(slot_lookup(e_.get(), 1)), 2);
  EXPECT_EQ(Index(slot_lookup(e_.get(), 7)), 7);
  // Ring 0 is full of unprinted lines.
  EXPECT_EQ(Take(8), nullptr);
  Complete(&slots_[0]);
  EXPECT_EQ(Index(Take(8)), 0);
  EXPECT_EQ(Index(slot_lookup(e_.get(), 8)), 0);
  EXPECT_EQ(slot_lookup(e_.get(), 0), nullptr);
  EXPECT_EQ(Index(slot_lookup(e_.get(), 4)), 1);
  // Lines far from the ring's base never index outside it.
  EXPECT_EQ(slot_lookup(e_.get(), -2400), nullptr);
  EXPECT_EQ(slot_lookup(e_.get(), 2400), nullptr);
}

// The remainder must be floored: -23 belongs to residue 1, while the C++ % operator would give -3
// and an index outside the rings.
TEST_F(Rings, NegativeLinesUseNonNegativeResidues) {
  e_->par.vertical_offsets[0] = 24;
  for (int32_t line = -24; line < -16; ++line) ASSERT_NE(Take(line), nullptr) << line;
  EXPECT_EQ(Index(slot_lookup(e_.get(), -24)), 0);
  EXPECT_EQ(Index(slot_lookup(e_.get(), -23)), 2);
  EXPECT_EQ(Index(slot_lookup(e_.get(), -17)), 7);
  // The reference channel starts 24 lines up: its lines are to print, the
  // channel itself has nothing to print above its first line.
  EXPECT_EQ(slots_[0].printed_mask, 0);
  EXPECT_EQ(slots_[0].done[0], 1);
  EXPECT_EQ(Take(-16), nullptr);
  // The channel was already done, so the missing printed phases alone kept line -16 out; setting
  // them is enough to release the slot.
  slots_[0].printed_mask = 0xFFFF;
  EXPECT_EQ(Index(Take(-16)), 0);
  // Above the reference channel's first line nothing is printed at all.
  e_->rings[1] = -1;
  // Empties ring 1 for line -27, whose floored residue is 1. That line lies above -24, so it
  // starts out fully printed and never holds up its slot.
  slots_[2].flags = slots_[3].flags = kSlotFree;
  LineSlot* above = Take(-27);
  ASSERT_NE(above, nullptr);
  EXPECT_EQ(above->printed_mask, 0xFFFF);
}

// The line index of a pool made by the pool set-up finds, for every line, the
// slot that the ring arithmetic finds, while lines come in, complete and are
// freed early.
TEST(SlotIndex, FindsTheSlotsOfTheRingArithmetic) {
  // With 14 slots and pitch 3 each ring gets 14 / 3 = 4 slots, and the last two belong to no ring.
  const struct {
    const char* name;
    int32_t pitch;
    int32_t slots;
  } cases[] = {
      {"pitch 4, three slots per ring", 4, 12},
      {"pitch 3, slots left over", 3, 14},
      {"pitch 8", 8, 40},
  };
  // The fixed seed makes the same lines get freed on every run.
  std::mt19937 rng(418);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = std::make_unique<WeaveEngine>();
    e->par.pitch = c.pitch;
    e->par.channel_count = 1;
    e->par.printable_length = 100000;
    ASSERT_EQ(weave_slot_pool_setup(e.get(), c.slots, 8), 1);
    ASSERT_NE(e->slot_index, nullptr);
    for (int32_t& r : e->rings) r = -1;
    const int32_t per = c.slots / c.pitch;
    for (int32_t line = -30; line < 400; ++line) {
      LineSlot* s = slot_acquire(e.get(), line);
      if (!s) {
        // Complete the oldest line of the ring and take its slot.
        const int32_t r = floor_mod(line, c.pitch);
        // The slot after the last one taken holds the ring's oldest line. With three slots per
        // ring, a position of 2 in ring 1 gives 1 * 3 + 3 mod 3 = slot 3.
        LineSlot& oldest = e->slots[r * per + floor_mod(e->rings[r] + 1, per)];
        oldest.printed_mask = 0xFFFF;
        oldest.done[0] = 1;
        s = slot_acquire(e.get(), line);
      }
      ASSERT_NE(s, nullptr) << line;
      slot_init(e.get(), s, line);
      // Some lines are freed at once, as blank lines are skipped.
      if (rng() % 5 == 0) s->flags |= kSlotFree;
      // The probes run from lines whose slots were reused long ago to lines not yet taken, so
      // stale index entries would show as well as missing ones.
      for (int32_t probe = line - 3 * c.slots; probe <= line + c.pitch; ++probe) {
        const LineSlot* indexed = slot_lookup(e.get(), probe);
        LineSlot** index = e->slot_index;
        // Without an index slot_lookup falls back to the ring arithmetic. The pointer must be put
        // back before the next line is acquired, and before the assertion, which can leave the
        // test.
        e->slot_index = nullptr;
        const LineSlot* ring = slot_lookup(e.get(), probe);
        e->slot_index = index;
        ASSERT_EQ(indexed, ring) << "line " << line << ", probe " << probe;
      }
    }
    // The data pointer is stored in the slot array, so it has to be freed before the array itself.
    engine_free(e->slots[0].data);
    engine_free(e->slots);
  }
}

}  // namespace
