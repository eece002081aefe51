// The preview: the command's own printer stream decoded back into dot
// planes by the printer model and laid down through the stand-in printer's
// ink model on white paper, written as a PNG picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "preview/print_preview.h"
#include "tools/print/job_options.h"

namespace kvprint {

// What the decoder needs to know of the job that wrote the stream.
struct PreviewJob {
  OutputMode mode;           // the print mode's output resolution and bits per dot
  int inks = 4;              // ink planes: 1 (monochrome), 4 (CMYK) or 7
  bool interleaved = false;  // printed through the interleaved weave (zone mode 1)
  int resolution = 0;        // input dpi
  int page_width = 0;        // input pixels of the raster sent
  int page_length = 0;       // input lines
  int dpi = 0;               // the picture's resolution
};

// Decodes stream and writes the first page's picture as PNG to out; false
// with a message in error when the stream cannot be decoded or the picture
// not written. progress, when given, follows the decoding and drawing.
bool write_preview(const std::vector<uint8_t>& stream, const PreviewJob& job, FILE* out,
                   std::string& error, const kvpreview::PreviewProgress& progress = nullptr);

}  // namespace kvprint
