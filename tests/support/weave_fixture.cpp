// Test support for the weave engine.
#include "tests/support/weave_fixture.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "weave/weave_api.h"

namespace kvtest {

WeaveResources::WeaveResources(const char* library) : standin_(library) {
  global_dl_rscload.get_rsc2 =
      standin_.handle() ? reinterpret_cast<GetRsc2Fn>(dlsym(standin_.handle(), "GetRsc2"))
                        : nullptr;
}

WeaveResources::~WeaveResources() { global_dl_rscload.get_rsc2 = nullptr; }

std::vector<uint8_t> I16Bytes(const std::vector<int>& values) {
  std::vector<uint8_t> out;
  for (int v : values) {
    // Low byte first, keeping 16 bits: -2 becomes FE FF.
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  return out;
}

void WeaveResources::Put(int id, const std::vector<int>& values) {
  standin_.Put(STANDIN_GETRSC2, id, I16Bytes(values));
}

void WeaveResources::Remove(int id) { standin_.Remove(STANDIN_GETRSC2, id); }

std::vector<int> WeaveResources::Get(int id) const {
  const std::vector<uint8_t> b = standin_.Get(STANDIN_GETRSC2, id);
  std::vector<int> out;
  // The int16_t cast restores the sign, so FE FF reads as -2; an odd last byte is dropped.
  for (size_t i = 0; i + 1 < b.size(); i += 2)
    out.push_back(static_cast<int16_t>(b[i] | (b[i + 1] << 8)));
  return out;
}

namespace {

int record(unsigned char* data, unsigned length, int flush, void* user) {
  auto* self = static_cast<RecordingSink*>(user);
  self->calls.push_back({std::vector<uint8_t>(data, data + length), flush});
  // The call is stored before the test, so a failing call is recorded too, and Clear restarts the
  // numbering that fail_at uses.
  return self->fail_at != 0 && static_cast<int>(self->calls.size()) == self->fail_at ? 0 : 1;
}

}  // namespace

// The sink carries this object's address, so a copied RecordingSink would still record into the
// original.
RecordingSink::RecordingSink() : sink{0, this, record} {}

std::vector<uint8_t> RecordingSink::Bytes() const {
  std::vector<uint8_t> out;
  for (const Call& c : calls) out.insert(out.end(), c.bytes.begin(), c.bytes.end());
  return out;
}

void* OpenInterleaved(uint16_t x_dpi, uint16_t y_dpi, int bits_per_dot, RecordingSink& rec) {
  // Zone mode 1 and compression; 0x80 asks for two bits per dot.
  const uint32_t flags = 0x50 | (bits_per_dot == 2 ? 0x80 : 0);
  void* handle = nullptr;
  // The sink leads back to rec, which must stay alive and in place while the engine can call it.
  if (weave_open(&handle, kLayoutFour, x_dpi, y_dpi, 0, flags, 0, 100, 3000, &rec.sink, nullptr) !=
      1)
    return nullptr;
  return handle;
}

// The cast widens the product before it can wrap at 32 bits. The plane is built before its address
// goes into the band.
FilledBand::FilledBand(uint32_t bytes_per_line, uint32_t line_count, uint8_t fill)
    : plane(static_cast<size_t>(bytes_per_line) * line_count, fill) {
  band.bytes_per_line = bytes_per_line;
  band.line_count = line_count;
  band.planes[0] = plane.data();
  input = {1, &band};
}

}  // namespace kvtest
