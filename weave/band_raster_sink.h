// The job's line sink, which forwards to a band writer.
#pragma once

#include <cstdint>

#include "weave/band_writer.h"
#include "weave/band_writer_params.h"
#include "weave/raster_sink.h"

// Line sink of a job: forwards every call to the band writer it owns.
class BandRasterSink : public RasterSink {
 public:
  // Builds the band writer from the params; its exceptions pass through.
  explicit BandRasterSink(const BandWriterParams* params,
                          const WeaveEngineCalls& engine = weave_engine_calls);
  // Deletes the band writer, which closes a page that is still open.
  ~BandRasterSink() override;

  BandRasterSink(const BandRasterSink&) = delete;
  BandRasterSink& operator=(const BandRasterSink&) = delete;

  int WriteLines(uint32_t n) override;
  int SkipLines(uint32_t n) override;

  int OpenPage();
  int ClosePage();
  uint32_t GetLastRasterAbsVPos() const;

 private:
  BandWriter* writer_;
};
