// Picture decoding: libpng's simplified reader, libjpeg with an error
// manager that refuses warnings (a truncated JPEG is only a warning to
// libjpeg), and a reader of binary PPM / PGM.
#include "tools/print/image_input.h"

#include <jpeglib.h>
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace kvprint {

namespace {

// The largest picture taken: 2^28 pixels (a 16384 x 16384 picture).
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// The returned owner closes the file on every way out of a reader, including the throws.
File open_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw InputError(path + ": cannot open: " + std::strerror(errno));
  return File(f, std::fclose);
}

// The limit itself is accepted: 65536 x 4096 is 2^28 and passes. Since neither side is zero, each
// is at most 2^28 afterwards, so the callers can cast them to int.
void check_size(const std::string& path, uint64_t width, uint64_t height) {
  if (width == 0 || height == 0 || width * height > kMaxPixels)
    throw InputError(path + ": unsupported picture size " + std::to_string(width) + " x " +
                     std::to_string(height));
}

Image read_png(const std::string& path) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str()))
    throw InputError(path + ": not a readable PNG file: " + png.message);
  // The format still describes the file here; the next assignment replaces it with the 8-bit
  // layout wanted from libpng, so the test has to come first.
  const bool grey = (png.format & PNG_FORMAT_FLAG_COLOR) == 0;
  // Transparent pixels are laid on white paper.
  png.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  Image image;
  try {
    check_size(path, png.width, png.height);
  } catch (...) {
    // The begun read owns libpng state that no destructor releases, hence the free before the
    // exception goes on.
    png_image_free(&png);
    throw;
  }
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.channels = grey ? 1 : 3;
  // The size macro works from the format as well as the dimensions, so the buffer fits only the
  // format chosen above.
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  png_color white = {255, 255, 255};
  // A row stride of 0 asks for rows packed without padding, the layout Image uses.
  if (!png_image_finish_read(&png, &white, image.pixels.data(), 0, nullptr)) {
    const std::string why = png.message;
    png_image_free(&png);
    throw InputError(path + ": damaged or truncated PNG file: " + why);
  }
  png_image_free(&png);
  return image;
}

// The manager must stay the first member: jpeg_fail gets a pointer to it and casts that to the
// whole struct.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires its error exit not to return. The text is formatted first, while cinfo still
// holds the error's parameters, then control lands at the setjmp in decode_jpeg.
void jpeg_fail(j_common_ptr cinfo) {
  JpegError* e = reinterpret_cast<JpegError*>(cinfo->err);
  e->mgr.format_message(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

// Warnings (premature end of data, corrupt segments) are failures: the
// decoder would otherwise fill the rest of the picture with grey.
void jpeg_message(j_common_ptr cinfo, int level) {
  // Negative levels are warnings; zero and above are trace messages, which are dropped.
  if (level < 0) jpeg_fail(cinfo);
}

// Decodes into image; false (with the message in err) when libjpeg failed.
// Kept apart from C++ objects with destructors, which longjmp would skip.
bool decode_jpeg(FILE* f, jpeg_decompress_struct& cinfo, JpegError& err, Image& image,
                 std::vector<uint8_t>& row, const std::string& path) {
  // This must precede the first libjpeg call, because each of them may end in jpeg_fail. The
  // objects used here belong to read_jpeg, so they outlive the jump.
  if (setjmp(err.jump)) return false;
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  // libjpeg turns YCCK into CMYK but has no conversion from CMYK to RGB, so that last step is done
  // by hand below.
  cinfo.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_width == 0 || cinfo.output_height == 0 ||
      static_cast<uint64_t>(cinfo.output_width) * cinfo.output_height > kMaxPixels) {
    // The message goes into err as for a libjpeg failure, so read_jpeg destroys the decoder before
    // it throws.
    std::snprintf(err.message, sizeof err.message, "unsupported picture size %u x %u",
                  cinfo.output_width, cinfo.output_height);
    return false;
  }
  image.width = static_cast<int>(cinfo.output_width);
  image.height = static_cast<int>(cinfo.output_height);
  image.channels = grey ? 1 : 3;
  image.pixels.resize(static_cast<size_t>(image.width) * image.height * image.channels);
  row.resize(static_cast<size_t>(image.width) * cinfo.output_components);
  // Adobe's CMYK JPEGs store the inks inverted.
  const bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < cinfo.output_height) {
    // The row address is taken before the read, which advances output_scanline.
    uint8_t* out = image.pixels.data() +
                   static_cast<size_t>(cinfo.output_scanline) * image.width * image.channels;
    JSAMPROW rows[1] = {cmyk ? row.data() : out};
    jpeg_read_scanlines(&cinfo, rows, 1);
    if (!cmyk) continue;
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = row.data() + 4 * x;
      for (int c = 0; c < 3; ++c) {
        const int ink = inverted ? 255 - p[c] : p[c];
        const int black = inverted ? 255 - p[3] : p[3];
        // Each ink dims the paper's white and black dims the result. With ink 55 and black 155,
        // (200 * 100) / 255 gives 78; no ink and no black give 255.
        out[3 * x + c] = static_cast<uint8_t>((255 - ink) * (255 - black) / 255);
      }
    }
  }
  // This reads on to the end-of-image marker, so a warning raised after the last row still fails
  // the picture.
  jpeg_finish_decompress(&cinfo);
  (void)path;
  return true;
}

Image read_jpeg(const std::string& path) {
  File f = open_file(path);
  jpeg_decompress_struct cinfo;
  JpegError err;
  std::memset(&cinfo, 0, sizeof cinfo);
  std::memset(&err, 0, sizeof err);
  // The defaults are filled in first, then the two handlers are replaced; the other order would
  // lose them.
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_message;
  Image image;
  std::vector<uint8_t> row;
  const bool ok = decode_jpeg(f.get(), cinfo, err, image, row, path);
  // Runs after success and failure alike. The message lives in err, not in the decoder, so it can
  // still be used below.
  jpeg_destroy_decompress(&cinfo);
  if (!ok) throw InputError(path + ": damaged or truncated JPEG file: " + err.message);
  return image;
}

// Reads one header number of a PNM file, skipping white space and comments.
bool pnm_number(FILE* f, uint64_t& value) {
  int c = std::fgetc(f);
  for (;;) {
    // A comment stops at its newline, which the next round skips as white space; at end of file
    // the loop ends and the digit test fails.
    if (c == '#') {
      while (c != EOF && c != '\n') c = std::fgetc(f);
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      c = std::fgetc(f);
    } else {
      break;
    }
  }
  if (c < '0' || c > '9') return false;
  value = 0;
  while (c >= '0' && c <= '9') {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so value cannot overflow 64 bits however long the number is, and
    // the product in check_size fits too.
    if (value > std::numeric_limits<uint32_t>::max()) return false;
    c = std::fgetc(f);
  }
  // One white-space character ends the number (and the header).
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

Image read_pnm(const std::string& path) {
  File f = open_file(path);
  char magic[2];
  if (std::fread(magic, 1, 2, f.get()) != 2) throw InputError(path + ": truncated PPM/PGM header");
  // read_image sends only P5 and P6 here, so anything but '6' is grey.
  const int channels = magic[1] == '6' ? 3 : 1;
  uint64_t width = 0, height = 0, maxval = 0;
  if (!pnm_number(f.get(), width) || !pnm_number(f.get(), height) || !pnm_number(f.get(), maxval))
    throw InputError(path + ": damaged PPM/PGM header");
  if (maxval == 0 || maxval > 65535) throw InputError(path + ": bad PPM/PGM maximum value");
  check_size(path, width, height);
  Image image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.channels = channels;
  const size_t samples = static_cast<size_t>(width) * height * channels;
  image.pixels.resize(samples);
  // Samples take two bytes, high byte first, once the maximum exceeds 255.
  const int bytes = maxval > 255 ? 2 : 1;
  std::vector<uint8_t> raw(samples * bytes);
  if (std::fread(raw.data(), 1, raw.size(), f.get()) != raw.size())
    throw InputError(path + ": truncated PPM/PGM pixel data");
  for (size_t i = 0; i < samples; ++i) {
    const uint64_t v = bytes == 2 ? (raw[2 * i] << 8 | raw[2 * i + 1]) : raw[i];
    if (v > maxval) throw InputError(path + ": PPM/PGM sample above the maximum value");
    // Scales to 0..255, rounding to nearest: 512 of 1023 gives (130560 + 511) / 1023 = 128, where
    // plain division would give 127.
    image.pixels[i] = static_cast<uint8_t>((v * 255 + maxval / 2) / maxval);
  }
  return image;
}

}  // namespace

// The type is decided by the leading bytes, not the file name. Each reader then opens the path
// again and starts from its first byte.
Image read_image(const std::string& path) {
  unsigned char head[8] = {};
  size_t got = 0;
  {
    File f = open_file(path);
    got = std::fread(head, 1, sizeof head, f.get());
  }
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // The count is tested along with the bytes, so a file shorter than a signature falls through to
  // the error at the end.
  if (got == 8 && std::memcmp(head, kPng, 8) == 0) return read_png(path);
  if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return read_jpeg(path);
  if (got >= 2 && head[0] == 'P' && (head[1] == '5' || head[1] == '6')) return read_pnm(path);
  throw InputError(path + ": not a PNG, JPEG or binary PPM/PGM file");
}

}  // namespace kvprint
