// Parameter resolver: chains, cell and row tables, and malformed resources.
#include "job/param_resolver.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "standin/param_tables.h"
#include "tests/support/param_library.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Pairs = std::vector<std::pair<int, int>>;
using standin::cell_table;
using standin::chain_record;
using standin::row_table;

// Ids no stand-in builder uses: chains from 29000, tables from 31500.
constexpr int kStart = 29000;

// One run of the resolver: the resources are put into the library by id, and the chain at kStart
// is resolved with test_key(). When ok is false, Resolve must return null, and pairs is not looked
// at.
struct ResolveCase {
  const char* name;
  std::map<int, Bytes> resources;
  bool ok;
  Pairs pairs;  // expected when ok
};

// Media 2 at 1440 x 720 dpi, two bits per dot.
ParamKey test_key() {
  // Axis and key column codes in the tables below are matched against these four values. Codes not
  // set here keep their initial value, which is -1 for most of them.
  ParamKey key;
  key.Set(1, 2);
  key.Set(3, 1440);
  key.Set(4, 720);
  key.Set(6, 2);
  return key;
}

// The two-axis cell table of the resolver's worked example, by hand: default
// 99; axis code 1 {1, 2}; axis code 3 {720, 1440}; cells 10, 11, 12, 13.
const Bytes kExampleCell = {0x63, 0x00, 0x02, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00,
                            0x02, 0x00, 0x03, 0x00, 0x02, 0x00, 0xD0, 0x02, 0xA0, 0x05,
                            0x0A, 0x00, 0x0B, 0x00, 0x0C, 0x00, 0x0D, 0x00};

// Record i has id 29000 + i, tag 10000 + i and the plain value i, and names the next id; the last
// one names -1, which ends the chain. Each record adds exactly one pair, so the argument is also
// the length of the resulting list.
std::map<int, Bytes> long_chain(int records) {
  std::map<int, Bytes> r;
  for (int i = 0; i < records; ++i)
    r[kStart + i] = chain_record(10000 + i, i, i + 1 < records ? kStart + i + 1 : -1);
  return r;
}

// A chain record is three little-endian 16-bit numbers: tag, value and next id. In the first case
// 0x10 0x27 is tag 10000, then come value 5 and -1 for the end. With tag 0 the value names a row
// table, which brings its own tags; with another tag, a value that is a reference names a cell
// table. In the worked example media 2 is at index 1 of {1, 2} and 1440 at index 1 of {720, 1440},
// so the cell is 1 * 2 + 1 = 3, which holds 13.
const std::vector<ResolveCase>& cases() {
  // In the wildcard case the first row fails because it wants 720 and the key has 1440. The second
  // matches, since -1 accepts any media, and gives 12000 = 2 and 12001 = table 31501, where two
  // bits select 51. The third row would match too but is never reached. A table's default is taken
  // as it stands: 25000 lies in the reference range, yet it is returned and not looked up.
  static const std::vector<ResolveCase> table = {
      {"one record", {{kStart, {0x10, 0x27, 0x05, 0x00, 0xFF, 0xFF}}}, true, {{10000, 5}}},
      {"plain -1 stays absent", {{kStart, chain_record(10000, -1)}}, true, {{10000, -1}}},
      {"20000 is plain", {{kStart, chain_record(10000, 20000)}}, true, {{10000, 20000}}},
      {"three records in chain order",
       {{kStart, chain_record(11002, 8, kStart + 1)},
        {kStart + 1, chain_record(11003, 0x80, kStart + 2)},
        {kStart + 2, chain_record(11001, 0)}},
       true,
       {{11002, 8}, {11003, 0x80}, {11001, 0}}},
      {"worked example: media 2 at 1440 dpi",
       {{kStart, chain_record(10000, 31500)}, {31500, kExampleCell}},
       true,
       {{10000, 13}}},
      {"one-axis cell with a nested reference",
       {{kStart, chain_record(10001, 31500)},
        {31500, cell_table(7, {{1, {1, 2, 3}}}, {4, 31501, 6})},
        {31501, cell_table(8, {{4, {360, 720}}}, {40, 41})}},
       true,
       {{10001, 41}}},
      {"a key the axis does not list gives the default",
       {{kStart, chain_record(10001, 31500)}, {31500, cell_table(25000, {{1, {1, 3}}}, {4, 6})}},
       true,
       {{10001, 25000}}},
      {"row table: first matching row, wildcard key cell",
       {{kStart, chain_record(0, 31500, kStart + 1)},
        {31500, row_table({1, 3}, {12000, 12001},
                          {{2, 720, 1, 1}, {-1, 1440, 2, 31501}, {2, 1440, 3, 3}})},
        {31501, cell_table(0, {{6, {1, 2}}}, {50, 51})},
        {kStart + 1, chain_record(12003, 9)}},
       true,
       {{12000, 2}, {12001, 51}, {12003, 9}}},
      {"row table without key columns matches its first row",
       {{kStart, chain_record(0, 31500)}, {31500, row_table({}, {1, 2}, {{5, 6}, {7, 8}})}},
       true,
       {{1, 5}, {2, 6}}},
      {"row table without a matching row adds nothing",
       {{kStart, chain_record(0, 31500, kStart + 1)},
        {31500, row_table({1}, {12000}, {{3, 1}})},
        {kStart + 1, chain_record(12001, 4)}},
       true,
       {{12001, 4}}},
      {"exactly 50 pairs", long_chain(50), true, {}},
      // Failures.
      {"missing chain record", {}, false, {}},
      {"missing next record", {{kStart, chain_record(10000, 1, kStart + 1)}}, false, {}},
      {"reference to a missing cell table", {{kStart, chain_record(10000, 20001)}}, false, {}},
      {"negative reference to a missing table", {{kStart, chain_record(10000, -2)}}, false, {}},
      {"tag 0 with a plain value", {{kStart, chain_record(0, 5)}}, false, {}},
      {"tag 0 naming a missing row table", {{kStart, chain_record(0, 31500)}}, false, {}},
      {"row value naming a missing cell table",
       {{kStart, chain_record(0, 31500)}, {31500, row_table({}, {1}, {{31501}})}},
       false,
       {}},
      {"chain that loops",
       {{kStart, chain_record(0, 31500, kStart + 1)},
        {kStart + 1, chain_record(0, 31500, kStart)},
        {31500, row_table({1}, {1}, {{99, 1}})}},
       false,
       {}},
      {"cell table that refers to itself",
       {{kStart, chain_record(10000, 31500)}, {31500, cell_table(0, {{1, {2}}}, {31500})}},
       false,
       {}},
      {"two cell tables that refer to each other",
       {{kStart, chain_record(10000, 31500)},
        {31500, cell_table(0, {{1, {2}}}, {31501})},
        {31501, cell_table(0, {{1, {2}}}, {31500})}},
       false,
       {}},
      {"cell table with three axes",
       {{kStart, chain_record(10000, 31500)},
        {31500, cell_table(0, {{1, {2}}, {3, {1440}}, {4, {720}}}, {1})}},
       false,
       {}},
      {"cell table with no axis",
       {{kStart, chain_record(10000, 31500)}, {31500, cell_table(0, {}, {1})}},
       false,
       {}},
      {"cell axis with a negative count",
       {{kStart, chain_record(10000, 31500)},
        {31500, standin::ByteWriter().i16(0).i16(1).i16(1).i16(-3).i16(2).i16(5).take()}},
       false,
       {}},
      {"cell axis count past any real table",
       {{kStart, chain_record(10000, 31500)},
        {31500, standin::ByteWriter().i16(0).i16(1).i16(1).i16(0x7FFF).i16(2).i16(5).take()}},
       false,
       {}},
      {"row table with a negative row count",
       {{kStart, chain_record(0, 31500)},
        {31500, standin::ByteWriter().i16(0).i16(0).i16(-1).i16(0).i16(1).i16(1).i16(1).take()}},
       false,
       {}},
      {"row table with more value columns than a list holds",
       {{kStart, chain_record(0, 31500)},
        {31500, standin::ByteWriter().i16(0).i16(0).i16(0).i16(0).i16(51).take()}},
       false,
       {}},
      {"row table with a key column count past any real table",
       {{kStart, chain_record(0, 31500)},
        {31500, standin::ByteWriter().i16(0).i16(0).i16(0).i16(0x4000).i16(1).take()}},
       false,
       {}},
      {"51 pairs overflow the list", long_chain(51), false, {}},
  };
  // The looping chain uses a row table that wants media 99, so it never matches and adds no pair.
  // A full list therefore cannot end that loop; the resolver has to stop it in another way. The
  // tables that refer to themselves or to each other need a limit too, because media 2 selects the
  // same reference each time round.
  return table;
}

TEST(ParamResolver, ChainsCellsAndRows) {
  for (const ResolveCase& c : cases()) {
    SCOPED_TRACE(c.name);
    // Created anew for each case, since the cases reuse the same ids and several failures depend
    // on an id being absent.
    kvtest::ParamLibrary lib;
    ASSERT_TRUE(lib.lib().loaded());
    for (const auto& r : c.resources) lib.Put(r.first, r.second);
    const ParamKey key = test_key();
    ParamResolver resolver;
    ParamList* list = resolver.Resolve(kStart, &key);
    // A fatal failure here leaves the whole test, so the cases after it do not run.
    ASSERT_EQ(list != nullptr, c.ok);
    if (!list) continue;
    // Only long_chain(50) reaches this point with 50 resources. Its pairs are left empty in the
    // table, so just the count is compared.
    if (c.resources.size() == 50) {
      EXPECT_EQ(list->count(), 50);
    } else {
      // Fatal, so that the loop below does not run over a list of the wrong length.
      ASSERT_EQ(list->count(), static_cast<int16_t>(c.pairs.size()));
      for (size_t i = 0; i < c.pairs.size(); ++i) {
        EXPECT_EQ(list->TagAt(i), c.pairs[i].first) << i;
        EXPECT_EQ(list->ValueAt(i), c.pairs[i].second) << i;
      }
    }
    // A list from Resolve belongs to the caller until it is handed back to the resolver.
    resolver.ReleaseList(list);
  }
}

TEST(ParamResolver, LookupsTellNoMatchFromFailure) {
  kvtest::ParamLibrary lib;
  lib.Put(31500, kExampleCell);
  // The single row wants media 3. test_key() has media 2 and finds no row, while media3 below
  // matches and gets 12000 = 1.
  lib.Put(31501, row_table({1}, {12000}, {{3, 1}}));
  const ParamKey key = test_key();
  ParamResolver resolver;
  int16_t v = 0;
  EXPECT_EQ(resolver.LookupCell(31500, &key, &v), ParamResolver::Lookup::kFound);
  EXPECT_EQ(v, 13);
  ParamKey media3 = test_key();
  media3.Set(1, 3);
  EXPECT_EQ(resolver.LookupCell(31500, &media3, &v), ParamResolver::Lookup::kFound);
  // Media 3 is not on the axis {1, 2}, so the default comes back. For a cell table that counts as
  // kFound, whereas a row table without a matching row reports kNoMatch.
  EXPECT_EQ(v, 99);
  EXPECT_EQ(resolver.LookupCell(31599, &key, &v), ParamResolver::Lookup::kFailed);
  // Not null, so the check after the call proves that LookupRow clears the pointer itself when no
  // row matches.
  ParamList* rows = reinterpret_cast<ParamList*>(1);
  EXPECT_EQ(resolver.LookupRow(31501, &key, &rows), ParamResolver::Lookup::kNoMatch);
  EXPECT_EQ(rows, nullptr);
  EXPECT_EQ(resolver.LookupRow(31501, &media3, &rows), ParamResolver::Lookup::kFound);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->Find(12000), 1);
  resolver.ReleaseList(rows);
  EXPECT_EQ(resolver.LookupRow(31599, &key, &rows), ParamResolver::Lookup::kFailed);
  EXPECT_EQ(rows, nullptr);
}

// The plain values run from -1 to 20000 and everything else is a reference. Seen as unsigned
// 16-bit numbers, the references are 20001 to 65534, and 65535 is the -1 that means absent.
TEST(ParamResolver, ReferenceBoundaries) {
  EXPECT_FALSE(ParamResolver::IsReference(-1));
  EXPECT_FALSE(ParamResolver::IsReference(0));
  EXPECT_FALSE(ParamResolver::IsReference(20000));
  EXPECT_TRUE(ParamResolver::IsReference(20001));
  EXPECT_TRUE(ParamResolver::IsReference(32767));
  EXPECT_TRUE(ParamResolver::IsReference(-2));
  EXPECT_TRUE(ParamResolver::IsReference(-32768));
}

// Resources may sit at any address; one served at an odd address.
const uint8_t* odd_table = nullptr;
// Serves the one chain record and answers null, meaning not found, for any other id.
const void* odd_get_rsc(int id, int) { return id == kStart ? odd_table : nullptr; }

TEST(ParamResolver, ReadsResourcesAtOddAddresses) {
  // The alignment makes storage + 1 certain to be odd. From there the bytes read as tag 0x2711 =
  // 10001, value 0x1234 and next -1. The value is 4660, below the reference range, so no table is
  // needed.
  alignas(4) static uint8_t storage[8] = {0, 0x11, 0x27, 0x34, 0x12, 0xFF, 0xFF, 0};
  odd_table = storage + 1;
  const ResourceLibrary saved = global_dl_rscload;
  global_dl_rscload.get_rsc = odd_get_rsc;
  ParamKey key;
  ParamResolver resolver;
  ParamList* list = resolver.Resolve(kStart, &key);
  // Put back before the first fatal check: a failing ASSERT returns at once and would leave later
  // tests with the replaced function.
  global_dl_rscload = saved;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->TagAt(0), 10001);
  EXPECT_EQ(list->ValueAt(0), 0x1234);
  resolver.ReleaseList(list);
}

TEST(ParamResolver, NothingLoadedFailsCleanly) {
  const ResourceLibrary saved = global_dl_rscload;
  // With all four function pointers null, Resolve has to return null instead of calling through
  // them.
  global_dl_rscload = {nullptr, nullptr, nullptr, nullptr};
  ParamKey key;
  EXPECT_EQ(ParamResolver().Resolve(20000, &key), nullptr);
  global_dl_rscload = saved;
}

TEST(ParamKey, FieldsByKeyCode) {
  ParamKey key;
  // These are the codes whose fields start at -1. Codes 13 and 11018 start at 0 and are checked
  // separately.
  const int codes[] = {10, 1,  2,     3,     4,     5,     7,     8,     9,     6,     11,
                       12, 14, 15,    16,    17,    18,    19,    20,    21,    10100, 10101,
                       47, 0,  10002, 20000, 20001, 20002, 20003, 11000, 11019, 11020};
  for (int code : codes) EXPECT_EQ(key.GetKey(code), -1) << code;
  EXPECT_EQ(key.GetKey(13), 0);
  EXPECT_EQ(key.GetKey(11018), 0);
  // An unknown code reads as -1, just like an unset field; only the false from Set tells the two
  // apart.
  EXPECT_EQ(key.GetKey(99), -1);
  EXPECT_FALSE(key.Set(99, 1));
  // Every field answers its own code.
  int n = 1;
  // All fields are set to different numbers before any is read back, so two codes that shared a
  // field would show up in the second loop.
  for (int code : codes) EXPECT_TRUE(key.Set(code, n++)) << code;
  n = 1;
  for (int code : codes) EXPECT_EQ(key.GetKey(code), n++) << code;
  // The low 16 bits, signed.
  key.Set(14, 70000);
  // 70000 - 65536 = 4464.
  EXPECT_EQ(key.GetKey(14), 4464);
  key.Set(3, 40000);
  // 40000 - 65536 = -25536, so a value above 32767 comes back negative.
  EXPECT_EQ(key.GetKey(3), -25536);
  key.ClearRange();
  for (int code = 15; code <= 21; ++code) EXPECT_EQ(key.GetKey(code), -1) << code;
  // Codes outside 15 to 21 keep the numbers from the loop above, where 12 was the twelfth code and
  // 10100 the twenty-first.
  EXPECT_EQ(key.GetKey(12), 12);
  EXPECT_EQ(key.GetKey(10100), 21);
}

TEST(ParamList, FindCursorAndBounds) {
  ParamList list(3);
  EXPECT_TRUE(list.Append(1, 10));
  EXPECT_TRUE(list.Append(2, 20));
  EXPECT_TRUE(list.Append(1, 30));
  // The capacity is fixed at construction: a fourth pair is refused and the list does not grow.
  EXPECT_FALSE(list.Append(4, 40));
  // Tag 1 is stored twice, with 10 and 30. Both pairs are kept, and Find returns the earlier one.
  EXPECT_EQ(list.Find(1), 10);
  EXPECT_EQ(list.Find(4), -1);
  EXPECT_EQ(list.TagAt(3), -1);
  EXPECT_EQ(list.ValueAt(-1), -1);
  EXPECT_TRUE(list.HasMore());
  EXPECT_EQ(list.CurrentTag(), 1);
  EXPECT_TRUE(list.Next());
  EXPECT_EQ(list.CurrentValue(), 20);
  EXPECT_TRUE(list.Next());
  // The cursor was on the last pair, index 2. This step moves it past the end, so HasMore turns
  // false until ResetIndex.
  EXPECT_FALSE(list.Next());
  EXPECT_FALSE(list.HasMore());
  list.ResetIndex();
  EXPECT_EQ(list.CurrentValue(), 10);
  // A capacity of zero is valid: the list is usable but already full, unlike one whose allocation
  // failed.
  ParamList empty(0);
  EXPECT_TRUE(empty.usable());
  EXPECT_FALSE(empty.Append(1, 1));
  EXPECT_FALSE(empty.HasMore());
}

TEST(ParamList, FailedAllocationIsUnusable) {
  // Makes the list's allocation fail. The constructor reports nothing itself, so callers have to
  // ask usable().
  platform_fail_mem_alloc_at(1);
  ParamList list(4);
  // Switched off before the checks, so that later allocations are not affected.
  platform_fail_mem_alloc_at(0);
  EXPECT_FALSE(list.usable());
  EXPECT_FALSE(list.Append(1, 1));
}

}  // namespace
