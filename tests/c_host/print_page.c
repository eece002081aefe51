/* A print filter written in C: includes the installed header, links the
 * installed library through pkg-config and prints one small photo page (a
 * gradient) to the file named by its argument. Exit status 0 when every
 * call returned 0 and the file holds a whole job. */
#include <libkv418t.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Drives the library as an outside C program would: it fills zeroed parameter structs with
   keywords, opens a job and a page, sends a gradient in six bands of 16 lines, closes both, then
   reads the file back and compares its two ends. A failed call clears ok, which skips the
   remaining page calls. Exit status 2 means a wrong argument count or a file that cannot be
   opened, 1 a failed call or a wrong stream. */
#define WIDTH 160
#define LENGTH 96
/* Has to divide LENGTH, because the loop sends full bands only: 96 / 16 = 6. */
#define BAND 16

/* The job header that opens every job and the job end of a cut-sheet job. */
static const unsigned char job_header[] = {0x00, 0x00, 0x00, 0x1B, 0x01, 0x40, 'Q', 'R',  'B',
                                           ' ',  '1',  '2',  '8',  '4',  '.',  '4', 0x0A, 0x40,
                                           'Q',  'R',  'B',  ' ',  ' ',  ' ',  ' ', ' ',  0x0A};
static const unsigned char job_end[] = {0x1B, 0x40, 0x1B, 0x28, 0x52, 0x08, 0x00, 0x00, 0x52,
                                        0x45, 0x4D, 0x4F, 0x54, 0x45, 0x31, 0x49, 0x52, 0x02,
                                        0x00, 0x00, 0x02, 0x4C, 0x44, 0x00, 0x00, 0x4A, 0x45,
                                        0x01, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00};

static int check(const char* call, int result) {
  if (result != kLibprtOk) fprintf(stderr, "%s returned %d\n", call, result);
  return result == kLibprtOk;
}

int main(int argc, char** argv) {
  JobParams job;
  PageParams page;
  BandParams band;
  LibprtHandle* handle = NULL;
  static unsigned char pixels[BAND * WIDTH * 3];
  static unsigned char back[1 << 20];
  FILE* stream;
  size_t size;
  int ok, first, i, x;

  if (argc != 2) return 2;
  /* Opened for update because the same stream is read back at the end. */
  stream = fopen(argv[1], "w+b");
  if (stream == NULL) return 2;
  /* Members not assigned below stay zero or null. */
  memset(&job, 0, sizeof job);
  job.stream = stream;
  job.paper_size = "A4";
  job.color = "COLOR";
  job.resolution = "720";
  job.direction = "OFF";
  job.paper_source = "AUTO";
  job.media = "KVPHOTO";
  job.quality = "PHOTO1440";
  job.paper_width = WIDTH;
  job.paper_length = LENGTH;
  job.page_width = WIDTH;
  job.page_length = LENGTH;
  job.weave = "ON";
  job.ink_set = "CMYK";
  job.roll_mode = "NONE";
  memset(&page, 0, sizeof page);
  page.color_matching = "PHOTO";
  page.halftone = "ED";

  ok = check("libprt_init", libprt_init(&handle, &job));
  ok = ok && check("libprt_page_init", libprt_page_init(handle, &page));
  for (first = 0; ok && first < LENGTH; first += BAND) {
    for (i = 0; i < BAND; ++i)
      for (x = 0; x < WIDTH; ++x) {
        unsigned char* p = pixels + (i * WIDTH + x) * 3;
        /* Dividing by WIDTH - 1 makes the ramp reach both ends: x = 0 gives 0 and x = 159 gives
           255. */
        p[0] = (unsigned char)(x * 255 / (WIDTH - 1));
        p[1] = (unsigned char)((first + i) * 255 / (LENGTH - 1));
        p[2] = 128;
      }
    band.width = WIDTH;
    band.bytes_per_line = WIDTH * 3;
    band.height = BAND;
    band.data = pixels;
    ok = check("libprt_out", libprt_out(handle, &band));
  }
  ok = ok && check("libprt_page_end", libprt_page_end(handle, 0));
  /* The call stands left of && so that an open job is ended even after an earlier failure, while
     ok keeps that failure. */
  if (handle != NULL) ok = check("libprt_end", libprt_end(handle)) && ok;
  if (!ok) return 1;

  /* C requires repositioning between writing and reading on an update stream. */
  rewind(stream);
  size = fread(back, 1, sizeof back, stream);
  fclose(stream);
  /* A full buffer may have cut off the end of the file. The lower bound, 27 + 34 + 1000 = 1061
     bytes, also keeps size - sizeof job_end from wrapping below zero. */
  if (size < sizeof job_header + sizeof job_end + 1000 || size == sizeof back) {
    fprintf(stderr, "unexpected stream size %lu\n", (unsigned long)size);
    return 1;
  }
  if (memcmp(back, job_header, sizeof job_header) != 0 ||
      memcmp(back + size - sizeof job_end, job_end, sizeof job_end) != 0) {
    fprintf(stderr, "the stream does not hold a whole job\n");
    return 1;
  }
  printf("printed a page: %lu bytes\n", (unsigned long)size);
  return 0;
}
