// Test access to the stand-in resource library's control interface, through
// dlopen of the same library name the driver loads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "standin/control.h"

namespace kvtest {

struct ResourceRequest {
  int entry;
  int id;
  int type;
  bool operator==(const ResourceRequest& o) const {
    return entry == o.entry && id == o.id && type == o.type;
  }
};

class StandIn {
 public:
  // Loads "libkv418tR1.so" or "libkv418tR2.so" (fails the test when it
  // cannot), resets it and records its requests while the object lives.
  explicit StandIn(const char* name = "libkv418tR1.so");
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  void* handle() const { return handle_; }

  void Put(int entry, int id, const std::vector<uint8_t>& bytes);
  bool Remove(int entry, int id);
  void Reset();
  void ClearLog();
  std::vector<ResourceRequest> Log() const;
  // Ids asked for from one entry point, in order.
  std::vector<int> LoggedIds(int entry) const;
  std::vector<uint8_t> Get(int entry, int id) const;
  int InkSet() const;

  // The three entry points, as the driver would call them.
  const void* GetRsc(int id, int type) const;
  const void* GetRsc2(int id, void* context) const;
  const void* GetLut(int id) const;

 private:
  template <typename F>
  F sym(const char* name) const;
  void* handle_ = nullptr;
};

// A parameterised test with both stand-in libraries loaded, each reset to its
// printer before every test.
template <typename Param>
class WithBothStandIns : public testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    r1_.Reset();
    r2_.Reset();
  }
  StandIn r1_{"libkv418tR1.so"};
  StandIn r2_{"libkv418tR2.so"};
};

}  // namespace kvtest
