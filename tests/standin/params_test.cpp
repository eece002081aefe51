// The stand-in's printer parameter resources: chains stay apart from tables,
// and every id they name is served.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/support/standin_control.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The index counts 16-bit words, not bytes, low byte first. The signed result lets the bytes FF FF
// come back as -1, the end mark of a chain.
int16_t at(const Bytes& b, size_t i) {
  return static_cast<int16_t>(static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8)));
}

// The 16-bit wrap turns -1 into 0, so -1 and the values 0 to 20000 are plain numbers. 20001 and up
// are references, and so is any other negative value, which then fails the 30000 check in
// check_table.
bool is_reference(int16_t v) {
  return static_cast<uint16_t>(static_cast<uint16_t>(v) + 1u) > 20001u;
}

// Checks one table and the tables its cells name.
void check_table(const kvtest::StandIn& lib, int id, bool row, std::set<int>& seen) {
  SCOPED_TRACE(testing::Message() << "table " << id);
  EXPECT_GE(id, 30000);
  const Bytes t = lib.Get(STANDIN_GETRSC, id);
  ASSERT_GE(t.size(), 4u);
  seen.insert(id);
  std::vector<int16_t> cells;
  if (row) {
    const int rows = at(t, 2), keys = at(t, 3), values = at(t, 4);
    // Five header words, one word per column, then the rows: 2 rows of 1 key and 3 values take 2 *
    // (5 + 4 + 8) = 34 bytes.
    ASSERT_EQ(t.size(), 2u * (5 + keys + values + rows * (keys + values)));
    for (int r = 0; r < rows; ++r)
      for (int v = 0; v < values; ++v)
        cells.push_back(at(t, 5 + keys + values + r * (keys + values) + keys + v));
  } else {
    // Each axis holds a word not read here, its node count m and m nodes. One axis of 3 nodes
    // moves pos from 2 to 7, and 3 cells follow.
    const int axes = at(t, 1);
    ASSERT_TRUE(axes == 1 || axes == 2);
    size_t pos = 2, count = 1;
    for (int a = 0; a < axes; ++a) {
      const int m = at(t, pos + 1);
      count *= m;
      pos += 2 + m;
    }
    ASSERT_EQ(t.size(), 2 * (pos + count));
    for (size_t i = 0; i < count; ++i) cells.push_back(at(t, pos + i));
  }
  for (int16_t v : cells)
    if (is_reference(v)) check_table(lib, v, false, seen);
}

TEST(StandInParams, ChainsAndTablesStayApart) {
  for (const char* name : {"libkv418tR1.so", "libkv418tR2.so"}) {
    SCOPED_TRACE(name);
    kvtest::StandIn lib(name);
    ASSERT_TRUE(lib.loaded());
    std::set<int> tables;
    for (int id : {20000, 20050, 20500, 20520, 21000, 25000, 25020, 25040, 26000, 27000}) {
      int at_id = id;
      // The guard ends a chain that loops back on itself; at_id is then not -1 and the check after
      // the loop fails.
      for (int guard = 0; at_id != -1 && guard < 16; ++guard) {
        SCOPED_TRACE(testing::Message() << "chain " << at_id);
        EXPECT_GE(at_id, 20000);
        EXPECT_LT(at_id, 30000);
        const Bytes rec = lib.Get(STANDIN_GETRSC, at_id);
        ASSERT_EQ(rec.size(), 6u);
        const int16_t tag = at(rec, 0), value = at(rec, 1);
        // The value under tag 0 must be a row table, whatever its number; under other tags only a
        // reference is followed, as an axis table.
        if (tag == 0 || is_reference(value)) check_table(lib, value, tag == 0, tables);
        at_id = at(rec, 2);
      }
      EXPECT_EQ(at_id, -1);
    }
    EXPECT_GE(tables.size(), 10u);
  }
}

}  // namespace
