// The lower job interface: exported functions that take versioned records.
// Each returns a job status (JobStatus, job/print_job.h) and never throws.
#pragma once

#include "job/job_records.h"
#include "platform/ilp32.h"
#include "render/render_records.h"

class PrintJob;

// Creates a job object and begins the job; *out is NULL on any failure.
KV_EXPORT int BeginJob(PrintJob** out, const JobSettings* settings, const OutputSink* sink);
KV_EXPORT int BeginPage(PrintJob* job, const PageSettings* page);
KV_EXPORT int RenderBand(PrintJob* job, const BandRect* source, BandBitmap* pixels,
                         BandBitmap* attributes, const BandRect* band, void* reserved);
KV_EXPORT int FinishPage(PrintJob* job);
KV_EXPORT int FinishPageWith(PrintJob* job, const PageEndRecord* record);
// Ends the job and deletes the job object, whatever the status.
KV_EXPORT int FinishJob(PrintJob* job);
// Ends the job and begins a new one on the same job object.
KV_EXPORT int RestartJob(PrintJob** job, const JobSettings* settings, const OutputSink* sink);
