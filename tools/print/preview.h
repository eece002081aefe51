// The preview: the command's own printer stream decoded back into dot
// planes and laid down in ink on white paper, written as a PNG picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvprint {

// What the decoder needs to know of the job that wrote the stream.
struct PreviewJob {
  std::string ink_set;  // keyword
  bool mono = false;
  std::string media, quality;
  int resolution = 720;  // input dpi
  int page_width = 0;    // input pixels of the raster sent
  int page_length = 0;
};

// Decodes stream and writes the picture to path; false with a message in
// error when the stream cannot be decoded or the file not written.
bool write_preview(const std::vector<uint8_t>& stream, const PreviewJob& job,
                   const std::string& path, std::string& error);

}  // namespace kvprint
