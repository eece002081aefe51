// Preview rendering through the printer and ink models of the preview module, and
// PNG output through libpng.
#include "tools/print/preview.h"

#include <png.h>

#include <cstring>

#include "preview/print_preview.h"
#include "preview/standin_head.h"

namespace kvprint {

// Renders the printer stream through the preview module and writes the first page as an RGB PNG.
// The job's settings are copied into the module's own description first, since the decoding relies
// on them. The caller keeps ownership of out, which is not closed here.
bool write_preview(const std::vector<uint8_t>& stream, const PreviewJob& job, FILE* out,
                   std::string& error, const kvpreview::PreviewProgress& progress) {
  kvpreview::PreviewJob pj;
  pj.x_dpi = job.mode.x_dpi;
  pj.y_dpi = job.mode.y_dpi;
  pj.bits_per_dot = job.mode.bits_per_dot;
  pj.inks = job.inks;
  // Only the interleaved weave takes the head geometry; otherwise these fields keep their
  // defaults.
  if (job.interleaved) {
    const kvpreview::HeadDescription head = kvpreview::StandInHead(
        job.inks, job.mode.bits_per_dot, job.mode.x_dpi, job.mode.y_dpi, true);
    pj.nozzle_pitch = head.nozzle_pitch;
    pj.top_offset = head.top_offset;
    pj.vertical_offsets = head.vertical_offsets;
  }
  // Input pixels become output dots: 4800 pixels at 600 dpi are 9600 dots at 1200. The product is
  // formed in 64 bits, and resolution must not be 0.
  pj.page_width =
      static_cast<int>(static_cast<long long>(job.page_width) * job.mode.x_dpi / job.resolution);
  pj.page_length =
      static_cast<int>(static_cast<long long>(job.page_length) * job.mode.y_dpi / job.resolution);
  const kvpreview::Preview preview =
      kvpreview::RenderJobPreview(stream.data(), stream.size(), pj, job.dpi, progress);
  if (!preview.ok) {
    error = "the stream could not be decoded: " + preview.error;
    return false;
  }
  // Decoding can succeed without yielding a page, so this guards pages[0] below.
  if (preview.pages.empty()) {
    error = "the stream holds no page";
    return false;
  }
  const kvpreview::PreviewImage& image = preview.pages[0];
  png_image png;
  // libpng requires the unused fields, its opaque pointer among them, to be zero.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // A row stride of 0 means tightly packed rows.
  if (!png_image_write_to_stdio(&png, out, 0, image.rgb.data(), 0, nullptr)) {
    error = std::string("cannot write the picture: ") + png.message;
    return false;
  }
  return true;
}

}  // namespace kvprint
