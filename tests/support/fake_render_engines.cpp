// Fakes for page-renderer tests.
#include "fake_render_engines.h"

#include <cstring>
#include <map>

#include "platform/platform.h"
#include "weave/raster_geometry.h"

namespace kvtest {

namespace {

// What the fakes hand out as engine handles.
struct FakeColourEngine {
  int index;
  size_t next;  // position in the id script
};
FakeColourEngine colour_engines[2];
ColorLut3D colour_tables[2];
int fake_halftone_record;
// This position lives outside FakeEngines, so Reset leaves it alone; a successful halftone open
// rewinds it.
size_t halftone_next;

int32_t colour_open(const ColorConvParams* params, const ConversionOptions* options, const void*,
                    int32_t* next_id, ColorConvContext** out) {
  FakeEngines& f = FakeEngines::Get();
  // The count goes up before the failure check, so a failed open uses up a slot too: opens 1, 2
  // and 3 get slots 0, 1 and 0.
  const int i = f.colour_opened++ % 2;  // engines of one renderer; counts run on over several
  f.colour_params.push_back(*params);
  f.colour_options.push_back(*options);
  f.order.push_back("colour open " + std::to_string(i));
  if (f.colour_open_code[i] != 0) return f.colour_open_code[i];
  // A successful open rewinds the slot's script and asks for id 0 itself, so colour_ids lists only
  // what follows: with {7, -1} the engine asks for 0, 7, -1.
  colour_engines[i] = {i, 0};
  *next_id = 0;
  *out = reinterpret_cast<ColorConvContext*>(&colour_engines[i]);
  return 0;
}

int32_t colour_set_resource(ColorConvContext* ctx, const uint8_t* data, int32_t* next_id, int32_t) {
  FakeEngines& f = FakeEngines::Get();
  auto* e = reinterpret_cast<FakeColourEngine*>(ctx);
  int32_t id = 0;
  // The block must hold at least four bytes. Blocks from fake_get_lut start with their id, so the
  // record shows which resource was really delivered.
  std::memcpy(&id, data, sizeof id);
  f.colour_fed[e->index].push_back(id);
  // A script that has run out yields -1, so its closing -1 may be left out.
  const std::vector<int32_t>& script = f.colour_ids[e->index];
  *next_id = e->next < script.size() ? script[e->next++] : -1;
  return 0;
}

ColorLut3D* colour_get_lut(ColorConvContext* ctx) {
  return &colour_tables[reinterpret_cast<FakeColourEngine*>(ctx)->index];
}

int32_t colour_close(ColorConvContext* ctx) {
  FakeEngines& f = FakeEngines::Get();
  ++f.colour_closed;
  f.order.push_back("colour close " +
                    std::to_string(reinterpret_cast<FakeColourEngine*>(ctx)->index));
  return f.colour_close_code;
}

int32_t halftone_open(const ConversionOptions* options, const ColorLut3D* const* luts, const void*,
                      int32_t* next_id, HalftoneHandle** out) {
  FakeEngines& f = FakeEngines::Get();
  ++f.halftone_opened;
  f.order.push_back("halftone open");
  f.halftone_options = *options;
  // The table pointers are kept, not their contents, so a test can compare them with
  // fake_colour_table; luts needs two readable entries.
  f.halftone_luts[0] = luts[0];
  f.halftone_luts[1] = luts[1];
  if (f.halftone_open_code != 0) {
    *out = nullptr;
    return f.halftone_open_code;
  }
  // Unlike the colour engines, the first id comes from the script itself, so the default {-1} asks
  // for no resource.
  halftone_next = 0;
  *next_id = f.halftone_ids.empty() ? -1 : f.halftone_ids[halftone_next++];
  *out = reinterpret_cast<HalftoneHandle*>(&fake_halftone_record);
  return 0;
}

int32_t halftone_set_resource(HalftoneHandle*, const void* data, int32_t* next_id) {
  FakeEngines& f = FakeEngines::Get();
  int32_t id = 0;
  std::memcpy(&id, data, sizeof id);
  f.halftone_fed.push_back(id);
  if (f.halftone_set_code != 0) return f.halftone_set_code;
  *next_id = halftone_next < f.halftone_ids.size() ? f.halftone_ids[halftone_next++] : -1;
  return 0;
}

int32_t halftone_process(HalftoneHandle*, const uint8_t* const* src, uint8_t* const* dst,
                         uint32_t plane_stride, int32_t bit_phase, uint32_t dot_count,
                         uint32_t start_dot, uint32_t rows, uint32_t line_number, int32_t reserved,
                         const void* reserved_ptr) {
  FakeEngines& f = FakeEngines::Get();
  ProcessCall c = {{src[0], src[1], src[2], src[3]},
                   {dst[0], dst[1]},
                   plane_stride,
                   bit_phase,
                   dot_count,
                   start_dot,
                   rows,
                   line_number,
                   reserved,
                   reserved_ptr,
                   {},
                   {}};
  for (int i = 0; i < 2; ++i) {
    // The bytes are copied now because the caller may reuse its rows after the call; copy_bytes
    // must not exceed the readable length of a row.
    if (src[i] != nullptr) c.row_bytes[i].assign(src[i], src[i] + f.copy_bytes);
    if (src[2 + i] != nullptr)
      c.attribute_bytes[i].assign(src[2 + i], src[2 + i] + f.copy_attribute_bytes);
  }
  f.calls.push_back(c);
  f.order.push_back("process");
  // The current call is already in the list, so the size is its number counted from 1, and the
  // default 0 never matches.
  if (f.halftone_fail_process_at == static_cast<int>(f.calls.size())) return 512;
  return f.halftone_process_code;
}

int32_t halftone_close(HalftoneHandle*) {
  FakeEngines& f = FakeEngines::Get();
  ++f.halftone_closed;
  f.order.push_back("halftone close");
  return f.halftone_close_code;
}

// Each value equals its key, so a pointer to it is a block that starts with the id. Map nodes do
// not move, so the pointer holds until served is cleared.
std::map<int32_t, int32_t> served;
std::vector<int32_t> asked_ids;
ResourceLibrary saved_library;

const void* fake_get_lut(int id) {
  asked_ids.push_back(id);
  auto it = served.find(id);
  return it == served.end() ? nullptr : &it->second;
}

}  // namespace

FakeEngines& FakeEngines::Get() {
  static FakeEngines engines;
  return engines;
}

const RenderEngineCalls fake_render_engines = {
    colour_open,   colour_set_resource,   colour_get_lut,   colour_close,
    halftone_open, halftone_set_resource, halftone_process, halftone_close,
};

ColorLut3D* fake_colour_table(int i) { return &colour_tables[i]; }

FakeLutLibrary::FakeLutLibrary(std::vector<int32_t> ids) {
  served.clear();
  asked_ids.clear();
  for (int32_t id : ids) served[id] = id;
  // The whole library record is saved though only get_lut is replaced. There is one save slot, so
  // the lifetimes of two objects must not overlap.
  saved_library = global_dl_rscload;
  global_dl_rscload.get_lut = fake_get_lut;
}

FakeLutLibrary::~FakeLutLibrary() {
  global_dl_rscload = saved_library;
  // Blocks handed out end here, but asked_ids stays, so asked() can still be read until the next
  // library is built.
  served.clear();
}

const std::vector<int32_t>& FakeLutLibrary::asked() { return asked_ids; }

int RecordingRasterSink::Record(const char* kind, uint32_t n) {
  calls.push_back(std::string(kind) + " " + std::to_string(n));
  FakeEngines::Get().order.push_back(calls.back());
  // The call is recorded first, so with fail_at 2 the second call is listed and returns 0, while
  // the others return 1.
  return fail_at == static_cast<int>(calls.size()) ? 0 : 1;
}

RenderPage::RenderPage(int planes, int bits_per_dot, uint32_t left, uint32_t width,
                       ResolutionPair input, ResolutionPair output)
    : geometry(new RasterGeometry(planes, bits_per_dot, left, width, input, output, 2, 1)) {
  page.version = 1;
  page.color_matching = 5;
  page.halftone_method = 1;
  settings.pixel_format = 1;
  settings.ink_set = 1;
  settings.page_width = static_cast<int32_t>(width);
  settings.page_length = 100;
  settings.config_value = 3;
  settings.config_value2 = -1;
  settings.engine_bits_per_dot = -1;
  settings.engine_ink_set = -1;
  settings.engine_pixel_format = 1;
  // The settings borrow pointers into this object, which would go wrong in a copy; whatever uses
  // them must finish before the page is destroyed.
  settings.geometry = geometry;
  settings.page = &page;
  settings.sink = &sink;
}

RenderPage::~RenderPage() { delete geometry; }

}  // namespace kvtest
