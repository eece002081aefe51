// A recording host write function.
#include "tests/support/recording_writer.h"

namespace kvtest {

// Stores a copy of the bytes as a new entry in calls before choosing the result, so the failing
// call is recorded too. With fail_at = 2, the second call returns 0 and the others return 1.
int RecordingWriter::Write(void* user, const char* data, unsigned length) {
  auto* self = static_cast<RecordingWriter*>(user);
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  self->calls.emplace_back(p, p + length);
  return self->fail_at != 0 && static_cast<int>(self->calls.size()) == self->fail_at ? 0 : 1;
}

std::vector<uint8_t> RecordingWriter::Bytes() const {
  std::vector<uint8_t> all;
  for (const auto& c : calls) all.insert(all.end(), c.begin(), c.end());
  return all;
}

std::vector<size_t> RecordingWriter::Lengths() const {
  std::vector<size_t> out;
  for (const auto& c : calls) out.push_back(c.size());
  return out;
}

}  // namespace kvtest
