// The preview of print_preview.h: a job-stream walker that keeps the
// commands placing dots, the printer model's decoder, and the ink model's
// rendering of the decoded planes.
#include "preview/print_preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "standin/ink_model.h"

namespace kvpreview {
namespace {

namespace im = standin::ink_model;

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kFf = 0x0C;
// The ESC . header gives its units in 1/3600 inch.
constexpr int kEscDotUnitBase = 3600;

// Multi-byte fields of the stream are little-endian: the bytes 34 12 read as 0x1234.
int U16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// The ink of each decoded plane: the planes follow the standard colour
// codes (black first, then cyan, magenta, yellow, light cyan, light magenta,
// dark yellow), which is the model's ink order.
int ink_of_plane(int plane) { return plane; }

// Walks a job stream and cuts it into pages of the commands that the
// printer model decodes.
class JobWalker {
 public:
  // Only the pointer is kept, so the stream must outlive the call to Run(). The pages are copies
  // and do not depend on it.
  JobWalker(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Dispatches on the byte at pos_, which between steps is always the start of a command or a
  // single control byte. Command() moves pos_ past the whole command, so raster data or text that
  // happens to contain an ESC or a form feed is never taken for one. A false result leaves the
  // reason in error_.
  bool Run() {
    while (pos_ < size_) {
      const uint8_t b = data_[pos_];
      if (b == 0x00 || b == kLf) {
        ++pos_;  // the job header's nulls and the page end's line feeds
      } else if (b == kCr) {
        Keep(1);
      } else if (b == kFf) {
        // The form feed itself is not kept. It closes a page even when no raster came before it.
        EndPage();
        ++pos_;
      } else if (b == kEsc) {
        if (!Command()) return false;
      } else {
        return Fail("unknown byte outside a command");
      }
    }
    // The raster flag decides here, not whether page_ is empty: commands kept after the last form
    // feed without any raster, such as those of a job end, must not add a page.
    if (raster_in_page_) EndPage();  // paper that runs on: no form feed
    return true;
  }

  const std::vector<std::vector<uint8_t>>& pages() const { return pages_; }
  // The raster lines between nozzle rows that the first raster header's
  // vertical unit gives (0: no raster, or a unit that is no whole number of
  // lines).
  int NozzlePitch(int y_dpi) const {
    // Example: a base of 14400 units per inch and a vertical unit of 120 at 720 dpi give 120 x 720
    // / 14400 = 6 lines. With a unit of 30 the result would be 1.5 lines, so 0 is returned.
    if (vertical_unit_base_ == 0 || vertical_unit_ == 0) return 0;
    const long long lines = static_cast<long long>(vertical_unit_) * y_dpi;
    return lines % vertical_unit_base_ == 0 ? static_cast<int>(lines / vertical_unit_base_) : 0;
  }
  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& what) {
    error_ = "job stream offset " + std::to_string(pos_) + ": " + what;
    return false;
  }
  // Compares with what is left instead of adding to pos_, so a large n cannot wrap. This relies on
  // pos_ never passing size_, which is why each command checks its length before it moves on.
  bool Need(size_t n) { return size_ - pos_ >= n || Fail("truncated command"); }
  // Copies the next n bytes unchanged, command prefix included, since the decoder parses them
  // again. The caller must have checked that n bytes are there.
  void Keep(size_t n) {
    page_.insert(page_.end(), data_ + pos_, data_ + pos_ + n);
    pos_ += n;
  }
  void EndPage() {
    pages_.push_back(std::move(page_));
    // A moved-from vector has an unspecified content; clearing it makes sure that the next page
    // starts empty.
    page_.clear();
    raster_in_page_ = false;
  }

  // Sorts the commands into those kept for the decoder and those skipped. The lengths tested count
  // the ESC and the command letter: ESC $ with its 16-bit value is 4 bytes.
  bool Command() {
    if (!Need(2)) return false;
    const uint8_t c = data_[pos_ + 1];
    switch (c) {
      case 0x01:  // job header: two lines of text
        pos_ += 2;
        for (int lines = 0; lines < 2; ++lines) {
          while (pos_ < size_ && data_[pos_] != kLf) ++pos_;
          if (pos_ == size_) return Fail("job header without its line ends");
          ++pos_;
        }
        return true;
      // Skipped rather than kept, so the printer reset never reaches the decoder.
      case '@':
      case 0x00:
        pos_ += 2;
        return true;
      case 0x06:
        Keep(2);
        return true;
      case 0x19:  // ESC EM n
      case '+':   // ESC + n
        if (!Need(3)) return false;
        pos_ += 3;
        return true;
      case 'U':
      case 'r':
        if (!Need(3)) return false;
        Keep(3);
        return true;
      case '\\':
      case '$':
        if (!Need(4)) return false;
        Keep(4);
        return true;
      case '.':
      case 'i':
        return Raster(c == 'i');
      case '(':
        return Paren();
      default:
        // An unknown command has an unknown length, so the walk cannot find the next one and has
        // to stop.
        return Fail("unknown command");
    }
  }

  // Layout: ESC, "(", name, 16-bit count n, then n data bytes, so the whole command is 5 + n
  // bytes. Because the count is explicit, unknown names can be skipped here, unlike in Command().
  bool Paren() {
    if (!Need(5)) return false;
    const uint8_t name = data_[pos_ + 2];
    const size_t n = static_cast<size_t>(U16(data_ + pos_ + 3));
    if (!Need(5 + n)) return false;
    if (name == 'R') return Remote(5 + n);
    // The data holds the 16-bit base and then the vertical unit byte. The base is still 0 only
    // until a first unit is found, so later headers do not change the pitch.
    if (name == 'D' && n == 4 && vertical_unit_base_ == 0) {
      vertical_unit_base_ = U16(data_ + pos_ + 5);
      vertical_unit_ = data_[pos_ + 7];
    }
    // strchr also finds the terminating zero of its string, so a name of 0 would count as a match
    // without the second test.
    if (std::strchr("riVv\\d$eD", name) != nullptr && name != 0) {
      Keep(5 + n);
    } else {
      pos_ += 5 + n;  // page set-up the dots do not depend on
    }
    return true;
  }

  // Remote mode: commands of two letters, a 16-bit length and the data,
  // until ESC 00 00 00.
  bool Remote(size_t enter) {
    pos_ += enter;
    for (;;) {
      if (!Need(4)) return false;
      // This test must come before the length is read: ESC 00 00 00 also has the form of a
      // two-letter command with no data and would otherwise be stepped over, leaving the loop in
      // remote mode.
      if (data_[pos_] == kEsc && data_[pos_ + 1] == 0x00) {
        pos_ += 4;
        return true;
      }
      const size_t n = static_cast<size_t>(U16(data_ + pos_ + 2));
      if (!Need(4 + n)) return false;
      pos_ += 4 + n;
    }
  }

  // A raster block: its header, then rows of PackBits or plain bytes.
  bool Raster(bool esc_i) {
    // ESC i gives the bytes per row at 5 and the rows at 7, both 16-bit. ESC . gives the rows in
    // one byte at 5 and the width in dots at 6, which is rounded up to bytes: 13 dots take (13 +
    // 7) / 8 = 2.
    const size_t header = esc_i ? 9 : 8;
    if (!Need(header)) return false;
    const uint8_t* p = data_ + pos_;
    const bool packed = (esc_i ? p[3] : p[2]) == 1;
    // ESC . carries its own vertical unit, while ESC i has none and relies on an earlier ESC ( D.
    if (!esc_i && vertical_unit_base_ == 0) {
      vertical_unit_base_ = kEscDotUnitBase;
      vertical_unit_ = p[3];
    }
    const int rows = esc_i ? U16(p + 7) : p[5];
    const size_t row_bytes =
        esc_i ? static_cast<size_t>(U16(p + 5)) : (static_cast<size_t>(U16(p + 6)) + 7) / 8;
    size_t at = pos_ + header;
    for (int r = 0; r < rows; ++r) {
      // The rows are walked only to find where the block ends; the data is kept in its packed
      // form.
      if (!packed) {
        at += row_bytes;
        continue;
      }
      size_t got = 0;
      while (got < row_bytes) {
        if (at >= size_) break;
        const int control = data_[at++];
        // A control byte below 0x80 is followed by control + 1 literal bytes, a higher one by a
        // single byte to repeat: 0x02 means 3 literals, 0xFE means 257 - 254 = 3 copies. The count
        // adds to the row, but only the bytes really stored move the position.
        const size_t count = control < 0x80 ? control + 1 : 257 - control;
        at += control < 0x80 ? count : 1;
        got += count;
      }
    }
    if (at > size_) return Fail("truncated raster block");
    Keep(at - pos_);
    raster_in_page_ = true;
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  std::vector<uint8_t> page_;
  // Set by Raster() and cleared by EndPage().
  bool raster_in_page_ = false;
  int vertical_unit_base_ = 0;  // units per inch of the raster's vertical unit
  int vertical_unit_ = 0;
  std::vector<std::vector<uint8_t>> pages_;
  std::string error_;
};

// Coverage sums of the cells of one image pixel.
struct Cell {
  double coverage[im::kInkCount] = {};
  int cells = 0;
};

// Averages the coverage first and asks the ink model once for the mean. With no cells the mean
// stays 0, which avoids a division by zero.
std::array<double, 3> reflectance_of(const Cell& c) {
  double mean[im::kInkCount] = {};
  for (int i = 0; i < im::kInkCount; ++i) mean[i] = c.cells ? c.coverage[i] / c.cells : 0;
  return im::reflectance(mean);
}

// Adds to the sums of out, over x0..x1-1 and y0..y1-1. It does not clip: callers pass rectangles
// that already lie on the page.
void add_cells(const DecodedPage& page, const PreviewJob& job, int x0, int y0, int x1, int y1,
               Cell& out) {
  const int planes = static_cast<int>(page.planes.size());
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      for (int p = 0; p < planes; ++p) {
        const int code = page.Dot(p, y, x, job.bits_per_dot);
        if (code != 0) out.coverage[ink_of_plane(p)] += im::dot_area(code, job.bits_per_dot);
      }
    }
  }
  // Each position counts once, however many planes print there, so the mean of each ink is its own
  // share of the area.
  out.cells += std::max(0, x1 - x0) * std::max(0, y1 - y0);
}

// Clips a rectangle to the page.
void clip(const PreviewJob& job, int& x0, int& y0, int& x1, int& y1) {
  // The lower edge is clamped first because it is the lower bound for the upper one. A reversed or
  // outside rectangle becomes empty: on a page 100 wide, 120..90 turns into 100..100.
  x0 = std::clamp(x0, 0, job.page_width);
  x1 = std::clamp(x1, x0, job.page_width);
  y0 = std::clamp(y0, 0, job.page_length);
  y1 = std::clamp(y1, y0, job.page_length);
}

}  // namespace

HeadDescription PreviewHead(const PreviewJob& job) {
  HeadDescription head;
  head.channels = job.inks;
  head.bits_per_dot = job.bits_per_dot;
  head.nozzles = job.nozzles;
  head.nozzle_pitch = std::max(1, job.nozzle_pitch);
  head.top_offset = job.top_offset;
  head.x_dpi = job.x_dpi;
  head.y_dpi = job.y_dpi;
  head.page_width = job.page_width;
  head.page_length = job.page_length;
  head.vertical_offsets = job.vertical_offsets;
  head.move_unit = job.x_dpi;  // the stand-in moves in dots
  return head;
}

Preview RenderJobPreview(const uint8_t* stream, size_t size, const PreviewJob& job, int dpi,
                         const PreviewProgress& progress) {
  Preview out;
  // Also rejects output resolutions below 1, so the divisions by them further on cannot be by
  // zero. Staying at or below the output resolution gives each image pixel at least one dot
  // position in each direction.
  if (dpi < 1 || dpi > std::min(job.x_dpi, job.y_dpi)) {
    out.error = "preview resolution " + std::to_string(dpi) + " outside 1..output resolution";
    return out;
  }
  JobWalker walker(stream, size);
  if (!walker.Run()) {
    out.error = walker.error();
    return out;
  }
  PreviewJob read = job;
  // A pitch given by the caller wins. Otherwise the stream's own is used, and 1 when the stream
  // gives none.
  if (read.nozzle_pitch == 0) read.nozzle_pitch = std::max(1, walker.NozzlePitch(job.y_dpi));
  for (size_t i = 0; i < walker.pages().size(); ++i) {
    // A new decoder for each page, so no decoder state carries over. If a page fails, the pages
    // finished before it stay in the result.
    StreamDecoder decoder(PreviewHead(read));
    if (progress)
      decoder.SetProgress([&progress](size_t done, size_t total) {
        progress(PreviewStage::kDecoding, done, total);
      });
    if (!decoder.Decode(walker.pages()[i])) {
      out.error = "page " + std::to_string(i + 1) + ": " + decoder.error();
      return out;
    }
    out.planes.push_back(decoder.page());
    out.pages.push_back(RenderPreviewImage(out.planes.back(), job, dpi, progress));
  }
  out.ok = true;
  return out;
}

PreviewImage RenderPreviewImage(const DecodedPage& page, const PreviewJob& job, int dpi,
                                const PreviewProgress& progress) {
  PreviewImage image;
  // Rounds down, so a remainder narrower than one pixel is cut off. The product is formed in 64
  // bits because width times resolution can exceed an int.
  image.width = static_cast<int>(static_cast<long long>(job.page_width) * dpi / job.x_dpi);
  image.height = static_cast<int>(static_cast<long long>(job.page_length) * dpi / job.y_dpi);
  image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0xFF);
  const size_t rows = static_cast<size_t>(image.height);
  for (int py = 0; py < image.height; ++py) {
    if (progress) progress(PreviewStage::kDrawing, static_cast<size_t>(py), rows);
    const int y0 = static_cast<int>(static_cast<long long>(py) * job.y_dpi / dpi);
    const int y1 = static_cast<int>(static_cast<long long>(py + 1) * job.y_dpi / dpi);
    for (int px = 0; px < image.width; ++px) {
      const int x0 = static_cast<int>(static_cast<long long>(px) * job.x_dpi / dpi);
      const int x1 = static_cast<int>(static_cast<long long>(px + 1) * job.x_dpi / dpi);
      Cell cell;
      add_cells(page, job, x0, y0, x1, y1, cell);
      const std::array<double, 3> r = reflectance_of(cell);
      uint8_t* out = &image.rgb[(static_cast<size_t>(py) * image.width + px) * 3];
      for (int ch = 0; ch < 3; ++ch)
        out[ch] = static_cast<uint8_t>(std::lround(255 * im::linear_to_srgb(r[ch])));
    }
  }
  // The loop reports only the rows done before each one, so this last call is what brings the
  // progress to its total.
  if (progress) progress(PreviewStage::kDrawing, rows, rows);
  return image;
}

std::array<double, 7> MeanCoverage(const DecodedPage& page, const PreviewJob& job, int x0, int y0,
                                   int x1, int y1) {
  // Works on the local copies of the edges. A rectangle wholly off the page leaves no cells and
  // yields 0 for each ink.
  clip(job, x0, y0, x1, y1);
  Cell cell;
  add_cells(page, job, x0, y0, x1, y1, cell);
  std::array<double, 7> mean = {};
  for (int i = 0; i < im::kInkCount; ++i) mean[i] = cell.cells ? cell.coverage[i] / cell.cells : 0;
  return mean;
}

std::array<double, 3> PatchReflectance(const DecodedPage& page, const PreviewJob& job, int x0,
                                       int y0, int x1, int y1) {
  clip(job, x0, y0, x1, y1);
  Cell cell;
  add_cells(page, job, x0, y0, x1, y1, cell);
  return reflectance_of(cell);
}

namespace {

uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    // The subtraction makes a mask of all ones when the low bit is set and 0 otherwise, so the
    // polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

uint32_t adler32(const std::vector<uint8_t>& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t v : data) {
    // Both sums are reduced at every byte, so they stay below 65521 and fit the two 16-bit halves
    // of the result.
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// PNG and zlib store their numbers with the high byte first: 258 becomes 00 00 01 02.
void be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  be32(out, static_cast<uint32_t>(data.size()));
  // Kept as an index, since the inserts may move the vector's memory. The length field covers the
  // data alone, but the checksum covers type and data, so it starts here.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  be32(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

std::vector<uint8_t> EncodePng(const PreviewImage& image) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  be32(ihdr, static_cast<uint32_t>(image.width));
  be32(ihdr, static_cast<uint32_t>(image.height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  chunk(out, "IHDR", ihdr);
  // Scanlines with filter byte 0, in stored deflate blocks of at most 65535 bytes.
  std::vector<uint8_t> raw;
  const size_t row = static_cast<size_t>(image.width) * 3;
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), image.rgb.begin() + y * row, image.rgb.begin() + (y + 1) * row);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t at = 0;
  // Runs at least once, so even an image without rows gets the final block that a deflate stream
  // needs. 70000 bytes give a block of 65535 and a last one of 4465.
  do {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    // A stored block repeats its length as the one's complement: 65535 is written FF FF 00 00.
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
  } while (at < raw.size());
  // The zlib checksum is taken over the scanlines with their filter bytes, not over the block
  // headers.
  be32(z, adler32(raw));
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

}  // namespace kvpreview
