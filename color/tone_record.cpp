// The tone record step of the profile passes.
#include "color/table_passes.h"

namespace {

constexpr int32_t kToneRecordTag = 257;

}  // namespace

// The record's curves would only fill scratch tables that nothing reads, so
// the step checks what it would rely on and leaves the table alone.
int32_t color_apply_tone_record(ColorConvContext* ctx) {
  if (ctx == nullptr || ctx->lut == nullptr || ctx->params.tags == nullptr) return 0;
  if (find_table_value(kToneRecordTag, ctx->params.tags) == 0) return 0;
  const int32_t levels = ctx->lut->legacy_values[0];
  return levels < 0 || levels > 255 ? kColorBadResource : 0;
}
