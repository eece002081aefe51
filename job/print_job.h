// The print job object: owns a job's parts, drives them through the job's
// states and keeps one sticky status word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "job/job_records.h"
#include "job/page_renderer.h"
#include "render/render_records.h"
#include "weave/band_writer.h"

class BandRasterSink;
class JobConfig;
class JobSequencer;
class RasterGeometry;
class Spooler;

// Status codes of the job object and of the lower job interface.
enum JobStatus : int {
  kJobOk = 0,
  kJobRefused = -1,        // settings of version 0, a missing record, or a page refused
  kJobWrongState = -2,     // call in the wrong state
  kJobNoMemory = -4,       // no memory for the job object
  kJobNoJob = -5,          // no job object given
  kJobPartsFailed = -10,   // building the parts, preparing a page, rendering, closing a page
  kJobOutputFailed = -15,  // writing the job start, a page end or the job end
};

// What the job builds its page machinery with. Tests substitute both.
struct PrintJobSeams {
  RendererFactory create_renderer;  // builds each page's renderer
  const WeaveEngineCalls* weave;    // the weave engine the band writer opens per page
};

// The library's renderer factory and weave engine.
extern const PrintJobSeams default_print_job_seams;

class PrintJob {
 public:
  explicit PrintJob(const PrintJobSeams& seams = default_print_job_seams);
  // Releases every part that is still there.
  virtual ~PrintJob();

  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  // Job objects live in the platform's memory, like every other part of a
  // job, so that running out of it is reported the same way.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, const std::nothrow_t&) noexcept;

  // Every method returns the status word after the call.
  int BeginJob(const JobSettings* settings, const OutputSink* sink);
  int BeginPage(const PageSettings* page);
  int RenderBand(const BandRect* source, BandBitmap* pixels, BandBitmap* attributes,
                 const BandRect* band, void* reserved);
  int FinishPage();
  int FinishPageWith(const PageEndRecord* record);
  int FinishJob();
  int RestartJob(const JobSettings* settings, const OutputSink* sink);
  // Deletes the parts in reverse order of creation.
  void ReleaseParts();
  void IncrementPageNum() { ++page_number_; }

  int status() const { return status_; }
  int page_number() const { return page_number_; }
  bool job_begun() const { return job_begun_ != 0; }
  bool page_begun() const { return page_begun_ != 0; }
  bool continuous() const { return continuous_ != 0; }

 private:
  int Fail(int code) {
    status_ = code;
    return code;
  }
  void BuildParts(const JobSettings* settings, const OutputSink* sink);
  void PreparePage(const RendererSettings* settings);
  // Ends the open page in the band writer and writes its page end. Returns
  // 0 or the failure of its own steps, whatever the status word holds.
  int ClosePage();
  // Writes the job end (after ending an open page) and releases the parts.
  // Returns 0 or the failure of its own steps.
  int EndJob();
  void DeleteRenderer();

  PrintJobSeams seams_;
  int32_t status_ = kJobOk;
  Spooler* spooler_ = nullptr;
  JobSequencer* sequencer_ = nullptr;
  RasterGeometry* geometry_ = nullptr;
  BandRasterSink* sink_ = nullptr;
  PageRenderer* renderer_ = nullptr;
  JobConfig* config_ = nullptr;
  char* head_offsets_ = nullptr;
  int32_t job_begun_ = 0;
  int32_t page_begun_ = 0;
  int32_t continuous_ = 0;
  // The band writer still has the open page's engine: cleared when the page
  // was closed there, even if that failed, so a retry goes on to the page end.
  int32_t raster_open_ = 0;
  PageEndRecord page_end_ = {1, 0};
  int32_t page_number_ = 0;
};
