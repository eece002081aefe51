// Picture files for the command's tests.
#include "tests/tools/picture_files.h"

#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace kvtest {

// Makes small pictures in memory and moves them to and from disk. The generators and read_png fill
// a Picture with packed, interleaved samples and no row padding, and the writers rely on its
// buffer holding width x height x channels bytes. A file that cannot be opened comes back as
// false, but an error inside libjpeg ends the process through its default handler.
Picture halves_picture(int width, int height, int channels) {
  Picture p;
  p.width = width;
  p.height = height;
  p.channels = channels;
  p.pixels.resize(static_cast<size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        p.pixels[(static_cast<size_t>(y) * width + x) * channels + c] = x < width / 2 ? 255 : 0;
  return p;
}

Picture busy_picture(int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.channels = 3;
  p.pixels.resize(static_cast<size_t>(width) * height * 3);
  // Mixing position and channel with XOR makes neighbouring samples differ, so little compresses
  // away; the cast keeps the low 8 bits. For x = 2, y = 3, c = 1: (16 + 39) ^ (6 >> 1) = 55 ^ 3 =
  // 52.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        p.pixels[(static_cast<size_t>(y) * width + x) * 3 + c] =
            static_cast<uint8_t>((x * (7 + c) + y * 13) ^ (x * y >> c));
  return p;
}

bool write_png(const std::string& path, const Picture& p) {
  png_image png;
  // libpng's simplified interface needs a zeroed struct with its version set before the first
  // call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(p.width);
  png.height = static_cast<png_uint_32>(p.height);
  png.format = p.channels == 1   ? PNG_FORMAT_GRAY
               : p.channels == 4 ? PNG_FORMAT_RGBA
                                 : PNG_FORMAT_RGB;
  return png_image_write_to_file(&png, path.c_str(), 0, p.pixels.data(), 0, nullptr) != 0;
}

bool read_png(const std::string& path, Picture& p) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  // The format must be set before PNG_IMAGE_SIZE, which computes the buffer from it; libpng then
  // converts grey or RGBA files to RGB.
  png.format = PNG_FORMAT_RGB;
  p.width = static_cast<int>(png.width);
  p.height = static_cast<int>(png.height);
  p.channels = 3;
  p.pixels.resize(PNG_IMAGE_SIZE(png));
  const bool ok = png_image_finish_read(&png, nullptr, p.pixels.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

bool write_jpeg(const std::string& path, const Picture& p, int quality) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The error manager goes in first, because jpeg_create_compress can already report errors.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = static_cast<JDIMENSION>(p.width);
  cinfo.image_height = static_cast<JDIMENSION>(p.height);
  cinfo.input_components = p.channels;
  cinfo.in_color_space = p.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults derive the file's colour space and sampling from in_color_space, so that is set
  // before, and the quality after.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline itself.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(p.pixels.data() + static_cast<size_t>(cinfo.next_scanline) *
                                                              p.width * p.channels);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(f) == 0;
}

bool write_pnm(const std::string& path, const Picture& p) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P%c\n# test picture\n%d %d\n255\n", p.channels == 1 ? '5' : '6', p.width,
               p.height);
  const bool ok = std::fwrite(p.pixels.data(), 1, p.pixels.size(), f) == p.pixels.size();
  // Closing comes first so that the file is closed even after a short write; fclose also reports
  // data that could not be flushed.
  return std::fclose(f) == 0 && ok;
}

bool truncate_file(const std::string& path, long bytes) {
  return ::truncate(path.c_str(), bytes) == 0;
}

long file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

}  // namespace kvtest
