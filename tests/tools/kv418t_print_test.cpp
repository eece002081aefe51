// The kv418t-print command run as a user runs it: pictures made by the test
// (PNG, JPEG, PPM / PGM) and the generated chart in every print mode, the
// stream decoded by the printer model; and the failures, which must leave
// no output file behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "preview/standin_head.h"
#include "preview/stream_decoder.h"
#include "tests/support/libprt_job.h"
#include "tests/tools/picture_files.h"

namespace {

using kvtest::Bytes;

// The job header opens every job start; the job start ends with the page's
// ink selection; the job end of a cut-sheet job: reset, remote mode IR 2, LD,
// JE, exit.
const Bytes kJobHeader = {0x00, 0x00, 0x00, 0x1B, 0x01, 0x40, 'Q', 'R',  'B',
                          ' ',  '1',  '2',  '8',  '4',  '.',  '4', 0x0A, 0x40,
                          'Q',  'R',  'B',  ' ',  ' ',  ' ',  ' ', ' ',  0x0A};
const Bytes kColourMode = {0x1B, 0x28, 0x4B, 0x02, 0x00, 0x00, 0x02};
const Bytes kBlackInk = {0x1B, 0x72, 0x00};
const Bytes kJobEnd = {0x1B, 0x40, 0x1B, 0x28, 0x52, 0x08, 0x00, 0x00, 0x52, 0x45, 0x4D, 0x4F,
                       0x54, 0x45, 0x31, 0x49, 0x52, 0x02, 0x00, 0x00, 0x02, 0x4C, 0x44, 0x00,
                       0x00, 0x4A, 0x45, 0x01, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00};

struct Result {
  int status = -1;
  std::string err;
};

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files of a directory.
std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class PrintCommand : public testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/kv418t-print-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    out_ = dir_ + "/out";
    ASSERT_EQ(mkdir(out_.c_str(), 0755), 0);
  }
  void TearDown() override {
    const std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }

  // Runs the command with args; standard output goes to stdout_path (or
  // nowhere), standard error is captured.
  Result Run(const std::vector<std::string>& args, const std::string& stdout_path = "") {
    const std::string err_path = dir_ + "/stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open(stdout_path.empty() ? "/dev/null" : stdout_path.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(KV_PRINT_COMMAND));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(KV_PRINT_COMMAND, argv.data());
      _exit(127);
    }
    Result r;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
      r.status = WEXITSTATUS(status);
    const Bytes err = read_file(err_path);
    r.err.assign(err.begin(), err.end());
    return r;
  }

  // Runs the command with standard error on a terminal and returns what it
  // showed there.
  Result RunOnTerminal(const std::vector<std::string>& args) {
    Result r;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open("/dev/null", O_WRONLY);
      dup2(out, 1);
      dup2(slave, 2);
      close(master);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(KV_PRINT_COMMAND));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(KV_PRINT_COMMAND, argv.data());
      _exit(127);
    }
    close(slave);
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // EIO once the command has closed the terminal
      r.err.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
      r.status = WEXITSTATUS(status);
    return r;
  }

  std::string dir_, out_;
};

// One print mode as the command's options ask for it.
struct Mode {
  const char* media;
  const char* quality;
  int resolution;  // input dpi
  const char* direction;
  const char* weave;
  int x_dpi, y_dpi, bits;  // what the print-mode row gives
  bool row_weave;          // the row switches weave on whatever the keyword
};

constexpr Mode kPlainDraft = {"PLAIN", "DRAFT", 360, "ON", "OFF", 720, 360, 2, false};
constexpr Mode kPlainFine = {"PLAIN", "FINE720", 360, "OFF", "OFF", 720, 360, 2, false};
constexpr Mode kVqn720 = {"VQN", "SFINE720", 360, "OFF", "ON", 720, 720, 2, true};
constexpr Mode kPhoto1440 = {"KVPHOTO", "PHOTO1440", 720, "OFF", "ON", 1440, 720, 2, true};
constexpr Mode kPhoto2880 = {"KVPHOTO", "PHOTO2880", 720, "OFF", "ON", 2880, 1440, 1, true};
constexpr Mode kVqn2880 = {"VQN", "SPHOTO2880", 720, "OFF", "ON", 2880, 2880, 1, true};
constexpr Mode kOhp = {"OHP", "PHOTO2880", 720, "OFF", "ON", 2880, 1440, 1, true};
constexpr Mode kIron = {"IRON", "PHOTO1440", 720, "OFF", "OFF", 1440, 720, 2, true};

enum class Input { kPng, kJpeg, kPnm };

struct PrintCase {
  const char* name;
  Mode mode;
  const char* color;
  const char* ink_set;
  const char* matching;
  Input input;
};

void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

const PrintCase kPrintCases[] = {
    {"photo 1440x720 DEFAULT from PNG", kPhoto1440, "COLOR", "DEFAULT", "PHOTO", Input::kPng},
    {"photo 1440x720 CMYK from JPEG", kPhoto1440, "COLOR", "CMYK", "PHOTO", Input::kJpeg},
    {"graphics 2880x1440 CMYK from PPM", kPhoto2880, "COLOR", "CMYK", "GRAPH", Input::kPnm},
    {"photo 2880x2880 DEFAULT from JPEG", kVqn2880, "COLOR", "DEFAULT", "PHOTO", Input::kJpeg},
    {"draft 720x360 one direction", kPlainDraft, "COLOR", "CMYK", "PHOTO", Input::kPng},
    {"fine 720x360 without colour matching", kPlainFine, "COLOR", "CMYKcmDY", "NONE", Input::kPnm},
    {"720x720 automatic matching", kVqn720, "COLOR", "DEFAULT", "AUTO", Input::kPng},
    {"transparency 2880x1440", kOhp, "COLOR", "CMYK", "GRAPH", Input::kPng},
    {"iron-on 1440x720 weave off", kIron, "COLOR", "DEFAULT", "PHOTO", Input::kJpeg},
    {"mono 1440x720 from PGM", kPhoto1440, "MONO", "CMYK", "PHOTO", Input::kPnm},
    {"mono 720x720 from grey JPEG", kVqn720, "MONO", "DEFAULT", "PHOTO", Input::kJpeg},
    {"mono 2880x1440 one bit from PNG", kPhoto2880, "MONO", "DEFAULT", "GRAPH", Input::kPng},
};

// The raster the picture becomes (taken as it is) and the paper around it:
// the printer's margin of 42/360 inch on each side, and room to spare.
constexpr int kPictureWidth = 64, kPictureHeight = 32;

int margin_of(int resolution) { return resolution * 42 / 360; }

std::vector<std::string> job_args(const Mode& m, const char* color, const char* ink_set,
                                  const char* matching) {
  const int margin = margin_of(m.resolution);
  return {"--media",          m.media,
          "--quality",        m.quality,
          "--resolution",     std::to_string(m.resolution),
          "--direction",      m.direction,
          "--weave",          m.weave,
          "--color",          color,
          "--ink-set",        ink_set,
          "--color-matching", matching,
          "--paper-width",    std::to_string(2 * margin + kPictureWidth + 16),
          "--paper-length",   std::to_string(2 * margin + kPictureHeight + 8)};
}

int channels_of(const char* color, const char* ink_set) {
  if (std::strcmp(color, "MONO") == 0) return 1;
  return std::strcmp(ink_set, "CMYK") == 0 ? 4 : 7;
}

struct Decoded {
  bool ok = false;
  std::string error;
  kvpreview::DecodedPage page;
};

// Splits a one-page job at the job start's ink selection and the job end and
// decodes the page's raster.
// The CMYK library prints weave-on jobs through the interleaved weave.
bool interleaved(const Mode& m, const char* ink_set) {
  return (m.row_weave || std::strcmp(m.weave, "OFF") != 0) && std::strcmp(ink_set, "CMYK") == 0;
}

Decoded decode_job(const Bytes& stream, bool mono, int channels, const Mode& m, int width,
                   int length, bool interleaved) {
  Decoded d;
  if (stream.size() < kJobHeader.size() + kJobEnd.size() ||
      !std::equal(kJobHeader.begin(), kJobHeader.end(), stream.begin())) {
    d.error = "no job header";
    return d;
  }
  if (!std::equal(kJobEnd.begin(), kJobEnd.end(), stream.end() - kJobEnd.size())) {
    d.error = "no job end";
    return d;
  }
  const Bytes& ink = mono ? kBlackInk : kColourMode;
  const auto start = std::search(stream.begin(), stream.end(), ink.begin(), ink.end());
  if (start == stream.end()) {
    d.error = "no ink selection";
    return d;
  }
  const Bytes page(start + static_cast<long>(ink.size()), stream.end() - kJobEnd.size());
  kvpreview::HeadDescription head =
      kvpreview::StandInHead(channels, m.bits, m.x_dpi, m.y_dpi, interleaved);
  head.page_width = width * m.x_dpi / m.resolution;
  head.page_length = length * m.y_dpi / m.resolution;
  kvpreview::StreamDecoder decoder(head);
  d.ok = decoder.Decode(kvtest::RasterPart(page));
  d.error = decoder.error();
  d.page = decoder.page();
  return d;
}

// Dots of every channel in output columns [from, to) of output lines
// [first, last).
int dots_in(const kvpreview::DecodedPage& p, int bits, int first, int last, int from, int to) {
  int n = 0;
  for (size_t ch = 0; ch < p.planes.size(); ++ch)
    for (int line = first; line < last; ++line)
      for (int d = from; d < to; ++d) n += p.Dot(static_cast<int>(ch), line, d, bits) != 0;
  return n;
}

// Lines in [first, last) with at least one black dot in columns [from, to).
int black_lines(const kvpreview::DecodedPage& p, int bits, int first, int last, int from, int to) {
  int n = 0;
  for (int line = first; line < last; ++line) {
    bool any = false;
    for (int d = from; d < to && !any; ++d) any = p.Dot(0, line, d, bits) != 0;
    n += any;
  }
  return n;
}

class PrintModes : public PrintCommand, public testing::WithParamInterface<PrintCase> {};

// A picture of a white and a black half, taken as it is: the stream is a
// complete job, the white half prints nothing, the black half black on every
// line, no dot twice; standard output carries the same stream.
TEST_P(PrintModes, PictureInEveryModeDecodesToItsHalves) {
  const PrintCase& c = GetParam();
  const bool mono = std::strcmp(c.color, "MONO") == 0;
  const kvtest::Picture picture = kvtest::halves_picture(kPictureWidth, kPictureHeight,
                                                         c.input == Input::kJpeg && mono ? 1 : 3);
  std::string input = dir_ + "/picture";
  switch (c.input) {
    case Input::kPng:
      input += ".png";
      ASSERT_TRUE(kvtest::write_png(input, picture));
      break;
    case Input::kJpeg:
      input += ".jpg";
      ASSERT_TRUE(kvtest::write_jpeg(input, picture, 100));
      break;
    case Input::kPnm:
      input += ".pnm";
      ASSERT_TRUE(kvtest::write_pnm(
          input, mono ? kvtest::halves_picture(kPictureWidth, kPictureHeight, 1) : picture));
      break;
  }
  std::vector<std::string> args = job_args(c.mode, c.color, c.ink_set, c.matching);
  args.insert(args.end(), {"--actual-size", "--band-lines", "10", input, "--preview",
                           out_ + "/job.png", "-o", out_ + "/job.prn"});
  const Result r = Run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << "nothing on standard error when it is not a terminal";
  EXPECT_EQ(files_in(out_), (std::vector<std::string>{"job.png", "job.prn"}));

  const Bytes stream = read_file(out_ + "/job.prn");
  const Decoded d = decode_job(stream, mono, channels_of(c.color, c.ink_set), c.mode, kPictureWidth,
                               kPictureHeight, interleaved(c.mode, c.ink_set));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.page.overprinted_dots, 0u);
  const int half = kPictureWidth / 2 * c.mode.x_dpi / c.mode.resolution;
  const int width = kPictureWidth * c.mode.x_dpi / c.mode.resolution;
  const int lines = kPictureHeight * c.mode.y_dpi / c.mode.resolution;
  EXPECT_EQ(dots_in(d.page, c.mode.bits, 0, lines, 0, half), 0) << "white half";
  EXPECT_EQ(black_lines(d.page, c.mode.bits, 0, lines, half, width), lines) << "black half";

  // The preview, at 180 dpi: paper white on the left, dark ink on the right.
  kvtest::Picture preview;
  ASSERT_TRUE(kvtest::read_png(out_ + "/job.png", preview));
  ASSERT_EQ(preview.width, kPictureWidth * 180 / c.mode.resolution);
  ASSERT_EQ(preview.height, kPictureHeight * 180 / c.mode.resolution);
  int not_white = 0, not_dark = 0;
  for (int y = 0; y < preview.height; ++y) {
    for (int x = 0; x < preview.width; ++x) {
      for (int k = 0; k < 3; ++k) {
        const int v = preview.pixels[(static_cast<size_t>(y) * preview.width + x) * 3 + k];
        if (x < preview.width / 2) not_white += v != 255;
        if (x >= preview.width / 2) not_dark += v >= 64;
      }
    }
  }
  EXPECT_EQ(not_white, 0) << "preview of the white half";
  EXPECT_EQ(not_dark, 0) << "preview of the black half";

  // The same job to standard output (without the preview).
  args.resize(args.size() - 4);
  const Result to_stdout = Run(args, dir_ + "/stdout.prn");
  ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
  EXPECT_EQ(read_file(dir_ + "/stdout.prn"), stream);
}

INSTANTIATE_TEST_SUITE_P(Jobs, PrintModes, testing::ValuesIn(kPrintCases),
                         [](const testing::TestParamInfo<PrintCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// A picture fitted to the page keeps its aspect ratio and is centred: a black
// 16 x 8 picture on a 232 x 132 raster becomes 232 x 116 (scale 14.5) from
// line 8, with white lines above and below.
TEST_F(PrintCommand, FittedPictureFillsTheWidthCentredDownThePage) {
  kvtest::Picture black;
  black.width = 16;
  black.height = 8;
  black.channels = 1;
  black.pixels.assign(16 * 8, 0);
  const std::string input = dir_ + "/black.png";
  ASSERT_TRUE(kvtest::write_png(input, black));
  // At 720 dpi the margins are 84 pixels: paper 400 x 300 leaves 232 x 132.
  std::vector<std::string> args = {"--color",       "MONO", "--ink-set",      "CMYK",
                                   "--paper-width", "400",  "--paper-length", "300",
                                   input,           "-o",   out_ + "/fit.prn"};
  const Result r = Run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const Decoded d = decode_job(read_file(out_ + "/fit.prn"), true, 1, kPhoto1440, 232, 132,
                               interleaved(kPhoto1440, "CMYK"));
  ASSERT_TRUE(d.ok) << d.error;
  const int width = 232 * 2;  // 1440 dpi out of 720 in
  EXPECT_EQ(dots_in(d.page, 2, 0, 8, 0, width), 0) << "white above";
  EXPECT_EQ(black_lines(d.page, 2, 8, 124, 0, width), 116) << "black lines";
  EXPECT_EQ(black_lines(d.page, 2, 8, 124, 0, 2), 116) << "the picture reaches the left edge";
  EXPECT_EQ(black_lines(d.page, 2, 8, 124, width - 2, width), 116) << "and the right edge";
  EXPECT_EQ(dots_in(d.page, 2, 124, 132, 0, width), 0) << "white below";
}

// A monochrome picture of eight grey bars, from black to white, prints eight
// tones that lighten bar by bar in the preview.
TEST_F(PrintCommand, GreyBarsPreviewAsLighteningTones) {
  kvtest::Picture bars;
  bars.width = 64;
  bars.height = 16;
  bars.channels = 1;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) bars.pixels.push_back(static_cast<uint8_t>(x / 8 * 255 / 7));
  const std::string input = dir_ + "/bars.png";
  ASSERT_TRUE(kvtest::write_png(input, bars));
  std::vector<std::string> args = job_args(kVqn720, "MONO", "CMYK", "PHOTO");
  args.insert(args.end(), {"--actual-size", input, "--preview", out_ + "/bars.png", "--preview-dpi",
                           "360", "-o", out_ + "/bars.prn"});
  const Result r = Run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  kvtest::Picture preview;
  ASSERT_TRUE(kvtest::read_png(out_ + "/bars.png", preview));
  ASSERT_EQ(preview.width, 64);
  ASSERT_EQ(preview.height, 16);
  double previous = -1;
  for (int bar = 0; bar < 8; ++bar) {
    // The bar's mean grey, one pixel in from its edges.
    double sum = 0;
    int n = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = bar * 8 + 1; x < bar * 8 + 7; ++x)
        for (int k = 0; k < 3; ++k, ++n)
          sum += preview.pixels[(static_cast<size_t>(y) * 64 + x) * 3 + k];
    const double mean = sum / n;
    EXPECT_GT(mean, previous) << "bar " << bar;
    previous = mean;
  }
  EXPECT_EQ(previous, 255.0) << "the white bar prints nothing";
}

// The chart fills the page in colour (with automatic matching, which takes
// its attribute plane) and in monochrome.
TEST_F(PrintCommand, ChartPrintsInColourAndMonochrome) {
  struct ChartCase {
    const char* name;
    const char* color;
    const char* matching;
  };
  const ChartCase cases[] = {{"colour, automatic matching", "COLOR", "AUTO"},
                             {"monochrome", "MONO", "PHOTO"}};
  for (const ChartCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool mono = std::strcmp(c.color, "MONO") == 0;
    std::vector<std::string> args = job_args(kPhoto1440, c.color, "DEFAULT", c.matching);
    // A raster of 200 x 160 pixels.
    args.insert(args.end(), {"--paper-width", "368", "--paper-length", "328", "--chart", "-o",
                             out_ + "/chart.prn"});
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const Decoded d = decode_job(read_file(out_ + "/chart.prn"), mono, mono ? 1 : 7, kPhoto1440,
                                 200, 160, interleaved(kPhoto1440, "DEFAULT"));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.page.overprinted_dots, 0u);
    // The gradient strips darken to black at their right end; the scene
    // covers the bottom lines.
    EXPECT_GT(black_lines(d.page, 2, 0, 30, 380, 400), 20) << "gradients end in black";
    EXPECT_GT(dots_in(d.page, 2, 150, 160, 0, 400), 0) << "scene";
  }
}

// Bands of any even height give the same stream: the renderer screens the
// page's rows in the same pairs.
TEST_F(PrintCommand, EvenBandHeightsGiveTheSameStream) {
  Bytes first;
  for (const char* lines : {"64", "2", "10"}) {
    SCOPED_TRACE(lines);
    std::vector<std::string> args = job_args(kPhoto1440, "COLOR", "CMYK", "PHOTO");
    args.insert(args.end(), {"--chart", "--band-lines", lines, "-o", out_ + "/chart.prn"});
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes stream = read_file(out_ + "/chart.prn");
    if (first.empty()) first = stream;
    EXPECT_EQ(stream, first);
  }
}

// On a terminal the command shows each band as it sends it; --quiet and a
// standard error that is not a terminal show nothing.
TEST_F(PrintCommand, ProgressPerBandOnATerminal) {
  // A raster of 80 x 40 pixels in bands of 4 lines: 10 bands.
  std::vector<std::string> args = job_args(kPhoto1440, "COLOR", "CMYK", "PHOTO");
  args.insert(args.end(), {"--chart", "--band-lines", "4", "-o", out_ + "/chart.prn"});
  Result r = RunOnTerminal(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("band 1 of 10 (10%)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\rkv418t-print: band 10 of 10 (100%)"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.back(), '\n');

  args.push_back("--quiet");
  r = RunOnTerminal(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

// Interrupted while it writes a full A4 page, the command removes its
// unfinished file.
TEST_F(PrintCommand, InterruptedJobLeavesNoFile) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(KV_PRINT_COMMAND, KV_PRINT_COMMAND, "--chart", "-o", (out_ + "/a4.prn").c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // Wait (up to 60 s) until the job has written into its unfinished file.
  bool started = false;
  for (int i = 0; i < 6000 && !started; ++i) {
    for (const std::string& name : files_in(out_))
      started = started ||
                (name.rfind("a4.prn.partial-", 0) == 0 && kvtest::file_size(out_ + "/" + name) > 0);
    if (!started) usleep(10000);
  }
  EXPECT_TRUE(started);
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_EQ(files_in(out_), std::vector<std::string>{});
}

// Failures: a clear message, the status of the failing step, and no output
// file (an earlier file of the same name stays as it was).
TEST_F(PrintCommand, FailuresLeaveNoOutput) {
  const std::string png = dir_ + "/good.png";
  ASSERT_TRUE(kvtest::write_png(png, kvtest::halves_picture(64, 64, 3)));
  const std::string cut_png = dir_ + "/cut.png";
  // Both cut inside their compressed picture data.
  ASSERT_TRUE(kvtest::write_png(cut_png, kvtest::busy_picture(128, 128)));
  ASSERT_TRUE(kvtest::truncate_file(cut_png, kvtest::file_size(cut_png) * 3 / 4));
  const std::string cut_jpeg = dir_ + "/cut.jpg";
  ASSERT_TRUE(kvtest::write_jpeg(cut_jpeg, kvtest::busy_picture(128, 128), 90));
  ASSERT_TRUE(kvtest::truncate_file(cut_jpeg, kvtest::file_size(cut_jpeg) * 3 / 4));
  const std::string cut_ppm = dir_ + "/cut.ppm";
  ASSERT_TRUE(kvtest::write_pnm(cut_ppm, kvtest::halves_picture(64, 64, 3)));
  ASSERT_TRUE(kvtest::truncate_file(cut_ppm, kvtest::file_size(cut_ppm) - 1));
  const std::string text = dir_ + "/notes.txt";
  std::ofstream(text) << "not a picture\n";

  struct FailCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;  // a part of what standard error says
  };
  const std::vector<FailCase> cases = {
      {"unknown media keyword", {"--media", "GLOSSY", png}, 2, "\"GLOSSY\" is not a keyword"},
      {"unknown weave keyword", {"--weave", "1", png}, 2, "--weave \"1\""},
      {"media without a print mode", {"--media", "GFILM", png}, 2, "no print mode"},
      {"ink set without resource library", {"--ink-set", "CMYKcm", png}, 2, "ink set CMYKcm"},
      {"halftone refused after the job start",
       {"--halftone", "DITHER", png},
       2,
       "libprt_page_init returned 2"},
      {"unknown colour matching", {"--color-matching", "VIVID", png}, 64, "\"VIVID\""},
      {"missing file", {dir_ + "/none.png"}, 66, "cannot open"},
      {"truncated PNG", {cut_png}, 66, "PNG"},
      {"truncated JPEG", {cut_jpeg}, 66, "JPEG"},
      {"truncated PPM", {cut_ppm}, 66, "truncated PPM"},
      {"not a picture", {text}, 66, "not a PNG, JPEG or binary PPM/PGM"},
      {"preview in a missing directory",
       {"--preview", dir_ + "/none/preview.png", png},
       73,
       "cannot create"},
      {"odd band height", {"--band-lines", "7", png}, 64, "--band-lines"},
      {"adjustment out of range", {"--contrast", "51", png}, 64, "--contrast"},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--paper-width", "300", "--paper-length", "300"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", out_ + "/job.prn"});
    const Result r = Run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(files_in(out_), std::vector<std::string>{});

    // An earlier file of the output's name is kept whole.
    std::ofstream(out_ + "/job.prn") << "earlier job";
    EXPECT_EQ(Run(args).status, c.status);
    EXPECT_EQ(files_in(out_), std::vector<std::string>{"job.prn"});
    const Bytes earlier = read_file(out_ + "/job.prn");
    EXPECT_EQ(std::string(earlier.begin(), earlier.end()), "earlier job");
    ASSERT_EQ(unlink((out_ + "/job.prn").c_str()), 0);
  }
}

}  // namespace
