// The job handle of the keyword interface and the mapping of job statuses
// to its results.
#pragma once

#include "api/print_mode.h"
#include "job/job_records.h"
#include "platform/ilp32.h"

class PrintJob;

struct LibprtHandle {
  PrintJob* job;            // NULL when the job could not begin
  const PrintModeRow* row;  // the job's print-mode row
};
KV_ILP32_SIZE(LibprtHandle, 8);

// What libprt_init allocates: the handle, the roll record that the job
// settings point to for the job's life, and the job's first failure.
struct LibprtJob {
  LibprtHandle handle;  // first, so the handle's address is the block's
  RollModeRecord roll;
  // The result of the job's first failed call, 0 while none has failed:
  // every later call returns it, whether it succeeds or fails otherwise.
  int32_t failed;
};

// 0 -> 0, -4 -> 1, -2 -> 3, every other status -> 4.
int map_result_code(int status);
