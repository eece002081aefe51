// Entry points of the stand-in resource library and its test control interface.
#include <algorithm>
#include <mutex>
#include <vector>

#include "standin/control.h"
#include "standin/registry.h"

#ifndef STANDIN_INK_SET
#error "STANDIN_INK_SET must be defined"
#endif

#define STANDIN_API extern "C" __attribute__((visibility("default")))

namespace standin {
namespace {

struct Request {
  int entry;
  int id;
  int type;
};

struct NamedBuilder {
  const char* name;
  Builder builder;
  int stage;
};

std::vector<NamedBuilder>& builders() {
  static std::vector<NamedBuilder> list;
  return list;
}

// Everything the entry points and the control interface share. Jobs on
// several threads call the entry points at once, so every access holds the
// lock; the registry is filled on first use, under it too.
struct State {
  std::mutex mutex;
  Registry registry;
  std::vector<Request> log;
  int recordings = 0;  // starts not yet stopped: the log records while above 0
  bool built = false;
};

State& state() {
  static State s;
  return s;
}

void build_defaults(State& s) {
  s.registry.Clear();
  std::vector<NamedBuilder> ordered = builders();
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const NamedBuilder& a, const NamedBuilder& b) { return a.stage < b.stage; });
  for (const NamedBuilder& b : ordered) b.builder(s.registry, printer());
  s.built = true;
}

// The registry, with its defaults; the caller holds the lock.
Registry& registry(State& s) {
  if (!s.built) build_defaults(s);
  return s.registry;
}

const void* serve(Entry entry, int id, int type) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.recordings > 0) s.log.push_back({entry, id, type});
  // Printer parameters are only ever asked for as type 3000.
  if (entry == kGetRsc && type != 3000) return nullptr;
  const Bytes* b = registry(s).Find(entry, id);
  return b && !b->empty() ? b->data() : nullptr;
}

}  // namespace

BuilderRegistration::BuilderRegistration(const char* name, Builder builder, int stage) {
  builders().push_back({name, builder, stage});
}

const Printer& printer() {
#if STANDIN_INK_SET == 1
  static const Printer p = {1, 4, 90, 180};
#else
  static const Printer p = {4, 7, 90, 180};
#endif
  return p;
}

}  // namespace standin

using namespace standin;

STANDIN_API const void* GetRsc(int id, int type) { return serve(kGetRsc, id, type); }

STANDIN_API const void* GetRsc2(int id, void*) { return serve(kGetRsc2, id, 0); }

#ifndef STANDIN_NO_GETLUT
STANDIN_API const void* GetLut(int id) { return serve(kGetLut, id, 0); }
#endif

STANDIN_API int standin_put(int entry, int id, const void* data, unsigned size) {
  const auto* p = static_cast<const uint8_t*>(data);
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  registry(s).Put(static_cast<Entry>(entry), id, Bytes(p, p + size));
  return 1;
}

STANDIN_API int standin_remove(int entry, int id) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  Registry& r = registry(s);
  const bool had = r.Has(static_cast<Entry>(entry), id);
  r.Remove(static_cast<Entry>(entry), id);
  return had ? 1 : 0;
}

STANDIN_API void standin_reset(void) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  build_defaults(s);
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
  const Bytes* b = registry(s).Find(static_cast<Entry>(entry), id);
  return b ? static_cast<unsigned>(b->size()) : 0;
}

STANDIN_API int standin_ink_set(void) { return printer().ink_set_code; }
