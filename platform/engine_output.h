// The weave engine's output record and the adapter that forwards its
// encoded commands to the job's spooler.
#pragma once

#include <cstdint>

#include "platform/ilp32.h"

// Callback of the engine's output: bytes, their count, whether the receiver
// should send what it holds afterwards, and the user value. Nonzero = success.
using EngineCallback = int (*)(unsigned char* data, unsigned length, int flush, void* user);

// The weave engine's output record.
struct EngineSink {
  uint32_t reserved;       // not read
  void* user;              // the job's Spooler
  EngineCallback callback; // spooler_sink
};
KV_ILP32_SIZE(EngineSink, 12);

// Kinds of command the weave engine's encoder produces.
enum RasterCommandKind : int {
  kCmdColor = 0,         // ESC r n
  kCmdColorExt = 1,      // ESC ( r
  kCmdNone = 2,          // nothing
  kCmdData = 3,          // raster data bytes
  kCmdEscDot = 4,        // ESC . raster header
  kCmdPageStart1 = 5,    // ESC ( i, one byte
  kCmdAbsFeed16 = 6,     // ESC ( V, 16-bit
  kCmdFeed16 = 7,        // ESC ( v, 16-bit
  kCmdAbsMoveX = 8,      // ESC $
  kCmdMoveX = 9,         // ESC backslash
  kCmdMoveXUnit = 10,    // ESC ( backslash
  kCmdFormFeed = 11,     // FF
  kCmdCarriageReturn = 12, // CR
  kCmdEsc06 = 13,        // ESC 06
  kCmdAbsMoveXUnit = 14, // ESC ( d
  kCmdDotSize = 15,      // ESC ( e
  kCmdResolution = 16,   // ESC ( D
  kCmdEscI = 17,         // ESC i raster header
  kCmdAbsFeed32 = 18,    // ESC ( V, 32-bit
  kCmdFeed32 = 19,       // ESC ( v, 32-bit
  kCmdMoveX32 = 20,      // ESC ( $
  kCmdMono = 21,         // ESC ( K
  kCmdDirection = 22,    // ESC U
  kCmdPageStart2 = 23,   // ESC ( i, byte list
};

// Forwards one encoded command to the sink's callback. Kind 2 sends nothing
// and fails; a form feed is dropped (the page end writes its own); a carriage
// return asks the receiver to flush. A negative length is refused.
int engine_output(EngineSink* sink, RasterCommandKind kind, unsigned char* data, int length,
                  int16_t flag, const void* args);
