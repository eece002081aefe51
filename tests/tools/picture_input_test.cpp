// The command's picture readers and page rasters: PPM / PGM headers and
// sample scaling, PNG transparency and grey, Adobe CMYK JPEG, and the fitted
// raster's values (identity, averaging, grey and RGB conversion).
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/picture_files.h"
#include "tools/print/image_input.h"
#include "tools/print/page_source.h"

namespace {

// Checks how picture files become kvprint::Image pixels and how images become page rows. The
// fixture gives each file test its own temporary directory; the test writes a file there, passes
// it to read_image and compares channels and samples, or expects an InputError. The PageRaster
// tests use no files: image_of builds the picture in memory, a page source wraps it, and rows_of
// collects the rows for comparison.
class PictureInput : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char templ[] = "/tmp/kv418t-picture-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    const std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  // Takes the length from the string, so zero bytes in samples are written too. A second call with
  // the same name replaces the earlier file.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  std::string dir_;
};

TEST_F(PictureInput, NetpbmHeadersAndSampleScaling) {
  struct Case {
    const char* name;
    std::string bytes;
    int channels;
    std::vector<uint8_t> pixels;
  };
  // Sample strings are built with an explicit length because a zero byte would otherwise end the
  // literal. The 16-bit case also checks rounding: 0x8000 is 32768, and 32768 x 255 / 65535 =
  // 127.5019, expected as 128.
  const Case cases[] = {
      {"grey, comments between the numbers, maximum 15",
       std::string("P5\n# a comment\n3 # width\n1\n15\n") + std::string("\x00\x08\x0F", 3),
       1,
       {0, 136, 255}},  // 8 x 255 / 15 = 136
      {"RGB, 16-bit samples high byte first",
       std::string("P6 1 1 65535\n") + std::string("\x00\x00\x80\x00\xFF\xFF", 6),
       3,
       {0, 128, 255}},
      {"RGB, 8-bit",
       std::string("P6\n2 1\n255\n") + std::string("\x01\x02\x03\xFD\xFE\xFF", 6),
       3,
       {1, 2, 3, 253, 254, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kvprint::Image image = kvprint::read_image(Write("p.pnm", c.bytes));
    EXPECT_EQ(image.channels, c.channels);
    EXPECT_EQ(image.pixels, c.pixels);
  }
}

TEST_F(PictureInput, DamagedNetpbmFilesAreRefused) {
  // Each entry breaks one rule. In the first, 0x10 is 16 against a maximum of 15; in the second,
  // two RGB pixels need 6 bytes and get 5. The oversized header announces 4.9 billion pixels, more
  // than 32 bits can count, and carries no samples at all.
  const std::pair<const char*, std::string> cases[] = {
      {"sample above the maximum", std::string("P5 2 1 15\n") + std::string("\x0F\x10", 2)},
      {"one sample short", std::string("P6 2 1 255\n") + std::string(5, '\x10')},
      {"maximum 0", std::string("P5 1 1 0\n") + std::string(1, '\0')},
      {"header cut", std::string("P5 2 ")},
      {"zero width", std::string("P5 0 1 255\n")},
      {"size over the limit", std::string("P5 70000 70000 255\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    // Only InputError passes; another exception type, or a picture returned as usual, fails the
    // case.
    EXPECT_THROW(kvprint::read_image(Write("p.pnm", c.second)), kvprint::InputError);
  }
}

TEST_F(PictureInput, PngTransparencyLiesOnWhitePaperAndGreyStaysGrey) {
  kvtest::Picture rgba;
  rgba.width = 2;
  rgba.height = 1;
  rgba.channels = 4;
  // The second pixel is black with alpha 0, so a reader that merely dropped alpha would give 0, 0,
  // 0 instead of the expected white.
  rgba.pixels = {255, 0, 0, 255, 0, 0, 0, 0};  // opaque red, transparent black
  const std::string path = dir_ + "/a.png";
  ASSERT_TRUE(kvtest::write_png(path, rgba));
  kvprint::Image image = kvprint::read_image(path);
  EXPECT_EQ(image.channels, 3);
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{255, 0, 0, 255, 255, 255}));

  kvtest::Picture grey;
  grey.width = 3;
  grey.height = 1;
  grey.channels = 1;
  grey.pixels = {0, 100, 255};
  // Overwrites the RGBA file; the one-channel result shows that grey is not widened to RGB.
  ASSERT_TRUE(kvtest::write_png(path, grey));
  image = kvprint::read_image(path);
  EXPECT_EQ(image.channels, 1);
  EXPECT_EQ(image.pixels, grey.pixels);
}

// An Adobe CMYK JPEG stores its inks inverted: stored 0 is full ink.
TEST_F(PictureInput, AdobeCmykJpegBecomesRgb) {
  const std::string path = dir_ + "/cmyk.jpg";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = 16;
  cinfo.image_height = 16;
  cinfo.input_components = 4;
  // write_jpeg handles only grey and RGB, so the file is encoded here. For CMYK input, libjpeg's
  // defaults keep the four channels untransformed and write the Adobe marker.
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // Left 8 columns full cyan, right 8 no ink at all.
  std::vector<uint8_t> row(16 * 4);
  // The colour edge at column 8 falls on a JPEG block border, so each 8 x 8 block is flat and the
  // compression adds no ringing.
  for (int x = 0; x < 16; ++x) {
    uint8_t* p = row.data() + 4 * x;
    p[0] = x < 8 ? 0 : 255;
    p[1] = p[2] = p[3] = 255;
  }
  while (cinfo.next_scanline < 16) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(f);

  const kvprint::Image image = kvprint::read_image(path);
  ASSERT_EQ(image.channels, 3);
  // Columns 2 and 12 lie well inside the cyan and white halves.
  const uint8_t* cyan = image.Row(8) + 3 * 2;
  const uint8_t* white = image.Row(8) + 3 * 12;
  // Full cyan takes away red and leaves green and blue. The margin of 2 allows for JPEG rounding.
  EXPECT_LE(cyan[0], 2);
  EXPECT_GE(cyan[1], 253);
  EXPECT_GE(cyan[2], 253);
  for (int c = 0; c < 3; ++c) EXPECT_GE(white[c], 253);
}

// The caller must supply width x height x channels samples; nothing here checks the count.
kvprint::Image image_of(int width, int height, int channels, std::vector<uint8_t> pixels) {
  kvprint::Image image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.pixels = std::move(pixels);
  return image;
}

// Asks for the rows from top to bottom, each written straight into its own slot of width x
// channels bytes, so the result compares directly with a flat list.
std::vector<uint8_t> rows_of(kvprint::PageSource& source) {
  std::vector<uint8_t> all(static_cast<size_t>(source.width()) * source.length() *
                           source.channels());
  for (int y = 0; y < source.length(); ++y)
    source.Row(y, all.data() + static_cast<size_t>(y) * source.width() * source.channels());
  return all;
}

TEST(PageRaster, FittedValues) {
  struct Case {
    const char* name;
    kvprint::Image image;
    int width, length, channels;
    std::vector<uint8_t> expected;
  };
  // Expected values round halves up: the four averaged pixels give 510 / 4 = 127.5, so 128, and
  // the red pixel's 76.5 becomes 77. On the 3 x 1 page the height limits the scale to 1, which
  // leaves one white pixel on each side.
  const Case cases[] = {
      {"same size is the picture",
       image_of(2, 2, 1, {0, 50, 100, 255}),
       2,
       2,
       1,
       {0, 50, 100, 255}},
      {"half size averages four pixels", image_of(2, 2, 1, {0, 255, 255, 0}), 1, 1, 1, {128}},
      {"wider page: centred on white", image_of(1, 1, 1, {0}), 3, 1, 1, {255, 0, 255}},
      {"grey picture, colour job", image_of(1, 1, 1, {90}), 1, 1, 3, {90, 90, 90}},
      // (30 x 255 + 59 x 0 + 11 x 0) / 100 = 76.5
      {"colour picture, monochrome job", image_of(1, 1, 3, {255, 0, 0}), 1, 1, 1, {77}},
      {"doubled: a flat picture stays flat",
       image_of(2, 1, 1, {40, 40}),
       4,
       2,
       1,
       {40, 40, 40, 40, 40, 40, 40, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = kvprint::fitted_picture(c.image, c.width, c.length, c.channels);
    EXPECT_EQ(rows_of(*source), c.expected);
  }
}

TEST(PageRaster, PictureAsItIsIsCutAndPaddedWithWhite) {
  const kvprint::Image image = image_of(3, 1, 1, {10, 20, 30});
  // Nothing is scaled or centred: the page is 2 x 2, so the third sample, 30, is cut off, and the
  // second row, which the picture does not reach, is white.
  auto cut = kvprint::picture_as_is(image, 2, 2, 1);
  EXPECT_EQ(rows_of(*cut), (std::vector<uint8_t>{10, 20, 255, 255}));
}

}  // namespace
