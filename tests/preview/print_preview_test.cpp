// The preview: a hand-written job stream cut into pages and rendered through
// the ink model, with values worked out by hand from the model's numbers.
#include "preview/print_preview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// What a job start holds besides dots: the job header, a reset, remote mode
// with one setting, graphics mode, the colour mode, a page length.
const Bytes kJobStart = {
    0x00, 0x00, 0x00, 0x1B, 0x01, 0x40, 'Q',  'R',  'B',  ' ',  '1',  '2',  '8',  '4',  '.',
    '4',  0x0A, 0x40, 'Q',  'R',  'B',  ' ',  ' ',  ' ',  ' ',  ' ',  0x0A, 0x1B, 0x40, 0x1B,
    0x28, 0x52, 0x08, 0x00, 0x00, 'R',  'E',  'M',  'O',  'T',  'E',  '1',  'S',  'N',  0x03,
    0x00, 0x00, 0x00, 0x0A, 0x1B, 0x00, 0x00, 0x00, 0x1B, 0x28, 0x47, 0x01, 0x00, 0x01, 0x1B,
    0x28, 0x4B, 0x02, 0x00, 0x00, 0x02, 0x1B, 0x28, 0x43, 0x02, 0x00, 0x10, 0x00};
const Bytes kJobEnd = {0x1B, 0x40, 0x1B, 0x28, 0x52, 0x08, 0x00, 0x00, 'R',  'E',  'M', 'O',
                       'T',  'E',  '1',  'L',  'D',  0x00, 0x00, 0x1B, 0x00, 0x00, 0x00};

// A raster block at 720 x 720 dpi, nozzle pitch 1: two rows of two bytes
// (eight two-bit dots), uncompressed, after the colour select.
Bytes block(uint8_t colour, std::initializer_list<uint8_t> rows) {
  return cat({{0x1B, 'r', colour, 0x1B, '.', 0x00, 0x05, 0x05, 0x02, 0x10, 0x00}, Bytes(rows)});
}
// The page end: CR, LF, FF, then the paper advance ESC + n.
const Bytes kPageEnd = {0x0D, 0x0A, 0x0C, 0x1B, '+', 0x00};

kvpreview::PreviewJob job(int inks) {
  kvpreview::PreviewJob j;
  j.x_dpi = 720;
  j.y_dpi = 720;
  j.bits_per_dot = 2;
  j.inks = inks;
  j.page_width = 8;
  j.page_length = 2;
  return j;
}

TEST(PrintPreview, CutsAJobIntoPagesAndRendersThemThroughTheInkModel) {
  // Page 1: large black dots everywhere. Page 2: small cyan dots on line 0.
  // Page 3: one large magenta dot, on paper that runs on (no form feed).
  const Bytes stream =
      cat({kJobStart, block(0x00, {0xFF, 0xFF, 0xFF, 0xFF}), kPageEnd,
           block(0x02, {0x55, 0x55, 0x00, 0x00}), kPageEnd, block(0x01, {0xC0, 0, 0, 0}), kJobEnd});
  const kvpreview::Preview at_720 =
      kvpreview::RenderJobPreview(stream.data(), stream.size(), job(4), 720);
  ASSERT_TRUE(at_720.ok) << at_720.error;
  ASSERT_EQ(at_720.pages.size(), 3u);

  // Black density 1.70: reflectance 10^-1.7 = 0.01995, sRGB 0.1515, byte 39.
  const kvpreview::PreviewImage& black = at_720.pages[0];
  ASSERT_EQ(black.width, 8);
  ASSERT_EQ(black.height, 2);
  EXPECT_EQ(black.rgb, std::vector<uint8_t>(8 * 2 * 3, 39));

  // At 360 dpi each pixel averages 2 x 2 cells: small dots (area 0.40) on
  // two of them give cyan coverage 0.2, densities 0.26, 0.084, 0.032,
  // reflectances 0.5495, 0.8241, 0.9290, bytes 196, 234, 247.
  const kvpreview::Preview at_360 =
      kvpreview::RenderJobPreview(stream.data(), stream.size(), job(4), 360);
  ASSERT_TRUE(at_360.ok) << at_360.error;
  const kvpreview::PreviewImage& cyan = at_360.pages[1];
  ASSERT_EQ(cyan.width, 4);
  ASSERT_EQ(cyan.height, 1);
  for (int x = 0; x < 4; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(cyan.rgb[3 * x], 196);
    EXPECT_EQ(cyan.rgb[3 * x + 1], 234);
    EXPECT_EQ(cyan.rgb[3 * x + 2], 247);
  }
  const std::array<double, 7> c = kvpreview::MeanCoverage(at_360.planes[1], job(4), 0, 0, 8, 2);
  EXPECT_DOUBLE_EQ(c[1], 0.2);
  for (int ink : {0, 2, 3, 4, 5, 6}) EXPECT_EQ(c[ink], 0.0) << "ink " << ink;

  // The run-on page: one magenta dot at the top left, white elsewhere.
  const kvpreview::PreviewImage& magenta = at_720.pages[2];
  EXPECT_LT(magenta.rgb[1], 255);
  EXPECT_EQ(std::vector<uint8_t>(magenta.rgb.begin() + 3, magenta.rgb.end()),
            std::vector<uint8_t>(8 * 2 * 3 - 3, 255));
}

TEST(PrintPreview, ReadsTheNozzlePitchFromTheRasterUnit) {
  // Vertical unit 10/3600 inch at 720 dpi: nozzle rows two lines apart, so
  // the block's two rows of large black dots land on lines 0 and 2.
  const Bytes stream =
      cat({kJobStart,
           {0x1B, 'r', 0x00, 0x1B, '.', 0x00, 0x0A, 0x05, 0x02, 0x10, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
           kPageEnd,
           kJobEnd});
  kvpreview::PreviewJob j = job(4);
  j.page_length = 4;
  const kvpreview::Preview p = kvpreview::RenderJobPreview(stream.data(), stream.size(), j, 720);
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_EQ(p.planes.size(), 1u);
  for (int line = 0; line < 4; ++line) {
    const std::array<double, 7> c = kvpreview::MeanCoverage(p.planes[0], j, 0, line, 8, line + 1);
    EXPECT_EQ(c[0], line % 2 == 0 ? 1.0 : 0.0) << "line " << line;
  }
  // A pitch given by the caller holds: with pitch 1 the unit is refused.
  j.nozzle_pitch = 1;
  EXPECT_FALSE(kvpreview::RenderJobPreview(stream.data(), stream.size(), j, 720).ok);
}

TEST(PrintPreview, RefusesWhatItCannotRead) {
  struct Case {
    const char* name;
    Bytes stream;
    int dpi;
  };
  const Case cases[] = {
      {"unknown command", cat({kJobStart, {0x1B, 0x7E, 0x00}}), 720},
      {"stray byte", cat({kJobStart, {0x41}}), 720},
      {"truncated raster block",
       cat({kJobStart, {0x1B, 'r', 0x00, 0x1B, '.', 0x00, 0x05, 0x05, 0x02, 0x10, 0x00, 0xFF}}),
       720},
      {"colour of no ink plane", cat({kJobStart, block(0x12, {0, 0, 0, 0}), kPageEnd}), 720},
      {"preview finer than the print", cat({kJobStart, kJobEnd}), 1440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kvpreview::Preview p =
        kvpreview::RenderJobPreview(c.stream.data(), c.stream.size(), job(4), c.dpi);
    EXPECT_FALSE(p.ok);
    EXPECT_FALSE(p.error.empty());
  }
}

TEST(PrintPreview, EncodesPngWithStoredBlocks) {
  kvpreview::PreviewImage image;
  image.width = 2;
  image.height = 1;
  image.rgb = {255, 0, 0, 0, 0, 255};
  const Bytes png = kvpreview::EncodePng(image);
  const Bytes head = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,  // signature
                      0,    0,   0,   13,  'I',  'H',  'D',  'R',  0, 0, 0,
                      2,    0,   0,   0,   1,    8,    2,    0,    0, 0};
  ASSERT_GT(png.size(), head.size());
  EXPECT_EQ(Bytes(png.begin(), png.begin() + head.size()), head);
  // The image data: zlib header, one final stored block of 7 bytes (filter
  // byte 0, then the pixels), the Adler-32 of those bytes.
  const Bytes idat = {0,    0,    0, 18,  'I', 'D', 'A', 'T', 0x78, 0x01, 0x01, 0x07, 0x00,
                      0xF8, 0xFF, 0, 255, 0,   0,   0,   0,   255,  0x07, 0x00, 0x01, 0xFF};
  const size_t at = head.size() + 4;  // after the header chunk's CRC
  ASSERT_GE(png.size(), at + idat.size());
  EXPECT_EQ(Bytes(png.begin() + at, png.begin() + at + idat.size()), idat);
  // The end chunk and its fixed CRC.
  const Bytes iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  EXPECT_EQ(Bytes(png.end() - iend.size(), png.end()), iend);
}

}  // namespace
