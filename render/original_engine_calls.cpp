// The Original engine's operations as a halftone engine of the selection layer.
#include "halftone/original/original_engine.h"
#include "render/halftone_select.h"

const HalftoneEngineCalls original_engine_calls = {
    Original_HalftoneOpen,    Original_HalftoneSetResource, Original_HalftoneProcess,
    Original_HalftoneClose,   Original_HalftoneUnlock,      Original_HalftoneLock,
    Original_HalftoneMemSize,
};
