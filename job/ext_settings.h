// The job's optional extension options, copied from its ExtSettingsRecord.
#pragma once

#include <cstdint>

#include "job/job_records.h"

class ExtSettings {
 public:
  // Copies the record and marks the options initialised; NULL clears both.
  void Init(const ExtSettingsRecord* record);
  int IsInit() const { return initialised_; }
  // The record's version and 1 once initialised, else 0 and 0.
  int Get_version(uint16_t* out) const;

  // Option n and 1 when the record is initialised, has a nonzero version and
  // flag bit n is set; otherwise 0 and 0.
  int GetOpt0(int32_t* out) const { return Get(0, record_.option0, out); }
  int GetOpt1(int16_t* out) const { return Get(1, record_.option1, out); }
  int GetOpt2(int16_t* out) const { return Get(2, record_.option2, out); }
  int GetOpt3(uint16_t* out) const { return Get(3, record_.option3, out); }
  int GetOpt4(uint16_t* out) const { return Get(4, record_.option4, out); }
  int GetOpt5(int32_t* out) const { return Get(5, record_.option5, out); }
  int GetOpt6(int16_t* out) const { return Get(6, record_.option6, out); }

 private:
  bool Present(int bit) const {
    return initialised_ && record_.version != 0 && ((record_.flags >> bit) & 1u) != 0;
  }
  template <typename T>
  int Get(int bit, T value, T* out) const {
    const bool present = Present(bit);
    if (out) *out = present ? value : T(0);
    return present ? 1 : 0;
  }

  ExtSettingsRecord record_{};
  int32_t initialised_ = 0;
};
