// A recording stand-in for the weave engine: records every call the band
// writer makes, copies the bands' line data, and fails where a test asks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "weave/band_writer.h"
#include "weave/weave_api.h"

namespace kvtest {

struct WeaveOpenCall {
  ChannelLayout layout;
  uint16_t x_dpi;
  uint16_t y_dpi;
  ModeClass mode_class;
  uint32_t option_flags;
  uint32_t start_column;
  uint32_t bytes_per_line;
  int32_t page_length;
  const EngineSink* sink_address;
  EngineSink sink;  // copied at the call
  bool has_option;
  int32_t option_kind;
  int32_t printable_length;
  int16_t mode_variant;
  const char* head_offsets;  // kind 1 only
};

struct WeaveBandCall {
  int end;
  int flush;
  int blank;
  int32_t kind;
  BandDescriptor band;  // copied at the call
  // Per plane: line_count x bytes_per_line bytes read through the plane
  // pointer (empty for a NULL plane). Filled only for bands that are stored.
  std::vector<std::vector<uint8_t>> data;
};

class FakeWeaveEngine {
 public:
  // Becomes the engine that `calls` reaches; one at a time.
  FakeWeaveEngine();
  ~FakeWeaveEngine();
  FakeWeaveEngine(const FakeWeaveEngine&) = delete;
  FakeWeaveEngine& operator=(const FakeWeaveEngine&) = delete;

  // The table to give the band writer.
  static const WeaveEngineCalls calls;

  // Scripted results.
  bool fail_open = false;
  int fail_band_at = 0;   // the n-th weave_put_band call (1 = first) fails; 0: none
  bool fail_end = false;  // a put_band with end set fails

  // Recorded calls, and their order as "open", "band", "end", "close".
  std::vector<WeaveOpenCall> opens;
  std::vector<WeaveBandCall> bands;
  std::vector<std::string> events;
  int closes = 0;
  bool open_now = false;

  // Bands stored so far (end set excluded).
  std::vector<const WeaveBandCall*> StoredBands() const;
};

}  // namespace kvtest
