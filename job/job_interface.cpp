// The lower job interface. Every entry catches what its job object lets
// through, so no exception leaves the library.
#include "job/job_interface.h"

#include <new>

#include "job/print_job.h"
#include "job/settings_upgrade.h"

// Forwards calls on a job handle to the job object's methods and reports a null handle as
// kJobNoJob. A job runs from BeginJob through its pages, each with BeginPage, RenderBand calls and
// a page finish, to FinishJob, which makes the handle invalid. BeginJob and RestartJob first bring
// the caller's settings into a local record, so the job object sees the current layout only.
KV_EXPORT int BeginJob(PrintJob** out, const JobSettings* settings, const OutputSink* sink) {
  if (out == nullptr) return kJobRefused;
  *out = nullptr;
  JobSettings current;
  if (upgrade_job_settings(settings, &current) == 0) return kJobRefused;
  PrintJob* job = new (std::nothrow) PrintJob();
  if (job == nullptr) return kJobNoMemory;
  int status = kJobPartsFailed;
  try {
    status = job->BeginJob(&current, sink);
  } catch (...) {
    status = kJobPartsFailed;
  }
  // The handle is published only after a full start; otherwise the destructor releases whatever
  // parts were built.
  if (status != kJobOk) {
    delete job;
    return status;
  }
  *out = job;
  return kJobOk;
}

KV_EXPORT int BeginPage(PrintJob* job, const PageSettings* page) {
  if (job == nullptr) return kJobNoJob;
  try {
    return job->BeginPage(page);
  } catch (...) {
    return kJobPartsFailed;
  }
}

KV_EXPORT int RenderBand(PrintJob* job, const BandRect* source, BandBitmap* pixels,
                         BandBitmap* attributes, const BandRect* band, void* reserved) {
  if (job == nullptr) return kJobNoJob;
  try {
    return job->RenderBand(source, pixels, attributes, band, reserved);
  } catch (...) {
    return kJobPartsFailed;
  }
}

KV_EXPORT int FinishPage(PrintJob* job) {
  if (job == nullptr) return kJobNoJob;
  try {
    return job->FinishPage();
  } catch (...) {
    return kJobPartsFailed;
  }
}

KV_EXPORT int FinishPageWith(PrintJob* job, const PageEndRecord* record) {
  if (job == nullptr) return kJobNoJob;
  try {
    return job->FinishPageWith(record);
  } catch (...) {
    return kJobPartsFailed;
  }
}

KV_EXPORT int FinishJob(PrintJob* job) {
  if (job == nullptr) return kJobNoJob;
  int status = kJobPartsFailed;
  try {
    status = job->FinishJob();
  } catch (...) {
    status = kJobPartsFailed;
  }
  // Runs after a failed or thrown job end too, so the caller must not retry with this handle.
  delete job;
  return status;
}

KV_EXPORT int RestartJob(PrintJob** job, const JobSettings* settings, const OutputSink* sink) {
  JobSettings current;
  // Checked before the running job is touched: refused settings leave that job open. The object
  // survives a failed restart and still needs FinishJob.
  if (upgrade_job_settings(settings, &current) == 0) return kJobRefused;
  if (job == nullptr || *job == nullptr) return kJobNoJob;
  try {
    return (*job)->RestartJob(&current, sink);
  } catch (...) {
    return kJobPartsFailed;
  }
}
