// Fuzz target: the exported weave engine. The input opens an engine in one of
// the stand-in printer's modes with fuzzed page sizes and options, then hands
// in bands (every plane as large as its record says, or NULL), options, value
// reads and page ends. Inputs that end in "BS" first give every weave mode
// the blank-skip switch and make the 720 x 720 weave one cut into blocks,
// whose passes move to the next data line.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "api/resource_library.h"
#include "standin/control.h"
#include "tests/fuzz/fuzz_input.h"
#include "weave/weave_api.h"

namespace {

// Weave resources of the stand-in as served, and with blank-line skipping.
class WeaveVariants {
 public:
  WeaveVariants() {
    void* lib = dlopen("libkv418tR1.so", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib) return;
    put_ = reinterpret_cast<decltype(&standin_put)>(dlsym(lib, "standin_put"));
    auto size = reinterpret_cast<decltype(&standin_size)>(dlsym(lib, "standin_size"));
    using Get = const void* (*)(int, void*);
    auto get = reinterpret_cast<Get>(dlsym(lib, "GetRsc2"));
    if (!put_ || !size || !get) return;
    for (int i = 0; i < 3; ++i) {
      const unsigned bytes = size(STANDIN_GETRSC2, kIds[i]);
      const auto* data = static_cast<const int16_t*>(get(kIds[i], nullptr));
      if (bytes < 2 || !data) return;
      served_[i].assign(data, data + bytes / 2);
    }
    skipping_[0] = served_[0];
    skipping_[1] = served_[1];
    skipping_[2] = served_[2];
    // Every mode row gets the switch; row 2 becomes blocks of 8 rows at
    // nozzle pitch 4: passes one line apart, four to a block of 32 lines.
    std::vector<int16_t>& modes = skipping_[0];
    const int width = modes[0];
    if (width < 20) return;
    for (size_t at = 1; at + width <= modes.size(); at += width) modes[at + 17] = 1;
    const int16_t block[20] = {8,   0,  0,  82, -1, -1, 99, -1, -1, -1,
                               102, -1, -1, -1, 29, -1, -1, 1,  -1, -1};
    if (modes.size() < 1 + 3 * static_cast<size_t>(width)) return;
    std::memcpy(&modes[1 + 2 * width], block, sizeof block);
    std::vector<int16_t>& feeds = skipping_[1];
    feeds[0] += 1;
    feeds.insert(feeds.end(), {99, 4, 29, 1, 1, 1});
    // Channels at the head's own rows.
    std::vector<int16_t>& offsets = skipping_[2];
    for (size_t i = 3; i < offsets.size(); ++i) offsets[i] = 0;
    ready_ = true;
  }
  void Use(bool skipping) {
    if (!ready_) return;
    const std::vector<int16_t>* v = skipping ? skipping_ : served_;
    for (int i = 0; i < 3; ++i)
      put_(STANDIN_GETRSC2, kIds[i], v[i].data(), static_cast<unsigned>(v[i].size() * 2));
  }

 private:
  static constexpr int kIds[3] = {1, 101, 107};
  decltype(&standin_put) put_ = nullptr;
  std::vector<int16_t> served_[3];
  std::vector<int16_t> skipping_[3];
  bool ready_ = false;
};

// Every call returns the same 1 and drops its bytes, so no step depends on where output goes.
int discard(unsigned char*, unsigned, int, void*) { return 1; }

struct Mode {
  ChannelLayout layout;
  uint16_t x_dpi, y_dpi;
  uint32_t flags;
};

constexpr Mode kModes[] = {
    {kLayoutFour, 720, 720, 0xC0},  {kLayoutFour, 720, 720, 0xC4},
    {kLayoutFour, 1440, 720, 0xC0}, {kLayoutFour, 2880, 1440, 0x50},
    {kLayoutFour, 720, 720, 0xD0},  {kLayoutOne, 720, 720, 0xC0},
    {kLayoutSix, 1440, 720, 0xC0},  {kLayoutSeven, 1440, 1440, 0x50},
    {kLayoutThree, 720, 720, 0xC0}, {kLayoutFour, 360, 360, 0x40},
};

// One band: planes of bytes_per_line * line_count bytes each.
void put_band(kvfuzz::Input& in, void* engine) {
  BandDescriptor band = {};
  band.left_pad = static_cast<uint32_t>(in.size_value(40));
  band.bytes_per_line = static_cast<uint32_t>(in.size_value(140));
  const uint8_t where = in.u8();
  band.first_line = where < 128   ? in.below(600)
                    : where < 200 ? static_cast<uint32_t>(in.size_value(5000))
                                  : in.u32();
  band.line_count = static_cast<uint32_t>(in.size_value(40));
  // The product is taken in 64 bits so that it cannot wrap below the limit: a size of -1 becomes
  // 4294967295 and one line of it is refused, while zero lines give 0 and still reach the engine.
  const uint64_t bytes = uint64_t{band.bytes_per_line} * band.line_count;
  if (bytes > (2u << 20)) return;  // beyond what the harness holds
  std::vector<std::vector<uint8_t>> planes(12);
  const uint16_t present = in.u16();
  const std::vector<uint8_t> seed = in.bytes(16);
  for (int p = 0; p < 12; ++p) {
    if (!(present & (1u << p))) continue;
    // The extra byte keeps data() non-null for a band of zero bytes, so a present plane stays
    // distinct from a NULL one.
    planes[p].resize(static_cast<size_t>(bytes) + 1);
    for (size_t i = 0; i < planes[p].size(); ++i)
      planes[p][i] =
          seed.empty() ? 0x5A : static_cast<uint8_t>(seed[(i + p) % seed.size()] & (i * 13));
    band.planes[p] = planes[p].data();
  }
  // The short form carries planes 0 to 5 only; whatever was filled for planes 6 to 11 does not
  // reach the engine.
  const bool short_form = in.flag();
  ShortBandDescriptor shorter = {};
  for (int p = 0; p < 6; ++p) shorter.planes[p] = band.planes[p];
  shorter.left_pad = band.left_pad;
  shorter.bytes_per_line = band.bytes_per_line;
  shorter.first_line = band.first_line;
  shorter.line_count = band.line_count;
  const BandInput input = {short_form ? 0 : 1,
                           short_form ? static_cast<void*>(&shorter) : static_cast<void*>(&band)};
  weave_put_band(engine, &input, 0, in.u8() < 230, in.u8() >= 240);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int loaded = load_resource_library(1);
  if (loaded == 0) std::abort();
  static WeaveVariants variants;
  // Inputs that end in "BS" run with blank-line skipping; the rest of the
  // input reads as ever.
  variants.Use(size >= 2 && data[size - 2] == 'B' && data[size - 1] == 'S');
  kvfuzz::Input in(data, size);
  const Mode& m = in.pick(kModes);
  const uint32_t flags = m.flags ^ (in.u8() < 200 ? 0 : in.u8());
  const uint32_t start_column = static_cast<uint32_t>(in.size_value(64));
  const uint32_t bytes_per_line = 1 + in.below(160);
  const int32_t page_length = in.size_value(800);
  EngineSink sink = {0, nullptr, discard};
  HeadOffsetData0 head = {in.size_value(900), static_cast<int16_t>(in.below(4) - 1)};
  HeadOffsetOption option = {0, &head};
  void* engine = nullptr;
  if (!weave_open(&engine, m.layout, m.x_dpi, m.y_dpi, 0, flags, start_column, bytes_per_line,
                  page_length, &sink, in.flag() ? &option : nullptr))
    return 0;
  for (int step = 0; step < 16 && !in.empty(); ++step) {
    switch (in.below(8)) {
      case 0:
        weave_set_option(engine, static_cast<TAG_OPTION>(in.below(5)), in.size_value(3000));
        break;
      case 1: {
        uint8_t value[16] = {};
        const long room = static_cast<long>(in.below(sizeof value + 1));
        weave_get_value(engine, static_cast<TAG_VALUE>(in.below(6)), value, room);
        break;
      }
      case 2:
        weave_put_band(engine, nullptr, 1, in.u8() < 230, 0);
        break;
      default:
        put_band(in, engine);
        break;
    }
  }
  weave_put_band(engine, nullptr, 1, 1, 0);
  weave_close(engine);
  return 0;
}
