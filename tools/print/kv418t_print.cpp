// kv418t-print: prints a picture (PNG, JPEG, binary PPM / PGM, from a file
// or standard input) or the generated test chart through the driver's
// keyword interface, writing the printer stream to a file, a device or
// standard output, and optionally a preview of the printed page.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/libkv418t.h"
#include "api/resource_library.h"
#include "tools/print/image_input.h"
#include "tools/print/job_options.h"
#include "tools/print/mode_list.h"
#include "tools/print/orientation.h"
#include "tools/print/output_file.h"
#include "tools/print/page_source.h"
#include "tools/print/preview.h"
#include "tools/print/resource_finder.h"

namespace {

using kvprint::JobOptions;
using kvprint::KeywordOption;

const char kProgram[] = "kv418t-print";

// Exit statuses besides the library's results 1 to 4.
constexpr int kExitUsage = 64;
// These numbers are those of sysexits.h (66 is EX_NOINPUT, 69 EX_UNAVAILABLE, 73 EX_CANTCREAT, 74
// EX_IOERR), well clear of the library results that print() also returns as exit statuses.
constexpr int kExitInput = 66;
constexpr int kExitNoResources = 69;
constexpr int kExitCannotCreate = 73;
constexpr int kExitIo = 74;

// Long options that are not keywords.
enum {
  // Starts above every character code, so that a long option cannot be mistaken for a short one
  // such as 'o' in what getopt_long() returns.
  kOptPaperWidth = 1000,
  kOptPaperLength,
  kOptBandLines,
  kOptActualSize,
  kOptChart,
  kOptPreview,
  kOptResourceDir,
  kOptQuiet,
  kOptVerbose,
  kOptPreviewDpi,
  kOptHelp,
  kOptVersion,
  kOptListModes,
  kOptNoRotate,
  // The six adjustments take the codes 1014 to 1019, so a new plain option belongs before this
  // entry, not after it.
  kOptAdjustment,      // + index of the adjustment
  // Must stay the highest range, because main() takes any code from here upwards as a keyword
  // option. For example, media is entry 1 and gets 1101.
  kOptKeyword = 1100,  // + index of the keyword option
};

// The keyword and adjustment parts are generated from the same tables that main() parses with, so
// a new entry there appears here by itself. The remaining options are plain text and have to be
// kept in step by hand.
void usage(FILE* out) {
  std::fprintf(out,
               "Usage: %s [options] INPUT [-o OUTPUT] [--preview PREVIEW.png]\n"
               "  or:  %s [options] --chart [-o OUTPUT] [--preview PREVIEW.png]\n"
               "Prints a PNG, JPEG or binary PPM/PGM picture (INPUT \"-\": standard input), or\n"
               "the test chart, through libkv418t and writes the printer stream to OUTPUT\n"
               "(standard output when -o is absent).\n\n"
               "Job keywords (default: a colour photo job; --list-modes shows which\n"
               "combinations print):\n",
               kProgram, kProgram);
  for (const KeywordOption& o : kvprint::keyword_options()) {
    std::string keywords;
    for (const char* k : kvprint::printable_keywords(o))
      keywords += std::string(keywords.empty() ? "" : " ") + k;
    // The name and its " KW" are joined first so that the padding covers both. The longest,
    // "color-matching KW", has 17 characters and fits the column of 19.
    std::fprintf(out, "  --%-19s %s (default %s): %s\n", (std::string(o.name) + " KW").c_str(),
                 o.help, o.default_value, keywords.c_str());
  }
  std::fprintf(out, "\nColour adjustments of the page, -50..50 (default 0):\n ");
  for (const char* a : kvprint::kAdjustmentNames) std::fprintf(out, " --%s N", a);
  std::fprintf(out,
               "\n\nOther options:\n"
               "  -o, --output FILE      printer stream destination (default: standard output).\n"
               "                         A file appears only when the whole job has succeeded;\n"
               "                         a device or FIFO (a printer's /dev/usb/lp0) is written\n"
               "                         as it goes\n"
               "  --preview FILE.png     also write the page as the printer would print it\n"
               "  --preview-dpi N        the preview's resolution (default 180, at most the\n"
               "                         print mode's output resolution)\n"
               "  --chart                print the generated test chart instead of a picture\n"
               "  --actual-size          take the picture's pixels as they are at the input\n"
               "                         resolution (default: fit it to the page)\n"
               "  --no-rotate            fit a landscape picture to a portrait page (or a\n"
               "                         portrait one to a landscape page) as it is (default:\n"
               "                         turned a quarter counter-clockwise to fill the page)\n"
               "  --paper-width PIXELS   paper width in input pixels (default: from --paper)\n"
               "  --paper-length LINES   paper length in input lines (default: from --paper)\n"
               "  --band-lines N         lines per band, even (default 64)\n"
               "  --resource-dir DIR     load the resource libraries from DIR (default: the\n"
               "                         library path, else the stand-in that comes with this\n"
               "                         command)\n"
               "  --quiet                no progress and no notes on standard error\n"
               "  --verbose              say where the resource libraries come from and the sizes\n"
               "  --list-modes           list the print modes and ink sets that print\n"
               "  --help                 this text\n"
               "  --version              the version\n"
               "\nPictures are turned upright as their EXIF orientation says, and their colours\n"
               "converted to sRGB from an embedded ICC profile (or PNG's sRGB, gAMA and cHRM).\n"
               "\nExit status: 0 when every call of the job returned 0; 1 to 4 the result of\n"
               "the first library call that failed; 64 usage, 66 unreadable input, 69 no\n"
               "resource library, 73 cannot create the output, 74 write error.\n");
}

// Takes the whole text as one decimal number within lo..hi and writes value only on success. Both
// bounds must fit an int, because the range test is what makes the narrowing cast exact.
bool parse_int(const char* text, long lo, long hi, int& value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  // Each test catches a different failure: errno a number too large for long, end == text an empty
  // text or one without digits, and *end something left over, as in "12x". errno is cleared
  // beforehand because strtol() does not reset it on success.
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  value = static_cast<int>(v);
  return true;
}

const char* result_text(int r) {
  switch (r) {
    case kLibprtNoMemory:
      return "out of memory";
    case kLibprtBadOption:
      return "bad option";
    case kLibprtWrongState:
      return "call in the wrong state";
    default:
      return "failure";
  }
}

// All lengths here are in input pixels at the chosen resolution. paper_sizes() derives the page
// from the paper, and the raster really sent can still be smaller when a picture is taken as it
// is.
struct Sizes {
  int resolution;
  int32_t paper_width, paper_length;  // input pixels
  int32_t page_width, page_length;    // the raster sent
};

// The paper in input pixels and the printable raster inside the printer's
// margins of 42/360 inch on every side (for T4AUTO paper the raster is as
// long as the paper); false with a message when unknown.
bool paper_sizes(const JobOptions& job, Sizes& s) {
  const std::string& res = job.Keyword("resolution");
  // Any keyword other than 120 and 360 counts as 720 here, even an unknown one. The keyword itself
  // is still handed to libprt_init() as it was typed.
  s.resolution = res == "120" ? 120 : res == "360" ? 360 : 720;
  s.paper_width = job.paper_width;
  s.paper_length = job.paper_length;
  // Zero means that the side was not given. The paper keyword is looked up only when a side is
  // missing, so a paper without a known size works once both sides are given.
  if (s.paper_width == 0 || s.paper_length == 0) {
    int w = 0, l = 0;
    if (!kvprint::paper_size_mm10(job.Keyword("paper"), w, l)) {
      std::fprintf(stderr,
                   "%s: no size known for paper \"%s\": give --paper-width and --paper-length\n",
                   kProgram, job.Keyword("paper").c_str());
      return false;
    }
    // There are 254 tenths of a millimetre to the inch, and the division rounds down. A4 at 720
    // dpi gives 2100 * 720 / 254 = 5952 pixels by 2970 * 720 / 254 = 8418 lines. A side given by
    // option is kept.
    if (s.paper_width == 0) s.paper_width = static_cast<int32_t>(int64_t{w} * s.resolution / 254);
    if (s.paper_length == 0) s.paper_length = static_cast<int32_t>(int64_t{l} * s.resolution / 254);
  }
  // 84 pixels at 720 dpi, 42 at 360 and 14 at 120. A4 at 720 dpi therefore leaves 5952 - 168 =
  // 5784 pixels by 8418 - 168 = 8250 lines; clearing the lowest bit below rounds an odd length
  // down to an even one.
  const int32_t margin = s.resolution * 42 / 360;
  s.page_width = s.paper_width - 2 * margin;
  // The first page of a T4AUTO job is as long as its paper.
  s.page_length =
      job.Keyword("paper-source") == "T4AUTO" ? s.paper_length : (s.paper_length - 2 * margin) & ~1;
  // Also catches paper smaller than its two margins, for which the subtraction gives a negative
  // size.
  if (s.page_width < 1 || s.page_length < 2) {
    std::fprintf(stderr, "%s: the paper (%d x %d pixels) leaves no printable area\n", kProgram,
                 s.paper_width, s.paper_length);
    return false;
  }
  return true;
}

// Why libprt_init refused the job: the keywords it does not know, else no
// print mode for the combination, else no resource library for the ink set,
// else the sizes.
void explain_bad_job(const JobOptions& job, const kvprint::ResourceFinder& resources,
                     const Sizes& sizes, int32_t page_width, int32_t page_length) {
  // The causes are tried from the most specific to the least, and the function stops at the first
  // that applies. Unknown keywords come first because they would also make the print mode lookup
  // fail, and that message would hide the real cause.
  bool unknown = false;
  const std::vector<KeywordOption>& options = kvprint::keyword_options();
  // All unknown keywords are reported in one go, so several typing errors need only one more
  // attempt. options and job.keywords run in parallel, hence the shared index.
  for (size_t i = 0; i < options.size(); ++i) {
    if (kvprint::is_known_keyword(options[i], job.keywords[i])) continue;
    std::string keywords;
    for (const char* k : options[i].keywords) keywords += std::string(" ") + k;
    std::fprintf(stderr, "%s: --%s \"%s\" is not a keyword of the library (one of:%s)\n", kProgram,
                 options[i].name, job.keywords[i].c_str(), keywords.c_str());
    unknown = true;
  }
  if (unknown) return;
  kvprint::OutputMode mode;
  if (!job.FindOutputMode(mode)) {
    std::fprintf(stderr,
                 "%s: no print mode for media %s, resolution %s, quality %s with weave %s and "
                 "direction %s (see --list-modes)\n",
                 kProgram, job.Keyword("media").c_str(), job.Keyword("resolution").c_str(),
                 job.Keyword("quality").c_str(), job.Keyword("weave").c_str(),
                 job.Keyword("direction").c_str());
    return;
  }
  // Uses the ink set found by the mode selection, while the messages name the keyword the user
  // gave.
  const char* library = resource_library_name(mode.ink_set);
  if (library == nullptr) {
    std::fprintf(stderr, "%s: ink set %s has no resource library (see --list-modes)\n", kProgram,
                 job.Keyword("ink-set").c_str());
  } else if (!resources.Has(library)) {
    std::fprintf(stderr, "%s: no resource library %s for ink set %s was found in %s\n", kProgram,
                 library, job.Keyword("ink-set").c_str(), resources.origin().c_str());
  } else {
    // Reached by elimination: keywords, print mode and resource library have all been found good,
    // so the sizes are what remains. The library itself reports no reason beyond its result code.
    std::fprintf(stderr,
                 "%s: the library refused the sizes: paper %d x %d, raster %d x %d pixels at %d "
                 "dpi\n",
                 kProgram, sizes.paper_width, sizes.paper_length, page_width, page_length,
                 sizes.resolution);
  }
}

// Progress on a terminal: the band being sent, then the preview's stages.
class Progress {
 public:
  // Every text starts with a carriage return and ends without a newline, so each one overwrites
  // the last on the same terminal line. Done() has to be called before any other message, or that
  // message would continue the progress line.
  explicit Progress(bool on) : on_(on) {}
  // Band numbers count from 1, so the last call shows 100%. bands must not be 0, as it is the
  // divisor.
  void Band(int band, int bands) {
    if (!on_) return;
    std::fprintf(stderr, "\r%s: band %d of %d (%d%%)", kProgram, band, bands, band * 100 / bands);
    shown_ = true;
  }
  // Shown when the percentage changes.
  void Stage(const char* what, size_t done, size_t total) {
    // A total of 0 has no percentage and would divide by zero.
    if (!on_ || total == 0) return;
    const int percent = static_cast<int>(done * 100 / total);
    // The stage is compared by pointer, not by its characters. That suffices for the string
    // literals print() passes; an equal text at another address would merely be drawn once more.
    if (what == stage_ && percent == percent_) return;
    stage_ = what;
    percent_ = percent;
    // Cleared to the end of the line: the new text may be shorter.
    std::fprintf(stderr, "\r%s: %s (%d%%)\033[K", kProgram, what, percent);
    shown_ = true;
  }
  // Ends the progress line only if one was drawn, so it can be called on every path and more than
  // once.
  void Done() {
    if (shown_) std::fputc('\n', stderr);
    shown_ = false;
  }

 private:
  bool on_;
  bool shown_ = false;
  const char* stage_ = nullptr;
  int percent_ = -1;
};

// The command line after parsing. main() fills it and print() only reads it, which lets print()
// hand out pointers into its strings for the length of the job.
struct Run {
  JobOptions job;
  std::string input, output, preview, resource_dir;
  bool chart = false;
  bool quiet = false;
  bool verbose = false;
  bool rotate = true;  // turn a picture that lies across the page
  int preview_dpi = 180;
};

// The page raster of the run: the chart, or the picture read, turned
// upright and onto the page and fitted (or taken as it is). A status other
// than 0 when the picture cannot be read.
int page_source(const Run& run, const Sizes& sizes, int channels, kvprint::Image& image,
                std::unique_ptr<kvprint::PageSource>& source) {
  // The chart is generated at the size of the printable raster, so no input is read and image
  // stays empty.
  if (run.chart) {
    source = kvprint::test_chart(sizes.page_width, sizes.page_length, channels);
    return 0;
  }
  try {
    kvprint::Picture picture = kvprint::read_picture(run.input);
    if (!run.quiet)
      for (const std::string& w : picture.warnings)
        std::fprintf(stderr, "%s: %s\n", kProgram, w.c_str());
    // A picture taken as it is (--actual-size) is not turned.
    const bool turn =
        run.rotate && run.job.fit &&
        kvprint::lies_across(picture.image.width, picture.image.height, picture.orientation,
                             sizes.page_width, sizes.page_length);
    // The pixels are moved, not copied, so that a large picture is not held twice at this point.
    // lies_across() has to read the width and height before this line empties picture.image.
    image = kvprint::oriented(std::move(picture.image), picture.orientation, turn);
  } catch (const kvprint::InputError& e) {
    std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
    return kExitInput;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: %s: not enough memory for the picture\n", kProgram,
                 run.input == "-" ? "standard input" : run.input.c_str());
    // Memory can run out while decoding or while turning the picture. Both end with the same
    // status as an unreadable file.
    return kExitInput;
  }
  if (run.job.fit) {
    source = kvprint::fitted_picture(image, sizes.page_width, sizes.page_length, channels);
  } else {
    // The raster is the picture, cut to the printable area, made even in
    // height with a white line (T4AUTO: as long as the paper).
    const int32_t w = std::min<int32_t>(image.width, sizes.page_width);
    const bool full_length = run.job.Keyword("paper-source") == "T4AUTO";
    // An odd height gains one line: 1001 becomes 1002, unless the page is shorter and cuts it.
    // With T4AUTO the full paper length is used whatever the picture's height.
    const int32_t l = full_length ? sizes.page_length
                                  : std::min<int32_t>((image.height + 1) & ~1, sizes.page_length);
    source = kvprint::picture_as_is(image, w, l, channels);
  }
  return 0;
}

// Reports a failed write to the output and returns the write-error status.
int write_failed(const kvprint::OutputFile& output) {
  // write_error() holds an errno value, which strerror() turns into the system's text.
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, output.name().c_str(),
               std::strerror(output.write_error()));
  return kExitIo;
}

// Runs the whole job and returns the exit status. Sizes, picture and resource libraries are
// settled before the output is opened, so a failure in any of them touches no output. After that
// the stream is sent, the optional preview is drawn from a copy of it, and only then are the files
// committed.
int print(const Run& run) {
  Sizes sizes;
  if (!paper_sizes(run.job, sizes)) return kExitUsage;
  const bool mono = run.job.Keyword("color") == "MONO";
  const int channels = mono ? 1 : 3;
  // The print mode's output resolution, for the preview (when no row
  // matches, libprt_init refuses the job and says so).
  kvprint::OutputMode mode;
  run.job.FindOutputMode(mode);

  // Declared before source and kept here, so the pixels outlive the page source that is made from
  // them.
  kvprint::Image image;
  std::unique_ptr<kvprint::PageSource> source;
  if (const int status = page_source(run, sizes, channels, image, source)) return status;

  kvprint::ResourceFinder resources;
  if (!resources.Load(run.resource_dir)) {
    // An empty directory means that --resource-dir was not given, and the message then leaves out
    // " in ".
    std::fprintf(stderr, "%s: no resource library found%s%s\n", kProgram,
                 run.resource_dir.empty() ? "" : " in ", run.resource_dir.c_str());
    return kExitNoResources;
  }
  if (resources.standin() && !run.quiet)
    std::fprintf(stderr,
                 "%s: no resource library installed: using the stand-in's, whose streams suit "
                 "the stand-in printer, not a real one\n",
                 kProgram);
  if (run.verbose)
    std::fprintf(stderr,
                 "%s: resource libraries from %s\n"
                 "%s: paper %d x %d, raster %d x %d pixels at %d dpi\n",
                 kProgram, resources.origin().c_str(), kProgram, sizes.paper_width,
                 sizes.paper_length, source->width(), source->length(), sizes.resolution);

  // Comes before the output is opened, so that a signal arriving from then on is already covered.
  kvprint::remove_unfinished_files_on_signals();
  kvprint::OutputFile output;
  if (!output.Open(run.output)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, output.error().c_str());
    return kExitCannotCreate;
  }
  std::vector<uint8_t> copy;
  // Has to be set before the first library call, so that the copy begins with the first byte of
  // the stream. Without a preview no copy is kept.
  if (!run.preview.empty()) output.KeepCopy(&copy);

  const JobOptions& job = run.job;
  // Zeroed first, so any field not set below is 0 or null. The strings are not copied here: the
  // pointers lead into run.job, which stays unchanged until print() returns.
  JobParams p = {};
  p.stream = output.stream();
  p.paper_size = job.Keyword("paper").c_str();
  p.color = job.Keyword("color").c_str();
  p.resolution = job.Keyword("resolution").c_str();
  p.direction = job.Keyword("direction").c_str();
  p.paper_source = job.Keyword("paper-source").c_str();
  p.media = job.Keyword("media").c_str();
  p.quality = job.Keyword("quality").c_str();
  p.paper_width = sizes.paper_width;
  p.paper_length = sizes.paper_length;
  // Taken from the source, not from sizes, because a picture sent as it is may be smaller than the
  // printable area.
  p.page_width = source->width();
  p.page_length = source->length();
  p.weave = job.Keyword("weave").c_str();
  p.ink_set = job.Keyword("ink-set").c_str();
  p.roll_mode = job.Keyword("roll-mode").c_str();

  const char* failed_call = nullptr;
  int r = kLibprtOk;
  LibprtHandle* handle = nullptr;
  // The carriage returns and the erase sequence make sense only on a terminal, so nothing is drawn
  // when standard error goes to a file or a pipe.
  Progress progress(!run.quiet && isatty(STDERR_FILENO));
  // From here on r holds the first failure and failed_call its name. Each later step runs only
  // while r is still kLibprtOk, so neither is overwritten by a later call.
  r = libprt_init(&handle, &p);
  if (r != kLibprtOk) failed_call = "libprt_init";
  PageParams page = {job.Keyword("color-matching").c_str(), job.Keyword("halftone").c_str(), {}};
  for (int i = 0; i < kvprint::kAdjustments; ++i) page.adjustments[i] = job.adjustments[i];
  if (r == kLibprtOk) {
    r = libprt_page_init(handle, &page);
    if (r != kLibprtOk) failed_call = "libprt_page_init";
  }
  if (r == kLibprtOk) {
    const int width = source->width();
    const int length = source->length();
    // Rounds up so that a partial last band is counted. 8250 lines in bands of 64 give (8250 + 63)
    // / 64 = 129 bands.
    const int bands = (length + run.job.band_lines - 1) / run.job.band_lines;
    const size_t line_bytes = static_cast<size_t>(width) * channels;
    // One band's buffer, reused for every band. At 5784 RGB pixels a line takes 17352 bytes, and
    // the lines follow each other without padding.
    std::vector<uint8_t> pixels(line_bytes * run.job.band_lines);
    // Automatic colour matching chooses the colour table per pixel.
    const bool attributes = job.Keyword("color-matching") == "AUTO";
    // One byte per pixel beside the colour data, and empty when the attributes are not needed.
    std::vector<uint8_t> plane(attributes ? static_cast<size_t>(width) * run.job.band_lines : 0);
    for (int b = 0; b < bands && r == kLibprtOk; ++b) {
      const int first = b * run.job.band_lines;
      // The last band may be short: after 128 bands of 64 lines, 8250 lines leave 58. Lines beyond
      // n still hold the previous band's pixels, so the library must be given n and not
      // band_lines.
      const int n = std::min(run.job.band_lines, length - first);
      for (int i = 0; i < n; ++i) {
        source->Row(first + i, pixels.data() + i * line_bytes);
        if (attributes)
          source->Attributes(first + i, plane.data() + static_cast<size_t>(i) * width);
      }
      progress.Band(b + 1, bands);
      if (attributes) {
        // These structures last for this one call and point to buffers that the next band
        // overwrites, so the library's use of them must end when the call returns.
        const AttributePlane at = {width, plane.data()};
        const BandAtParams band = {width, static_cast<int32_t>(line_bytes), n, pixels.data(), &at};
        r = libprt_out_at(handle, &band);
        if (r != kLibprtOk) failed_call = "libprt_out_at";
      } else {
        const BandParams band = {width, static_cast<int32_t>(line_bytes), n, pixels.data()};
        r = libprt_out(handle, &band);
        if (r != kLibprtOk) failed_call = "libprt_out";
      }
    }
  }
  if (r == kLibprtOk) {
    // Reached only when every band was accepted. After a failure the page is left unfinished and
    // the job goes straight to libprt_end().
    r = libprt_page_end(handle, 0);
    if (r != kLibprtOk) failed_call = "libprt_page_end";
  }
  // The handle is released after a failure too, provided libprt_init() set one. The result of
  // libprt_end() counts only if nothing failed earlier, so the first cause is the one reported.
  if (handle != nullptr) {
    const int end = libprt_end(handle);
    if (r == kLibprtOk && end != kLibprtOk) {
      r = end;
      failed_call = "libprt_end";
    }
  }
  // The whole stream has gone to the output (and to the preview's copy).
  std::fflush(output.stream());

  // Tested after the flush, which can itself meet the error, and ahead of the library's result. A
  // full disk is thus reported by its own name even if a library call failed as well.
  if (output.write_error() != 0) {
    progress.Done();
    return write_failed(output);
  }
  // failed_call is set wherever r is, so it is not null here and can be printed and compared.
  if (r != kLibprtOk) {
    progress.Done();
    std::fprintf(stderr, "%s: %s returned %d (%s)\n", kProgram, failed_call, r, result_text(r));
    if (r == kLibprtBadOption && std::strcmp(failed_call, "libprt_init") == 0)
      explain_bad_job(job, resources, sizes, source->width(), source->length());
    if (r == kLibprtBadOption && std::strcmp(failed_call, "libprt_page_init") == 0)
      std::fprintf(stderr, "%s: the print mode does not allow halftone \"%s\"\n", kProgram,
                   job.Keyword("halftone").c_str());
    // What has gone to a device or FIFO cannot be taken back, so the user is told that the stream
    // stops partway.
    if (output.in_place())
      std::fprintf(stderr, "%s: the stream on %s is incomplete\n", kProgram, output.name().c_str());
    return r;
  }
  // The preview is written beside its name first, so that either both files
  // appear or neither does.
  kvprint::OutputFile preview_file;
  if (!run.preview.empty()) {
    kvprint::PreviewJob pj;
    // One ink for monochrome whatever the ink set, four for CMYK and seven for any other set.
    pj.inks = mono ? 1 : job.Keyword("ink-set") == "CMYK" ? 4 : 7;
    // The CMYK library prints weave-on jobs through the interleaved weave.
    pj.interleaved = mode.weave && job.Keyword("ink-set") == "CMYK";
    pj.resolution = sizes.resolution;
    pj.page_width = source->width();
    pj.page_length = source->length();
    // Never finer than the coarser axis of the print mode: asking for 1440 in a 1440 x 720 mode
    // gives 720.
    pj.dpi = std::min(run.preview_dpi, std::min(mode.x_dpi, mode.y_dpi));
    pj.mode = mode;
    std::string error;
    if (!preview_file.Open(run.preview)) {
      progress.Done();
      std::fprintf(stderr, "%s: %s\n", kProgram, preview_file.error().c_str());
      return kExitCannotCreate;
    }
    // Decodes the kept copy, so it works equally when the output is a pipe or a device that cannot
    // be read back. The callback holds progress by reference and turns each stage into a fixed
    // literal, which Progress::Stage() relies on to recognise a repeat.
    const bool drawn = kvprint::write_preview(
        copy, pj, preview_file.stream(), error,
        [&progress](kvpreview::PreviewStage stage, size_t done, size_t total) {
          progress.Stage(stage == kvpreview::PreviewStage::kDecoding
                             ? "preview: decoding the stream"
                             : "preview: drawing the page",
                         done, total);
        });
    progress.Done();
    if (!drawn) {
      std::fprintf(stderr, "%s: preview %s: %s\n", kProgram, run.preview.c_str(), error.c_str());
      return kExitIo;
    }
    // Pushes out what is still buffered, so that a late write failure shows in write_error()
    // before anything is committed.
    std::fflush(preview_file.stream());
    if (preview_file.write_error() != 0) return write_failed(preview_file);
  }
  progress.Done();
  // The stream is committed first. If that fails, print() returns with the preview still
  // uncommitted.
  if (!output.Commit()) {
    std::fprintf(stderr, "%s: %s\n", kProgram, output.error().c_str());
    return kExitIo;
  }
  if (!run.preview.empty() && !preview_file.Commit()) {
    std::fprintf(stderr, "%s: %s\n", kProgram, preview_file.error().c_str());
    // The stream has already been put in place by now, so it is removed again to keep the two
    // files together. An output written in place is left alone, since removing its name could
    // delete a device node.
    if (!output.in_place()) std::remove(output.target().c_str());
    return kExitIo;
  }
  return 0;
}

}  // namespace

// Builds the option table, parses the arguments into a Run, checks the combinations that can be
// judged without the library and leaves the rest to print(), whose result becomes the exit status.
int main(int argc, char** argv) {
  Run run;
  // The entries hold pointers to the names in the keyword and adjustment tables, which exist for
  // the whole run of the program.
  std::vector<option> longs;
  const std::vector<KeywordOption>& keywords = kvprint::keyword_options();
  for (size_t i = 0; i < keywords.size(); ++i)
    longs.push_back(
        {keywords[i].name, required_argument, nullptr, kOptKeyword + static_cast<int>(i)});
  for (int i = 0; i < kvprint::kAdjustments; ++i)
    longs.push_back({kvprint::kAdjustmentNames[i], required_argument, nullptr, kOptAdjustment + i});
  longs.push_back({"output", required_argument, nullptr, 'o'});
  longs.push_back({"preview", required_argument, nullptr, kOptPreview});
  longs.push_back({"chart", no_argument, nullptr, kOptChart});
  longs.push_back({"actual-size", no_argument, nullptr, kOptActualSize});
  longs.push_back({"paper-width", required_argument, nullptr, kOptPaperWidth});
  longs.push_back({"paper-length", required_argument, nullptr, kOptPaperLength});
  longs.push_back({"band-lines", required_argument, nullptr, kOptBandLines});
  longs.push_back({"resource-dir", required_argument, nullptr, kOptResourceDir});
  longs.push_back({"quiet", no_argument, nullptr, kOptQuiet});
  longs.push_back({"verbose", no_argument, nullptr, kOptVerbose});
  longs.push_back({"preview-dpi", required_argument, nullptr, kOptPreviewDpi});
  longs.push_back({"help", no_argument, nullptr, kOptHelp});
  longs.push_back({"version", no_argument, nullptr, kOptVersion});
  longs.push_back({"list-modes", no_argument, nullptr, kOptListModes});
  longs.push_back({"no-rotate", no_argument, nullptr, kOptNoRotate});
  // getopt_long() finds the end of the table by this all-zero entry, so it must stay last.
  longs.push_back({nullptr, 0, nullptr, 0});

  int c;
  while ((c = getopt_long(argc, argv, "o:", longs.data(), nullptr)) != -1) {
    // Must be tested before the ranges below. The value is stored without a check, and when an
    // option is repeated the last one wins.
    if (c >= kOptKeyword) {
      run.job.keywords[static_cast<size_t>(c - kOptKeyword)] = optarg;
      continue;
    }
    if (c >= kOptAdjustment && c < kOptAdjustment + kvprint::kAdjustments) {
      if (!parse_int(optarg, -50, 50, run.job.adjustments[c - kOptAdjustment])) {
        std::fprintf(stderr, "%s: --%s takes a number from -50 to 50, not \"%s\"\n", kProgram,
                     kvprint::kAdjustmentNames[c - kOptAdjustment], optarg);
        return kExitUsage;
      }
      continue;
    }
    switch (c) {
      case 'o':
        run.output = optarg;
        break;
      case kOptPreview:
        run.preview = optarg;
        break;
      case kOptChart:
        run.chart = true;
        break;
      case kOptActualSize:
        run.job.fit = false;
        break;
      case kOptPaperWidth:
      case kOptPaperLength:
        // The lower limit of 1 keeps 0 free to mean "not given" in paper_sizes(). The conditional
        // picks the field itself, so parse_int() writes straight into the job.
        if (!parse_int(optarg, 1, 1 << 20,
                       c == kOptPaperWidth ? run.job.paper_width : run.job.paper_length)) {
          std::fprintf(stderr,
                       "%s: --paper-%s takes a number of pixels from 1 to 1048576, not \"%s\"\n",
                       kProgram, c == kOptPaperWidth ? "width" : "length", optarg);
          return kExitUsage;
        }
        break;
      case kOptBandLines:
        // parse_int() has already stored the number when its evenness is tested. An odd one does
        // no harm, because the command ends here.
        if (!parse_int(optarg, 2, 1 << 16, run.job.band_lines) || run.job.band_lines % 2 != 0) {
          std::fprintf(stderr,
                       "%s: --band-lines takes an even number from 2 to 65536, not \"%s\"\n",
                       kProgram, optarg);
          return kExitUsage;
        }
        break;
      case kOptResourceDir:
        run.resource_dir = optarg;
        break;
      case kOptQuiet:
        run.quiet = true;
        break;
      case kOptPreviewDpi:
        if (!parse_int(optarg, 1, 2880, run.preview_dpi)) {
          std::fprintf(stderr, "%s: --preview-dpi takes a number from 1 to 2880, not \"%s\"\n",
                       kProgram, optarg);
          return kExitUsage;
        }
        break;
      case kOptVerbose:
        run.verbose = true;
        break;
      case kOptNoRotate:
        run.rotate = false;
        break;
      case kOptHelp:
        // Acts as soon as it is met: options after it are not looked at, and no INPUT is required.
        usage(stdout);
        return 0;
      case kOptVersion:
        std::printf("%s (libkv418t) %s\n", kProgram, LIBKV418T_VERSION);
        return 0;
      case kOptListModes:
        kvprint::list_modes(stdout);
        return 0;
      default:
        // getopt_long() has by now printed its own message about the unknown option or missing
        // argument, so only the hint is added.
        std::fprintf(stderr, "Try '%s --help'.\n", kProgram);
        return kExitUsage;
    }
  }
  // optind is the first argument that is not an option. A picture needs exactly one of them, a
  // chart none. A lone "-" counts as an argument here, which is how standard input is named.
  if (run.chart ? optind != argc : optind != argc - 1) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram,
                 run.chart ? "--chart takes no INPUT" : "one INPUT picture is needed", kProgram);
    return kExitUsage;
  }
  if (!run.chart) run.input = argv[optind];
  // The library takes any colour-matching keyword (an unknown one selects
  // no colour engine); a typing error should not print a page.
  const KeywordOption& matching =
      keywords[static_cast<size_t>(kvprint::keyword_option_index("color-matching"))];
  if (!kvprint::is_known_keyword(matching, run.job.Keyword("color-matching"))) {
    std::fprintf(stderr, "%s: --color-matching \"%s\" is not one of PHOTO GRAPH AUTO NONE\n",
                 kProgram, run.job.Keyword("color-matching").c_str());
    return kExitUsage;
  }
  // Also ensures that print() fills an attribute plane only beside three-channel rows.
  if (run.job.Keyword("color-matching") == "AUTO" && run.job.Keyword("color") == "MONO") {
    std::fprintf(
        stderr, "%s: --color-matching AUTO chooses between colour tables: it needs --color COLOR\n",
        kProgram);
    return kExitUsage;
  }
  if (run.preview == "-") {
    std::fprintf(stderr, "%s: --preview needs a file name\n", kProgram);
    return kExitUsage;
  }
  // Applies only without -o. Sent to a terminal, the binary stream could upset its settings, so
  // the job stops before any picture is read.
  if (run.output.empty() && isatty(STDOUT_FILENO)) {
    std::fprintf(stderr,
                 "%s: the printer stream is binary: give -o OUTPUT or redirect standard output\n",
                 kProgram);
    return kExitUsage;
  }
  return print(run);
}
