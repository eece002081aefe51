// The stand-in resource library installed as the driver's loaded library for
// unit tests of the printer parameters, with helpers that change single
// parameters of its chains. Header-only: it writes global_dl_rscload, which
// lives in the driver's code that each unit test links.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "standin/param_tables.h"
#include "tests/support/standin_control.h"

namespace kvtest {

class ParamLibrary {
 public:
  using Pairs = std::vector<std::pair<int, int>>;

  explicit ParamLibrary(const char* name = "libkv418tR1.so")
      : lib_(name), saved_(global_dl_rscload) {
    if (!lib_.loaded()) return;
    global_dl_rscload.handle = nullptr;  // the StandIn owns the dlopen handle
    global_dl_rscload.get_rsc = reinterpret_cast<GetRscFn>(dlsym(lib_.handle(), "GetRsc"));
    global_dl_rscload.get_rsc2 = reinterpret_cast<GetRsc2Fn>(dlsym(lib_.handle(), "GetRsc2"));
    global_dl_rscload.get_lut = reinterpret_cast<GetLutFn>(dlsym(lib_.handle(), "GetLut"));
  }
  ~ParamLibrary() { global_dl_rscload = saved_; }
  ParamLibrary(const ParamLibrary&) = delete;
  ParamLibrary& operator=(const ParamLibrary&) = delete;

  StandIn& lib() { return lib_; }

  void Put(int id, const std::vector<uint8_t>& bytes) { lib_.Put(STANDIN_GETRSC, id, bytes); }
  bool Remove(int id) { return lib_.Remove(STANDIN_GETRSC, id); }
  std::vector<uint8_t> Get(int id) const { return lib_.Get(STANDIN_GETRSC, id); }

  // Puts records before the chain at id: their values win over the chain's
  // own, since the configuration takes the first pair of a tag.
  void Override(int id, const Pairs& pairs) {
    const int saved = NextFree();
    Put(saved, Get(id));
    int at = id;
    for (size_t i = 0; i < pairs.size(); ++i) {
      const int next = i + 1 < pairs.size() ? NextFree() : saved;
      Put(at, standin::chain_record(pairs[i].first, pairs[i].second, next));
      at = next;
    }
  }

  // Puts records after the last record of the chain at id: the list walk of
  // resource 21000 applies them last.
  void Append(int id, const Pairs& pairs) {
    int at = id;
    std::vector<uint8_t> rec = Get(at);
    for (int guard = 0; rec.size() >= 6 && Next(rec) != -1 && guard < 64; ++guard) {
      at = Next(rec);
      rec = Get(at);
    }
    ASSERT_GE(rec.size(), 6u) << "no chain at " << id;
    int next = NextFree();
    rec[4] = static_cast<uint8_t>(next & 0xFF);
    rec[5] = static_cast<uint8_t>((next >> 8) & 0xFF);
    Put(at, rec);
    for (size_t i = 0; i < pairs.size(); ++i) {
      const int after = i + 1 < pairs.size() ? NextFree() : -1;
      Put(next, standin::chain_record(pairs[i].first, pairs[i].second, after));
      next = after;
    }
  }

  // GetRsc ids asked for since the last ClearLog, in order.
  std::vector<int> RequestedIds() const { return lib_.LoggedIds(STANDIN_GETRSC); }
  void ClearLog() { lib_.ClearLog(); }

 private:
  static int Next(const std::vector<uint8_t>& rec) {
    return static_cast<int16_t>(static_cast<uint16_t>(rec[4] | (rec[5] << 8)));
  }
  // Chain ids that the stand-in leaves unused.
  int NextFree() { return free_id_++; }

  StandIn lib_;
  ResourceLibrary saved_;
  int free_id_ = 28000;
};

}  // namespace kvtest
