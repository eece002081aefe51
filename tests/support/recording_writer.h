// A host write function that records every call, and can be told to fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

struct RecordingWriter {
  std::vector<std::vector<uint8_t>> calls;  // one entry per call, its bytes
  int fail_at = 0;                          // 1-based call that fails; 0 = never

  // The OutputSink write function; user is a RecordingWriter.
  static int Write(void* user, const char* data, unsigned length);

  // Every byte received, in order.
  std::vector<uint8_t> Bytes() const;
  std::vector<size_t> Lengths() const;
};

}  // namespace kvtest
