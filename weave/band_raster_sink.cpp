// Line sink that forwards to a band writer.
#include "weave/band_raster_sink.h"

// Hands each line or page call straight to one heap-allocated band writer, created here and
// deleted with the sink, and returns that writer's result unchanged, so a 0 reaches the caller as
// it is.
BandRasterSink::BandRasterSink(const BandWriterParams* params, const WeaveEngineCalls& engine)
    : writer_(new BandWriter(params, engine)) {}

BandRasterSink::~BandRasterSink() { delete writer_; }

int BandRasterSink::WriteLines(uint32_t n) { return writer_->WriteLines(n); }

int BandRasterSink::SkipLines(uint32_t n) { return writer_->SkipLines(n); }

int BandRasterSink::OpenPage() { return writer_->OpenPage(); }

int BandRasterSink::ClosePage() { return writer_->ClosePage(); }

uint32_t BandRasterSink::GetLastRasterAbsVPos() const { return writer_->GetLastRasterAbsVPos(); }
