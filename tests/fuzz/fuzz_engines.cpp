// Fuzz target: the colour engine and both halftone engines called directly.
// The input sets the colour parameters and conversion options, the colour
// table is built from the stand-in's resources, a halftone engine (chosen by
// the ink-set code as the renderer chooses) is set up on it, and rows of
// fuzzed pixels are screened. Buffers are as large as the options say.
#include "color/color_engine.h"
#include "halftone/original/original_engine.h"
#include "halftone/refine/refine_api.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using GetLut = const void* (*)(int);

// The libraries are static, so they are opened on the first call and stay loaded for the run. They
// must be declared before f, whose initialiser reads their handles.
GetLut lut_source(int which) {
  static kvfuzz::StandIn r1("libkv418tR1.so"), r2("libkv418tR2.so");
  static GetLut f[2] = {reinterpret_cast<GetLut>(dlsym(r1.handle, "GetLut")),
                        reinterpret_cast<GetLut>(dlsym(r2.handle, "GetLut"))};
  return f[which];
}

// The types come from the Refine functions, so kOriginal compiles only while both engines keep the
// same signatures.
struct Calls {
  decltype(&Refine_HalftoneOpen) open;
  decltype(&Refine_HalftoneSetResource) set;
  decltype(&Refine_HalftoneProcess) process;
  decltype(&Refine_HalftoneClose) close;
  decltype(&Refine_HalftoneLock) lock;
  decltype(&Refine_HalftoneUnlock) unlock;
};
constexpr Calls kRefine = {Refine_HalftoneOpen,  Refine_HalftoneSetResource, Refine_HalftoneProcess,
                           Refine_HalftoneClose, Refine_HalftoneLock,        Refine_HalftoneUnlock};
constexpr Calls kOriginal = {Original_HalftoneOpen,    Original_HalftoneSetResource,
                             Original_HalftoneProcess, Original_HalftoneClose,
                             Original_HalftoneLock,    Original_HalftoneUnlock};

// Opens an engine on a borrowed table, feeds it resources until it asks for no more, screens up to
// six lines and closes it. An engine that was created is closed on each path, also when loading
// stopped early.
void screen(kvfuzz::Input& in, const ConversionOptions& o, const ColorLut3D* lut, GetLut get) {
  const Calls& c = o.ink_set == 0 || o.ink_set == 5 ? kOriginal : kRefine;
  const ColorLut3D* luts[2] = {lut, in.flag() ? lut : nullptr};
  int32_t id = 0;
  void* engine = nullptr;
  int32_t rc = c.open(&o, luts, nullptr, &id, &engine);
  // Open and set both leave the next wanted resource in id, and a negative id ends the loading.
  // The cap of 32 stops an engine that keeps asking.
  for (int step = 0; rc == 0 && id >= 0 && step < 32; ++step) {
    const void* data = get(id);
    if (data == nullptr) break;
    rc = c.set(engine, data, &id);
  }
  if (engine == nullptr) return;
  if (rc == 0 && id < 0) {
    // Rows of line_width dots (two input pixels per dot at x step -1), four
    // bytes per pixel; eight planes of two bits per dot.
    const uint32_t width = static_cast<uint32_t>(o.line_width);
    // With 16 dots at x step -1 this is 16 * 2 + 8 = 40 pixels, or 160 bytes a row. The stride is
    // 16 / 4 + 8 = 12 bytes, as four dots share a byte.
    const uint32_t pixels = width * (o.x_step < 0 ? 2 : 1) + 8;
    const uint32_t stride = width / 4 + 8;
    std::vector<uint8_t> a(pixels * 4), b(pixels * 4), attr_a(pixels), attr_b(pixels);
    std::vector<uint8_t> out_a(stride * 8), out_b(stride * 8);
    for (int line = 0; line < 6 && !in.empty(); ++line) {
      const std::vector<uint8_t> seed = in.bytes(12);
      for (size_t i = 0; i < a.size(); ++i) {
        // Adding the index keeps the twelve seed bytes from simply repeating along the row.
        a[i] = seed.empty() ? 0 : static_cast<uint8_t>(seed[i % seed.size()] + i);
        b[i] = static_cast<uint8_t>(255 - a[i] / 2);
      }
      for (size_t i = 0; i < attr_a.size(); ++i) attr_a[i] = attr_b[i] = in.u8() & 0x7F;
      const uint8_t* rows_in[4] = {a.data(), b.data(), attr_a.data(), attr_b.data()};
      uint8_t* rows_out[2] = {out_a.data(), out_b.data()};
      // The start lies in 0 to width and the count in 0 to width - start, so their sum never
      // passes the width. The + 1 also keeps below() from dividing by 0 when the width is 0.
      const uint32_t start = in.below(width + 1);
      const uint32_t count = in.below(width - start + 1);
      c.process(engine, rows_in, rows_out, stride, static_cast<int32_t>(in.below(4)), count, start,
                1 + in.below(2), static_cast<uint32_t>(line), 0, nullptr);
      // Sixteen of 256 byte values unlock and relock the engine between lines. Once the input has
      // run out u8() gives 0, so this no longer happens.
      if (in.u8() >= 240) {
        c.unlock(engine);
        c.lock(engine);
      }
    }
  }
  c.close(engine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvfuzz::Input in(data, size);
  const int which = static_cast<int>(in.below(2));
  GetLut get = lut_source(which);

  ColorConvParams params = {};
  ConversionOptions o = {};
  static const int32_t kMatching[] = {0, 2, 4, 5, 6, 1, 3};
  static const int32_t kDpi[] = {360, 720, 1440, 2880, 180, 0};
  params.reserved0 = in.u8() < 240 ? 0 : 1;
  // The remainder keeps the sign, so adjustments run from -59 to 59.
  for (int32_t& a : params.adjustments) a = static_cast<int8_t>(in.u8()) % 60;
  params.config_value2 = static_cast<int32_t>(in.below(3));
  params.config_value = static_cast<int32_t>(in.below(4));
  params.page_reserved = in.u8() < 230 ? 0 : 1;
  params.matching_type = in.pick(kMatching);
  params.reserved11 = in.u8() < 230 ? 0 : 50;
  o.halftone_method = static_cast<int32_t>(in.below(10));
  o.pixel_format = static_cast<int32_t>(in.below(4));
  o.ink_set = static_cast<int32_t>(in.below(7));
  o.x_dpi = in.pick(kDpi);
  o.y_dpi = in.pick(kDpi);
  o.bits_per_dot = static_cast<int32_t>(in.below(3));
  o.x_step = static_cast<int32_t>(in.below(4)) - 1;
  o.line_width = 8 * static_cast<int32_t>(in.below(40));
  // Without the flag both step fields stay zero, so the marker is set only together with a chosen
  // mode.
  if (in.flag()) {
    o.step_mode = in.flag();
    o.step_marker = kStepModeMarker;
  }

  ColorConvContext* ctx = nullptr;
  int32_t id = 0;
  int32_t rc = color_conv_open(&params, &o, nullptr, &id, &ctx);
  // Here -1 marks the end of the wanted resources. The table is used further down only if that end
  // was reached without an error.
  for (int step = 0; rc == 0 && id != -1 && step < 64; ++step) {
    const void* res = get(id);
    if (res == nullptr) break;
    rc = color_conv_set_resource(ctx, static_cast<const uint8_t*>(res), &id, 0);
  }
  if (ctx == nullptr) return 0;
  ColorLut3D* lut = color_conv_get_lut(ctx);
  if (rc == 0 && id == -1 && lut != nullptr) {
    color_conv_lut_size(ctx);
    if (in.u8() >= 200) {
      // A resampling onto count positions, the positions array as long as count.
      const uint32_t count = 2 + in.below(20);
      std::vector<int32_t> positions(count);
      for (uint32_t i = 0; i < count; ++i)
        positions[i] = in.flag() ? static_cast<int32_t>(i * 255 / (count - 1)) : in.u8();
      color_lut_regrid(lut, count, positions.data());
    }
    screen(in, o, lut, get);
  }
  color_lut_encode(static_cast<double>(in.i32()) / 65536.0, static_cast<int32_t>(in.below(3)));
  // The table was obtained from this context, so the context is closed only after screen() has
  // closed the engine using it.
  color_conv_close(ctx);
  return 0;
}
