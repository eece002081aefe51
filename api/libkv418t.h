/* libkv418t: the keyword job interface of the printer driver library.
 *
 * A print filter fills the records below and calls, in this order:
 * libprt_init once, then per page libprt_page_init, any number of
 * libprt_out / libprt_out_at (bands from the top of the page down) and
 * libprt_page_end, and finally libprt_end. Every call returns one of the
 * LibprtResult values. Usable from C99 and C++.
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

/* The job's keywords (NUL-terminated, compared exactly) and sizes. */
typedef struct JobParams {
  FILE* stream;             /* every byte of the job is written here */
  const char* paper_size;   /* "A4", "LT", ... */
  const char* color;        /* "COLOR" or "MONO" */
  const char* resolution;   /* input resolution in dpi, both directions: "120", "360", "720" */
  const char* direction;    /* "OFF" or "ON" */
  const char* paper_source; /* "AUTO", "ROLL", "TROLL", "T4AUTO" */
  const char* media;        /* "PLAIN", "VQN", ... */
  const char* quality;      /* "DRAFT" ... "SPHOTO2880" */
  int32_t left_margin;      /* input pixels */
  int32_t top_margin;       /* input lines */
  int32_t paper_width;      /* input pixels */
  int32_t paper_length;     /* input lines */
  int32_t page_width;       /* input pixels of the raster the host sends */
  int32_t page_length;      /* input lines of the raster the host sends */
  const char* weave;        /* "OFF", "ON", "SUPER" */
  const char* ink_set;      /* "DEFAULT", "CMYK", "CMYKcmDY", ... */
  const char* roll_mode;    /* "NONE", "1", "2" */
} JobParams;

/* One page's keywords and colour adjustments. */
typedef struct PageParams {
  const char* color_matching; /* "PHOTO", "GRAPH", "AUTO", "NONE" */
  const char* halftone;       /* "ED" */
  int32_t adjustments[6];     /* -50..+50 each */
} PageParams;

/* A band: RGB pixels (colour jobs) or grey bytes (monochrome jobs), top line
 * first. The library may convert the pixels in place. */
typedef struct BandParams {
  int32_t width; /* pixels */
  int32_t bytes_per_line;
  int32_t height; /* lines */
  unsigned char* data;
} BandParams;

/* A band's attribute plane, one byte per pixel. */
typedef struct AttributePlane {
  int32_t bytes_per_line;
  unsigned char* data;
} AttributePlane;

typedef struct BandAtParams {
  int32_t width;
  int32_t bytes_per_line;
  int32_t height;
  unsigned char* data;
  const AttributePlane* attributes;
} BandAtParams;

/* The job, as libprt_init hands it out; released by libprt_end. */
typedef struct LibprtHandle LibprtHandle;

/* Once a call of a job has failed, every later call of that job returns
 * that failure, also those that succeed on their own; the job still goes on
 * to its end. Jobs of one process share the resource library: while a job
 * is open, a job whose ink set needs the other library gets kLibprtBadOption. */

LIBKV418T_API int libprt_init(LibprtHandle** out, const JobParams* params);
LIBKV418T_API int libprt_page_init(LibprtHandle* handle, const PageParams* params);
LIBKV418T_API int libprt_out(LibprtHandle* handle, const BandParams* band);
LIBKV418T_API int libprt_out_at(LibprtHandle* handle, const BandAtParams* band);
/* flag nonzero selects the other page-end mode of the printer. */
LIBKV418T_API int libprt_page_end(LibprtHandle* handle, int flag);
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
