// Picture files for the command's tests. PNG files with extras are written
// through libpng's full interface (the simplified one writes no chunks of
// the caller's).
#include "tests/tools/picture_files.h"

#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace kvtest {

// The division rounds down, so an odd width gives the extra column to black: width 3 has one white
// column and two black. With 4 channels alpha follows the same rule, so the black half is also
// transparent.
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
  // Multiplier and shift both depend on the channel, so the three planes differ, and the cast
  // keeps the low 8 bits. At x = 3, y = 2, channel 1 the sum is 3 x 8 + 2 x 13 = 50, and 50 xor (6
  // >> 1) gives 49.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        p.pixels[(static_cast<size_t>(y) * width + x) * 3 + c] =
            static_cast<uint8_t>((x * (7 + c) + y * 13) ^ (x * y >> c));
  return p;
}

// colours must not be empty, since its size is a divisor here, and each entry needs at least three
// samples. The 8-pixel blocks match JPEG's own, so each one is flat when compressed.
Picture block_picture(int columns, int rows, const std::vector<std::vector<uint8_t>>& colours) {
  Picture p;
  p.width = columns * 8;
  p.height = rows * 8;
  p.channels = 3;
  p.pixels.resize(static_cast<size_t>(p.width) * p.height * 3);
  // The block number is y / 8 x columns + x / 8, wrapped at the number of colours. With 4 columns,
  // the pixel at x = 9, y = 8 is in block 5; with three colours that is colours[2].
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      for (int c = 0; c < 3; ++c)
        p.pixels[(static_cast<size_t>(y) * p.width + x) * 3 + c] =
            colours[static_cast<size_t>(y / 8 * columns + x / 8) % colours.size()][c];
  return p;
}

namespace {

cmsHPROFILE rgb_profile(Space space) {
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE adobe = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
  const cmsCIExyYTRIPLE p3 = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
  // Parameters g, a, b, c, d of lcms2's type 4 curve: (a x + b) ^ g from d upwards and c x below
  // it. The two pieces meet at d = 0.04045, where both give about 0.0031.
  const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = space == Space::kAdobeRgb ? cmsBuildGamma(nullptr, 563.0 / 256)
                                                  : cmsBuildParametricToneCurve(nullptr, 4, srgb);
  // One curve serves all three channels. The profile keeps its own copy, so the curve is freed
  // once, after the profile is made.
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, space == Space::kAdobeRgb ? &adobe : &p3, curves);
  cmsFreeToneCurve(curve);
  return p;
}

}  // namespace

std::vector<uint8_t> profile_of(Space space) {
  cmsHPROFILE p = rgb_profile(space);
  cmsUInt32Number size = 0;
  // With a null buffer the call only reports the size needed; the second call writes the bytes.
  cmsSaveProfileToMem(p, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(p, bytes.data(), &size);
  cmsCloseProfile(p);
  return bytes;
}

Picture in_space(const Picture& srgb, Space space) {
  cmsHPROFILE from = cmsCreate_sRGBProfile();
  cmsHPROFILE to = rgb_profile(space);
  cmsHTRANSFORM t =
      cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
  Picture out = srgb;
  // The transform reads and writes packed 8-bit RGB, so the picture must have 3 channels. The
  // count is in pixels, not bytes.
  cmsDoTransform(t, srgb.pixels.data(), out.pixels.data(),
                 static_cast<cmsUInt32Number>(srgb.width * srgb.height));
  cmsDeleteTransform(t);
  cmsCloseProfile(to);
  cmsCloseProfile(from);
  return out;
}

Picture turned(const Picture& p, bool clockwise) {
  Picture t;
  t.width = p.height;
  t.height = p.width;
  t.channels = p.channels;
  t.pixels.resize(p.pixels.size());
  // Each target pixel looks up its source. For 1 2 3 over 4 5 6 turned clockwise, target (0, 0)
  // reads column 0, row 1, which is 4, and target (1, 0) reads 1, so the top row is 4 1.
  // Counter-clockwise it is 3 6.
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x) {
      // Clockwise, the source's left column becomes the top row.
      const int sx = clockwise ? y : p.width - 1 - y;
      const int sy = clockwise ? p.height - 1 - x : x;
      for (int c = 0; c < p.channels; ++c)
        t.pixels[(static_cast<size_t>(y) * t.width + x) * p.channels + c] =
            p.pixels[(static_cast<size_t>(sy) * p.width + sx) * p.channels + c];
    }
  return t;
}

namespace {

bool write_png_with_chunks(const std::string& path, const Picture& p, const FileExtras& extras) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so later failures end in this cleanup. The
  // pointers and the file are set before setjmp and not changed before a jump, so their values
  // still hold.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  const int type = p.channels == 1   ? PNG_COLOR_TYPE_GRAY
                   : p.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA
                                     : PNG_COLOR_TYPE_RGB;
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
               type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The extra chunks must be set before png_write_info, which writes what precedes the image data.
  if (!extras.icc.empty())
    png_set_iCCP(png, info, "test profile", PNG_COMPRESSION_TYPE_BASE, extras.icc.data(),
                 static_cast<png_uint_32>(extras.icc.size()));
  if (extras.gamma > 0) png_set_gAMA(png, info, extras.gamma);
  if (!extras.exif.empty())
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(extras.exif.size()),
                   const_cast<png_bytep>(extras.exif.data()));
  png_write_info(png, info);
  for (int y = 0; y < p.height; ++y)
    png_write_row(png, p.pixels.data() + static_cast<size_t>(y) * p.width * p.channels);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the file only on closing, so a failed fclose counts as a failed
  // write.
  return std::fclose(f) == 0;
}

}  // namespace

bool write_png(const std::string& path, const Picture& p, const FileExtras& extras) {
  if (!extras.icc.empty() || extras.gamma > 0 || !extras.exif.empty())
    return write_png_with_chunks(path, p, extras);
  png_image png;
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
  // Set after the header is read and before the buffer is sized: it asks libpng to convert what
  // the file holds to 8-bit RGB, and PNG_IMAGE_SIZE depends on it.
  png.format = PNG_FORMAT_RGB;
  p.width = static_cast<int>(png.width);
  p.height = static_cast<int>(png.height);
  p.channels = 3;
  p.pixels.resize(PNG_IMAGE_SIZE(png));
  const bool ok = png_image_finish_read(&png, nullptr, p.pixels.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

bool write_jpeg(const std::string& path, const Picture& p, int quality, const FileExtras& extras) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = static_cast<JDIMENSION>(p.width);
  cinfo.image_height = static_cast<JDIMENSION>(p.height);
  cinfo.input_components = p.channels;
  cinfo.in_color_space = p.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults are derived from in_color_space, so that is set first. Quality and sampling
  // factors follow, because this call would reset them.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // libjpeg by default halves the colour resolution both ways; factors of 1 for every component
  // keep it whole.
  if (extras.full_chroma)
    for (int c = 0; c < cinfo.num_components; ++c)
      cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&cinfo, TRUE);
  // Markers have to come after the start of compression and before the first scanline.
  if (!extras.exif.empty())
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, extras.exif.data(),
                      static_cast<unsigned int>(extras.exif.size()));
  if (!extras.icc.empty())
    jpeg_write_icc_profile(&cinfo, extras.icc.data(), static_cast<unsigned int>(extras.icc.size()));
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
  // fclose stands first so that the file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

// truncate lengthens a file with zero bytes when bytes exceeds its size, so cutting needs a
// smaller number.
bool truncate_file(const std::string& path, long bytes) {
  return ::truncate(path.c_str(), bytes) == 0;
}

long file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

}  // namespace kvtest
