// The command's picture readers and page rasters: PPM / PGM headers and
// sample scaling, PNG transparency and grey, Adobe CMYK JPEG, EXIF
// orientation and the turns it names, embedded colour profiles and PNG
// gamma, and the fitted raster's values (identity, averaging, grey and RGB
// conversion).
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/picture_files.h"
#include "tools/print/image_input.h"
#include "tools/print/orientation.h"
#include "tools/print/page_source.h"

namespace {

// Gives each test a fresh directory under /tmp, which TearDown removes with everything in it.
// Tests can therefore reuse short file names and overwrite a file between cases.
class PictureInput : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template has to be a writable array.
    char templ[] = "/tmp/kv418t-picture-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    const std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  // Writes by count, so zero bytes inside the string reach the file, and returns the full path. A
  // second call with the same name replaces the file.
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
  // The sample strings carry explicit lengths because a C string would end at its first zero byte.
  // In the 16-bit case 0x8000 is 32768, and 32768 x 255 / 65535 = 127.502, so the expected 128
  // asks for rounding to nearest, not down.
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
  // With maximum 15, the byte 0x10 is 16, one too many. The 2 x 1 RGB picture needs 6 samples and
  // gets 5. 70000 x 70000 is 4.9 billion, which a 32-bit product would wrap to a smaller size.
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
    EXPECT_THROW(kvprint::read_image(Write("p.pnm", c.second)), kvprint::InputError);
  }
}

TEST_F(PictureInput, PngTransparencyLiesOnWhitePaperAndGreyStaysGrey) {
  kvtest::Picture rgba;
  rgba.width = 2;
  rgba.height = 1;
  rgba.channels = 4;
  rgba.pixels = {255, 0, 0, 255, 0, 0, 0, 0};  // opaque red, transparent black
  const std::string path = dir_ + "/a.png";
  ASSERT_TRUE(kvtest::write_png(path, rgba));
  kvprint::Image image = kvprint::read_image(path);
  EXPECT_EQ(image.channels, 3);
  // The second pixel tells blending from merely dropping alpha: laid on white it gives 255, 255,
  // 255, while its colour alone would give black.
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{255, 0, 0, 255, 255, 255}));

  kvtest::Picture grey;
  grey.width = 3;
  grey.height = 1;
  grey.channels = 1;
  grey.pixels = {0, 100, 255};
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
  cinfo.in_color_space = JCS_CMYK;
  // For CMYK input the defaults keep CMYK in the file and add the Adobe marker, by which readers
  // recognise such a JPEG.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // Left 8 columns full cyan, right 8 no ink at all.
  std::vector<uint8_t> row(16 * 4);
  // The edge at column 8 falls between two 8 x 8 JPEG blocks, so each block is flat and
  // compression leaves the colours nearly exact.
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
  // Row 8, columns 2 and 12: one pixel well inside each half. Full cyan takes away red alone, so
  // 0, 255, 255 is expected, with 2 levels left for rounding.
  const uint8_t* cyan = image.Row(8) + 3 * 2;
  const uint8_t* white = image.Row(8) + 3 * 12;
  EXPECT_LE(cyan[0], 2);
  EXPECT_GE(cyan[1], 253);
  EXPECT_GE(cyan[2], 253);
  for (int c = 0; c < 3; ++c) EXPECT_GE(white[c], 253);
}

// EXIF blocks as a camera writes them into a JPEG's APP1 marker: the
// header, a TIFF header in either byte order and IFD0 with one entry,
// Orientation (tag 0x0112, SHORT, one value).
std::vector<uint8_t> exif_block(bool big_endian, uint16_t orientation, bool with_header = true) {
  std::vector<uint8_t> b;
  // A JPEG's APP1 payload starts with this six-byte header; a PNG eXIf chunk holds the bare TIFF
  // data, so the PNG case leaves it out.
  if (with_header) b = {'E', 'x', 'i', 'f', 0, 0};
  // Only the low byte is kept, enough for values up to 255. A SHORT sits at the start of the
  // four-byte value field, so 6 is stored as 0 6 0 0 in big-endian order and as 6 0 0 0 in
  // little-endian.
  const uint8_t v = static_cast<uint8_t>(orientation);
  const std::vector<uint8_t> tiff =
      big_endian ? std::vector<uint8_t>{'M',  'M',  0, 42, 0, 0, 0, 8,  // header, IFD0 at 8
                                        0,    1,                        // one entry
                                        0x01, 0x12, 0, 3,  0, 0, 0, 1, 0, v, 0, 0,  // Orientation
                                        0,    0,    0, 0}                           // no IFD1
                 : std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3,
                                        0,   1,   0,  0, 0, v, 0, 0, 0, 0, 0,    0,    0};
  b.insert(b.end(), tiff.begin(), tiff.end());
  return b;
}

TEST_F(PictureInput, ExifOrientationOfJpegAndPng) {
  const kvtest::Picture picture = kvtest::halves_picture(16, 8, 3);
  struct Case {
    const char* name;
    bool png;
    std::vector<uint8_t> exif;
    int orientation;
  };
  // The block is 6 + 26 = 32 bytes; losing 10 leaves 16 bytes of TIFF data. The entry's value
  // begins at TIFF offset 18, so the orientation itself is gone and 1 is expected, as for a file
  // without EXIF.
  std::vector<uint8_t> cut = exif_block(false, 6);
  cut.resize(cut.size() - 10);
  const Case cases[] = {
      {"JPEG, little-endian block, turned clockwise", false, exif_block(false, 6), 6},
      {"JPEG, big-endian block, turned counter-clockwise", false, exif_block(true, 8), 8},
      {"JPEG, mirrored", false, exif_block(true, 2), 2},
      {"JPEG without EXIF", false, {}, 1},
      {"JPEG, orientation 9 (none such)", false, exif_block(false, 9), 1},
      {"JPEG, block cut short", false, cut, 1},
      {"PNG eXIf chunk, half turn", true, exif_block(true, 3, false), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::FileExtras extras;
    extras.exif = c.exif;
    const std::string path = dir_ + (c.png ? "/e.png" : "/e.jpg");
    ASSERT_TRUE(c.png ? kvtest::write_png(path, picture, extras)
                      : kvtest::write_jpeg(path, picture, 90, extras));
    // read_picture returns the stored pixels with the orientation beside them, while read_image
    // applies the turn. Orientations 5 to 8 include a quarter turn, so 16 x 8 becomes 8 wide; 1 to
    // 4 keep 16.
    const kvprint::Picture read = kvprint::read_picture(path);
    EXPECT_EQ(read.orientation, c.orientation);
    EXPECT_EQ(read.image.width, 16) << "stored as it is";
    // Read upright: a quarter turn swaps the sides.
    const kvprint::Image upright = kvprint::read_image(path);
    EXPECT_EQ(upright.width, c.orientation >= 5 ? 8 : 16);
  }
}

TEST(Orientation, TurnsAndMirrors) {
  // Stored:  1 2 3
  //          4 5 6
  struct Case {
    const char* name;
    int orientation;
    bool quarter;
    int width;
    std::vector<uint8_t> upright;
  };
  // quarter adds a counter-clockwise turn after the orientation. Orientation 6 turns clockwise, so
  // the two cancel and the stored order returns. A half turn followed by it equals one clockwise
  // turn, hence the same pixels as for 6.
  const Case cases[] = {
      {"1 upright", 1, false, 3, {1, 2, 3, 4, 5, 6}},
      {"2 mirrored", 2, false, 3, {3, 2, 1, 6, 5, 4}},
      {"3 half turn", 3, false, 3, {6, 5, 4, 3, 2, 1}},
      {"4 flipped", 4, false, 3, {4, 5, 6, 1, 2, 3}},
      {"5 transposed", 5, false, 2, {1, 4, 2, 5, 3, 6}},
      {"6 turned clockwise", 6, false, 2, {4, 1, 5, 2, 6, 3}},
      {"7 transverse", 7, false, 2, {6, 3, 5, 2, 4, 1}},
      {"8 turned counter-clockwise", 8, false, 2, {3, 6, 2, 5, 1, 4}},
      {"upright, then a quarter counter-clockwise", 1, true, 2, {3, 6, 2, 5, 1, 4}},
      {"6, then a quarter counter-clockwise", 6, true, 3, {1, 2, 3, 4, 5, 6}},
      {"3, then a quarter counter-clockwise", 3, true, 2, {4, 1, 5, 2, 6, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvprint::Image stored;
    stored.width = 3;
    stored.height = 2;
    stored.channels = 1;
    stored.pixels = {1, 2, 3, 4, 5, 6};
    const kvprint::Image out = kvprint::oriented(stored, c.orientation, c.quarter);
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.height, 6 / c.width);
    EXPECT_EQ(out.pixels, c.upright);
  }
  // RGB pixels move whole.
  kvprint::Image rgb;
  rgb.width = 2;
  rgb.height = 1;
  rgb.channels = 3;
  rgb.pixels = {10, 11, 12, 20, 21, 22};
  // Turned clockwise, 2 x 1 becomes 1 x 2 with the left pixel on top, so the bytes keep their
  // order and only the sides change.
  const kvprint::Image out = kvprint::oriented(rgb, 6, false);
  EXPECT_EQ(out.width, 1);
  EXPECT_EQ(out.pixels, (std::vector<uint8_t>{10, 11, 12, 20, 21, 22}));
}

// Whether the upright picture lies across the page, and a quarter turn
// fills it better.
TEST(Orientation, LiesAcrossThePage) {
  struct Case {
    const char* name;
    int width, height, orientation, page_width, page_length;
    bool across;
  };
  // The sides are compared after orientation: 30 x 20 with 6 is upright 20 x 30, which already
  // suits the 40 x 80 page. A square picture or page gives false, as a turn would gain nothing.
  const Case cases[] = {
      {"landscape on a portrait page", 30, 20, 1, 40, 80, true},
      {"portrait on a landscape page", 20, 30, 1, 80, 40, true},
      {"portrait on a portrait page", 20, 30, 1, 40, 80, false},
      {"stored landscape, upright portrait (6)", 30, 20, 6, 40, 80, false},
      {"stored portrait, upright landscape (8)", 20, 30, 8, 40, 80, true},
      {"stored landscape, mirrored (2)", 30, 20, 2, 40, 80, true},
      {"square picture, turned (6)", 20, 20, 6, 40, 80, false},
      {"landscape on a square page", 30, 20, 1, 40, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kvprint::lies_across(c.width, c.height, c.orientation, c.page_width, c.page_length),
              c.across);
  }
}

// Saturated colours, where the spaces differ most, skin, grey, white and
// black, in 8 x 8 blocks.
const std::vector<std::vector<uint8_t>> kPatchColours = {
    {255, 0, 0},     {0, 255, 0},     {0, 0, 255}, {229, 184, 150},
    {128, 128, 128}, {255, 255, 255}, {0, 0, 0},   {230, 200, 60}};

// The largest difference of a channel between the blocks' centre pixels
// and their colours.
int worst_block_error(const kvprint::Image& image) {
  int worst = 0;
  for (int b = 0; b < 8; ++b) {
    // Blocks lie four to a row, so the image must be at least 32 x 16. Block 5 is in the second
    // row and column, and its sample is taken at row 12, column 12, away from the neighbouring
    // colours.
    const uint8_t* p = image.Row(b / 4 * 8 + 4) + (b % 4 * 8 + 4) * image.channels;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(p[c] - kPatchColours[b][c]));
  }
  return worst;
}

TEST_F(PictureInput, EmbeddedProfilesGiveTheSrgbColours) {
  const kvtest::Picture original = kvtest::block_picture(4, 2, kPatchColours);
  struct Case {
    const char* name;
    kvtest::Space space;
    bool png;
    int tolerance;  // JPEG adds its own rounding
  };
  const Case cases[] = {
      {"Adobe RGB JPEG (a camera's)", kvtest::Space::kAdobeRgb, false, 4},
      {"Display P3 JPEG (a phone's)", kvtest::Space::kDisplayP3, false, 4},
      {"Adobe RGB PNG (iCCP)", kvtest::Space::kAdobeRgb, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kvtest::Picture stored = kvtest::in_space(original, c.space);
    kvtest::FileExtras extras;
    // Subsampled chroma would blend neighbouring patches and add an error that has nothing to do
    // with the profile. It has no effect on the PNG case.
    extras.full_chroma = true;
    const std::string path = dir_ + (c.png ? "/p.png" : "/p.jpg");
    // Without its profile the file's samples are far from the colours.
    ASSERT_TRUE(c.png ? kvtest::write_png(path, stored)
                      : kvtest::write_jpeg(path, stored, 100, extras));
    // This control shows that the patches can tell a reader that applies the profile from one that
    // does not. Without it the check below could pass on samples that hardly differed.
    EXPECT_GT(worst_block_error(kvprint::read_image(path)), 40);
    extras.icc = kvtest::profile_of(c.space);
    ASSERT_TRUE(c.png ? kvtest::write_png(path, stored, extras)
                      : kvtest::write_jpeg(path, stored, 100, extras));
    const kvprint::Picture read = kvprint::read_picture(path);
    EXPECT_TRUE(read.warnings.empty());
    EXPECT_LE(worst_block_error(read.image), c.tolerance);
  }
}

TEST_F(PictureInput, PngGammaAndProfilesThatDoNotFit) {
  // Linear samples (gAMA 1.0): 128 is half the light, sRGB 188.
  kvtest::Picture grey;
  grey.width = 3;
  grey.height = 1;
  grey.channels = 1;
  grey.pixels = {0, 128, 255};
  kvtest::FileExtras linear;
  // A file gamma of 1.0 makes samples proportional to light. 128 / 255 = 0.502, and the sRGB curve
  // gives 1.055 x 0.502 ^ (1 / 2.4) - 0.055 = 0.737, which is 188 of 255.
  linear.gamma = 1.0;
  const std::string png = dir_ + "/g.png";
  ASSERT_TRUE(kvtest::write_png(png, grey, linear));
  kvprint::Image image = kvprint::read_image(png);
  ASSERT_EQ(image.channels, 1);
  EXPECT_EQ(image.pixels[0], 0);
  EXPECT_NEAR(image.pixels[1], 188, 1);
  EXPECT_EQ(image.pixels[2], 255);

  // The same three greys as RGB, written over the first file, so the colour path has to reach the
  // same 188.
  kvtest::Picture rgb = grey;
  rgb.channels = 3;
  rgb.pixels = {0, 0, 0, 128, 128, 128, 255, 255, 255};
  ASSERT_TRUE(kvtest::write_png(png, rgb, linear));
  image = kvprint::read_image(png);
  ASSERT_EQ(image.channels, 3);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(image.pixels[3 + c], 188, 1) << c;

  // A profile for other pixels, or none that can be read, is passed over
  // with a warning: the samples are taken as they are.
  struct Case {
    const char* name;
    std::vector<uint8_t> icc;
    const char* warning;
  };
  // The first profile is well formed but describes RGB, not the file's single channel. The second
  // is 200 equal bytes, without a valid ICC header.
  const Case cases[] = {
      {"RGB profile in a grey JPEG", kvtest::profile_of(kvtest::Space::kAdobeRgb),
       "is not for grey pixels"},
      {"damaged profile", std::vector<uint8_t>(200, 0x5A), "cannot be read"},
  };
  const kvtest::Picture halves = kvtest::halves_picture(16, 8, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::FileExtras extras;
    extras.icc = c.icc;
    const std::string jpeg = dir_ + "/g.jpg";
    ASSERT_TRUE(kvtest::write_jpeg(jpeg, halves, 100, extras));
    const kvprint::Picture read = kvprint::read_picture(jpeg);
    // One warning is expected and the pixels still come through, so an unusable profile does not
    // fail the read. Only a fragment of the text is searched for, which leaves the rest of the
    // wording free to change.
    ASSERT_EQ(read.warnings.size(), 1u);
    EXPECT_NE(read.warnings[0].find(c.warning), std::string::npos) << read.warnings[0];
    EXPECT_EQ(read.image.channels, 1);
    // First and last pixel of the top row. The halves meet at column 8, a JPEG block border, so at
    // quality 100 both values are expected exactly.
    EXPECT_EQ(read.image.pixels[0], 255);
    EXPECT_EQ(read.image.pixels[15], 0);
  }
}

kvprint::Image image_of(int width, int height, int channels, std::vector<uint8_t> pixels) {
  kvprint::Image image;
  image.width = width;
  image.height = height;
  image.channels = channels;
  image.pixels = std::move(pixels);
  return image;
}

// Collects the page by asking for rows from the top down, each into its own slice of width x
// channels bytes without padding, so a test can compare one flat vector.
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
  // Halves round up: (0 + 255 + 255 + 0) / 4 = 127.5 is expected as 128. The 1 x 1 picture on a 3
  // x 1 page stays one pixel, because the length limits the fit, with a white one on each side. In
  // the ramp 255 / 4 = 63.75 gives 64 and 255 x 3 / 4 = 191.25 gives 191; both page rows are alike
  // because the picture has a single row.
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
      // Tent weights 3/4 and 1/4 between the two pixels; the edges take the
      // nearest one.
      {"doubled: a step becomes a ramp",
       image_of(2, 1, 1, {0, 255}),
       4,
       2,
       1,
       {0, 64, 191, 255, 0, 64, 191, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument is the job's channel count, which may differ from the picture's and then
    // calls for a conversion.
    auto source = kvprint::fitted_picture(c.image, c.width, c.length, c.channels);
    EXPECT_EQ(rows_of(*source), c.expected);
  }
}

TEST(PageRaster, PictureAsItIsIsCutAndPaddedWithWhite) {
  const kvprint::Image image = image_of(3, 1, 1, {10, 20, 30});
  // There is no scaling or centring here: the picture sits at the top left. Its third column, 30,
  // falls outside the page width of 2, and the second row, which the picture lacks, is 255.
  auto cut = kvprint::picture_as_is(image, 2, 2, 1);
  EXPECT_EQ(rows_of(*cut), (std::vector<uint8_t>{10, 20, 255, 255}));
}

}  // namespace
