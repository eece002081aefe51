// Upgrade of job settings records to version 5.
#include "job/settings_upgrade.h"

int upgrade_job_settings(const JobSettings* in, JobSettings* out) {
  if (in == nullptr || out == nullptr || in->version == 0) return 0;
  const uint16_t v = in->version;

  // Field by field rather than by byte offsets, so that the native build,
  // whose pointers are wider, reads the same fields.
  JobSettings s = {};
  s.version = 5;
  s.pixel_format = in->pixel_format;
  s.ink_set_code = in->ink_set_code;
  s.input_x_dpi = in->input_x_dpi;
  s.input_y_dpi = in->input_y_dpi;
  s.output_x_dpi = in->output_x_dpi;
  s.output_y_dpi = in->output_y_dpi;
  s.paper_width = in->paper_width;
  s.paper_length = in->paper_length;
  s.page_width = in->page_width;
  s.page_length = in->page_length;
  s.page_width2 = in->page_width2;
  s.page_length2 = in->page_length2;
  s.left_offset = in->left_offset;
  s.top_margin = in->top_margin;
  s.media_code = in->media_code;
  s.bits_per_dot = in->bits_per_dot;
  s.copies = in->copies;
  s.option_a = in->option_a;
  s.option_b = in->option_b;
  s.reserved = in->reserved;
  s.paper_source = in->paper_source;
  s.paper_size = in->paper_size;
  s.mode_variant = in->mode_variant;

  s.raw_data = v >= 2 ? in->raw_data : nullptr;
  s.ink_set = v >= 3 ? in->ink_set : in->ink_set_code;
  s.roll_mode = v >= 3 ? in->roll_mode : nullptr;
  if (v >= 4) {
    s.extra_key = in->extra_key;
    s.head_offset = in->head_offset;
    s.ext = in->ext;
    s.job_name = in->job_name;
  }
  s.size_override = v >= 5 ? in->size_override : nullptr;
  *out = s;
  return 1;
}
