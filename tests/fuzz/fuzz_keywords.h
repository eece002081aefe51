// The keyword options of a fuzzed job, read from the input as libprt_init
// takes them. The order of the reads is part of every committed seed.
#pragma once

#include "api/libkv418t.h"
#include "api/option_tables.h"
#include "tests/fuzz/fuzz_input.h"

namespace kvfuzz {

// A keyword of the table.
inline const char* table_keyword(Input& in, int table) {
  const OptionEntry* t = option_tables[table];
  uint32_t n = 0;
  while (t[n].keyword != nullptr) ++n;
  return t[in.below(n)].keyword;
}

// The keywords from the paper size to the roll mode, then the margins and the
// paper's width and length: word picks a keyword of a table, ink_set the ink
// set. The page's width and length are left to the caller.
template <typename Word, typename InkSet>
void read_job_options(Input& in, JobParams& params, Word word, InkSet ink_set) {
  params.stream = null_stream();
  params.paper_size = word(in, kPaperSizeOptions);
  params.color = word(in, kColorModeOptions);
  params.resolution = word(in, kResolutionOptions);
  params.direction = word(in, kDirectionOptions);
  params.paper_source = word(in, kPaperSourceOptions);
  params.media = word(in, kMediaTypeOptions);
  params.quality = word(in, kQualityOptions);
  params.weave = word(in, kWeaveOptions);
  params.ink_set = ink_set(in);
  params.roll_mode = word(in, kRollModeOptions);
  params.left_margin = in.size_value(300);
  params.top_margin = in.size_value(300);
  params.paper_width = in.size_value(800);
  params.paper_length = in.size_value(600);
}

}  // namespace kvfuzz
