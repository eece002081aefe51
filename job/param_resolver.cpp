// Printer parameter resolver.
#include "job/param_resolver.h"

#include <new>

#include "platform/platform.h"

namespace {

// Resources come without a length and may sit at any address: read each
// little-endian i16 byte by byte.
int16_t rd16(const uint8_t* base, int index) {
  const uint8_t* p = base + 2 * index;
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

const uint8_t* table(int16_t id) {
  return static_cast<const uint8_t*>(rsc_get(id, ParamResolver::kResourceType));
}

// Key codes in field order.
constexpr int16_t kKeyCodes[ParamKey::kFieldCount] = {
    10,     // ink-set code
    1,      // media code
    2,      // paper size code
    3,      // output x resolution
    4,      // output y resolution
    5,      // paper source code
    7,      // weave on
    8,      // weave super
    9,      // direction
    6,      // bits per dot
    11,     // ink set
    12,     // extra key
    13,     // option B bit 10 or 16
    14,     // extension option 5
    15,     // job-name key byte 1
    16,     // job-name key byte 2
    17,     // job-name key byte 3
    18,     // job-name key byte 4
    19,     // job-name key byte 5
    20,     // job-name key byte 6
    21,     // job-name key byte 7
    10100,  // printer parameter 10100
    10101,  // printer parameter 10101
    47,     // second size pair / size override
    0,      // setup block half index
    10002,  // printer parameter 10002
    20000,  // printer parameter 20000
    20001,  // printer parameter 20001
    20002,  // printer parameter 20002
    20003,  // printer parameter 20003
    11000,  // printer parameter 11000
    11018,  // printer parameter 11018 as a flag
    11019,  // printer parameter 11019
    11020,  // printer parameter 11020
};

}  // namespace

ParamList::ParamList(int16_t capacity)
    : entries_(capacity > 0 ? static_cast<Entry*>(mem_alloc(capacity * sizeof(Entry))) : nullptr),
      capacity_(entries_ ? capacity : 0),
      usable_(entries_ != nullptr || capacity <= 0) {}

ParamList::~ParamList() { mem_free(entries_); }

bool ParamList::Append(int16_t tag, int16_t value) {
  if (count_ >= capacity_) return false;
  entries_[count_] = {tag, value};
  ++count_;
  return true;
}

int16_t ParamList::Find(int16_t tag) const {
  for (int16_t i = 0; i < count_; ++i)
    if (entries_[i].tag == tag) return entries_[i].value;
  return -1;
}

int16_t ParamList::TagAt(int16_t index) const {
  return index >= 0 && index < count_ ? entries_[index].tag : -1;
}

int16_t ParamList::ValueAt(int16_t index) const {
  return index >= 0 && index < count_ ? entries_[index].value : -1;
}

int ParamList::Next() {
  if (cursor_ < count_) ++cursor_;
  return cursor_ < count_;
}

void ParamKey::Init() {
  for (int32_t& f : fields_) f = -1;
  fields_[FieldOf(13)] = 0;
  fields_[FieldOf(11018)] = 0;
  fields_[FieldOf(11000)] = 0xFFFF;
}

int ParamKey::FieldOf(int16_t code) {
  for (int i = 0; i < kFieldCount; ++i)
    if (kKeyCodes[i] == code) return i;
  return -1;
}

int16_t ParamKey::GetKey(int16_t code) const {
  const int f = FieldOf(code);
  if (f < 0) return -1;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(fields_[f]) & 0xFFFF));
}

bool ParamKey::Set(int16_t code, int32_t value) {
  const int f = FieldOf(code);
  if (f < 0) return false;
  fields_[f] = value;
  return true;
}

void ParamKey::ClearRange() {
  for (int16_t code = 15; code <= 21; ++code) fields_[FieldOf(code)] = -1;
}

ParamList* ParamResolver::Resolve(int16_t id, const ParamKey* key) const {
  if (!key) return nullptr;
  auto* list = new (std::nothrow) ParamList(kListCapacity);
  if (!list) return nullptr;
  bool ok = list->usable();
  // A chain that loops, or runs longer than any real one, is broken.
  for (int records = 0; ok && id != -1; ++records) {
    const uint8_t* rec = table(id);
    if (!rec || records >= kMaxChainRecords) {
      ok = false;
      break;
    }
    const int16_t tag = rd16(rec, 0);
    const int16_t value = rd16(rec, 1);
    const int16_t next = rd16(rec, 2);
    if (tag != 0) {
      int16_t v = 0;
      ok = ResolveValue(value, key, &v) && list->Append(tag, v);
    } else if (!IsReference(value)) {
      ok = false;
    } else {
      ParamList* rows = nullptr;
      const Lookup r = LookupRow(value, key, &rows);
      ok = r != Lookup::kFailed;
      for (int16_t i = 0; ok && rows && i < rows->count(); ++i)
        ok = list->Append(rows->TagAt(i), rows->ValueAt(i));
      delete rows;
    }
    id = next;
  }
  if (!ok) {
    delete list;
    return nullptr;
  }
  return list;
}

bool ParamResolver::ResolveValue(int16_t v, const ParamKey* key, int16_t* out) const {
  if (!IsReference(v)) {
    *out = v;
    return true;
  }
  return LookupCell(v, key, out) == Lookup::kFound;
}

ParamResolver::Lookup ParamResolver::LookupCell(int16_t id, const ParamKey* key,
                                                int16_t* value) const {
  return Cell(id, key, 0, value);
}

ParamResolver::Lookup ParamResolver::Cell(int16_t id, const ParamKey* key, int depth,
                                          int16_t* value) const {
  // Nested tables deeper than this can only be a table that refers to itself.
  if (!key || depth >= kMaxCellDepth) return Lookup::kFailed;
  const uint8_t* t = table(id);
  if (!t) return Lookup::kFailed;
  const int16_t def = rd16(t, 0);
  const int16_t axes = rd16(t, 1);
  if (axes != 1 && axes != 2) return Lookup::kFailed;
  int pos = 2;  // i16 position of the current axis header
  int index[2] = {0, 0};
  int count[2] = {0, 0};
  bool missed = false;
  for (int a = 0; a < axes; ++a) {
    const int16_t code = rd16(t, pos);
    const int16_t m = rd16(t, pos + 1);
    if (m < 0 || m > kMaxAxisValues) return Lookup::kFailed;
    count[a] = m;
    if (!missed) {
      const int16_t k = key->GetKey(code);
      index[a] = -1;
      for (int i = 0; i < m; ++i) {
        if (rd16(t, pos + 2 + i) == k) {
          index[a] = i;
          break;
        }
      }
      // A key that the axis does not list gives the default at once.
      if (index[a] < 0) missed = true;
    }
    if (missed) {
      *value = def;
      return Lookup::kFound;
    }
    pos += 2 + m;
  }
  if (count[0] * (axes == 2 ? count[1] : 1) > kMaxCells) return Lookup::kFailed;
  const int cell = axes == 1 ? index[0] : count[0] * index[1] + index[0];
  const int16_t v = rd16(t, pos + cell);
  if (!IsReference(v)) {
    *value = v;
    return Lookup::kFound;
  }
  return Cell(v, key, depth + 1, value);
}

ParamResolver::Lookup ParamResolver::LookupRow(int16_t id, const ParamKey* key,
                                               ParamList** list) const {
  *list = nullptr;
  const uint8_t* t = key ? table(id) : nullptr;
  if (!t) return Lookup::kFailed;
  const int16_t rows = rd16(t, 2);
  const int16_t keys = rd16(t, 3);
  const int16_t values = rd16(t, 4);
  if (rows < 0 || rows > kMaxRows || keys < 0 || keys > kMaxKeyColumns || values < 0 ||
      values > kListCapacity)
    return Lookup::kFailed;
  int16_t key_values[kMaxKeyColumns];
  for (int k = 0; k < keys; ++k) key_values[k] = key->GetKey(rd16(t, 5 + k));
  const int tags = 5 + keys;
  const int first_row = tags + values;
  const int width = keys + values;
  for (int r = 0; r < rows; ++r) {
    const int row = first_row + r * width;
    bool match = true;
    for (int k = 0; k < keys && match; ++k) {
      const int16_t cell = rd16(t, row + k);
      match = cell == -1 || cell == key_values[k];
    }
    if (!match) continue;
    auto* out = new (std::nothrow) ParamList(values);
    bool ok = out && out->usable();
    for (int c = 0; ok && c < values; ++c) {
      int16_t v = 0;
      ok = ResolveValue(rd16(t, row + keys + c), key, &v) && out->Append(rd16(t, tags + c), v);
    }
    if (!ok) {
      delete out;
      return Lookup::kFailed;
    }
    *list = out;
    return Lookup::kFound;
  }
  return Lookup::kNoMatch;
}
