// Entry points of the stand-in resource library and its test control
// interface. The library serves the generator's built data in place; what a
// test puts or removes is kept beside it, and a reset drops those changes.
#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "standin/built_data.h"
#include "standin/control.h"

#ifndef STANDIN_INK_SET
#error "STANDIN_INK_SET must be defined"
#endif

// Hands out resource bytes through C entry points and keeps a log of what was asked for. Builders
// add themselves to a list during static initialization; the first access to the registry runs
// them, and later calls share that one registry and log. The standin_ functions edit or inspect
// the same state, so a test can change a resource and then see what was requested.
#define STANDIN_API extern "C" __attribute__((visibility("default")))

namespace standin {
namespace {

using Key = std::pair<int, int>;  // entry point, id

// One resource as served: its bytes and their count.
struct Served {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// The index of the built data, read in place; an index that does not fit the
// block serves nothing.
class BuiltData {
 public:
  BuiltData(const uint8_t* begin, const uint8_t* end) {
    const size_t size = static_cast<size_t>(end - begin);
    if (size < sizeof(BuiltDataHeader)) return;
    const auto* header = reinterpret_cast<const BuiltDataHeader*>(begin);
    if (header->magic != kBuiltDataMagic ||
        header->count > (size - sizeof *header) / sizeof(BuiltIndexEntry))
      return;
    const auto* index = reinterpret_cast<const BuiltIndexEntry*>(begin + sizeof *header);
    for (uint32_t i = 0; i < header->count; ++i)
      if (index[i].offset > size || index[i].size > size - index[i].offset) return;
    begin_ = begin;
    index_ = index;
    count_ = header->count;
  }

  bool Find(Key key, Served* out) const {
    const BuiltIndexEntry* end = index_ + count_;
    const BuiltIndexEntry* at =
        std::lower_bound(index_, end, key, [](const BuiltIndexEntry& e, const Key& k) {
          return Key(static_cast<int>(e.entry), e.id) < k;
        });
    if (at == end || static_cast<int>(at->entry) != key.first || at->id != key.second) return false;
    *out = {begin_ + at->offset, at->size};
    return true;
  }

 private:
  const uint8_t* begin_ = nullptr;
  const BuiltIndexEntry* index_ = nullptr;
  uint32_t count_ = 0;
};

struct Request {
  int entry;
  int id;
  int type;
};

// Everything the entry points and the control interface share. Jobs on
// several threads call the entry points at once, so every access to the
// changes and the log holds the lock.
struct State {
  std::mutex mutex;
  const BuiltData built{kv_standin_data, kv_standin_data_end};
  std::map<Key, std::vector<uint8_t>> put;  // resources a test put, over the built ones
  std::set<Key> removed;                    // built resources a test removed
  std::vector<Request> log;
  int recordings = 0;  // starts not yet stopped: the log records while above 0
};

State& state() {
  static State s;
  return s;
}

// The resource as served now; the caller holds the lock.
bool find(const State& s, Key key, Served* out) {
  auto it = s.put.find(key);
  if (it != s.put.end()) {
    *out = {it->second.data(), it->second.size()};
    return true;
  }
  return s.removed.count(key) == 0 && s.built.Find(key, out);
}

const void* serve(int entry, int id, int type) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.recordings > 0) s.log.push_back({entry, id, type});
  // Printer parameters are only ever asked for as type 3000.
  if (entry == STANDIN_GETRSC && type != 3000) return nullptr;
  Served r;
  return find(s, {entry, id}, &r) && r.size > 0 ? r.data : nullptr;
}

}  // namespace
}  // namespace standin

using namespace standin;

STANDIN_API const void* GetRsc(int id, int type) { return serve(STANDIN_GETRSC, id, type); }

STANDIN_API const void* GetRsc2(int id, void*) { return serve(STANDIN_GETRSC2, id, 0); }

#ifndef STANDIN_NO_GETLUT
STANDIN_API const void* GetLut(int id) { return serve(STANDIN_GETLUT, id, 0); }
#endif

STANDIN_API int standin_put(int entry, int id, const void* data, unsigned size) {
  const auto* p = static_cast<const uint8_t*>(data);
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.put[{entry, id}] = std::vector<uint8_t>(p, p + size);
  s.removed.erase({entry, id});
  return 1;
}

STANDIN_API int standin_remove(int entry, int id) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  Served r;
  const bool had = find(s, {entry, id}, &r);
  s.put.erase({entry, id});
  if (s.built.Find({entry, id}, &r)) s.removed.insert({entry, id});
  return had ? 1 : 0;
}

STANDIN_API void standin_reset(void) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.put.clear();
  s.removed.clear();
  s.log.clear();
}

STANDIN_API void standin_log_start(void) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  ++s.recordings;
}

STANDIN_API void standin_log_stop(void) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.recordings > 0) --s.recordings;
}

STANDIN_API unsigned standin_log_size(void) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return static_cast<unsigned>(s.log.size());
}

STANDIN_API int standin_log_at(unsigned i, int* entry, int* id, int* type) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (i >= s.log.size()) return 0;
  if (entry) *entry = s.log[i].entry;
  if (id) *id = s.log[i].id;
  if (type) *type = s.log[i].type;
  return 1;
}

STANDIN_API void standin_log_clear(void) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.log.clear();
}

STANDIN_API unsigned standin_size(int entry, int id) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  Served r;
  return find(s, {entry, id}, &r) ? static_cast<unsigned>(r.size) : 0;
}

STANDIN_API int standin_ink_set(void) { return STANDIN_INK_SET; }
