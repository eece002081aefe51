// Split storage of line slots: the split form of a line, rebuilding plain
// bytes from it, and column-phase selection from it against the selection
// through the stand-in head's tables on the plain line.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/support/weave_fixture.h"
#include "weave/weave_engine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The generator is taken by reference, so successive calls continue one sequence and give
// different rows, the same on each test run.
Bytes Random(std::mt19937& rng, uint32_t n) {
  Bytes b(n);
  for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

// Stores a line of whole groups of q bytes as q planes of length / q bytes each, one after the
// other, with the leftover bytes behind them. The 0xEE filling shows up any byte the store leaves
// unwritten.
Bytes Split(const Bytes& plain, uint32_t q) {
  Bytes stored(plain.size(), 0xEE);
  const uint32_t length = static_cast<uint32_t>(plain.size());
  phase_split_store(plain.data(), stored.data(), length / q, length, q);
  return stored;
}

TEST(PhaseSplit, PlanesHoldTheBitsOfTheirShape) {
  // Four slots: plane k keeps source bits k + 4 and k, the first source byte
  // of a group in the two highest bits. Two slots: plane 0 keeps bits 5 4 1 0,
  // plane 1 bits 7 6 3 2, the first byte in the high nibble. Bytes after the
  // last whole group stay as they are.
  const struct {
    const char* name;
    uint32_t q;
    Bytes plain;
    // With a single group each plane is one byte, plane 0 first. In the first case source byte 0
    // is 0x01: its bit 4 is clear and bit 0 set, which puts 01 in the top two bits of plane 0 and
    // gives 0x40.
    Bytes stored;
  } cases[] = {
      {"four slots, low bits", 4, {0x01, 0x02, 0x04, 0x08}, {0x40, 0x10, 0x04, 0x01}},
      {"four slots, high bits", 4, {0x10, 0x20, 0x40, 0x80}, {0x80, 0x20, 0x08, 0x02}},
      {"four slots, one byte all set", 4, {0x00, 0xFF, 0x00, 0x00}, {0x30, 0x30, 0x30, 0x30}},
      {"four slots, tail kept", 4, {0x88, 0x00, 0x00, 0x00, 0xAB}, {0x00, 0x00, 0x00, 0xC0, 0xAB}},
      {"two slots", 2, {0x21, 0x84}, {0x90, 0x09}},
      {"two slots, tail kept", 2, {0x30, 0x0C, 0x5A}, {0xC0, 0x03, 0x5A}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Split(c.plain, c.q), c.stored);
  }
}

TEST(PhaseSplit, JoinGivesBackEveryPlainByte) {
  std::mt19937 rng(418);
  // Lengths around the vector rounds (16 bytes of every plane) and tails.
  const uint32_t lengths[] = {2, 3, 4, 5, 7, 31, 32, 33, 63, 64, 65, 67, 127, 130, 200, 2984, 2987};
  for (uint32_t q : {2u, 4u}) {
    for (uint32_t length : lengths) {
      // A line shorter than one group would have planes of no bytes, so lengths 2 and 3 run with
      // two slots only.
      if (length < q) continue;
      SCOPED_TRACE(testing::Message() << q << " slots, " << length << " bytes");
      const Bytes plain = Random(rng, length);
      const Bytes stored = Split(plain, q);
      const SplitLine line{stored.data(), length / q, length, q};
      Bytes all(length);
      phase_split_join(line, 0, length, all.data());
      EXPECT_EQ(all, plain);
      // A piece from an odd position.
      const uint32_t from = length / 3 | 1;
      // The start is odd for every length, so it falls inside a group for both group sizes: 200
      // bytes give 66 | 1 = 67, the fourth byte of a group of four. The join must then begin with
      // part of a group.
      Bytes piece(length - from);
      phase_split_join(line, from, length - from, piece.data());
      EXPECT_EQ(piece, Bytes(plain.begin() + from, plain.end()));
    }
  }
}

// The body layout of the stand-in head at one output resolution.
struct Output {
  const char* name;
  uint16_t x_dpi;
  uint16_t y_dpi;
  int bits;
  int32_t slots;      // split storage the engine chooses
  // A zero ends the list early. The masks of one output share no bit and together cover 0xFFFF.
  uint16_t masks[4];  // one mask per main phase
  // Each of these masks is part of one main mask, as 0x4444 and 0x1111 are of 0x5555.
  uint16_t extra[4];  // masks of the even and odd tables
};

const Output kOutputs[] = {
    {"1440x720, two phases of 2-bit dots",
     1440,
     720,
     2,
     2,
     {0x5555, 0xAAAA, 0, 0},
     {0x4444, 0x8888, 0x1111, 0x2222}},
    {"2880x1440, four phases of 1-bit dots",
     2880,
     1440,
     1,
     4,
     {0x1111, 0x2222, 0x4444, 0x8888},
     {0x1010, 0x8080, 0x0101, 0x0808}},
};

class PhaseSplitSelect : public testing::Test {
 protected:
  kvtest::WeaveResources res_;
  kvtest::RecordingSink rec_;
};

TEST_F(PhaseSplitSelect, SameRowsAsTheTablesOnThePlainLine) {
  std::mt19937 rng(418);
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(o.name);
    void* handle = kvtest::OpenInterleaved(o.x_dpi, o.y_dpi, o.bits, rec_);
    ASSERT_NE(handle, nullptr);
    auto* e = static_cast<WeaveEngine*>(handle);
    EXPECT_EQ(e->split_slots, o.slots);
    const HeadLayout& body = e->layouts[kZoneBody];
    // The slots chosen by the engine double as the group size for splitting the test lines.
    const uint32_t q = static_cast<uint32_t>(o.slots);
    // Even and odd tables of the same head: the main tables, masked.
    HeadLayout with_even = body;
    with_even.groups[4] = 1;
    // The copy still carries the engine's own table pointers. They are cleared before the build so
    // that the frees below get the tables made for the copy and not those the open engine uses.
    for (int i = 0; i < 16; ++i)
      with_even.phase_tables[i] = with_even.even_tables[i] = with_even.odd_tables[i] = nullptr;
    const std::vector<int> values = res_.Get(o.bits == 1 ? 103 : 104);
    // The resource arrives as ints, while the table builder reads 16-bit values.
    std::vector<int16_t> resource(values.begin(), values.end());
    ASSERT_TRUE(build_phase_tables(resource.data(), &with_even, o.bits));
    const struct {
      const char* name;
      uint32_t length, left, width;
    } rows[] = {
        {"whole line", 2984, 0, 2984},
        {"aligned, read in place", 2984, 64, 2000},
        {"width not a multiple of the group", 2984, 8, 1003},
        {"start one byte into a group", 2984, 1, 500},
        {"start three bytes into a group", 2984, 3, 777},
        {"one byte", 2984, 17, 1},
        {"line with a tail, row to its end", 2987, 40, 2947},
        {"row only in the tail", 2987, 2985, 2},
        {"short line", 7, 1, 6},
    };
    // With four slots the groups of 2987 bytes end at 2984, so a row from 2985 lies wholly in the
    // tail; with two slots they end at 2986, and the same row takes one byte of the last group and
    // one of the tail.
    for (const auto& r : rows) {
      SCOPED_TRACE(r.name);
      const Bytes plain = Random(rng, r.length);
      const Bytes stored = Split(plain, q);
      const SplitLine line{stored.data(), r.length / q, r.length, q};
      // The cast gives both list entries one type; the address of the non-const copy would
      // otherwise keep the list from being deduced.
      for (const HeadLayout* h : {&body, static_cast<const HeadLayout*>(&with_even)}) {
        const uint16_t* masks = h == &body ? o.masks : o.extra;
        for (int j = 0; j < 4 && masks[j]; ++j) {
          SCOPED_TRACE(testing::Message() << "mask " << std::hex << masks[j]);
          Bytes expected(r.width + 8, 0);
          // Goes in as the number of source bytes and comes back as the number of selected bytes.
          uint32_t expected_length = r.width;
          ASSERT_TRUE(select_column_phase(plain.data() + r.left, expected.data(), masks[j],
                                          &expected_length, h, o.bits));
          expected.resize(expected_length);
          Bytes dst(r.width + 8, 0xEE);
          const uint8_t* out = nullptr;
          uint32_t length = 0;
          ASSERT_TRUE(phase_split_select(line, r.left, r.width, masks[j], h, o.bits, dst.data(),
                                         &out, &length));
          // The result is read through `out`, not `dst`, because a selection may point straight
          // into the stored line instead of copying.
          EXPECT_EQ(Bytes(out, out + length), expected);
        }
      }
    }
    // The copy is unknown to the engine, so closing the handle would not release the tables built
    // into it.
    engine_free(with_even.phase_tables[0]);
    engine_free(with_even.even_tables[0]);
    engine_free(with_even.odd_tables[0]);
    weave_close(handle);
  }
}

TEST_F(PhaseSplitSelect, LeavesOtherSelectionsToTheTables) {
  void* handle = nullptr;
  ASSERT_EQ(
      weave_open(&handle, kLayoutFour, 2880, 1440, 0, 0x50, 0, 100, 3000, &rec_.sink, nullptr), 1);
  const HeadLayout& body = static_cast<WeaveEngine*>(handle)->layouts[kZoneBody];
  // Each changed copy breaks one condition and leaves the rest as in the engine's layout, so a
  // refusal can be traced to that condition.
  HeadLayout no_shape = body;
  for (int8_t& g : no_shape.gather) g = 0;
  HeadLayout two_columns = body;
  two_columns.divisor = 2;
  const Bytes stored(64, 0x5A);
  const struct {
    const char* name;
    const HeadLayout* h;
    uint32_t slots;
    uint16_t mask;
    int bits;
  } cases[] = {
      {"all columns", &body, 4, 0xFFFF, 1},
      {"mask of no table", &body, 4, 0x1234, 1},
      {"even tables never built", &body, 4, 0x1010, 1},
      {"tables of no gathered shape", &no_shape, 4, 0x1111, 1},
      {"rows of another group size", &two_columns, 4, 0x1111, 1},
      {"split of another group size", &body, 2, 0x1111, 1},
      {"three bits per dot", &body, 4, 0x1111, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SplitLine line{stored.data(), 64 / c.slots, 64, c.slots};
    Bytes dst(72, 0xEE);
    const uint8_t* out = nullptr;
    uint32_t length = 0;
    EXPECT_FALSE(phase_split_select(line, 0, 64, c.mask, c.h, c.bits, dst.data(), &out, &length));
    // A refused selection must leave the destination as it was, since the caller then goes on to
    // the tables.
    EXPECT_EQ(dst, Bytes(72, 0xEE));
  }
  weave_close(handle);
}

TEST_F(PhaseSplitSelect, GatherMatchesTheTablesOfItsShape) {
  std::mt19937 rng(7);
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(o.name);
    void* handle = kvtest::OpenInterleaved(o.x_dpi, o.y_dpi, o.bits, rec_);
    ASSERT_NE(handle, nullptr);
    const HeadLayout& body = static_cast<WeaveEngine*>(handle)->layouts[kZoneBody];
    const uint32_t q = static_cast<uint32_t>(o.slots);
    for (int j = 0; j < 4 && o.masks[j]; ++j) {
      // Zero means that the tables of this phase have no gathered shape. Other values are the
      // shape plus one, which is why 1 is subtracted in the call below.
      ASSERT_NE(body.gather[j], 0);
      // The counts lie on both sides of one 16-byte round, and 40 is two rounds and a rest of 8.
      for (uint32_t whole : {1u, 15u, 16u, 17u, 40u}) {
        SCOPED_TRACE(testing::Message() << "phase " << j << ", " << whole << " bytes");
        const Bytes src = Random(rng, whole * q);
        Bytes expected(whole + 8, 0);
        // Each group of q source bytes yields one byte, so n should come back as `whole`; the
        // comparison of sizes checks that too.
        uint32_t n = whole * q;
        ASSERT_TRUE(
            select_column_phase(src.data(), expected.data(), o.masks[j], &n, &body, o.bits));
        expected.resize(n);
        Bytes got(whole, 0xEE);
        gather_column_bits(src.data(), got.data(), whole, q, body.gather[j] - 1);
        EXPECT_EQ(got, expected);
      }
    }
    weave_close(handle);
  }
}

TEST_F(PhaseSplitSelect, OnlyRowsOfTwoOrFourColumnsAreStoredSplit) {
  const struct {
    const char* name;
    uint16_t x_dpi, y_dpi;
    uint32_t flags;
    int32_t slots;
  } cases[] = {
      {"1440x720 two columns", 1440, 720, 0xD0, 2},
      {"2880x1440 four columns", 2880, 1440, 0x50, 4},
      {"720x720 one column", 720, 720, 0xC0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    void* handle = nullptr;
    ASSERT_EQ(weave_open(&handle, kLayoutFour, c.x_dpi, c.y_dpi, 0, c.flags, 0, 100, 3000,
                         &rec_.sink, nullptr),
              1);
    // Zero slots means that lines are kept plain.
    EXPECT_EQ(static_cast<WeaveEngine*>(handle)->split_slots, c.slots);
    weave_close(handle);
  }
}

}  // namespace
