// Test support for the weave engine: the stand-in's weave resources behind
// the driver's resource access, and an engine sink that records the stream.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine_output.h"
#include "tests/support/standin_control.h"
#include "weave/weave_api.h"

namespace kvtest {

// Loads a stand-in library and points the driver's GetRsc2 at it for the
// lifetime of the object; resources can be replaced for one test.
class WeaveResources {
 public:
  explicit WeaveResources(const char* library = "libkv418tR1.so");
  ~WeaveResources();
  WeaveResources(const WeaveResources&) = delete;
  WeaveResources& operator=(const WeaveResources&) = delete;

  // Replaces weave resource id with the given i16 values.
  void Put(int id, const std::vector<int>& values);
  void Remove(int id);
  // The i16 values of a served resource.
  std::vector<int> Get(int id) const;
  StandIn& standin() { return standin_; }

 private:
  StandIn standin_;
};

// i16 values as little-endian bytes.
std::vector<uint8_t> I16Bytes(const std::vector<int>& values);

// An EngineSink whose callback records every call; it can be told to fail.
struct RecordingSink {
  struct Call {
    std::vector<uint8_t> bytes;
    int flush;
  };
  EngineSink sink;
  std::vector<Call> calls;
  int fail_at = 0;  // 1-based call that fails; 0 = never

  RecordingSink();
  std::vector<uint8_t> Bytes() const;
  void Clear() { calls.clear(); }
};

// Opens a zone-mode-1 engine for four channels of 100 bytes per line and a
// 3000-line page at one output resolution, recording into rec; NULL when the
// open fails.
void* OpenInterleaved(uint16_t x_dpi, uint16_t y_dpi, int bits_per_dot, RecordingSink& rec);

// A full-form band of one plane from line 0, every byte of it fill, and the
// band input that hands it to weave_put_band. Not copyable: input points at
// band and band at plane.
struct FilledBand {
  FilledBand(uint32_t bytes_per_line, uint32_t line_count, uint8_t fill);
  FilledBand(const FilledBand&) = delete;
  FilledBand& operator=(const FilledBand&) = delete;

  std::vector<uint8_t> plane;
  BandDescriptor band{};
  BandInput input{};
};

}  // namespace kvtest
