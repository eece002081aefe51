// Output adapter between the weave engine's encoder and the job's spooler.
#include "platform/engine_output.h"

int engine_output(EngineSink* sink, RasterCommandKind kind, unsigned char* data, int length,
                  int16_t, const void*) {
  if (kind == kCmdNone) return 0;
  if (kind == kCmdFormFeed) return 1;
  if (!sink || !sink->callback || length < 0) return 0;
  const int flush = kind == kCmdCarriageReturn ? 1 : 0;
  return sink->callback(data, static_cast<unsigned>(length), flush, sink->user);
}
