// The Refine engine's operations as a halftone engine of the selection layer.
#include "halftone/refine/refine_api.h"
#include "render/halftone_select.h"

namespace {

int32_t refine_open(const ConversionOptions* options, ColorLut3D* const* luts, const void* reserved,
                    int32_t* next_id, void** handle) {
  return Refine_HalftoneOpen(options, luts, reserved, next_id, handle);
}

}  // namespace

const HalftoneEngineCalls refine_engine_calls = {
    refine_open,           Refine_HalftoneSetResource, Refine_HalftoneProcess, Refine_HalftoneClose,
    Refine_HalftoneUnlock, Refine_HalftoneLock,        Refine_HalftoneMemSize,
};
