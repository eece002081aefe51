// Column-phase selection: the three selectors on synthetic tables, the
// tables built from the stand-in's resources, and the column-phase offset.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/weave_fixture.h"
#include "weave/weave_engine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Synthetic tables: slot k of any phase maps byte b to b's top bit moved to
// bit 7 - k (so packing shows which source byte went to which slot).
struct Tables {
  // The first index is the slot within a packed byte, not the phase, so 0x80 comes out as 0x80,
  // 0x40, 0x20 or 0x10 for slots 0 to 3.
  uint8_t data[4][256];
  Tables() {
    for (int k = 0; k < 4; ++k)
      for (int b = 0; b < 256; ++b) data[k][b] = (b & 0x80) ? static_cast<uint8_t>(0x80 >> k) : 0;
  }
  // Fills all sixteen entries of one set, giving each phase j the same four tables, so the
  // expected bytes depend on the packing alone. The entries only point into this object: it must
  // outlive the layout, and they must not go to engine_free.
  void Install(HeadLayout* h, int set_offset) {
    uint8_t** set = set_offset == 0   ? h->phase_tables
                    : set_offset == 1 ? h->even_tables
                                      : h->odd_tables;
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) set[j * 4 + k] = data[k];
  }
};

// The empty braces leave every table pointer null, which the missing-tables case and the builder
// checks rely on.
HeadLayout Layout(int phases, int divisor) {
  HeadLayout h{};
  h.phase_count = phases;
  h.divisor = divisor;
  return h;
}

// Runs the selector with length as both input and output: source bytes going in, packed bytes
// coming out. The 0xEE fill makes a byte that was counted but not written show up in the
// comparison.
Bytes Select(const Bytes& src, uint16_t mask, HeadLayout& h, int bpd, bool* ok) {
  Bytes dst(src.size() + 8, 0xEE);
  uint32_t length = static_cast<uint32_t>(src.size());
  *ok = select_column_phase(src.data(), dst.data(), mask, &length, &h, bpd) != 0;
  // A refusal returns an empty vector, but so does a successful selection that packs nothing, so
  // callers need ok to tell the two apart.
  dst.resize(*ok ? length : 0);
  return dst;
}

TEST(ColumnPhase, SelectorsPackThroughTheSlotTables) {
  Tables t;
  // Five bytes leave a partial last group for divisors 2 and 4. With divisor 4, 80 80 00 80 packs
  // to 0x80 | 0x40 | 0x10 = 0xD0, and the lone fifth byte goes to slot 0 as 0x80.
  const Bytes five = {0x80, 0x80, 0x00, 0x80, 0x80};
  // One full group for 8 phases. The even bytes 80 80 00 80 give 0xD0; the odd bytes 00 80 80 80
  // give 0x40 | 0x20 | 0x10 = 0x70.
  const Bytes eight = {0x80, 0x00, 0x80, 0x80, 0x00, 0x80, 0x80, 0x80};
  const struct {
    const char* name;
    int phases, divisor;
    uint16_t mask;
    Bytes src;
    Bytes expected;
  } cases[] = {
      {"2 phases divisor 1 keeps the length", 2, 1, 0x5555, five, {0x80, 0x80, 0x00, 0x80, 0x80}},
      {"2 phases divisor 2, odd last byte from T0", 2, 2, 0xAAAA, five, {0xC0, 0x40, 0x80}},
      {"even tables", 2, 2, 0x4444, five, {0xC0, 0x40, 0x80}},
      {"4 phases divisor 4", 4, 4, 0x2222, five, {0xD0, 0x80}},
      {"4 phases divisor 2", 4, 2, 0x0C0C, five, {0xC0, 0x40, 0x80}},
      {"4 phases divisor 1", 4, 1, 0x8888, five, {0x80, 0x80, 0x00, 0x80, 0x80}},
      {"8 phases high byte: even source bytes", 8, 8, 0x0300, eight, {0xD0}},
      {"8 phases low byte: odd source bytes", 8, 8, 0x0003, eight, {0x70}},
      {"8 phases partial group of 3 high", 8, 8, 0x0C00, {0x80, 0x00, 0x80}, {0xC0}},
      {"8 phases partial group of 3 low", 8, 8, 0x000C, {0x80, 0x80, 0x80}, {0x80}},
      {"8 phases group of 1 low gives no byte", 8, 8, 0x0030, {0x80}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadLayout h = Layout(c.phases, c.divisor);
    t.Install(&h, 0);
    t.Install(&h, 1);
    t.Install(&h, 2);
    bool ok = false;
    EXPECT_EQ(Select(c.src, c.mask, h, 1, &ok), c.expected);
    EXPECT_TRUE(ok);
  }
}

// The phase tables are installed in every case, so the refusals of 0x5555 come from the bits per
// dot, the phases or the divisor. Mask 0x4444 succeeds above with the same layout and is refused
// here only because its even set is null.
TEST(ColumnPhase, SelectorsRefuse) {
  Tables t;
  const Bytes src = {0x80, 0x80};
  const struct {
    const char* name;
    int phases, divisor, bpd;
    uint16_t mask;
    bool even_tables;
  } cases[] = {
      {"unknown mask", 2, 2, 1, 0x1234, true},
      {"all columns", 2, 2, 1, 0xFFFF, true},
      {"3 bits per dot", 2, 2, 3, 0x5555, true},
      {"divisor above the phases", 2, 4, 1, 0x5555, true},
      {"zero divisor", 2, 0, 1, 0x5555, true},
      {"3 phases", 3, 1, 1, 0x5555, true},
      {"missing even tables", 2, 2, 1, 0x4444, false},
      {"4-phase mask of 8 phases", 8, 8, 1, 0x1111, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadLayout h = Layout(c.phases, c.divisor);
    t.Install(&h, 0);
    if (c.even_tables) t.Install(&h, 1);
    bool ok = true;
    Select(src, c.mask, h, c.bpd, &ok);
    EXPECT_FALSE(ok);
  }
}

TEST(ColumnPhase, TablesFromTheStandInResources) {
  kvtest::WeaveResources res;
  const std::vector<int> r103 = res.Get(103);
  // The builder gets a bare pointer without a length, so the size must be established before it
  // reads the values.
  ASSERT_EQ(r103.size(), 6657u);
  std::vector<int16_t> values(r103.begin(), r103.end());
  // 1 bit per dot, 2 phases, divisor 2: phase 1 (mask 0xAAAA) keeps columns
  // 0, 2, 4, 6 and packs two source bytes into one.
  HeadLayout h = Layout(2, 2);
  h.groups[1] = 1;
  h.groups[4] = 1;
  ASSERT_EQ(build_phase_tables(values.data(), &h, 1), 1);
  bool ok = false;
  // 0xFF gives 1111 and 0x80 gives 1000 from columns 0, 2, 4, 6, hence 0xF8. Mask 0x5555 takes
  // columns 1, 3, 5, 7, so 0x01 contributes 0001 and the result is 0xF1.
  EXPECT_EQ(Select({0xFF, 0x80}, 0xAAAA, h, 1, &ok), (Bytes{0xF8}));
  EXPECT_EQ(Select({0xFF, 0x01}, 0x5555, h, 1, &ok), (Bytes{0xF1}));
  // Even tables keep the even dots of the packed byte: columns 0 and 4.
  EXPECT_EQ(Select({0xFF, 0xFF}, 0x8888, h, 1, &ok), (Bytes{0xAA}));
  // Checked once, after the last selection; a refusal of an earlier one would already have failed
  // as an empty result.
  EXPECT_TRUE(ok);
  for (HeadLayout* l : {&h}) {
    // A successful build leaves the tables with the caller, and each set is released through its
    // first pointer.
    engine_free(l->phase_tables[0]);
    engine_free(l->even_tables[0]);
    engine_free(l->odd_tables[0]);
  }
  // 2 phases with divisor 1 (block 3 through itself): masking in place.
  HeadLayout in_place = Layout(2, 1);
  in_place.groups[1] = 1;
  ASSERT_EQ(build_phase_tables(values.data(), &in_place, 1), 1);
  // Divisor 1 keeps both bytes and only masks them: 0xFF & 0xAA = 0xAA and 0x0F & 0xAA = 0x0A.
  EXPECT_EQ(Select({0xFF, 0x0F}, 0xAAAA, in_place, 1, &ok), (Bytes{0xAA, 0x0A}));
  EXPECT_EQ(in_place.even_tables[0], nullptr);
  engine_free(in_place.phase_tables[0]);
  // 8 phases build as 4 and 4; a divisor above the phases fails.
  HeadLayout eight = Layout(8, 8);
  eight.groups[1] = 1;
  ASSERT_EQ(build_phase_tables(values.data(), &eight, 1), 1);
  engine_free(eight.phase_tables[0]);
  HeadLayout bad = Layout(2, 4);
  EXPECT_EQ(build_phase_tables(values.data(), &bad, 1), 0);
  HeadLayout three = Layout(3, 2);
  EXPECT_EQ(build_phase_tables(values.data(), &three, 1), 0);
}

// Offset 0 is also the answer for an unsupported mask or phase count, as the last two cases show,
// so it does not signal an error. With divisor 2, the fourth of the four phases, 0x1111, gives 3
// mod 2 = 1.
TEST(ColumnPhase, OffsetOfTheColumnMask) {
  const struct {
    int phases, divisor;
    uint16_t mask;
    int offset;
  } cases[] = {
      {2, 2, 0x5555, 1}, {2, 2, 0x3333, 1}, {2, 2, 0xAAAA, 0}, {2, 1, 0x5555, 0}, {4, 4, 0x4444, 1},
      {4, 4, 0x0C0C, 2}, {4, 4, 0x0303, 3}, {4, 4, 0x8888, 0}, {4, 2, 0x1111, 1}, {8, 8, 0x3000, 1},
      {8, 8, 0x0003, 7}, {8, 8, 0x1234, 0}, {3, 3, 0x5555, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(column_phase_offset(c.phases, c.divisor, c.mask), c.offset)
        << c.phases << " phases, divisor " << c.divisor << ", mask " << std::hex << c.mask;
  }
}

}  // namespace
