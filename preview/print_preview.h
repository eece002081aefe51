// A preview of what the stand-in printer puts on paper: a job stream written
// by libprt_* is cut into pages, each page's raster is decoded into dot
// planes by the printer model (stream_decoder.h), and the dots are rendered
// through the printer's ink model (standin/ink_model.h) into an 8-bit sRGB
// image at a chosen resolution.
//
// Typical use (a host that printed a job into a file):
//   kvpreview::PreviewJob job;
//   job.x_dpi = 1440; job.y_dpi = 720; job.bits_per_dot = 2;
//   job.inks = 4;                      // CMYK (libkv418tR1.so); 7 for CMYKcmDY, 1 for MONO
//   job.page_width = 5952 * 2;          // page size in output dots and lines
//   job.page_length = 8418;
//   const kvpreview::Preview p = kvpreview::RenderJobPreview(bytes.data(), bytes.size(), job, 180);
//   if (p.ok) WriteFile("page1.png", kvpreview::EncodePng(p.pages[0]));
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "preview/stream_decoder.h"

namespace kvpreview {

// What the printer must know of a job that its stream does not say.
struct PreviewJob {
  int x_dpi = 720;  // output resolution of the print mode
  int y_dpi = 720;
  int bits_per_dot = 2;  // 1 or 2
  // Ink planes of the page: 1 (monochrome), 4 (CMYK) or 7 (CMYKcmDY).
  int inks = 4;
  int page_width = 0;   // dots per line at x_dpi
  int page_length = 0;  // raster lines at y_dpi
  int nozzles = 90;     // nozzle rows per channel of the print head
  // Raster lines between the head's nozzle rows (0: read from the vertical
  // unit of the stream's first raster header).
  int nozzle_pitch = 0;
  int top_offset = 0;  // lines fed before nozzle row 0 reaches page line 0
  // Per ink plane: raster lines between the head's nozzle row 0 and the
  // channel's own (empty: all 0).
  std::vector<int> vertical_offsets;
};

// The printer model's head description for a job.
HeadDescription PreviewHead(const PreviewJob& job);

// One page as an image: width x height pixels, rows top to bottom, three
// bytes (R, G, B) per pixel.
struct PreviewImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

struct Preview {
  bool ok = false;
  std::string error;                // why the stream could not be read
  std::vector<DecodedPage> planes;  // each page's decoded dots
  std::vector<PreviewImage> pages;  // each page's image
};

// Reports how far a preview has come: the stage, and done out of total
// (bytes of a page's stream decoded, then rows of its image drawn).
enum class PreviewStage { kDecoding, kDrawing };
using PreviewProgress = std::function<void(PreviewStage stage, size_t done, size_t total)>;

// Reads a whole job stream (job start, pages, job end). Each form feed ends a
// page; raster after the last form feed (paper that runs on) makes one more
// page. Commands that place no dots (job header, remote mode, page set-up)
// are passed over. dpi: the images' resolution (at most the output
// resolution; each image pixel averages the cells it covers).
// progress, when given, is called as each page is decoded and drawn.
Preview RenderJobPreview(const uint8_t* stream, size_t size, const PreviewJob& job, int dpi,
                         const PreviewProgress& progress = nullptr);

// The image of one decoded page at dpi; progress as above.
PreviewImage RenderPreviewImage(const DecodedPage& page, const PreviewJob& job, int dpi,
                                const PreviewProgress& progress = nullptr);

// Mean ink coverage (0..1, per ink of standin::ink_model::Ink) of the cells
// in dots [x0, x1) of lines [y0, y1) of a decoded page.
std::array<double, 7> MeanCoverage(const DecodedPage& page, const PreviewJob& job, int x0, int y0,
                                   int x1, int y1);

// The colour of those cells under the ink model: linear reflectance in R, G
// and B (1 = paper white).
std::array<double, 3> PatchReflectance(const DecodedPage& page, const PreviewJob& job, int x0,
                                       int y0, int x1, int y1);

// An image as a PNG file's bytes (8-bit RGB, stored without compression).
std::vector<uint8_t> EncodePng(const PreviewImage& image);

}  // namespace kvpreview
