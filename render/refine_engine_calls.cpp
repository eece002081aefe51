// The Refine engine's operations as a halftone engine of the selection layer.
#include "halftone/refine/refine_api.h"
#include "render/halftone_select.h"

const HalftoneEngineCalls refine_engine_calls = {
    Refine_HalftoneOpen,   Refine_HalftoneSetResource, Refine_HalftoneProcess, Refine_HalftoneClose,
    Refine_HalftoneUnlock, Refine_HalftoneLock,        Refine_HalftoneMemSize,
};
