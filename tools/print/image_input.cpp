// Picture decoding: the input is read once into memory, then decoded there
// by libpng (with its colour chunks and EXIF block), by libjpeg with its
// APP1 (EXIF) and APP2 (ICC profile) markers and an error manager that
// refuses warnings (a truncated JPEG is only a warning to libjpeg), or by a
// reader of binary PPM / PGM.
#include "tools/print/image_input.h"

#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "tools/print/orientation.h"
#include "tools/print/picture_colour.h"

namespace kvprint {

namespace {

// The largest picture taken: 2^28 pixels (a 16384 x 16384 picture).
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;
// The largest input read: a 16-bit PPM of the largest picture, and room for
// its header.
constexpr uint64_t kMaxInputBytes = kMaxPixels * 6 + (1 << 20);

using Bytes = std::vector<uint8_t>;

// The whole input, read once from the file or from standard input.
Bytes read_input(const std::string& path, const std::string& name) {
  const bool standard = path == "-";
  const int fd = standard ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw InputError(name + ": cannot open: " + std::strerror(errno));
  Bytes bytes;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) <= kMaxInputBytes)
    bytes.reserve(static_cast<size_t>(st.st_size));
  size_t size = 0;
  int error = 0;
  for (;;) {
    if (bytes.size() - size < (1 << 16))
      bytes.resize(std::max<size_t>(2 * bytes.size(), size + (1 << 16)));
    const ssize_t n = read(fd, bytes.data() + size, bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    size += static_cast<size_t>(n);
    if (size > kMaxInputBytes) break;
  }
  if (!standard) close(fd);
  if (error != 0) throw InputError(name + ": cannot read: " + std::strerror(error));
  if (size > kMaxInputBytes) throw InputError(name + ": larger than any picture the command takes");
  bytes.resize(size);
  return bytes;
}

void check_size(const std::string& name, uint64_t width, uint64_t height) {
  if (width == 0 || height == 0 || width * height > kMaxPixels)
    throw InputError(name + ": unsupported picture size " + std::to_string(width) + " x " +
                     std::to_string(height));
}

// The picture's samples and what its file says of them.
struct Decoded {
  RawPicture raw;
  SourceColour colour;
  int orientation = kUpright;
};

// Pixels with alpha laid on white paper: grey + alpha or RGBA in place
// become grey or RGB.
void lay_on_white(RawPicture& raw) {
  if (raw.channels != 2 && raw.channels != 4) return;
  const int colours = raw.channels - 1;
  const size_t pixels = static_cast<size_t>(raw.width) * raw.height;
  uint8_t* p = raw.pixels.data();
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* in = p + i * raw.channels;
    const int alpha = in[colours];
    for (int c = 0; c < colours; ++c)
      p[i * colours + c] = static_cast<uint8_t>((in[c] * alpha + 255 * (255 - alpha) + 127) / 255);
  }
  raw.channels = colours;
  raw.pixels.resize(pixels * colours);
}

// ---- PNG

struct PngInput {
  const Bytes* bytes;
  size_t pos;
  char message[200];
};

void png_fail(png_structp png, png_const_charp message) {
  PngInput* in = static_cast<PngInput*>(png_get_error_ptr(png));
  std::snprintf(in->message, sizeof in->message, "%s", message);
  png_longjmp(png, 1);
}

void png_warning_passed(png_structp, png_const_charp) {}

void png_read_bytes(png_structp png, png_bytep out, png_size_t length) {
  PngInput* in = static_cast<PngInput*>(png_get_io_ptr(png));
  if (in->bytes->size() - in->pos < length) png_error(png, "the file ends early");
  std::memcpy(out, in->bytes->data() + in->pos, length);
  in->pos += length;
}

// Decodes into d; false (with the message in the input) when libpng
// failed. Kept apart from C++ objects with destructors, which longjmp would
// skip.
bool decode_png(png_structp png, png_infop info, Decoded& d, std::vector<png_bytep>& rows,
                const std::string& name) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, type = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &type, nullptr, nullptr, nullptr);
  check_size(name, width, height);

  png_charp profile_name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profile_size = 0;
  int intent = 0;
  double gamma = 0;
  double chrm[8] = {};
  if (png_get_iCCP(png, info, &profile_name, &compression, &profile, &profile_size) != 0)
    d.colour.icc.assign(profile, profile + profile_size);
  d.colour.srgb = png_get_sRGB(png, info, &intent) != 0;
  if (png_get_gAMA(png, info, &gamma) != 0 && gamma > 0) d.colour.gamma = gamma;
  if (png_get_cHRM(png, info, &chrm[0], &chrm[1], &chrm[2], &chrm[3], &chrm[4], &chrm[5], &chrm[6],
                   &chrm[7]) != 0) {
    d.colour.has_chromaticities = true;
    double* xy[4] = {d.colour.white, d.colour.red, d.colour.green, d.colour.blue};
    for (int i = 0; i < 4; ++i) {
      xy[i][0] = chrm[2 * i];
      xy[i][1] = chrm[2 * i + 1];
    }
  }

  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  d.raw.width = static_cast<int>(width);
  d.raw.height = static_cast<int>(height);
  d.raw.channels = png_get_channels(png, info);
  const size_t row_bytes = static_cast<size_t>(width) * d.raw.channels;
  if (png_get_rowbytes(png, info) != row_bytes) png_error(png, "unexpected row layout");
  d.raw.pixels.resize(row_bytes * height);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = d.raw.pixels.data() + y * row_bytes;
  png_read_image(png, rows.data());
  png_read_end(png, info);
#ifdef PNG_eXIf_SUPPORTED
  png_bytep exif = nullptr;
  png_uint_32 exif_size = 0;
  if (png_get_eXIf_1(png, info, &exif_size, &exif) != 0 && exif_size > 0) {
    // libexif reads the block as a JPEG carries it, after its header.
    Bytes block = {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), exif, exif + exif_size);
    d.orientation = exif_orientation(block.data(), block.size());
  }
#endif
  return true;
}

Decoded read_png(const Bytes& bytes, const std::string& name) {
  PngInput in = {&bytes, 0, {}};
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, png_fail, png_warning_passed);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw std::bad_alloc();
  }
  png_set_read_fn(png, &in, png_read_bytes);
  Decoded d;
  std::vector<png_bytep> rows;
  bool ok = false;
  try {
    ok = decode_png(png, info, d, rows, name);
  } catch (...) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) throw InputError(name + ": damaged or truncated PNG file: " + in.message);
  lay_on_white(d.raw);
  return d;
}

// ---- JPEG

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool in_profile;  // warnings of the ICC markers pass: the profile is then left out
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
  const JpegError* e = reinterpret_cast<JpegError*>(cinfo->err);
  if (level < 0 && !e->in_profile) jpeg_fail(cinfo);
}

// Decodes into d; false (with the message in err) when libjpeg failed.
// Kept apart from C++ objects with destructors, which longjmp would skip.
// The ICC profile libjpeg allocates goes to profile, for the caller to free.
bool decode_jpeg(const Bytes& bytes, jpeg_decompress_struct& cinfo, JpegError& err, Decoded& d,
                 JOCTET*& profile, unsigned int& profile_size) {
  if (setjmp(err.jump)) return false;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  err.in_profile = true;
  if (!jpeg_read_icc_profile(&cinfo, &profile, &profile_size)) profile_size = 0;
  err.in_profile = false;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 &&
        std::memcmp(m->data, "Exif\0\0", 6) == 0) {
      d.orientation = exif_orientation(m->data, m->data_length);
      break;
    }
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  cinfo.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_width == 0 || cinfo.output_height == 0 ||
      static_cast<uint64_t>(cinfo.output_width) * cinfo.output_height > kMaxPixels) {
    std::snprintf(err.message, sizeof err.message, "unsupported picture size %u x %u",
                  cinfo.output_width, cinfo.output_height);
    return false;
  }
  d.raw.width = static_cast<int>(cinfo.output_width);
  d.raw.height = static_cast<int>(cinfo.output_height);
  d.raw.channels = cinfo.output_components;
  const size_t row_bytes = static_cast<size_t>(d.raw.width) * d.raw.channels;
  d.raw.pixels.resize(row_bytes * d.raw.height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {d.raw.pixels.data() + cinfo.output_scanline * row_bytes};
    jpeg_read_scanlines(&cinfo, rows, 1);
  }
  // Adobe's CMYK JPEGs store the inks inverted (0 is full ink).
  if (cmyk && cinfo.saw_Adobe_marker)
    for (uint8_t& v : d.raw.pixels) v = static_cast<uint8_t>(255 - v);
  jpeg_finish_decompress(&cinfo);
  return true;
}

Decoded read_jpeg(const Bytes& bytes, const std::string& name) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  std::memset(&cinfo, 0, sizeof cinfo);
  std::memset(&err, 0, sizeof err);
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_message;
  Decoded d;
  JOCTET* profile = nullptr;
  unsigned int profile_size = 0;
  bool ok = false;
  try {
    ok = decode_jpeg(bytes, cinfo, err, d, profile, profile_size);
  } catch (...) {
    jpeg_destroy_decompress(&cinfo);
    std::free(profile);
    throw;
  }
  jpeg_destroy_decompress(&cinfo);
  if (ok && profile != nullptr) d.colour.icc.assign(profile, profile + profile_size);
  std::free(profile);
  if (!ok) throw InputError(name + ": damaged or truncated JPEG file: " + err.message);
  return d;
}

// ---- PPM / PGM

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads one header number of a PNM file at pos, skipping white space and
// comments.
bool pnm_number(const Bytes& bytes, size_t& pos, uint64_t& value) {
  auto next = [&]() { return pos < bytes.size() ? bytes[pos++] : -1; };
  int c = next();
  for (;;) {
    if (c == '#') {
      while (c != -1 && c != '\n') c = next();
    } else if (is_space(c)) {
      c = next();
    } else {
      break;
    }
  }
  if (c < '0' || c > '9') return false;
  value = 0;
  while (c >= '0' && c <= '9') {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > std::numeric_limits<uint32_t>::max()) return false;
    c = next();
  }
  // One white-space character ends the number (and the header).
  return is_space(c);
}

Decoded read_pnm(const Bytes& bytes, const std::string& name) {
  if (bytes.size() < 2) throw InputError(name + ": truncated PPM/PGM header");
  const int channels = bytes[1] == '6' ? 3 : 1;
  size_t pos = 2;
  uint64_t width = 0, height = 0, maxval = 0;
  if (!pnm_number(bytes, pos, width) || !pnm_number(bytes, pos, height) ||
      !pnm_number(bytes, pos, maxval))
    throw InputError(name + ": damaged PPM/PGM header");
  if (maxval == 0 || maxval > 65535) throw InputError(name + ": bad PPM/PGM maximum value");
  check_size(name, width, height);
  Decoded d;
  d.raw.width = static_cast<int>(width);
  d.raw.height = static_cast<int>(height);
  d.raw.channels = channels;
  const size_t samples = static_cast<size_t>(width) * height * channels;
  const size_t sample_bytes = maxval > 255 ? 2 : 1;
  if ((bytes.size() - pos) / sample_bytes < samples)
    throw InputError(name + ": truncated PPM/PGM pixel data");
  d.raw.pixels.resize(samples);
  const uint8_t* raw = bytes.data() + pos;
  for (size_t i = 0; i < samples; ++i) {
    const uint64_t v = sample_bytes == 2 ? (raw[2 * i] << 8 | raw[2 * i + 1]) : raw[i];
    if (v > maxval) throw InputError(name + ": PPM/PGM sample above the maximum value");
    d.raw.pixels[i] = static_cast<uint8_t>((v * 255 + maxval / 2) / maxval);
  }
  return d;
}

}  // namespace

Picture read_picture(const std::string& path) {
  const std::string name = path == "-" ? "standard input" : path;
  const Bytes bytes = read_input(path, name);
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Decoded d;
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0)
    d = read_png(bytes, name);
  else if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
    d = read_jpeg(bytes, name);
  else if (bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6'))
    d = read_pnm(bytes, name);
  else
    throw InputError(name + ": not a PNG, JPEG or binary PPM/PGM file");
  Picture picture;
  std::string warning;
  picture.image = to_srgb(std::move(d.raw), d.colour, warning);
  if (!warning.empty()) picture.warnings.push_back(name + ": " + warning);
  picture.orientation = d.orientation;
  return picture;
}

Image read_image(const std::string& path) {
  Picture picture = read_picture(path);
  return oriented(std::move(picture.image), picture.orientation, false);
}

}  // namespace kvprint
