// Band writer: opens one weave engine per page and hands it the finished
// lines of the raster geometry's line buffer as bands.
#pragma once

#include <cstdint>

#include "platform/engine_output.h"
#include "weave/band_writer_params.h"
#include "weave/raster_geometry.h"
#include "weave/weave_api.h"

// The weave engine functions the band writer calls.
struct WeaveEngineCalls {
  decltype(&weave_open) open;
  decltype(&weave_put_band) put_band;
  decltype(&weave_close) close;
};

// The library's weave engine.
extern const WeaveEngineCalls weave_engine_calls;

class BandWriter {
 public:
  // Throws "Illegal Parameter Exception" for a NULL record or geometry and for
  // plane counts other than 1, 3, 4, 6 and 7.
  explicit BandWriter(const BandWriterParams* params,
                      const WeaveEngineCalls& engine = weave_engine_calls);
  // Closes a page that is still open, so its remaining passes are printed.
  virtual ~BandWriter();

  // The engine keeps the addresses of the sink and the head-offset option.
  BandWriter(const BandWriter&) = delete;
  BandWriter& operator=(const BandWriter&) = delete;

  // Opens the page's engine: 1, or 0 when it could not be opened.
  int OpenPage();
  // Hands the first n lines of every plane of the line buffer: 1, or 0 when
  // the engine refused a band.
  int WriteLines(uint32_t n);
  // Hands n blank lines: 1, or 0 when the engine refused the blank band.
  int SkipLines(uint32_t n);
  // Prints the page's remaining passes and closes the engine: 1, or 0 when
  // the page could not be ended cleanly. The engine is closed in any case.
  int ClosePage();
  // Lines handed when the last WriteLines finished.
  uint32_t GetLastRasterAbsVPos() const { return last_raster_pos_; }

 private:
  // Input lines to output lines.
  uint32_t ScaleY(uint32_t value) const;
  // Resets the band record to one line of the geometry's width with no planes.
  void ResetBand();
  // First output column given to the engine.
  uint32_t StartColumn(uint32_t scale_x, uint32_t left, int32_t offset, uint32_t edge_zones) const;
  // Option flag word given to weave_open.
  static uint32_t OptionFlags(const BandWriterParams& params, int bits_per_dot);
  // Channel layout of a plane count.
  static ChannelLayout PlaneCode(int plane_count);
  // Plane k of a band lies k x lines-per-plane lines after plane 0.
  void SetPlanes(unsigned char* plane0);
  void ClearPlanes();
  int PutBand(int end, int blank);

  RasterGeometry* geometry_;
  void* engine_ = nullptr;
  uint32_t lines_handed_ = 0;
  uint32_t plane_count_;
  EngineSink sink_;
  HeadOffsetData1 head_offset_data_;
  HeadOffsetOption head_offset_option_;
  int32_t page_length_;
  BandDescriptor band_;
  BandInput band_input_;
  uint32_t start_column_;
  uint32_t option_flags_;
  ChannelLayout channel_layout_;
  ModeClass mode_class_;
  uint32_t top_blank_lines_;
  uint32_t last_raster_pos_ = 0;
  int32_t start_column_offset_;
  int32_t initial_skip_lines_;
  WeaveEngineCalls weave_;
};
