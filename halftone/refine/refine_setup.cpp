// The Refine engine's open and its three set-up stages: ink tables on the
// 64-point grid, grid weights, dither matrix, dot-size curve.
#include <cstring>

#include "halftone/refine/dither_matrix.h"
#include "halftone/refine/dot_size_curve.h"
#include "halftone/refine/refine_work.h"
#include "halftone/refine/resource_read.h"
#include "platform/platform.h"

namespace {

// Builds the work record and takes it through its set-up, one stage per refine_set_resource call.
// The first stage needs no data and makes the context, ink tables and grid weights; the second
// loads the dither matrix; the third runs only if a dot-size curve was found. Each stage names the
// resource for the next call, and the record's stage and ready fields hold the progress. Once
// ready leaves 0, through completion or failure, further calls are refused. This resampler pointer
// is shared by all records.
RefineLutExpander g_lut_expander = expand_lut_64;

// Bytes per entry that the expanded tables of an ink count may have: every
// entry must fit the 8 bytes a table holds per entry and carry all channels
// the kernels read.
bool entry_size_fits(int32_t ink_count, int32_t entry_size) {
  switch (ink_count) {
    case 4:
      return entry_size >= 4 && entry_size <= 8;
    case 6:
      return entry_size >= 6 && entry_size <= 8;
    case 7:
      // Seven channels are enough: the eighth byte of an entry is never read.
      return entry_size >= 7 && entry_size <= 8;
    default:
      // Other counts, such as 3 for ink set 2, may pass here, but unpack_luts leaves their tables
      // as bytes.
      return entry_size >= ink_count && entry_size <= 8;
  }
}

// The 64 node positions of the first axis: from 0, strictly ascending, to 255.
bool grid_nodes_usable(const ColorLut3D& lut) {
  if (lut.grid_count[0] != kLutPoints || lut.grid_nodes[0][0] != 0 ||
      lut.grid_nodes[0][kLutPoints - 1] != 255) {
    return false;
  }
  // build_grid_weights walks the nodes once, upwards. It would stick at a repeated or falling node
  // and give index and weight 0 to every higher value.
  for (int i = 1; i < kLutPoints; ++i) {
    if (lut.grid_nodes[0][i] <= lut.grid_nodes[0][i - 1]) return false;
  }
  return true;
}

uint32_t pack_word(const uint8_t* b0, const uint8_t* b1, const uint8_t* b2, const uint8_t* b3) {
  // The first byte lands in the top bits on any host: bytes 1, 2, 3, 4 give 0x01020304.
  return static_cast<uint32_t>(*b0) << 24 | static_cast<uint32_t>(*b1) << 16 |
         static_cast<uint32_t>(*b2) << 8 | *b3;
}

int32_t stage0(RefineWorkStruct* work, int32_t* next_id) {
  // Blocks obtained before a later failure stay in the record's table, where Close frees them.
  int32_t result = memblock_alloc(&work->blocks[kContextBlock], sizeof(HalftoneContext));
  if (result != 0) return result;
  HalftoneContext* ctx = static_cast<HalftoneContext*>(work->blocks[kContextBlock].pointer);
  work->context = ctx;
  result = memblock_alloc(&work->blocks[kInkLutBlock],
                          static_cast<uint32_t>(work->lut_count) * kInkLutBytes);
  if (result != 0) return result;
  uint8_t* tables = static_cast<uint8_t*>(work->blocks[kInkLutBlock].pointer);
  ctx->luts[0] = reinterpret_cast<uint32_t*>(tables);
  // With a single table both pointers name the same memory, so a lookup through either one works.
  ctx->luts[1] = reinterpret_cast<uint32_t*>(work->lut_count == 2 ? tables + kInkLutBytes : tables);

  ctx->ratio = resolution_ratio(work->options.x_dpi, work->options.y_dpi);
  if (ctx->ratio == 4) return kRefineBadResource;
  ctx->ink_count = ink_count_for_set(work->options.ink_set);
  if (ctx->ink_count == 0) return kRefineBadResource;
  // The expanded tables hold at most 8 bytes per entry.
  const int32_t entry_size = work->lut0.channel_count;
  // Checked before the expander writes channel_count bytes per entry. Both tables must agree
  // because unpack_luts takes one entry size for the two.
  if (!entry_size_fits(ctx->ink_count, entry_size) ||
      (work->lut_count == 2 && work->lut1.channel_count != entry_size)) {
    return kRefineBadResource;
  }

  result = g_lut_expander(work, 0);
  if (result != 0) return result;
  if (work->lut_count == 2) {
    result = g_lut_expander(work, 1);
    if (result != 0) return result;
  } else {
    // Copied after the expansion, so that lut1 also carries the 64-point grid.
    std::memcpy(&work->lut1, &work->lut0, sizeof work->lut1);
  }
  // This has to follow the expander, which replaces the node positions being tested.
  if (!grid_nodes_usable(work->lut0)) return kRefineBadResource;

  uint8_t* const byte_tables[2] = {reinterpret_cast<uint8_t*>(ctx->luts[0]),
                                   reinterpret_cast<uint8_t*>(ctx->luts[1])};
  // Passing lut_count matters: with one table the two pointers are equal, and a second pass would
  // repack words that are already unpacked.
  unpack_luts(byte_tables, work->lut_count, ctx->ink_count, entry_size);
  build_grid_weights(work->lut0.grid_nodes[0], ctx);

  *next_id = ctx->ratio == 0 ? kMatrixIdEqual : ctx->ratio == 1 ? kMatrixIdTall : kMatrixIdWide;
  return 0;
}

int32_t stage1(RefineWorkStruct* work, const uint8_t* data, int32_t* next_id) {
  HalftoneContext* ctx = work->context;
  const int32_t result = load_dither_matrix(ctx, &work->blocks[kMatrixBlock], data);
  if (result != 0) return result;
  // Identity thresholds serve when no curve follows; stage 2 overwrites them.
  for (int v = 0; v < kInkValues; ++v) ctx->binary_thresholds.value[v] = v;
  const int32_t id = find_dot_curve_id(work->lut0);
  if (work->options.bits_per_dot == 2) {
    // The two-bit kernels need a dot-size curve.
    if (id < 0) return kRefineBadResource;
    *next_id = id;
    return 0;
  }
  *next_id = id < 0 ? -1 : id;
  // With a curve still to load, ready stays 0 so that the next call can reach stage 2.
  if (id < 0) work->ready = 1;
  return 0;
}

int32_t stage2(RefineWorkStruct* work, const uint8_t* data, int32_t* next_id) {
  HalftoneContext* ctx = work->context;
  const int32_t result = read_dot_size_curve(data, ctx->dot_amounts, ctx->dot_thresholds);
  if (result != 0) return result;
  // One-bit screening uses just the third amount of each curve row as its threshold.
  for (int v = 0; v < kInkValues; ++v) ctx->binary_thresholds.value[v] = ctx->dot_amounts[v][2];
  *next_id = -1;
  work->ready = 1;
  return 0;
}

}  // namespace

void refine_set_lut_expander(RefineLutExpander expander) {
  g_lut_expander = expander != nullptr ? expander : expand_lut_64;
}

int32_t refine_check_options(const ConversionOptions* options) {
  // Ink sets 0 and 5 are refused here although ink_count_for_set knows them. An unknown code
  // passes and fails later, in stage 0.
  if (options->pixel_format == 0 || options->ink_set == 0 || options->ink_set == 5 ||
      (options->bits_per_dot != 1 && options->bits_per_dot != 2)) {
    return kRefineBadOptions;
  }
  return 0;
}

int32_t refine_open(const ConversionOptions* options, const ColorLut3D* const* luts,
                    int32_t* next_id, RefineWorkStruct** out) {
  // Checking before the allocation means a refusal has nothing to free.
  int32_t result = refine_check_options(options);
  if (result != 0) return result;
  void* handle = handle_alloc(sizeof(RefineWorkStruct));
  if (handle == nullptr) return kMemAllocFailed;
  auto* work = static_cast<RefineWorkStruct*>(handle_lock(handle));
  if (work == nullptr) {
    handle_free(handle);
    return kMemLockFailed;
  }
  work->own_handle = handle;
  std::memcpy(&work->options, options, sizeof work->options);
  work->options.line_width += 1;
  // This is a shallow copy: the block behind extra_block must stay valid until stage 1 has looked
  // for the curve id in it.
  std::memcpy(&work->lut0, luts[0], sizeof work->lut0);
  if (luts[1] != nullptr) {
    std::memcpy(&work->lut1, luts[1], sizeof work->lut1);
    work->lut_count = 2;
  } else {
    work->lut_count = 1;
  }
  init_workstruct(work->blocks);
  work->method = options->bits_per_dot == 1 ? kMethodOneBit : kMethodTwoBit;
  *out = work;
  *next_id = luts[0]->halftone_id;
  return 0;
}

int32_t refine_set_resource(RefineWorkStruct* work, const uint8_t* data, int32_t* next_id) {
  if (work->options.bits_per_dot != 1 && work->options.bits_per_dot != 2) return kRefineBadOptions;
  // Counted before the ready test, so a refused call also advances the stage;
  // Refine_HalftoneSetResource relies on this when it seeds.
  const int32_t stage = ++work->stage;
  // A call after the set-up has completed or failed is refused.
  if (work->ready != 0) return kRefineBadResource;
  // Stages write to a local id, so *next_id changes only on success.
  int32_t id = *next_id;
  int32_t result;
  switch (stage) {
    case 1:
      result = stage0(work, &id);
      break;
    case 2:
      result = data == nullptr ? kRefineMissingData : stage1(work, data, &id);
      break;
    case 3:
      result = data == nullptr ? kRefineMissingData : stage2(work, data, &id);
      break;
    default:
      result = kRefineBadResource;
      break;
  }
  if (result != 0) {
    // Failure is final for this record; the caller has to close it and open another.
    work->ready = -1;
    return result;
  }
  *next_id = id;
  return 0;
}

int32_t resolution_ratio(int32_t x, int32_t y) {
  // Widened so that doubling or quadrupling cannot overflow. Only exact ratios count: 2400 by 600
  // gives 3, but 600 by 2400 gives 4, which stage 0 refuses.
  const int64_t x64 = x, y64 = y;
  if (x64 == y64) return 0;
  if (x64 == 2 * y64) return 2;
  if (x64 == 4 * y64) return 3;
  if (2 * x64 == y64) return 1;
  return 4;
}

int32_t ink_count_for_set(int32_t ink_set) {
  switch (ink_set) {
    case 0:
      return 1;
    case 1:
      return 4;
    case 2:
      return 3;
    case 3:
      return 6;
    case 4:
      return 7;
    case 5:
      return 4;
    case 6:
      return 7;
    default:
      return 0;
  }
}

void unpack_luts(uint8_t* const* luts, int32_t lut_count, int32_t ink_count, int32_t entry_size) {
  if (ink_count != 4 && ink_count != 6 && ink_count != 7) return;
  const size_t es = static_cast<size_t>(entry_size);
  for (int t = 0; t < lut_count; ++t) {
    uint8_t* table = luts[t];
    auto* words = reinterpret_cast<uint32_t*>(table);
    if (ink_count == 4) {
      // Words never overtake the entries still to be read (entry_size >= 4).
      for (size_t k = 0; k < kInkLutEntries; ++k) {
        const uint8_t* b = table + k * es;
        // The word is complete before it is stored, because with 4-byte entries it overwrites the
        // very bytes it was built from.
        const uint32_t w = pack_word(b, b + 1, b + 2, b + 3);
        std::memcpy(&words[k], &w, 4);
      }
      continue;
    }
    // Two words per entry: narrower entries (6 or 7 bytes) are first moved to
    // the end of the table so that the wider output never overtakes unread
    // input; missing bytes read as 0.
    const uint8_t* source = table;
    if (es < 8) {
      const size_t bytes = es * kInkLutEntries;
      source = table + kInkLutEntries * 8 - bytes;
      // The ranges overlap, hence memmove. For N entries of 6 bytes the source starts at 2N; after
      // entry k the output ends at 8(k + 1), which does not pass the next unread byte at 2N + 6(k
      // + 1).
      std::memmove(table + kInkLutEntries * 8 - bytes, table, bytes);
    }
    for (size_t k = 0; k < kInkLutEntries; ++k) {
      uint8_t b[8] = {};
      std::memcpy(b, source + k * es, es);
      const uint32_t w0 = pack_word(&b[0], &b[1], &b[2], &b[3]);
      // Bytes 4 and 5 swap places, and readers of the table must allow for it. Entry bytes 1 to 8
      // give 0x06050708 for seven inks and 0x06050000 for six.
      const uint32_t w1 =
          ink_count == 7 ? pack_word(&b[5], &b[4], &b[6], &b[7])
                         : static_cast<uint32_t>(b[5]) << 24 | static_cast<uint32_t>(b[4]) << 16;
      std::memcpy(&words[2 * k], &w0, 4);
      std::memcpy(&words[2 * k + 1], &w1, 4);
    }
  }
}

void build_grid_weights(const uint8_t* n, HalftoneContext* ctx) {
  int k = 0;
  for (int v = 0; v < 256; ++v) {
    int32_t index = 0, weight = 0;
    // k is the next node not yet reached, and it moves on only when v equals that node.
    if (k < kLutPoints && v == n[k]) {
      index = k;
      weight = 255;
      ++k;
    } else if (k > 0 && k < kLutPoints && v < n[k]) {
      index = k - 1;
      // The weight is the lower node's share and falls towards the upper one: between nodes 0 and
      // 4, v = 1 gives 3 * 255 / 4 = 191 and v = 3 gives 63.
      weight = (n[k] - v) * 255 / (n[k] - n[k - 1]);
    }
    ctx->grid_index[v] = index;
    ctx->grid_weight[v] = weight;
    // The same pair is kept in split and joined form, and the two must stay equal; the one-bit
    // kernels read the joined one.
    ctx->grid[v] = {index, weight};
  }
}

int32_t find_dot_curve_id(const ColorLut3D& lut) {
  // Id 0 names the profile index, never a curve: like a negative id it means
  // the table carries none, and the extra block is consulted.
  if (lut.dot_curve_id > 0) return lut.dot_curve_id;
  if (lut.extra_block == nullptr) return -1;
  return parse_extra_block_id(lut.extra_block);
}

int32_t parse_extra_block_id(const uint8_t* block) {
  const uint32_t length = read_le32(block);
  if (length <= 3) return -1;
  int32_t id;
  switch (read_le16(block + 4)) {
    case 1:
      id = read_le16s(block + 6);
      break;
    case 2:
      id = read_le16s(block + 16);
      break;
    case 3:
      // The id occupies bytes 20 and 21, so this layout needs a length of at least 22.
      if (length < 22) return -1;
      id = read_le16s(block + 20);
      break;
    default:
      return -1;
  }
  // The field is signed: bytes FF FF read as -1, and every negative id is reported as -1, meaning
  // no curve.
  return id < 0 ? -1 : id;
}
