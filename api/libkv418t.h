/* libkv418t: the keyword job interface of the KV418T printer driver library.
 *
 * A print filter describes a job with keyword strings and a few sizes, hands
 * every page over as bands of raster lines, and the library writes the byte
 * stream the printer accepts to a stdio stream of the filter's. Usable from
 * C99, C11 and C++. The product library is 32-bit x86 (i386): build the
 * filter with -m32 and pkg-config's kv418t.pc of lib/i386-linux-gnu.
 *
 * Calls, in this order:
 *
 *     LibprtHandle* job = NULL;
 *     result = libprt_init(&job, &job_params);
 *     for each page:
 *         libprt_page_init(job, &page_params);
 *         libprt_out(job, &band) or libprt_out_at(job, &band_at), from the
 *             top of the page down, until the page's lines are sent;
 *         libprt_page_end(job, 0);
 *     libprt_end(job);                 (whenever job is not NULL)
 *
 * Results: every function returns a LibprtResult. Once a call of a job has
 * returned nonzero, every later call of that job returns that same first
 * result, also calls that succeed on their own; the job still goes on to
 * its end, and libprt_end writes the job end so that the printer is left at
 * a job boundary. A filter may therefore stop sending bands at the first
 * failure and go straight to libprt_end.
 *
 * The stream: the library writes with fwrite and flushes after every block
 * it writes; it never closes the stream. The job start is written during
 * libprt_init, the raster while bands arrive, the rest of a page at its end
 * and the job end in libprt_end. A stream that refuses bytes (full disk,
 * closed pipe) fails the call that wrote them with kLibprtFailed.
 *
 * The resource library: colour tables, dither matrices and the printer's
 * parameters come from the printer's resource library, libkv418tR1.so for
 * ink set "CMYK" and libkv418tR2.so for "DEFAULT" and "CMYKcmDY", which
 * libprt_init opens with dlopen by that name (the library search path:
 * LD_LIBRARY_PATH, ldconfig's folders) and libprt_end closes. The jobs of a
 * process share it: while a job is open, a job whose ink set needs the other
 * resource library is refused with kLibprtBadOption.
 *
 * Threads: the library starts none; each call runs on the caller's thread.
 * Calls of one job must not overlap, but jobs may run on several threads at
 * once (sharing one resource library, as above). Monochrome jobs at one bit
 * per dot (quality "PHOTO2880", "SPHOTO2880") draw from one random sequence
 * that runs on from job to job in a process, so two such jobs of one process
 * give different dots for the same page (and, run at the same time, dots
 * that depend on how their calls interleave).
 */
#ifndef LIBKV418T_H
#define LIBKV418T_H

#include <stdint.h>
#include <stdio.h>

/* The library's version; the build and the pkg-config file take it from here. */
#define LIBKV418T_VERSION_MAJOR 1
#define LIBKV418T_VERSION_MINOR 0
#define LIBKV418T_VERSION_PATCH 0
#define LIBKV418T_VERSION "1.0.0"

#if defined(__GNUC__)
#define LIBKV418T_API __attribute__((visibility("default")))
#else
#define LIBKV418T_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the six functions. */
typedef enum LibprtResult {
  kLibprtOk = 0,
  kLibprtNoMemory = 1,
  kLibprtBadOption = 2,  /* unknown keyword, no print mode, halftone refused, no resource library */
  kLibprtWrongState = 3, /* call in the wrong state */
  kLibprtFailed = 4      /* any other failure */
} LibprtResult;

/* The job's keywords (NUL-terminated, compared exactly, case-sensitive) and
 * sizes. A NULL keyword is an unknown one. Sizes are in pixels and lines of
 * the input resolution (the resolution keyword), so 720 pixels are one inch
 * at "720".
 *
 * Print modes. media, resolution and quality choose the print mode; weave
 * and direction must suit it. Every other combination is refused by
 * libprt_init with kLibprtBadOption. Output resolutions in dpi, x by y, and
 * dots of 2 bits (three dot sizes) or 1 bit:
 *
 *   media     resolution  quality     output      bits  rule
 *   PLAIN     360         DRAFT       720x360     2     direction "ON", weave "OFF"
 *   PLAIN     360         FINE720     720x360     2     weave "OFF"
 *   PLAIN     720         PHOTO1440   1440x720    2
 *   TWX, VQN, KVMATT, IJPC:
 *             360         SFINE720    720x720     2
 *             720         SFINE720    720x720     2
 *             720         PHOTO1440   1440x720    2
 *   VQN, KVMATT, IJPC:
 *             720         PHOTO2880   2880x1440   1
 *             720         SPHOTO2880  2880x2880   1
 *   KVPHOTO   720         PHOTO1440   1440x720    2
 *   KVPHOTO   720         PHOTO2880   2880x1440   1
 *   KVPHOTO   720         SPHOTO2880  2880x2880   1
 *   OHP       720         PHOTO2880   2880x1440   1     direction "OFF"
 *   IRON      720         PHOTO1440   1440x720    2     direction "OFF"
 *   MBOARD    720         PHOTO1440   1440x720    2     direction "OFF"
 *
 * Every mode but the two PLAIN modes at 360 prints with weave: there weave
 * "OFF" prints as "ON" does. The two PLAIN modes at 360 refuse "ON" and
 * "SUPER". Colour and monochrome jobs have the same modes; every ink set
 * suits every mode.
 *
 * Sizes and margins. paper_width and paper_length describe the paper,
 * page_width and page_length the raster the filter sends for each page.
 * The printer leaves 42/360 inch of a sheet's left and top edges unprinted
 * (42 pixels at 360 dpi, 84 at 720):
 * - left_margin: pixels from the paper's left edge to the raster's first
 *   pixel. The raster starts left_margin - 42/360 inch into the printable
 *   area; 0, or any margin below 42/360 inch, starts it at the printable
 *   area's left edge. Paper sources "TROLL" and "T4AUTO" ignore it.
 * - top_margin: lines from the paper's top edge to the raster's first line,
 *   at least 42/360 inch (297/360 inch for "ENVC4", 396/360 inch for
 *   "ENVC3"; 0 for "ROLL" and "TROLL"): 0, or any margin below that
 *   minimum, gives the minimum. "T4AUTO" always starts 42 lines down,
 *   whatever the margin and the resolution.
 * libprt_init refuses with kLibprtBadOption the sizes that cannot print:
 * lengths or margins past what the printer's page commands and the pass
 * arrangement can hold (page lengths up to 2^30 printed lines), and a
 * "T4AUTO" job whose page_length is below its paper_length. */
typedef struct JobParams {
  /* Every byte of the job is written here (fwrite, then fflush). */
  FILE* stream;
  /* "A6", "A5", "A4", "B5", "LGL", "LT", "PC", "DPC", "ENVC3", "ENVC4",
   * "ENVY1", "ENVY2", "ENVY3", "ENVY4", "4X6", "L", "NC", "2L", "LL". Named
   * in the printer's media-size command and deciding the top margin's
   * minimum; the sizes themselves are the fields below. */
  const char* paper_size;
  /* "COLOR": bands of RGB pixels, three bytes each (R, G, B; 0 is no light,
   * 255 full: (255, 255, 255) is white). "MONO": bands of grey pixels, one
   * byte each (0 black, 255 white), printed in black ink. */
  const char* color;
  /* Input resolution in dpi, both directions: "360" or "720" ("120" is a
   * keyword too, but no print mode takes it). */
  const char* resolution;
  /* "OFF" or "ON": the print direction option; some modes require one (see
   * the table above). */
  const char* direction;
  /* "AUTO": cut sheets from the sheet feeder; every page is a sheet.
   * "ROLL" and "TROLL": roll paper; the pages run on as one (libprt_page_end
   * keeps the page open and the next libprt_page_init continues it with the
   * first page's settings; libprt_end ends it). "T4AUTO": the first page is
   * as long as the paper (page_length may not be below paper_length). */
  const char* paper_source;
  /* "PLAIN", "OHP", "GFILM", "IRON", "KVMATT", "KVPHOTO", "MBOARD", "TWX",
   * "VQN", "IJPC" (the print-mode table above; "GFILM" has no mode). The
   * printer's other media names, "FINE", "SFINE", "GPAPER", "BLFILM",
   * "SGLOS", "PSEMI", "CDR", "SFINE2", "BWIP", "DBSMATT", "RDKQ",
   * "ARCMATT", "PSGLOS", "PHOTOW", are refused (kLibprtBadOption). */
  const char* media;
  /* "DRAFT", "STD360", "FINE720", "SFINE720", "PHOTO1440", "PHOTO2880",
   * "SPHOTO2880" (the print-mode table above; "STD360" has no mode). */
  const char* quality;
  int32_t left_margin;  /* input pixels from the paper's left edge (see above) */
  int32_t top_margin;   /* input lines from the paper's top edge (see above) */
  int32_t paper_width;  /* input pixels */
  int32_t paper_length; /* input lines */
  /* Input pixels per line of the raster the filter sends (at least 1);
   * pixels of a band beyond it are not printed. */
  int32_t page_width;
  /* Input lines of each page's raster (at least 1). Bands of a page add up
   * to at most this many lines: lines not sent are left blank, and the
   * library does not cut a page at page_length, so lines sent past it print
   * below the page (or fail once the printer can take no more). */
  int32_t page_length;
  /* "OFF", "ON", "SUPER": interleaved printing over several passes of the
   * head (see the table above). */
  const char* weave;
  /* "DEFAULT" and "CMYKcmDY": seven inks, through libkv418tR2.so. "CMYK":
   * four inks, through libkv418tR1.so. "CMYKcm" and "CMYKcmLK" have no
   * resource library and are refused (kLibprtBadOption). A "MONO" job
   * prints with black but still loads the library of its ink set. */
  const char* ink_set;
  /* "NONE", "1" or "2": the roll-paper mode, sent to the printer with
   * paper source "ROLL" or "TROLL". "1": the roll is used from its start,
   * paper_length lines long. "2": the roll starts 42/360 inch in, and the
   * paper and every page are paper_length + 255/360 inch long, whatever
   * the paper source (page_length is then not used). */
  const char* roll_mode;
} JobParams;

/* One page's settings. */
typedef struct PageParams {
  /* "PHOTO": the colour table for pictures. "GRAPH": the table for
   * graphics (charts, text, line art). "NONE": the printer's colours without
   * colour matching. "AUTO": both PHOTO and GRAPH, chosen pixel by pixel by
   * an attribute plane, so every band must come through libprt_out_at with
   * its plane (see AttributePlane); colour jobs only. In "MONO" jobs PHOTO,
   * GRAPH and NONE print alike. Any other keyword fails the page
   * (kLibprtFailed). */
  const char* color_matching;
  /* "ED", the only halftone method; any other keyword is refused
   * (kLibprtBadOption). */
  const char* halftone;
  /* The six colour adjustments, in this order: [0] lightness, [1] contrast,
   * [2] saturation, [3] red, [4] green, [5] blue. Each -50..+50, 0 leaving
   * the colours as they are. Positive values lighten, raise the contrast
   * or the saturation; red, green and blue add that many levels (of 255)
   * to their channel. A value outside the range fails the page
   * (kLibprtFailed). The page's gamma is 1.8. */
  int32_t adjustments[6];
} PageParams;

/* A band: the next height lines of the page, top line first. Pixels are
 * RGB (three bytes, "COLOR" jobs) or grey (one byte, "MONO" jobs), as the
 * color keyword of JobParams says. Bands may be of any height; the page's
 * lines are those of its bands in the order they arrive. Rows are screened
 * in pairs: bands of an even height give the same stream whatever their
 * height, while a band of odd height ends with a row screened alone (when
 * the print mode has as many output lines as input lines, as 1440x720
 * from 720), so that, for example, bands of one line give another stream
 * than bands of two. The library may convert the pixels in place: the
 * band's contents are undefined after the call. */
typedef struct BandParams {
  /* Pixels per line; only the first page_width of them are printed, and a
   * narrower band leaves the rest of its lines blank. */
  int32_t width;
  /* Bytes from the start of one line to the next: at least the printed
   * pixels' bytes (3 or 1 per pixel), else kLibprtFailed. */
  int32_t bytes_per_line;
  int32_t height; /* lines */
  unsigned char* data;
} BandParams;

/* A band's attribute plane for colour matching "AUTO": one byte per pixel,
 * lines as long as the band's. Attribute 1 prints the pixel through the
 * GRAPH table (graphics), any other value through the PHOTO table
 * (photographs). Other colour-matching modes do not read it. */
typedef struct AttributePlane {
  /* Bytes from one line of the plane to the next: at least the band's
   * printed pixels. */
  int32_t bytes_per_line;
  unsigned char* data;
} AttributePlane;

/* A band with its attribute plane: the fields of BandParams, then the
 * plane, or NULL (as libprt_out). */
typedef struct BandAtParams {
  int32_t width;
  int32_t bytes_per_line;
  int32_t height;
  unsigned char* data;
  const AttributePlane* attributes;
} BandAtParams;

/* The job, as libprt_init hands it out; released by libprt_end. */
typedef struct LibprtHandle LibprtHandle;

/* Opens a job: checks the keywords and sizes, chooses the print mode, loads
 * the resource library and writes the job start to params->stream.
 * kLibprtOk: *out holds the job.
 * kLibprtNoMemory: no memory; *out is left as it was.
 * kLibprtBadOption: a keyword its list does not hold (or NULL), no print
 *   mode for media, resolution, quality, weave and direction, an ink set
 *   without a resource library, a resource library that cannot be loaded
 *   or that another open job's ink set excludes, or sizes that cannot
 *   print; *out is left as it was.
 * kLibprtFailed: a NULL out, params or stream (*out is left as it was), or
 *   the job could not begin, such as a stream that refused the job start:
 *   *out then holds a job that only libprt_end accepts. */
LIBKV418T_API int libprt_init(LibprtHandle** out, const JobParams* params);
/* Begins a page with the given settings (on roll paper a later page
 * continues the first one, whose colour matching and adjustments stay).
 * kLibprtBadOption: a halftone keyword other than "ED".
 * kLibprtWrongState: a page is already open (cut sheets).
 * kLibprtFailed: an unknown colour-matching keyword, an adjustment outside
 *   -50..+50, a NULL handle or params, a page the printer's resources
 *   cannot set up, or a stream error. */
LIBKV418T_API int libprt_page_init(LibprtHandle* handle, const PageParams* params);
/* Prints a band of the open page.
 * kLibprtWrongState: no page is open.
 * kLibprtFailed: a NULL handle or band, a negative size, no data for a band
 *   with pixels, bytes_per_line too short, colour matching "AUTO" (which
 *   needs libprt_out_at), lines the printer can take no more of, or a
 *   stream error. */
LIBKV418T_API int libprt_out(LibprtHandle* handle, const BandParams* band);
/* libprt_out with an attribute plane; results as libprt_out, and
 * kLibprtFailed for an "AUTO" page's band without a usable plane. */
LIBKV418T_API int libprt_out_at(LibprtHandle* handle, const BandAtParams* band);
/* Ends the open page: prints what it still holds and ends the sheet. flag 0
 * is the usual page end. A nonzero flag asks for the printer's other page
 * end, where the printer's parameters give it one: on roll paper the paper
 * is fed on to the cutter instead of ending with a form feed, or the page
 * is ejected by the printer's remote-mode command; a printer with neither
 * ends the page as with 0. On roll paper the page stays open, and the flag
 * of the last call before libprt_end decides how the roll ends.
 * kLibprtWrongState: no page is open. kLibprtFailed: a NULL handle, or the
 * page could not be printed or written. */
LIBKV418T_API int libprt_page_end(LibprtHandle* handle, int flag);
/* Ends the job: ends a page still open, writes the job end, closes the
 * resource library and releases the handle, whatever the result; the
 * handle is not to be used again. Returns the job's first failure, or
 * kLibprtFailed for a NULL handle or when the job end could not be
 * written. */
LIBKV418T_API int libprt_end(LibprtHandle* handle);

#ifdef __cplusplus
}
#endif

/* The records' layout on the 32-bit x86 product, checked where the compiler
 * can (C11 or C++11). */
#if defined(__i386__)
#if defined(__cplusplus) && __cplusplus >= 201103L
#define LIBKV418T_SIZE_CHECK(type, bytes) static_assert(sizeof(type) == (bytes), #type " size")
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define LIBKV418T_SIZE_CHECK(type, bytes) _Static_assert(sizeof(type) == (bytes), #type " size")
#endif
#ifdef LIBKV418T_SIZE_CHECK
LIBKV418T_SIZE_CHECK(JobParams, 68);
LIBKV418T_SIZE_CHECK(PageParams, 32);
LIBKV418T_SIZE_CHECK(BandParams, 16);
LIBKV418T_SIZE_CHECK(AttributePlane, 8);
LIBKV418T_SIZE_CHECK(BandAtParams, 20);
#undef LIBKV418T_SIZE_CHECK
#endif
#endif

#endif /* LIBKV418T_H */
