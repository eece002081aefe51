// The Original engine's operations as a halftone engine of the selection
// layer. This build carries no Original engine yet: every open is refused as
// unsupported, so no handle of it can exist and the other operations are
// never reached.
#include "render/halftone_select.h"

namespace {

int32_t original_open(const ConversionOptions*, ColorLut3D* const*, const void*, int32_t*, void**) {
  return kHalftoneUnsupported;
}
int32_t original_set_resource(void*, const void*, int32_t*) { return kHalftoneUnsupported; }
int32_t original_process(void*, const uint8_t* const*, uint8_t* const*, uint32_t, int32_t, uint32_t,
                         uint32_t, uint32_t, uint32_t, int32_t, const void*) {
  return kHalftoneUnsupported;
}
int32_t original_handle_call(void*) { return kHalftoneUnsupported; }
uint32_t original_mem_size(void*) { return 0; }

}  // namespace

const HalftoneEngineCalls original_engine_calls = {
    original_open,        original_set_resource, original_process,  original_handle_call,
    original_handle_call, original_handle_call,  original_mem_size,
};
