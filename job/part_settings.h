// The records the job object fills for its parts: the band writer's params
// when a job begins and the renderer settings for each page.
#pragma once

#include "job/ext_settings.h"
#include "job/job_records.h"
#include "job/printer_params.h"
#include "render/render_records.h"
#include "weave/band_writer_params.h"

class RasterGeometry;
class RasterSink;
class Spooler;

// The band writer's 22 words from the job's settings and printer parameters.
BandWriterParams make_band_writer_params(const JobSettings& settings, const PrinterParams& params,
                                         Spooler* spooler, RasterGeometry* geometry,
                                         char* head_offsets);

// A page's renderer settings.
RendererSettings make_renderer_settings(const JobSettings& settings, const PrinterParams& params,
                                        const ExtSettings& ext, RasterGeometry* geometry,
                                        RasterSink* sink, const PageSettings* page);
