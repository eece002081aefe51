// The print job object.
#include "job/print_job.h"

#include <cstring>

#include "job/job_config.h"
#include "job/part_settings.h"
#include "output/job_sequencer.h"
#include "output/spooler.h"
#include "platform/platform.h"
#include "weave/band_raster_sink.h"
#include "weave/raster_geometry.h"

const PrintJobSeams default_print_job_seams = {create_page_renderer, &weave_engine_calls};

namespace {

constexpr int kBitContinuous = 0;
constexpr int kBitFramed = 1;
constexpr int kBitSecondSize = 4;
// Lines per plane of the job's line buffer.
constexpr uint32_t kBufferLines = 2;

// Colour-matching modes that take two colour tables.
bool two_tables(int32_t mode) { return mode == 10 || mode == 11; }

}  // namespace

void* PrintJob::operator new(std::size_t size) {
  void* block = mem_alloc(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* PrintJob::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return mem_alloc(size);
}

void PrintJob::operator delete(void* block) noexcept { mem_free(block); }

void PrintJob::operator delete(void* block, const std::nothrow_t&) noexcept { mem_free(block); }

PrintJob::PrintJob(const PrintJobSeams& seams) : seams_(seams) {}

PrintJob::~PrintJob() { ReleaseParts(); }

void PrintJob::BuildParts(const JobSettings* settings, const OutputSink* sink) {
  config_ = new JobConfig(settings);
  const JobSettings& s = config_->settings();
  const PrinterParams& p = config_->params();

  spooler_ = new Spooler(p.option_b[kBitFramed], sink->write, sink->user);
  sequencer_ = new JobSequencer(&s, &p, spooler_, config_->ext());

  const int32_t width = p.option_b[kBitSecondSize] ? s.page_width2 : s.page_width;
  geometry_ = new RasterGeometry(
      p.plane_count, s.bits_per_dot, static_cast<uint32_t>(s.left_offset),
      static_cast<uint32_t>(width),
      {static_cast<uint32_t>(s.input_x_dpi), static_cast<uint32_t>(s.input_y_dpi)},
      {static_cast<uint32_t>(s.output_x_dpi), static_cast<uint32_t>(s.output_y_dpi)}, kBufferLines,
      1);

  if (p.p11018 == 1 && s.head_offset != nullptr) {
    const size_t n = std::strlen(s.head_offset);
    head_offsets_ = new char[n + 1];
    std::memcpy(head_offsets_, s.head_offset, n + 1);
  }

  const BandWriterParams params = make_band_writer_params(s, p, spooler_, geometry_, head_offsets_);
  sink_ = new BandRasterSink(&params, *seams_.weave);
}

int PrintJob::BeginJob(const JobSettings* settings, const OutputSink* sink) {
  if (job_begun_) return Fail(kJobWrongState);
  if (settings == nullptr || sink == nullptr || sink->write == nullptr) return Fail(kJobRefused);
  // The parts built before a failure stay until the job object is deleted,
  // or until the next BeginJob replaces them.
  ReleaseParts();
  try {
    BuildParts(settings, sink);
  } catch (...) {
    return Fail(kJobPartsFailed);
  }
  try {
    sequencer_->StartJob();
  } catch (...) {
    return Fail(kJobOutputFailed);
  }
  continuous_ = config_->params().option_b[kBitContinuous];
  job_begun_ = 1;
  return status_;
}

void PrintJob::DeleteRenderer() {
  delete renderer_;
  renderer_ = nullptr;
}

void PrintJob::PreparePage(const RendererSettings* settings) {
  if (renderer_ != nullptr && renderer_->CanReuse(settings) == 0) DeleteRenderer();
  if (renderer_ == nullptr) renderer_ = seams_.create_renderer(settings);
  if (renderer_ == nullptr) throw "Memory Allocation Exception";
}

int PrintJob::BeginPage(const PageSettings* page) {
  ++page_number_;
  if (page_begun_) return Fail(continuous_ ? kJobOk : kJobWrongState);
  if (!job_begun_) return Fail(kJobWrongState);
  if (page == nullptr) return Fail(kJobRefused);

  const RendererSettings settings = make_renderer_settings(config_->settings(), config_->params(),
                                                           *config_->ext(), geometry_, sink_, page);
  if (settings.grey_expansion == 1 && two_tables(page->color_matching)) return Fail(kJobRefused);

  try {
    PreparePage(&settings);
  } catch (...) {
    return Fail(kJobPartsFailed);
  }
  if (sink_->OpenPage() == 0) return Fail(kJobPartsFailed);
  raster_open_ = 1;
  page_begun_ = 1;
  return status_;
}

int PrintJob::RenderBand(const BandRect* source, BandBitmap* pixels, BandBitmap* attributes,
                         const BandRect* band, void* reserved) {
  // Bands come only between a page's begin and its end.
  if (!page_begun_ || renderer_ == nullptr) return Fail(kJobWrongState);
  int rendered = 0;
  try {
    rendered = renderer_->RenderBand(source, pixels, attributes, band, reserved);
  } catch (...) {
    rendered = 0;
  }
  if (rendered == 0) return Fail(kJobPartsFailed);
  return status_;
}

int PrintJob::ClosePage() {
  if (raster_open_) {
    raster_open_ = 0;
    if (sink_->ClosePage() == 0) return kJobPartsFailed;
  }
  sequencer_->SetLastRasterAbsVPos(sink_->GetLastRasterAbsVPos());
  sequencer_->SetPageNum(page_number_);
  sequencer_->SetEndMode(page_end_.mode);
  try {
    sequencer_->EndPage();
  } catch (...) {
    return kJobOutputFailed;
  }
  page_begun_ = 0;
  return kJobOk;
}

int PrintJob::FinishPage() {
  if (!page_begun_) return Fail(kJobWrongState);
  // A continuous page stays open; the next BeginPage continues it.
  if (continuous_) return Fail(kJobOk);
  const int closed = ClosePage();
  if (closed != kJobOk) return Fail(closed);
  return status_;
}

int PrintJob::FinishPageWith(const PageEndRecord* record) {
  if (record == nullptr) return Fail(kJobRefused);
  page_end_ = *record;
  return FinishPage();
}

int PrintJob::EndJob() {
  if (!job_begun_) return kJobWrongState;
  // A page still open, continuous or not, is ended before the job end, so
  // no raster follows the job end. When the band writer fails to end the
  // page, its page end and the job end are still written, so the printer is
  // left at a job boundary, and the band writer's failure is reported. When
  // the output itself fails, nothing more is sent.
  int failed = kJobOk;
  if (page_begun_) {
    continuous_ = 0;
    failed = ClosePage();
    if (failed == kJobPartsFailed) {
      const int page_end = ClosePage();  // the band writer has let go of the page
      if (page_end != kJobOk) return page_end;
    } else if (failed != kJobOk) {
      return failed;
    }
  }
  try {
    sequencer_->EndJob();
  } catch (...) {
    return kJobOutputFailed;
  }
  ReleaseParts();
  job_begun_ = 0;
  page_begun_ = 0;
  page_number_ = 0;
  return failed;
}

int PrintJob::FinishJob() {
  // Decided on the job end's own steps: an earlier failure still kept in
  // the status word does not cost the printer its job end, and is still
  // what the call returns.
  const int ended = EndJob();
  if (ended != kJobOk) return Fail(ended);
  return status_;
}

int PrintJob::RestartJob(const JobSettings* settings, const OutputSink* sink) {
  // A job that has failed is ended but not followed by the new one: the
  // caller learns of the failure instead of a fresh status word.
  const int ended = FinishJob();
  if (ended != kJobOk) return ended;
  job_begun_ = 0;
  page_number_ = 0;
  status_ = BeginJob(settings, sink);
  return status_;
}

void PrintJob::ReleaseParts() {
  DeleteRenderer();
  delete sink_;
  sink_ = nullptr;
  raster_open_ = 0;
  delete geometry_;
  geometry_ = nullptr;
  delete sequencer_;
  sequencer_ = nullptr;
  delete spooler_;
  spooler_ = nullptr;
  delete config_;
  config_ = nullptr;
  delete[] head_offsets_;
  head_offsets_ = nullptr;
}
