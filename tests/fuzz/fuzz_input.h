// The byte reader the fuzz targets decode their inputs with, and the shared
// pieces of a fuzzed job: a null output stream and the stand-in's control
// interface.
#pragma once

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "standin/control.h"

namespace kvfuzz {

// Reads values from the front of the input; past its end every value is 0.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }
  size_t left() const { return empty() ? 0 : size_ - pos_; }

  uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
  uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  bool flag() { return (u8() & 1) != 0; }
  // A value in [0, n), n > 0.
  uint32_t below(uint32_t n) { return n <= 256 ? u8() % n : u32() % n; }

  // A 32-bit size: mostly small, sometimes a boundary of the range.
  int32_t size_value(int32_t typical) {
    static const int32_t kEdges[] = {0,
                                     1,
                                     -1,
                                     2,
                                     7,
                                     8,
                                     9,
                                     255,
                                     256,
                                     4095,
                                     1 << 16,
                                     1 << 24,
                                     (1 << 30) - 1,
                                     1 << 30,
                                     INT32_MAX - 300,
                                     INT32_MAX,
                                     INT32_MIN};
    const uint8_t how = u8();
    if (how < 160) return static_cast<int32_t>(below(static_cast<uint32_t>(typical) + 1));
    if (how < 224) return kEdges[below(sizeof kEdges / sizeof kEdges[0])];
    return i32();
  }

  template <typename T, size_t n>
  const T& pick(const T (&items)[n]) {
    return items[below(n)];
  }

  // Up to n bytes from the input.
  std::vector<uint8_t> bytes(size_t n) {
    if (n > left()) n = left();
    std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A stream that takes every byte of a job and keeps none.
inline FILE* null_stream() {
  static FILE* f = std::fopen("/dev/null", "w");
  return f;
}

// The stand-in's control interface, through the library name the driver loads.
struct StandIn {
  void* handle = nullptr;
  decltype(&standin_put) put = nullptr;
  decltype(&standin_reset) reset = nullptr;
  decltype(&standin_size) size = nullptr;
  decltype(&standin_log_size) log_size = nullptr;
  decltype(&standin_log_at) log_at = nullptr;
  decltype(&standin_log_clear) log_clear = nullptr;
  decltype(&standin_log_start) log_start = nullptr;
  decltype(&standin_log_stop) log_stop = nullptr;

  explicit StandIn(const char* name) {
    handle = dlopen(name, RTLD_NOW);
    if (handle == nullptr) {
      std::fprintf(stderr, "cannot load %s: %s (set LD_LIBRARY_PATH)\n", name, dlerror());
      std::abort();
    }
    put = reinterpret_cast<decltype(put)>(dlsym(handle, "standin_put"));
    reset = reinterpret_cast<decltype(reset)>(dlsym(handle, "standin_reset"));
    size = reinterpret_cast<decltype(size)>(dlsym(handle, "standin_size"));
    log_size = reinterpret_cast<decltype(log_size)>(dlsym(handle, "standin_log_size"));
    log_at = reinterpret_cast<decltype(log_at)>(dlsym(handle, "standin_log_at"));
    log_clear = reinterpret_cast<decltype(log_clear)>(dlsym(handle, "standin_log_clear"));
    log_start = reinterpret_cast<decltype(log_start)>(dlsym(handle, "standin_log_start"));
    log_stop = reinterpret_cast<decltype(log_stop)>(dlsym(handle, "standin_log_stop"));
    if (!put || !reset || !size || !log_size || !log_at || !log_clear || !log_start || !log_stop)
      std::abort();
  }
};

// Keeps both resource libraries loaded for the whole run: the driver unloads
// its library at every job end, and the fuzzing engine reads the coverage
// counters of every library it has seen.
inline void keep_resource_libraries() {
  static const StandIn r1("libkv418tR1.so"), r2("libkv418tR2.so");
}

}  // namespace kvfuzz
