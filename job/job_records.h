// Records of the lower job interface: the versioned job settings and the
// records they point to, the output record and the page-end record.
#pragma once

#include <cstdint>

#include "output/spooler.h"
#include "platform/ilp32.h"

// Raw bytes sent unchanged at the end of the remote-mode job settings.
struct RawDataRecord {
  const uint8_t* data;  // NULL = nothing to send
  int32_t length;       // byte count; 0 or less sends nothing
};
KV_ILP32_SIZE(RawDataRecord, 8);

// Roll-paper settings built by libprt_init for roll modes 1 and 2.
struct RollModeRecord {
  uint16_t version;      // 1
  uint16_t mode;         // roll mode 1 or 2 (the job start also knows 3)
  int32_t start_offset;  // input lines
  int32_t length;        // input lines
};
KV_ILP32_SIZE(RollModeRecord, 12);

// Optional extension options of a job (copied by the job configuration).
struct ExtSettingsRecord {
  uint16_t version;  // 0 = absent
  uint32_t flags;    // bit n: option n is present (bits 0..6)
  int32_t option0;   // renderer settings
  int16_t option1;   // remote SN kind 0x82 offset
  int16_t option2;   // remote DR kind 0 / 64 offset, in hundreds
  uint16_t option3;  // remote PH value
  uint16_t option4;  // remote SN kind 5 scale, percent
  int32_t option5;   // parameter-table key code 14
  int16_t option6;   // remote DR kind 1 offset
};
KV_ILP32_SIZE(ExtSettingsRecord, 28);
KV_ILP32_OFFSET(ExtSettingsRecord, option5, 20);
KV_ILP32_OFFSET(ExtSettingsRecord, option6, 24);

// Job name texts and parameter-table key bytes.
struct JobNameRecord {
  uint16_t version;          // 0 = absent
  const uint8_t* key_bytes;  // up to 7 bytes for key codes 15..21
  int32_t key_count;         // 1..7, anything else ignores the key bytes
  const char* first_text;    // sent with remote "JU"
  int32_t first_length;      // -2 = absent
  const char* second_text;   // sent with remote "JS"
  int32_t second_length;     // -2 = absent
};
KV_ILP32_SIZE(JobNameRecord, 28);

// Size override, used only with option B bit 16.
struct SizeOverrideRecord {
  int32_t reserved;      // word 0, not read
  int32_t width1;        // first size pair: page width, input pixels
  int32_t length1;       // first size pair: page length, input lines
  int32_t width2;        // second size pair: page width
  int32_t length2;       // second size pair: page length
  int32_t start_column;  // band writer start-column offset, input pixels
  int32_t initial_skip;  // band writer initial skip, input lines
};
KV_ILP32_SIZE(SizeOverrideRecord, 28);

// The versioned job settings record; version 5 is current.
struct JobSettings {
  uint16_t version;                         // 1..5; 0 = not usable; above 5 read as 5
  int32_t pixel_format;                     // source pixel format of the bands
  int32_t ink_set_code;                     // 0 mono, 1 CMYK, 3 CMYKcm, 4 CMYKcmDY, 6 CMYKcmLK
  int32_t input_x_dpi;                      // input x resolution
  int32_t input_y_dpi;                      // input y resolution
  int32_t output_x_dpi;                     // output x resolution
  int32_t output_y_dpi;                     // output y resolution
  int32_t paper_width;                      // input pixels
  int32_t paper_length;                     // input lines
  int32_t page_width;                       // first size pair, input pixels
  int32_t page_length;                      // first size pair, input lines
  int32_t page_width2;                      // second size pair (option B bit 4)
  int32_t page_length2;                     // second size pair
  int32_t left_offset;                      // left offset of the raster, input pixels
  int32_t top_margin;                       // input lines
  int32_t media_code;                       // media code
  int32_t bits_per_dot;                     // 1 or 2
  int32_t copies;                           // copies
  uint32_t option_a;                        // bits 0-1 weave (on, super), bit 2 direction
  uint32_t option_b;                        // paper and output flags; bit 31 must be set
  int32_t reserved;                         // 0
  int32_t paper_source;                     // paper source code
  int32_t paper_size;                       // paper size code
  int16_t mode_variant;                     // band writer mode-variant selector, -1 = none
  const RawDataRecord* raw_data;            // since version 2
  int32_t ink_set;                          // since 3: ink set value of the keyword
  const RollModeRecord* roll_mode;          // since 3
  int32_t extra_key;                        // since 4: parameter-table key code 12
  const char* head_offset;                  // since 4: head-offset option string
  const ExtSettingsRecord* ext;             // since 4
  const JobNameRecord* job_name;            // since 4
  const SizeOverrideRecord* size_override;  // since 5
};
KV_ILP32_SIZE(JobSettings, 128);
KV_ILP32_OFFSET(JobSettings, mode_variant, 92);
KV_ILP32_OFFSET(JobSettings, raw_data, 96);
KV_ILP32_OFFSET(JobSettings, ink_set, 100);
KV_ILP32_OFFSET(JobSettings, extra_key, 108);
KV_ILP32_OFFSET(JobSettings, size_override, 124);

// The host's output: a write function and its user value.
struct OutputSink {
  int32_t reserved[4];  // 0
  OutputWriteFn write;  // nonzero = success
  void* user;           // passed to write
};
KV_ILP32_SIZE(OutputSink, 24);

// How a page ends; the mode goes to the sequencer's page-end mode.
struct PageEndRecord {
  uint16_t version;  // 1
  int32_t mode;      // page-end mode (the keyword interface gives 0 or 1)
};
KV_ILP32_SIZE(PageEndRecord, 8);
