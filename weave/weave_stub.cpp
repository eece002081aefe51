// Placeholder weave engine: every function fails, so that the library links
// and a page cannot be opened until the engine itself is built in.
#include <cstddef>

#include "weave/weave_api.h"

int weave_open(void** handle, ChannelLayout, uint16_t, uint16_t, ModeClass, uint32_t, uint32_t,
               uint32_t, int32_t, EngineSink*, HeadOffsetOption*) {
  if (handle != NULL) *handle = NULL;
  return 0;
}

int weave_open16(void** handle, ChannelLayout, uint16_t, uint16_t, ModeClass, uint16_t, uint16_t,
                 uint16_t, int32_t, EngineSink*) {
  if (handle != NULL) *handle = NULL;
  return 0;
}

int weave_close(void*) { return 0; }

int weave_put_band(void*, const BandInput*, int, int, int) { return 0; }

int weave_put_lines(void*, const ShortBandDescriptor*, int, int, int) { return 0; }

int weave_set_option(void*, TAG_OPTION, long) { return 0; }

int weave_get_value(void*, TAG_VALUE, void*, long) { return 0; }

int weave_query_memory(ChannelLayout, uint16_t, uint16_t, ModeClass, uint32_t, uint32_t,
                       EngineSink*, HeadOffsetOption*, uint32_t[4]) {
  return 0;
}
