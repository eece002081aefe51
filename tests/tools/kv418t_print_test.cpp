// The kv418t-print command run as a user runs it: pictures made by the test
// (PNG, JPEG, PPM / PGM) and the generated chart in every print mode, the
// stream decoded by the printer model; and the failures, which must leave
// no output file behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "api/libkv418t.h"
#include "preview/standin_head.h"
#include "preview/stream_decoder.h"
#include "tests/support/libprt_job.h"
#include "tests/tools/picture_files.h"

namespace {

// In a child process: becomes the command with the given arguments.
[[noreturn]] void exec_command(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(KV_PRINT_COMMAND));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(KV_PRINT_COMMAND, argv.data());
  _exit(127);
}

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
  // nowhere), standard input comes from stdin_fd (or nothing), standard
  // error is captured; in_child runs in the child before the command starts.
  Result Run(const std::vector<std::string>& args, const std::string& stdout_path = "",
             int stdin_fd = -1, const std::function<void()>& in_child = nullptr) {
    const std::string err_path = dir_ + "/stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open(stdout_path.empty() ? "/dev/null" : stdout_path.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(stdin_fd >= 0 ? stdin_fd : open("/dev/null", O_RDONLY), 0);
      dup2(out, 1);
      dup2(err, 2);
      if (in_child) in_child();
      exec_command(args);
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
      exec_command(args);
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

  // Runs the command while reading what it writes into read_fd (a FIFO's
  // or a terminal's other end) into received.
  Result RunDraining(const std::vector<std::string>& args, int read_fd, Bytes& received) {
    Result r;
    fcntl(read_fd, F_SETFL, fcntl(read_fd, F_GETFL) | O_NONBLOCK);
    const std::string err_path = dir_ + "/stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open("/dev/null", O_WRONLY);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      close(read_fd);
      exec_command(args);
    }
    int status = 0;
    bool exited = false;
    char buffer[1 << 16];
    // Up to 60 s; the last reads after the command has ended.
    for (int i = 0; i < 60000; ++i) {
      exited = exited || waitpid(pid, &status, WNOHANG) == pid;
      ssize_t n;
      while ((n = read(read_fd, buffer, sizeof buffer)) > 0)
        received.insert(received.end(), buffer, buffer + n);
      if (exited) break;
      usleep(1000);
    }
    if (!exited) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    if (exited && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    const Bytes err = read_file(err_path);
    r.err.assign(err.begin(), err.end());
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

// On a terminal the command shows each band as it sends it, then how far the
// preview has come; --quiet and a standard error that is not a terminal show
// nothing.
TEST_F(PrintCommand, ProgressPerBandOnATerminal) {
  // A raster of 80 x 40 pixels in bands of 4 lines: 10 bands.
  std::vector<std::string> args = job_args(kPhoto1440, "COLOR", "CMYK", "PHOTO");
  args.insert(args.end(), {"--chart", "--band-lines", "4", "-o", out_ + "/chart.prn"});
  Result r = RunOnTerminal(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("band 1 of 10 (10%)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\rkv418t-print: band 10 of 10 (100%)"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.back(), '\n');

  // While the preview is made, its stages take over the line.
  std::vector<std::string> with_preview = args;
  with_preview.insert(with_preview.end(), {"--preview", out_ + "/chart.png"});
  r = RunOnTerminal(with_preview);
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t decoding = r.err.find("\rkv418t-print: preview: decoding the stream (100%)");
  const size_t drawing = r.err.find("\rkv418t-print: preview: drawing the page (100%)");
  EXPECT_NE(decoding, std::string::npos) << r.err;
  EXPECT_NE(drawing, std::string::npos) << r.err;
  EXPECT_LT(r.err.find("band 10 of 10 (100%)"), decoding);
  EXPECT_LT(decoding, drawing);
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

  // A resource directory with the CMYK library only.
  const std::string r1_only = dir_ + "/r1";
  ASSERT_EQ(mkdir(r1_only.c_str(), 0755), 0);
  ASSERT_EQ(
      symlink(KV_PRINT_BUILD_STANDIN "/libkv418tR1.so", (r1_only + "/libkv418tR1.so").c_str()), 0);

  struct FailCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string message;  // a part of what standard error says
    // Off the library path, the resource directory's libraries are the
    // only ones the driver finds.
    bool off_library_path = false;
  };
  const std::vector<FailCase> cases = {
      {"unknown media keyword", {"--media", "GLOSSY", png}, 2, "\"GLOSSY\" is not a keyword"},
      {"unknown weave keyword", {"--weave", "1", png}, 2, "--weave \"1\""},
      {"media without a print mode",
       {"--media", "GFILM", png},
       2,
       "kv418t-print: no print mode for media GFILM, resolution 720, quality PHOTO1440 with weave "
       "ON and direction OFF (see --list-modes)\n"},
      {"quality without a print mode",
       {"--quality", "STD360", png},
       2,
       "kv418t-print: no print mode for media KVPHOTO, resolution 720, quality STD360 with weave "
       "ON and direction OFF (see --list-modes)\n"},
      {"ink set without resource library",
       {"--ink-set", "CMYKcm", png},
       2,
       "kv418t-print: ink set CMYKcm has no resource library (see --list-modes)\n"},
      {"ink set whose library is not in the directory",
       {"--resource-dir", r1_only, "--ink-set", "DEFAULT", png},
       2,
       "kv418t-print: no resource library libkv418tR2.so for ink set DEFAULT was found in " +
           r1_only + "\n",
       true},
      {"directory without a resource library",
       {"--resource-dir", dir_, png},
       69,
       "kv418t-print: no resource library found in " + dir_ + "\n"},
      {"empty standard input",
       {"-"},
       66,
       "kv418t-print: standard input: not a PNG, JPEG or binary PPM/PGM file\n"},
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
    const std::function<void()> in_child = [&c] {
      if (c.off_library_path) unsetenv("LD_LIBRARY_PATH");
    };
    const Result r = Run(args, "", -1, in_child);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(files_in(out_), std::vector<std::string>{});

    // An earlier file of the output's name is kept whole.
    std::ofstream(out_ + "/job.prn") << "earlier job";
    EXPECT_EQ(Run(args, "", -1, in_child).status, c.status);
    EXPECT_EQ(files_in(out_), std::vector<std::string>{"job.prn"});
    const Bytes earlier = read_file(out_ + "/job.prn");
    EXPECT_EQ(std::string(earlier.begin(), earlier.end()), "earlier job");
    ASSERT_EQ(unlink((out_ + "/job.prn").c_str()), 0);
  }
}

// The job the output tests send: the chart on a small page.
std::vector<std::string> small_chart_job() {
  return {"--chart", "--paper-width", "260", "--paper-length", "220"};
}

// A device, a FIFO and symbolic links given to -o receive the whole stream
// as a file does, and stay what they were.
TEST_F(PrintCommand, DevicesFifosAndLinksReceiveTheStreamInPlace) {
  std::vector<std::string> args = small_chart_job();
  args.insert(args.end(), {"-o", dir_ + "/reference.prn"});
  ASSERT_EQ(Run(args).status, 0);
  const Bytes reference = read_file(dir_ + "/reference.prn");
  ASSERT_GT(reference.size(), 1000u);

  int master = -1, terminal = -1;
  char terminal_name[256] = {};
  ASSERT_EQ(openpty(&master, &terminal, terminal_name, nullptr, nullptr), 0);
  termios raw;
  ASSERT_EQ(tcgetattr(terminal, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(terminal, TCSANOW, &raw), 0);
  const std::string fifo = out_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int fifo_reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo_reader, 0);
  ASSERT_EQ(symlink("fifo", (out_ + "/fifo-link").c_str()), 0);
  std::ofstream(out_ + "/earlier.prn") << "earlier job";
  ASSERT_EQ(symlink("earlier.prn", (out_ + "/file-link").c_str()), 0);
  ASSERT_EQ(symlink("new.prn", (out_ + "/dangling-link").c_str()), 0);

  struct Case {
    const char* name;
    std::string path;  // given to -o
    int read_fd;       // where the stream arrives, -1: the file the link leads to
    std::string file;
    mode_t type;  // of path afterwards (lstat)
  };
  const Case cases[] = {
      {"terminal device", terminal_name, master, "", S_IFCHR},
      {"FIFO", fifo, fifo_reader, "", S_IFIFO},
      {"link to a FIFO", out_ + "/fifo-link", fifo_reader, "", S_IFLNK},
      {"link to a file", out_ + "/file-link", -1, out_ + "/earlier.prn", S_IFLNK},
      {"link to no file yet", out_ + "/dangling-link", -1, out_ + "/new.prn", S_IFLNK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> job = small_chart_job();
    job.insert(job.end(), {"-o", c.path});
    Bytes received;
    const Result r = c.read_fd >= 0 ? RunDraining(job, c.read_fd, received) : Run(job);
    EXPECT_EQ(r.status, 0) << r.err;
    if (c.read_fd < 0) received = read_file(c.file);
    EXPECT_EQ(received.size(), reference.size());
    EXPECT_TRUE(received == reference) << "the stream arrives whole";
    struct stat st;
    ASSERT_EQ(lstat(c.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
  }
  EXPECT_EQ(files_in(out_), (std::vector<std::string>{"dangling-link", "earlier.prn", "fifo",
                                                      "fifo-link", "file-link", "new.prn"}))
      << "no temporary file left";
  close(fifo_reader);
  close(terminal);
  close(master);
}

// A failed write names the output and the system's error and exits 74; no
// file is left, and a link to a device stays a link.
TEST_F(PrintCommand, WriteErrorsNameTheOutputAndTheSystemError) {
  ASSERT_EQ(symlink("/dev/full", (out_ + "/full").c_str()), 0);
  // A file size limit of 4 KiB makes writing a regular file fail.
  const auto small_files = [] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string stdout_path;
    std::function<void()> in_child;
    std::string message;
    std::vector<std::string> files;  // in the output directory afterwards
  };
  const Case cases[] = {
      {"standard output on /dev/full",
       {},
       "/dev/full",
       nullptr,
       "kv418t-print: standard output: No space left on device\n",
       {"full"}},
      {"-o a link to /dev/full",
       {"-o", out_ + "/full"},
       "",
       nullptr,
       "kv418t-print: " + out_ + "/full: No space left on device\n",
       {"full"}},
      {"-o a file past the size limit",
       {"-o", out_ + "/job.prn"},
       "",
       small_files,
       "kv418t-print: " + out_ + "/job.prn: File too large\n",
       {"full"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = small_chart_job();
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Run(args, c.stdout_path, -1, c.in_child);
    EXPECT_EQ(r.status, 74);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(files_in(out_), c.files);
    struct stat st;
    ASSERT_EQ(lstat((out_ + "/full").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

// "-" reads the picture from standard input, here a pipe: the stream is the
// same as from the file, also through /dev/stdin.
TEST_F(PrintCommand, StandardInputGivesTheSameStreamAsTheFile) {
  const kvtest::Picture picture = kvtest::busy_picture(48, 24);
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"PNG", dir_ + "/p.png"},
      {"JPEG", dir_ + "/p.jpg"},
      {"PPM", dir_ + "/p.ppm"},
  };
  ASSERT_TRUE(kvtest::write_png(cases[0].file, picture));
  ASSERT_TRUE(kvtest::write_jpeg(cases[1].file, picture, 90));
  ASSERT_TRUE(kvtest::write_pnm(cases[2].file, picture));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> job = {"--paper-width", "260", "--paper-length", "220"};
    std::vector<std::string> args = job;
    args.insert(args.end(), {c.file, "-o", dir_ + "/file.prn"});
    ASSERT_EQ(Run(args).status, 0);
    const Bytes from_file = read_file(dir_ + "/file.prn");
    for (const char* input : {"-", "/dev/stdin"}) {
      SCOPED_TRACE(input);
      // The picture fits in the pipe: written whole before the command starts.
      const Bytes bytes = read_file(c.file);
      ASSERT_LT(bytes.size(), 65536u);
      int pipe_fds[2];
      ASSERT_EQ(pipe(pipe_fds), 0);
      ASSERT_EQ(write(pipe_fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      close(pipe_fds[1]);
      args = job;
      args.insert(args.end(), {input, "-o", dir_ + "/stdin.prn"});
      const Result r = Run(args, "", pipe_fds[0]);
      close(pipe_fds[0]);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(read_file(dir_ + "/stdin.prn") == from_file);
    }
  }
}

// A JPEG whose EXIF block says how to turn it prints like the same picture
// turned by hand: coloured 8 x 8 blocks at full quality and without chroma
// subsampling decode to the same pixels either way.
TEST_F(PrintCommand, ExifOrientedJpegPrintsLikeThePictureTurnedByHand) {
  const kvtest::Picture upright = kvtest::block_picture(
      2, 4, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 0, 0}, {255, 255, 255}});
  // EXIF 6: stored turned a quarter counter-clockwise, shown turned back
  // clockwise; EXIF 8 the other way.
  const uint8_t kExif[2][32] = {{'E', 'x', 'i', 'f',  0,    0, 'I', 'I', 42, 0, 8, 0, 0,
                                 0,   1,   0,   0x12, 0x01, 3, 0,   1,   0,  0, 0, 6},
                                {'E', 'x', 'i', 'f',  0,    0, 'I', 'I', 42, 0, 8, 0, 0,
                                 0,   1,   0,   0x12, 0x01, 3, 0,   1,   0,  0, 0, 8}};
  struct Case {
    const char* name;
    int exif;
    bool stored_clockwise;  // how the stored picture is turned from upright
  };
  const Case cases[] = {{"orientation 6", 0, false}, {"orientation 8", 1, true}};
  kvtest::FileExtras plain;
  plain.full_chroma = true;
  ASSERT_TRUE(kvtest::write_jpeg(dir_ + "/upright.jpg", upright, 100, plain));
  // Fitted to a portrait page, as the upright picture stands.
  const std::vector<std::string> job = {"--paper-width", "208", "--paper-length", "220"};
  std::vector<std::string> args = job;
  args.insert(args.end(), {dir_ + "/upright.jpg", "-o", dir_ + "/upright.prn"});
  ASSERT_EQ(Run(args).status, 0);
  const Bytes by_hand = read_file(dir_ + "/upright.prn");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::FileExtras extras = plain;
    extras.exif.assign(kExif[c.exif], kExif[c.exif] + 32);
    ASSERT_TRUE(kvtest::write_jpeg(dir_ + "/stored.jpg",
                                   kvtest::turned(upright, c.stored_clockwise), 100, extras));
    args = job;
    args.insert(args.end(), {dir_ + "/stored.jpg", "-o", dir_ + "/stored.prn"});
    const Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file(dir_ + "/stored.prn") == by_hand);
  }
}

// A landscape picture on a portrait page is turned a quarter
// counter-clockwise to fill it, unless --no-rotate keeps it as it is. The
// picture's black right half then lies at the top of the page, or stays on
// the right of a picture fitted across the page.
TEST_F(PrintCommand, LandscapePictureTurnsToFillAPortraitPage) {
  const kvtest::Picture landscape = kvtest::halves_picture(32, 16, 3);
  ASSERT_TRUE(kvtest::write_png(dir_ + "/landscape.png", landscape));
  ASSERT_TRUE(kvtest::write_png(dir_ + "/by-hand.png", kvtest::turned(landscape, false)));
  // At 720 dpi the margins are 84 pixels: a printable area of 40 x 80.
  const std::vector<std::string> job = {"--color", "MONO",           "--paper-width",
                                        "208",     "--paper-length", "248"};
  std::vector<std::string> args = job;
  args.insert(args.end(), {dir_ + "/by-hand.png", "-o", dir_ + "/by-hand.prn"});
  ASSERT_EQ(Run(args).status, 0);

  args = job;
  args.insert(args.end(), {dir_ + "/landscape.png", "-o", dir_ + "/turned.prn"});
  Result r = Run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes turned = read_file(dir_ + "/turned.prn");
  EXPECT_TRUE(turned == read_file(dir_ + "/by-hand.prn"));
  const int width = 40 * 2;  // output dots at 1440 dpi
  Decoded d = decode_job(turned, true, 1, kPhoto1440, 40, 80, interleaved(kPhoto1440, "CMYK"));
  ASSERT_TRUE(d.ok) << d.error;
  // Scaled by 2.5 to 40 x 80: black above line 40, a blend across it.
  EXPECT_EQ(black_lines(d.page, 2, 0, 38, 0, 2), 38) << "black at the top, from the left edge";
  EXPECT_EQ(black_lines(d.page, 2, 0, 38, width - 2, width), 38) << "to the right edge";
  EXPECT_EQ(dots_in(d.page, 2, 42, 80, 0, width), 0) << "white below";

  args.insert(args.end() - 3, "--no-rotate");
  r = Run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  d = decode_job(read_file(dir_ + "/turned.prn"), true, 1, kPhoto1440, 40, 80,
                 interleaved(kPhoto1440, "CMYK"));
  ASSERT_TRUE(d.ok) << d.error;
  // Scaled by 1.25 to 40 x 20, lines 30 to 49: black on the right.
  EXPECT_EQ(dots_in(d.page, 2, 0, 30, 0, width), 0) << "white above";
  EXPECT_EQ(dots_in(d.page, 2, 50, 80, 0, width), 0) << "white below";
  EXPECT_EQ(dots_in(d.page, 2, 30, 50, 0, width / 2 - 4), 0) << "white left half";
  EXPECT_EQ(black_lines(d.page, 2, 30, 50, width - 2, width), 20) << "black right half";
}

// A JPEG with an embedded Adobe RGB profile prints close to its sRGB
// original; without the profile the same samples print far from it. The
// preview's mean colour of each block is compared.
TEST_F(PrintCommand, AdobeRgbJpegPrintsLikeItsSrgbOriginal) {
  // Green, red, skin and blue blocks.
  const kvtest::Picture original =
      kvtest::block_picture(4, 1, {{0, 255, 0}, {255, 0, 0}, {229, 184, 150}, {0, 0, 255}});
  const kvtest::Picture adobe = kvtest::in_space(original, kvtest::Space::kAdobeRgb);
  kvtest::FileExtras extras;
  extras.full_chroma = true;
  ASSERT_TRUE(kvtest::write_jpeg(dir_ + "/srgb.jpg", original, 100, extras));
  ASSERT_TRUE(kvtest::write_jpeg(dir_ + "/untagged.jpg", adobe, 100, extras));
  extras.icc = kvtest::profile_of(kvtest::Space::kAdobeRgb);
  ASSERT_TRUE(kvtest::write_jpeg(dir_ + "/adobe.jpg", adobe, 100, extras));
  // 360 dpi input, draft: each 8 x 8 block is 4 x 4 pixels of a 180 dpi
  // preview.
  const auto preview_of = [&](const std::string& name) {
    std::vector<std::string> args = job_args(kPlainDraft, "COLOR", "CMYK", "PHOTO");
    args.insert(args.end(), {"--actual-size", dir_ + "/" + name + ".jpg", "--preview",
                             dir_ + "/" + name + ".png", "-o", dir_ + "/" + name + ".prn"});
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    kvtest::Picture p;
    EXPECT_TRUE(kvtest::read_png(dir_ + "/" + name + ".png", p));
    return p;
  };
  const kvtest::Picture printed = preview_of("srgb");
  const kvtest::Picture tagged = preview_of("adobe");
  const kvtest::Picture untagged = preview_of("untagged");
  ASSERT_EQ(printed.width, 16);
  ASSERT_EQ(tagged.width, 16);
  ASSERT_EQ(untagged.width, 16);
  // The largest difference of a block's mean channel from the original's.
  const auto worst = [&](const kvtest::Picture& p) {
    double worst = 0;
    for (int block = 0; block < 4; ++block)
      for (int c = 0; c < 3; ++c) {
        double a = 0, b = 0;
        for (int y = 0; y < 4; ++y)
          for (int x = block * 4; x < block * 4 + 4; ++x) {
            a += p.pixels[(static_cast<size_t>(y) * p.width + x) * 3 + c];
            b += printed.pixels[(static_cast<size_t>(y) * p.width + x) * 3 + c];
          }
        worst = std::max(worst, std::abs(a - b) / 16);
      }
    return worst;
  };
  EXPECT_LT(worst(tagged), 6);
  EXPECT_GT(worst(untagged), 20);
}

// T4AUTO paper: the first page is as long as the paper, and so is the
// raster the command sends.
TEST_F(PrintCommand, T4AutoSendsARasterAsLongAsThePaper) {
  // As wide as the printable area, four lines long (taken as it is, the
  // rest of the paper's length is white).
  const kvtest::Picture picture = kvtest::halves_picture(92, 4, 1);
  ASSERT_TRUE(kvtest::write_png(dir_ + "/halves.png", picture));
  struct Case {
    const char* name;
    const char* length;
    const char* verbose;  // what --verbose says of the sizes
  };
  const Case cases[] = {
      {"even paper length", "220",
       "kv418t-print: paper 260 x 220, raster 92 x 220 pixels at 720 dpi\n"},
      {"odd paper length", "221",
       "kv418t-print: paper 260 x 221, raster 92 x 221 pixels at 720 dpi\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::vector<std::string>& picture :
         {std::vector<std::string>{"--chart"}, {"--actual-size", dir_ + "/halves.png"}}) {
      SCOPED_TRACE(picture.back());
      std::vector<std::string> args = {"--paper-source", "T4AUTO", "--paper-width", "260",
                                       "--paper-length", c.length, "--verbose"};
      args.insert(args.end(), picture.begin(), picture.end());
      args.insert(args.end(), {"-o", out_ + "/t4.prn"});
      const Result r = Run(args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.err.find(c.verbose), std::string::npos) << r.err;
      EXPECT_GT(kvtest::file_size(out_ + "/t4.prn"), 0);
    }
  }
}

// --list-modes lists the print modes of the library's table that print,
// --help offers only keywords that print, --version gives the header's
// version, and the manual page is made from them.
TEST_F(PrintCommand, ListModesHelpVersionAndManualPage) {
  const Result list = Run({"--list-modes"}, dir_ + "/modes.txt");
  ASSERT_EQ(list.status, 0) << list.err;
  const Bytes modes_bytes = read_file(dir_ + "/modes.txt");
  const std::string modes(modes_bytes.begin(), modes_bytes.end());
  for (const char* line : {
           "  PLAIN     360        DRAFT       720x360     2    not woven: OFF         ON        "
           "ED\n",
           "  PLAIN     360        FINE720     720x360     2    not woven: OFF         OFF ON    "
           "ED\n",
           "  VQN       720        SPHOTO2880  2880x2880   1    woven: OFF ON SUPER    OFF ON    "
           "ED\n",
           "  OHP       720        PHOTO2880   2880x1440   1    woven: OFF ON SUPER    OFF       "
           "ED\n",
           "  MBOARD    720        PHOTO1440   1440x720    2    woven: OFF ON SUPER    OFF       "
           "ED\n",
           "  DEFAULT CMYKcmDY       resource library libkv418tR2.so\n",
           "  CMYK                   resource library libkv418tR1.so\n",
           "  (CMYKcm CMYKcmLK: no resource library, never print)\n",
       })
    EXPECT_NE(modes.find(line), std::string::npos) << line;
  // One line per row of the table, and no keyword that never prints.
  EXPECT_EQ(std::count(modes.begin(), modes.end(), '\n'), 27 + 11);
  for (const char* never : {"GFILM", "STD360", " 120 "})
    EXPECT_EQ(modes.find(never), std::string::npos) << never;

  const Result help = Run({"--help"}, dir_ + "/help.txt");
  ASSERT_EQ(help.status, 0) << help.err;
  const Bytes help_bytes = read_file(dir_ + "/help.txt");
  const std::string text(help_bytes.begin(), help_bytes.end());
  for (const char* line : {
           ": PLAIN OHP IRON KVMATT KVPHOTO MBOARD TWX VQN IJPC\n",
           ": DRAFT FINE720 SFINE720 PHOTO1440 PHOTO2880 SPHOTO2880\n",
           "input resolution in dpi (default 720): 360 720\n",
           "ink set (default CMYK): DEFAULT CMYK CMYKcmDY\n",
       })
    EXPECT_NE(text.find(line), std::string::npos) << line;

  const Result version = Run({"--version"}, dir_ + "/version.txt");
  ASSERT_EQ(version.status, 0);
  const Bytes v = read_file(dir_ + "/version.txt");
  EXPECT_EQ(std::string(v.begin(), v.end()),
            std::string("kv418t-print (libkv418t) ") + LIBKV418T_VERSION + "\n");

  const Bytes man_bytes = read_file(KV_PRINT_MAN_PAGE);
  const std::string man(man_bytes.begin(), man_bytes.end());
  EXPECT_NE(man.find(".TH KV418T-PRINT \"1\""), std::string::npos);
  EXPECT_NE(man.find(std::string("libkv418t ") + LIBKV418T_VERSION), std::string::npos);
  EXPECT_NE(man.find("\\-\\-list\\-modes"), std::string::npos);
}

// Without an installed resource library the command takes the stand-in and
// says so in one line; --quiet keeps it silent.
TEST_F(PrintCommand, TheStandInIsNamedWhenNoLibraryIsInstalled) {
  const auto no_library_path = [] { unsetenv("LD_LIBRARY_PATH"); };
  std::vector<std::string> args = small_chart_job();
  args.insert(args.end(), {"-o", out_ + "/job.prn"});
  Result r = Run(args, "", -1, no_library_path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "kv418t-print: no resource library installed: using the stand-in's, whose streams "
            "suit the stand-in printer, not a real one\n");
  args.push_back("--quiet");
  r = Run(args, "", -1, no_library_path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

}  // namespace
