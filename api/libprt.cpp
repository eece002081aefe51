// The six functions of the keyword job interface, built on the lower job
// interface. None lets an exception out. Once a call of a job has failed,
// every later call of that job returns that first failure, whatever it
// meets itself; the job still goes on to its end. Jobs of one
// process share the resource library: while a job is open, a job whose ink
// set needs the other library gets kLibprtBadOption.
#include "api/libprt.h"

#include <cstddef>

#include "api/host_stream.h"
#include "api/job_setup.h"
#include "api/libprt_handle.h"
#include "api/option_tables.h"
#include "api/resource_library.h"
#include "job/job_interface.h"
#include "job/print_job.h"
#include "platform/platform.h"

static_assert(offsetof(LibprtJob, handle) == 0, "the handle starts its block");

namespace {

constexpr int32_t kGammaLevel = 180;

LibprtJob* block_of(LibprtHandle* handle) { return reinterpret_cast<LibprtJob*>(handle); }

void release(LibprtHandle* handle) { mem_free(block_of(handle)); }

// A call's result for the host: the job's first failure once there is one,
// else the call's own result, which then sticks if it is a failure. The job
// object's status word keeps its latest failure, which may differ (a wrong
// state after a failed band); the host never sees the code change. This
// also covers refusals made here, before the job object sees the call.
int sticky(LibprtHandle* handle, int result) {
  LibprtJob* block = block_of(handle);
  if (block->failed == kLibprtOk) block->failed = result;
  return block->failed;
}

int init(LibprtHandle** out, const JobParams* params) {
  if (out == nullptr || params == nullptr || params->stream == nullptr) return kLibprtFailed;
  auto* block = static_cast<LibprtJob*>(mem_alloc(sizeof(LibprtJob)));
  if (block == nullptr) return kLibprtNoMemory;
  LibprtHandle* handle = &block->handle;

  JobSetup setup = {};
  const int built = build_job_setup(*params, &block->roll, &setup);
  if (built != kLibprtOk) {
    release(handle);
    return built;
  }
  handle->row = setup.row;

  OutputSink sink = {};
  sink.write = libprt_write_file;
  sink.user = params->stream;

  if (load_resource_library(setup.library_ink_set) == 0) {
    release(handle);
    return kLibprtBadOption;
  }
  finish_ink_set(&setup);

  PrintJob* job = nullptr;
  const int status = BeginJob(&job, &setup.settings, &sink);
  const int result = map_result_code(status);
  if (result == kLibprtNoMemory) {
    // The host gets no handle, so nothing of the job may stay behind.
    unload_resource_library();
    release(handle);
    return result;
  }
  handle->job = job;
  *out = handle;
  return sticky(handle, result);
}

int page_init(LibprtHandle* handle, const PageParams* params) {
  if (handle == nullptr) return kLibprtFailed;
  if (params == nullptr) return sticky(handle, kLibprtFailed);
  PageSettings page = {};
  page.version = 1;
  // An unknown colour-matching keyword gives -1, which opens no colour engine.
  page.color_matching = lookup_option(kColorMatchingOptions, params->color_matching);
  page.rotation = 0;
  page.halftone_method = lookup_option(kHalftoneOptions, params->halftone);
  for (int i = 0; i < 6; ++i) page.adjustments[i] = params->adjustments[i];
  page.gamma_level = kGammaLevel;
  page.reserved = 0;
  page.ink_id_records = nullptr;
  page.table_flag = 0;
  if (check_halftone_allowed(page.halftone_method, handle->row) != 0) {
    return sticky(handle, kLibprtBadOption);
  }
  return sticky(handle, map_result_code(BeginPage(handle->job, &page)));
}

// A band the renderer can walk without reading outside the host's buffer
// rows it describes: no negative sizes, and pixels for a band that has any.
bool usable_band(int32_t width, int32_t bytes_per_line, int32_t height, const void* data) {
  if (width < 0 || bytes_per_line < 0 || height < 0) return false;
  return data != nullptr || width == 0 || height == 0;
}

int out(LibprtHandle* handle, const BandParams* band) {
  if (handle == nullptr) return kLibprtFailed;
  if (band == nullptr ||
      !usable_band(band->width, band->bytes_per_line, band->height, band->data)) {
    return sticky(handle, kLibprtFailed);
  }
  const BandRect rect = {0, 0, band->width, band->height};
  BandBitmap pixels = {band->bytes_per_line, band->data};
  return sticky(handle,
                map_result_code(RenderBand(handle->job, &rect, &pixels, nullptr, &rect, nullptr)));
}

int out_at(LibprtHandle* handle, const BandAtParams* band) {
  if (handle == nullptr) return kLibprtFailed;
  if (band == nullptr ||
      !usable_band(band->width, band->bytes_per_line, band->height, band->data)) {
    return sticky(handle, kLibprtFailed);
  }
  const BandRect rect = {0, 0, band->width, band->height};
  BandBitmap pixels = {band->bytes_per_line, band->data};
  BandBitmap attributes = {};
  BandBitmap* plane = nullptr;
  if (band->attributes != nullptr) {
    attributes = {band->attributes->bytes_per_line, band->attributes->data};
    plane = &attributes;
  }
  return sticky(handle,
                map_result_code(RenderBand(handle->job, &rect, &pixels, plane, &rect, nullptr)));
}

int page_end(LibprtHandle* handle, int flag) {
  if (handle == nullptr) return kLibprtFailed;
  const PageEndRecord record = {1, flag != 0 ? 1 : 0};
  return sticky(handle, map_result_code(FinishPageWith(handle->job, &record)));
}

int end(LibprtHandle* handle) {
  if (handle == nullptr) return kLibprtFailed;
  const int result = sticky(handle, map_result_code(FinishJob(handle->job)));
  handle->job = nullptr;
  // The job's reference to the resource library; the last one closes it.
  unload_resource_library();
  release(handle);
  return result;
}

}  // namespace

int map_result_code(int status) {
  switch (status) {
    case kJobOk:
      return kLibprtOk;
    case kJobNoMemory:
      return kLibprtNoMemory;
    case kJobWrongState:
      return kLibprtWrongState;
    default:
      return kLibprtFailed;
  }
}

KV_EXPORT int libprt_init(LibprtHandle** out, const JobParams* params) {
  try {
    return init(out, params);
  } catch (...) {
    return kLibprtFailed;
  }
}

KV_EXPORT int libprt_page_init(LibprtHandle* handle, const PageParams* params) {
  try {
    return page_init(handle, params);
  } catch (...) {
    return handle != nullptr ? sticky(handle, kLibprtFailed) : kLibprtFailed;
  }
}

KV_EXPORT int libprt_out(LibprtHandle* handle, const BandParams* band) {
  try {
    return out(handle, band);
  } catch (...) {
    return handle != nullptr ? sticky(handle, kLibprtFailed) : kLibprtFailed;
  }
}

KV_EXPORT int libprt_out_at(LibprtHandle* handle, const BandAtParams* band) {
  try {
    return out_at(handle, band);
  } catch (...) {
    return handle != nullptr ? sticky(handle, kLibprtFailed) : kLibprtFailed;
  }
}

KV_EXPORT int libprt_page_end(LibprtHandle* handle, int flag) {
  try {
    return page_end(handle, flag);
  } catch (...) {
    return handle != nullptr ? sticky(handle, kLibprtFailed) : kLibprtFailed;
  }
}

KV_EXPORT int libprt_end(LibprtHandle* handle) {
  try {
    return end(handle);
  } catch (...) {
    return kLibprtFailed;
  }
}
