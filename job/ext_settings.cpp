// Extension options of a job.
#include "job/ext_settings.h"

// Keeps its own copy of the optional record, so the version can still be read after the caller's
// is gone.
void ExtSettings::Init(const ExtSettingsRecord* record) {
  if (record) {
    record_ = *record;
    initialised_ = 1;
  } else {
    record_ = ExtSettingsRecord{};
    initialised_ = 0;
  }
}

int ExtSettings::Get_version(uint16_t* out) const {
  if (out) *out = initialised_ ? record_.version : 0;
  return initialised_ ? 1 : 0;
}
