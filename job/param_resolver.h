// Printer parameter resolver: walks the resource library's decision tables
// (chain records, cell tables, row tables) for one resource id and a job's
// selection key, and yields (tag, value) pairs.
#pragma once

#include <cstdint>

// A list of (tag, value) pairs with a cursor.
class ParamList {
 public:
  struct Entry {
    int16_t tag;
    int16_t value;
  };

  // Room for capacity entries (zeroed). A capacity of 0 holds nothing.
  explicit ParamList(int16_t capacity);
  virtual ~ParamList();

  ParamList(const ParamList&) = delete;
  ParamList& operator=(const ParamList&) = delete;

  // False when the list is full (or its storage could not be had).
  bool Append(int16_t tag, int16_t value);

  // Value of the first entry with the tag, -1 when there is none.
  int16_t Find(int16_t tag) const;
  // Entry at an index; an index outside the list reads (-1, -1).
  int16_t TagAt(int16_t index) const;
  int16_t ValueAt(int16_t index) const;
  int16_t CurrentTag() const { return TagAt(cursor_); }
  int16_t CurrentValue() const { return ValueAt(cursor_); }
  void ResetIndex() { cursor_ = 0; }
  // Moves the cursor on; nonzero while it still stands on an entry.
  int Next();
  int HasMore() const { return cursor_ < count_; }

  int16_t count() const { return count_; }
  int16_t capacity() const { return capacity_; }
  // False when the storage for a nonzero capacity could not be had.
  bool usable() const { return usable_; }

 private:
  Entry* entries_;
  int16_t count_ = 0;
  int16_t cursor_ = 0;
  int16_t capacity_;
  bool usable_;
};

// The job's selection key: one field per key code.
class ParamKey {
 public:
  static constexpr int kFieldCount = 34;

  ParamKey() { Init(); }

  // Every field -1, except codes 13 and 11018 (0); code 11000 -1 in its low half.
  void Init();
  // Low 16 bits of the field of a key code, -1 for a code that has no field.
  int16_t GetKey(int16_t code) const;
  // Sets the field of a key code; false for a code that has no field.
  bool Set(int16_t code, int32_t value);
  // Fields of codes 15..21 (the job-name key bytes) back to -1.
  void ClearRange();

 private:
  static int FieldOf(int16_t code);
  int32_t fields_[kFieldCount];
};

// Stateless walker of the decision tables, read with rsc_get (id, 3000).
class ParamResolver {
 public:
  static constexpr int kResourceType = 3000;
  static constexpr int16_t kListCapacity = 50;
  // Limits that keep malformed tables from looping or reading far away.
  static constexpr int kMaxChainRecords = 256;
  static constexpr int kMaxCellDepth = 16;
  static constexpr int kMaxAxisValues = 1024;
  static constexpr int kMaxCells = 65536;
  static constexpr int kMaxRows = 4096;
  static constexpr int kMaxKeyColumns = 64;

  // The outcome of a table lookup: a value, no match, or a broken table.
  enum class Lookup { kFound, kNoMatch, kFailed };

  virtual ~ParamResolver() = default;

  // Pairs of the chain that starts at id; NULL on any failure.
  ParamList* Resolve(int16_t id, const ParamKey* key) const;
  void ReleaseList(ParamList* list) const { delete list; }

  // Cell table lookup. kFound with the cell's value (references followed) or
  // the table's default; kFailed for a missing or malformed table.
  Lookup LookupCell(int16_t id, const ParamKey* key, int16_t* value) const;
  // Row table lookup. kFound with a new list (release it), kNoMatch when no
  // row matches (not a failure), kFailed for a missing or malformed table.
  Lookup LookupRow(int16_t id, const ParamKey* key, ParamList** list) const;

  // A value is a reference (a table id) unless -1 <= v <= 20000.
  static bool IsReference(int16_t v) {
    return static_cast<uint16_t>(static_cast<uint16_t>(v) + 1u) > 20001u;
  }

 private:
  Lookup Cell(int16_t id, const ParamKey* key, int depth, int16_t* value) const;
  // A plain value as it stands, a reference through its cell table.
  bool ResolveValue(int16_t v, const ParamKey* key, int16_t* out) const;
};
