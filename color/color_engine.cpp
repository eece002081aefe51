// The colour engine: open, the resource steps that build the page's table,
// lock, unlock, size and close.
#include "color/color_engine.h"

#include <cstring>
#include <new>

#include "color/color_context.h"
#include "color/ink_id_correction.h"
#include "color/profile_common.h"
#include "color/table_passes.h"
#include "platform/platform.h"

namespace {

// Step states; from kStateCorrection on the state counts ink-ID resources.
enum State : int32_t {
  kStateIndex = 1,
  kStatePrelut1 = 2,
  kStatePrelut2 = 3,
  kStateMatrix = 4,
  kStateProfile = 5,
  kStateCorrection = 6,
};

// Stands for an absent id in the index row, and in *next_id for the end of the set-up.
constexpr int32_t kNoResource = -1;
constexpr uint8_t kTaggedFormat = 0x35;
constexpr uint8_t kFourInputFormat = 128;
constexpr int32_t kGraphType = 2;

// Handle blocks made by open, in order, released in reverse on failure.
struct OpenBlocks {
  // A null data entry marks a block that was allocated but not locked; ReleaseAll then frees it
  // without an unlock.
  void* handle[5] = {};
  void* data[5] = {};
  int count = 0;
  void ReleaseAll() {
    for (int i = count - 1; i >= 0; --i) {
      if (data[i]) handle_unlock(handle[i]);
      handle_free(handle[i]);
    }
  }
};

int32_t open_engine(const ColorConvParams* params, const ConversionOptions* options,
                    int32_t* next_id, ColorConvContext** out) {
  *next_id = 0;
  *out = nullptr;
  if (color_conv_check() != 0 || !params || !options) return kColorBadParams;

  // The order fixes the indices used below: 0 context, 1 table, 2 and 3 pre-LUTs, 4 grey curve.
  const size_t sizes[5] = {sizeof(ColorConvContext), sizeof(ColorLut3D), sizeof(ClutTable),
                           sizeof(ClutTable), sizeof(GreyCurve)};
  OpenBlocks blocks;
  for (int i = 0; i < 5; ++i) {
    blocks.handle[i] = handle_alloc(sizes[i]);
    if (!blocks.handle[i]) {
      blocks.ReleaseAll();
      return kColorAllocFailed;
    }
    // Counted before the lock is tried, so that after a failed lock ReleaseAll still frees this
    // block.
    ++blocks.count;
    blocks.data[i] = handle_lock(blocks.handle[i]);
    if (!blocks.data[i]) {
      blocks.ReleaseAll();
      return kColorLockFailed;
    }
  }
  auto* ctx = static_cast<ColorConvContext*>(blocks.data[0]);
  auto* lut = static_cast<ColorLut3D*>(blocks.data[1]);
  ctx->own_handle = blocks.handle[0];
  ctx->lut = lut;
  ctx->lut_handle = blocks.handle[1];
  lut->own_handle = blocks.handle[1];
  for (int i = 0; i < 2; ++i) {
    ctx->prelut_handle[i] = blocks.handle[2 + i];
    ctx->prelut[i] = static_cast<ClutTable*>(blocks.data[2 + i]);
  }
  // The grey curve is hung on the table at once, so that close releases it
  // whatever step the set-up stops at.
  lut->grey_curve_handle = blocks.handle[4];
  lut->grey_curve = static_cast<GreyCurve*>(blocks.data[4]);
  lut->grey_curve->values_handle = nullptr;
  // The copies are shallow: params.tags still points at the caller's table, which
  // color_apply_density_curve reads at the end of the set-up, so that table must stay valid until
  // then.
  std::memcpy(&ctx->params, params, sizeof ctx->params);
  std::memcpy(&ctx->options, options, sizeof ctx->options);

  // Method 0 runs as method 3 with GRAPH matching. The method itself is rewritten too, so the test
  // for method 3 in profile_step also holds for these jobs.
  if (ctx->options.halftone_method == 0) {
    ctx->options.halftone_method = 3;
    ctx->params.matching_type = kGraphType;
  }
  // GRAPH matching (type 2) is looked up as kind 4; other types are their own kind. Later tests
  // override earlier ones, so pixel format 0 gives kind 0 whatever page_reserved says.
  // page_reserved 1 changes the kind but not matching_type, so it does not switch the GRAPH pass
  // on.
  int32_t kind = ctx->params.matching_type == kGraphType ? 4 : ctx->params.matching_type;
  if (ctx->params.page_reserved == 1) kind = 4;
  if (ctx->params.page_reserved == 4) {
    kind = 0;
    ctx->params.matching_type = 0;
  }
  if (ctx->options.pixel_format == 0) {
    kind = 0;
    ctx->params.matching_type = 0;
  }
  ctx->index_kind = static_cast<int16_t>(kind);
  ctx->state = kStateIndex;
  *out = ctx;
  return 0;
}

// Asks the first of pre-LUT 2, matrix and profile that the row names.
void ask_after_prelut1(ColorConvContext* ctx, int32_t* next_id) {
  // The state and *next_id must change together, because step decides from the state alone how to
  // read the next resource.
  if (ctx->prelut2_id != kNoResource) {
    ctx->state = kStatePrelut2;
    *next_id = ctx->prelut2_id;
  } else if (ctx->matrix_id != kNoResource) {
    ctx->state = kStateMatrix;
    *next_id = ctx->matrix_id;
  } else {
    ctx->state = kStateProfile;
    *next_id = ctx->profile_id;
  }
}

int32_t index_step(ColorConvContext* ctx, const uint8_t* data, int32_t* next_id) {
  ctx->state = kStatePrelut1;
  const int32_t profile = color_select_profile(ctx, data);
  *next_id = profile;
  // Profile 41237, for example, gives the base 41000.
  ctx->id_base = profile / 1000 * 1000;
  // The error is only noted here: *next_id is still filled in below, so a caller must look at the
  // result before the id.
  const int32_t result = profile == 0 ? kColorBadResource : profile < 0 ? kColorAllocFailed : 0;
  if (ctx->prelut1_id != kNoResource) {
    // An id of 0 means that there is no first pre-LUT after all, and the choice goes on as if the
    // row had named none.
    const int32_t id = color_prelut1_id(ctx);
    if (id != 0) {
      *next_id = id;
      return result;
    }
  }
  ask_after_prelut1(ctx, next_id);
  return result;
}

int32_t profile_step(ColorConvContext* ctx, const uint8_t* data, int32_t* next_id) {
  // Whatever follows the profile belongs to the ink-ID correction, so the state moves on before
  // the load.
  ctx->state = kStateCorrection;
  ctx->format_byte = data[15];
  const int32_t loaded = data[15] == kTaggedFormat ? color_load_tagged_profile(ctx, data)
                                                   : color_load_legacy_profile(ctx, data);
  if (loaded != 0) return loaded;
  // In force during the table passes; the switch below puts the page's own layout in its place,
  // and a pixel format without a case keeps this one.
  ctx->layout = {4, {1, 2, 3}};
  // The passes address the table with three inputs; four-input tables are
  // used as loaded, as format 128 ones always are.
  if (ctx->format_byte != kFourInputFormat && ctx->lut->grid_count[3] == 1) {
    if (ctx->params.matching_type == kGraphType) {
      if (int32_t rc = color_graph_pass(ctx)) return rc;
    }
    if (int32_t rc = color_rebuild_lut(ctx)) return rc;
  }
  // The tone record changes nothing in the table; its result does not matter.
  color_apply_tone_record(ctx);
  // The result can be dropped: the limit completes its map before it writes, so a failure leaves
  // the table as it was.
  if (ctx->halftone_id >= 300 && ctx->halftone_id <= 399 && ctx->options.reserved1 <= 1 &&
      ctx->options.halftone_method == 3)
    color_apply_density_limit(ctx);
  // Comes after the limit, so that the black amounts are read from the limited table.
  color_build_black_table(ctx);
  // Each layout is the stride, then the byte offset of each input: format 2 takes the first input
  // from byte 2 and the third from byte 0, while formats 3 and 7 skip the first and the last of
  // four bytes.
  switch (ctx->options.pixel_format) {
    case 1:
      ctx->layout = {3, {0, 1, 2}};
      break;
    case 2:
      ctx->layout = {3, {2, 1, 0}};
      break;
    case 3:
      ctx->layout = {4, {1, 2, 3}};
      break;
    case 7:
      ctx->layout = {4, {0, 1, 2}};
      break;
    default:
      break;
  }
  IdCorrection* correction = nullptr;
  if (int32_t rc = id_correction_open(ctx, &ctx->params, &ctx->options, next_id, &correction))
    return rc;
  // The context holds the correction from here on, so close_engine can release it if the set-up
  // goes no further.
  ctx->correction = correction;
  if (*next_id != kNoResource) return 0;  // the density curve follows the correction
  // No correction resource is wanted: the correction is closed without id_correction_finish, and
  // the set-up ends with the density curve in this same call.
  id_correction_close(correction);
  ctx->correction = nullptr;
  return color_apply_density_curve(ctx);
}

// One ink-ID correction resource; the correction's last step ends the set-up.
int32_t correction_step(ColorConvContext* ctx, const uint8_t* data, int32_t* next_id) {
  auto* correction = static_cast<IdCorrection*>(ctx->correction);
  // Reached without a correction when, for example, a resource arrives after the set-up has ended.
  if (!correction) return kColorBadResource;
  ++ctx->state;
  const int32_t rc = id_correction_set_resource(correction, data, next_id);
  if (rc == 0 && *next_id != kNoResource) return 0;
  // The correction reaches the table only if its last resource was accepted, and before the
  // density curve, which then works on the corrected entries. It is closed either way, and
  // clearing the pointer keeps close_engine from closing it again.
  if (rc == 0) id_correction_finish(correction, ctx->lut);
  id_correction_close(correction);
  ctx->correction = nullptr;
  return rc != 0 ? rc : color_apply_density_curve(ctx);
}

// A failed pre-LUT or matrix load returns before the state and *next_id are changed; the index and
// profile steps advance the state first.
int32_t step(ColorConvContext* ctx, const uint8_t* data, int32_t* next_id) {
  switch (ctx->state) {
    case kStateIndex:
      return index_step(ctx, data, next_id);
    case kStatePrelut1:
      if (int32_t rc = color_load_prelut(ctx, data, ctx->prelut[0])) return rc;
      ask_after_prelut1(ctx, next_id);
      return 0;
    case kStatePrelut2:
      if (int32_t rc = color_load_prelut(ctx, data, ctx->prelut[1])) return rc;
      if (ctx->matrix_id != kNoResource) {
        ctx->state = kStateMatrix;
        *next_id = ctx->matrix_id;
      } else {
        ctx->state = kStateProfile;
        *next_id = ctx->profile_id;
      }
      return 0;
    case kStateMatrix:
      if (int32_t rc = color_load_matrix(ctx, data)) return rc;
      ctx->state = kStateProfile;
      *next_id = ctx->profile_id;
      return 0;
    case kStateProfile:
      return profile_step(ctx, data, next_id);
    default:
      return correction_step(ctx, data, next_id);
  }
}

// Locks a table that color_conv_unlock released, so close can read it.
ColorLut3D* table_of(ColorConvContext* ctx) {
  return ctx->lut ? ctx->lut : static_cast<ColorLut3D*>(handle_lock(ctx->lut_handle));
}

int32_t close_engine(ColorConvContext* ctx) {
  // A set-up that stopped early leaves its ink-ID correction open.
  id_correction_close(static_cast<IdCorrection*>(ctx->correction));
  ctx->correction = nullptr;
  // The table record holds the handles of further blocks, so it must be locked and read before
  // anything is released.
  ColorLut3D* lut = table_of(ctx);
  if (!lut) return kColorLockFailed;
  GreyCurve* curve = lut->grey_curve_handle ? lut->grey_curve : nullptr;
  // Collected up front, because the loop releases the grey curve record from which values_handle
  // is read.
  void* const first[] = {lut->data_handle, curve ? curve->values_handle : nullptr,
                         lut->grey_curve_handle, lut->extra_handle, ctx->grey_rows_handle};
  // After color_conv_unlock the data block is no longer locked.
  if (!lut->data && lut->data_handle) {
    if (handle_free(lut->data_handle) != 0) return kColorFreeFailed;
  } else if (int32_t rc = release_block(first[0])) {
    return rc;
  }
  for (int i = 1; i < 5; ++i)
    if (int32_t rc = release_block(first[i])) return rc;
  // Here too the data handles are read before the pre-LUT records that contain them go. The
  // context is released last, since it supplies the handles.
  ClutTable* tables[2] = {ctx->prelut[0], ctx->prelut[1]};
  void* const tail[] = {ctx->lut_handle, tables[0]->data_handle, tables[1]->data_handle,
                        ctx->prelut_handle[0], ctx->prelut_handle[1]};
  for (void* h : tail)
    if (int32_t rc = release_block(h)) return rc;
  return release_block(ctx->own_handle);
}

}  // namespace

// With duplicate tags the first entry wins, and a count of zero or less gives 0. A stored 0 looks
// the same as an absent tag.
intptr_t find_table_value(int32_t tag, const TagValueTable* table) {
  if (!table) return 0;
  // A caller's table is searched over at most this many entries.
  constexpr int32_t kMaxEntries = 64;
  const int32_t count = table->count < kMaxEntries ? table->count : kMaxEntries;
  const TagValue* entry = table->entries;
  for (int32_t i = 0; i < count; ++i)
    if (entry[i].tag == tag) return entry[i].value;
  return 0;
}

KV_EXPORT int32_t color_conv_check() { return 0; }

KV_EXPORT int32_t color_conv_open(const ColorConvParams* params, const ConversionOptions* options,
                                  const void*, int32_t* next_id, ColorConvContext** out) {
  if (!next_id || !out) return kColorBadParams;
  // Exceptions stop at the exported functions and become result codes.
  try {
    return open_engine(params, options, next_id, out);
  } catch (...) {
    return kColorAllocFailed;
  }
}

KV_EXPORT int32_t color_conv_set_resource(ColorConvContext* ctx, const uint8_t* data,
                                          int32_t* next_id, int32_t) {
  if (!ctx || !next_id) return kColorBadParams;
  // ctx->lut is NULL between color_conv_unlock and color_conv_lock, so no step runs on an unlocked
  // engine.
  if (!data || !ctx->lut) return kColorBadResource;
  try {
    return step(ctx, data, next_id);
  } catch (const std::bad_alloc&) {
    return kColorAllocFailed;
  } catch (...) {
    return kColorBadResource;
  }
}

KV_EXPORT ColorLut3D* color_conv_get_lut(ColorConvContext* ctx) { return ctx ? ctx->lut : nullptr; }

KV_EXPORT int32_t color_conv_close(ColorConvContext* ctx) {
  if (!ctx) return kColorBadParams;
  return close_engine(ctx);
}

KV_EXPORT int32_t color_conv_unlock(ColorConvContext* ctx) {
  if (!ctx || !ctx->lut || !ctx->lut->data) return kColorUnlockFailed;
  // The data block goes first, because its handle and pointer live in the table record and must be
  // reached while that is still locked. The cleared pointer tells close_engine that the block
  // needs no unlock. A second call finds ctx->lut NULL and fails.
  if (handle_unlock(ctx->lut->data_handle) != 0) return kColorUnlockFailed;
  ctx->lut->data = nullptr;
  const int rc = handle_unlock(ctx->lut_handle);
  ctx->lut = nullptr;
  return rc != 0 ? kColorUnlockFailed : 0;
}

KV_EXPORT int32_t color_conv_lock(ColorConvContext* ctx) {
  if (!ctx) return kColorLockFailed;
  // The reverse order of color_conv_unlock: the table must be locked before its data_handle can be
  // read.
  auto* lut = static_cast<ColorLut3D*>(handle_lock(ctx->lut_handle));
  if (!lut) return kColorLockFailed;
  auto* data = static_cast<uint8_t*>(handle_lock(lut->data_handle));
  if (!data) return kColorLockFailed;
  ctx->lut = lut;
  lut->data = data;
  return 0;
}

KV_EXPORT int32_t color_conv_lut_size(ColorConvContext* ctx) {
  if (!ctx || !ctx->lut) return kColorLockFailed;
  const ColorLut3D* lut = ctx->lut;
  // A grid of 17 x 17 x 17 with 4 channels gives 19652.
  return lut->grid_count[0] * lut->channel_count * lut->grid_count[1] * lut->grid_count[2];
}
