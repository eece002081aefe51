// Test access to the stand-in resource library.
#include "tests/support/standin_control.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace kvtest {

// Uses EXPECT rather than ASSERT because gtest's fatal assertions cannot be used in a constructor;
// a failed load leaves handle_ null, which loaded() reports.
StandIn::StandIn(const char* name) {
  handle_ = dlopen(name, RTLD_LAZY);
  EXPECT_NE(handle_, nullptr) << "cannot load " << name << ": " << dlerror();
  if (handle_) {
    Reset();
    if (auto f = sym<decltype(&standin_log_start)>("standin_log_start")) f();
  }
}

StandIn::~StandIn() {
  if (handle_) {
    if (auto f = sym<decltype(&standin_log_stop)>("standin_log_stop")) f();
    // dlclose only drops one reference, so a library still held elsewhere keeps its state;
    // resetting first stops this test's resources reaching the next user.
    Reset();
    dlclose(handle_);
  }
}

// Each lookup is by name at run time; decltype at the call sites takes only the function's type,
// so nothing links against the library. A null handle or missing symbol records a test failure and
// returns null, so callers must check before calling.
template <typename F>
F StandIn::sym(const char* name) const {
  void* p = handle_ ? dlsym(handle_, name) : nullptr;
  if (!p) ADD_FAILURE() << "stand-in has no " << name;
  return reinterpret_cast<F>(p);
}

void StandIn::Put(int entry, int id, const std::vector<uint8_t>& bytes) {
  if (auto f = sym<decltype(&standin_put)>("standin_put"))
    f(entry, id, bytes.data(), static_cast<unsigned>(bytes.size()));
}

bool StandIn::Remove(int entry, int id) {
  auto f = sym<decltype(&standin_remove)>("standin_remove");
  return f && f(entry, id) == 1;
}

void StandIn::Reset() {
  if (auto f = sym<decltype(&standin_reset)>("standin_reset")) f();
}

void StandIn::ClearLog() {
  if (auto f = sym<decltype(&standin_log_clear)>("standin_log_clear")) f();
}

std::vector<ResourceRequest> StandIn::Log() const {
  std::vector<ResourceRequest> out;
  auto size = sym<decltype(&standin_log_size)>("standin_log_size");
  auto at = sym<decltype(&standin_log_at)>("standin_log_at");
  if (!size || !at) return out;
  for (unsigned i = 0, n = size(); i < n; ++i) {
    ResourceRequest r{};
    at(i, &r.entry, &r.id, &r.type);
    out.push_back(r);
  }
  return out;
}

// Repeated requests stay: entries (A, 5), (B, 7), (A, 5) give 5, 5 for A.
std::vector<int> StandIn::LoggedIds(int entry) const {
  std::vector<int> ids;
  for (const ResourceRequest& r : Log())
    if (r.entry == entry) ids.push_back(r.id);
  return ids;
}

// The entry points return a bare pointer, so the length has to come from standin_size first. Size
// 0 gives an empty vector without calling an entry point, and the bytes are copied out.
std::vector<uint8_t> StandIn::Get(int entry, int id) const {
  auto size = sym<decltype(&standin_size)>("standin_size");
  const unsigned n = size ? size(entry, id) : 0;
  if (n == 0) return {};
  // Any entry other than the two named here is read through GetLut.
  const void* p = entry == STANDIN_GETRSC    ? GetRsc(id, 3000)
                  : entry == STANDIN_GETRSC2 ? GetRsc2(id, nullptr)
                                             : GetLut(id);
  const auto* b = static_cast<const uint8_t*>(p);
  return b ? std::vector<uint8_t>(b, b + n) : std::vector<uint8_t>{};
}

int StandIn::InkSet() const {
  auto f = sym<decltype(&standin_ink_set)>("standin_ink_set");
  return f ? f() : 0;
}

const void* StandIn::GetRsc(int id, int type) const {
  auto f = sym<const void* (*)(int, int)>("GetRsc");
  return f ? f(id, type) : nullptr;
}

const void* StandIn::GetRsc2(int id, void* context) const {
  auto f = sym<const void* (*)(int, void*)>("GetRsc2");
  return f ? f(id, context) : nullptr;
}

const void* StandIn::GetLut(int id) const {
  auto f = sym<const void* (*)(int)>("GetLut");
  return f ? f(id) : nullptr;
}

}  // namespace kvtest
