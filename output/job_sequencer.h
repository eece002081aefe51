// Job and page command sequences: everything the printer receives outside the
// raster data (job start, remote-mode job settings, page end, job end),
// written through the job's spooler.
#pragma once

#include <cstdint>

#include "job/ext_settings.h"
#include "job/job_records.h"
#include "job/printer_params.h"
#include "output/command_builder.h"
#include "output/spooler.h"

class JobSequencer {
 public:
  // Section markers of the framed output.
  static constexpr uint16_t kMarkerJobStart = 9;
  static constexpr uint16_t kMarkerJobStartEnd = 10;
  static constexpr uint16_t kMarkerPageEnd = 3;
  static constexpr uint16_t kMarkerPageEndEnd = 4;
  static constexpr uint16_t kMarkerJobEnd = 1;
  static constexpr uint16_t kMarkerJobEndEnd = 2;

  // Copies both records and keeps the two pointers (not owned). Throws
  // "Illegal Parameter Exception" for a missing record or a resolution of 0.
  JobSequencer(const JobSettings* settings, const PrinterParams* params, Spooler* spooler,
               ExtSettings* ext);
  virtual ~JobSequencer() = default;

  JobSequencer(const JobSequencer&) = delete;
  JobSequencer& operator=(const JobSequencer&) = delete;

  // The sequences; a failed write throws "Spooler Exception". They answer 1.
  virtual int StartJob();
  virtual int StartPage() { return 1; }
  virtual int EndPage();
  virtual int EndJob();

  // The remote-mode settings block of the job start.
  void WriteJobSettings();
  // Paper size code to the remote "MS" code and group; (255, 255) when unlisted.
  static void GetMediaCode(int32_t paper_size, uint8_t* code, uint8_t* group);
  // The roll-paper feed of the page end.
  void FeedPaper();

  void SetEndMode(int32_t mode) { end_mode_ = mode; }
  void SetLastRasterAbsVPos(uint32_t pos) { last_raster_ = pos; }
  void SetPageNum(int32_t page) { page_num_ = page; }

  // Writes the first n bytes of the command buffer (at most the buffer).
  void WriteCommand(uint16_t n);

 private:
  bool F1(int bit) const { return (static_cast<uint16_t>(params_.flags1) >> bit) & 1; }
  bool F2(int bit) const { return (static_cast<uint16_t>(params_.flags2) >> bit) & 1; }
  bool F3(int bit) const { return (static_cast<uint32_t>(params_.flags3) >> bit) & 1; }
  bool A(int bit) const { return (settings_.option_a >> bit) & 1; }
  bool B(int bit) const { return (settings_.option_b >> bit) & 1; }
  // A length in input lines, and a width in input pixels, in output units.
  int64_t ScaleY(int64_t lines) const { return lines * ys_ / 10; }
  int64_t ScaleX(int64_t pixels) const { return pixels * xs_ / 10; }

  void Put(uint16_t length) { WriteCommand(length); }
  void Marker(uint16_t value) { spooler_->PutMarker(value); }
  void PutPaperLength();
  void PutPageFormat(int64_t top, int64_t bottom);
  void PutJobName(bool second);
  void PutSettingPairs();
  void PutRollSettings();
  void PutBlankPages();
  void PutCopies();

  JobSettings settings_;
  PrinterParams params_;
  int32_t end_mode_ = 0;
  ExtSettings* ext_;
  int32_t page_num_ = 0;
  uint32_t last_raster_ = 0;
  CommandBuilder builder_;
  Spooler* spooler_;
  int64_t ys_;
  int64_t xs_;
};
