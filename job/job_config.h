// Job configuration: a copy of the job settings, the decoded option bits and
// the printer parameters resolved from the resource library.
#pragma once

#include <cstdint>

#include "job/ext_settings.h"
#include "job/job_records.h"
#include "job/param_resolver.h"
#include "job/printer_params.h"

class JobConfig {
 public:
  // Resolves everything; throws "Illegal Parameter Exception" for unusable
  // settings and "Load Resource Exception" for a resource that fails.
  explicit JobConfig(const JobSettings* settings);
  virtual ~JobConfig() = default;

  JobConfig(const JobConfig&) = delete;
  JobConfig& operator=(const JobConfig&) = delete;

  // Ink planes of an ink-set code; 0 for a code that cannot be printed.
  static int32_t PlaneCount(int32_t ink_set_code);

  // Resolves and applies one resource of the series: 1 ok, 0 failed.
  int32_t LoadParams(uint16_t id);
  // Fills the selection key for a resource; 0 for an id not in the series.
  int32_t FillParamKey(ParamKey* key, uint16_t id) const;
  // Stores a resource's pairs: 1 ok, 0 failed.
  int32_t ApplyParams(ParamList* list, uint16_t id);
  // Places setup values into a block of PrinterParams::kSetupBlockSize bytes
  // at block + base + 1 + position: 1 ok, 0 failed.
  static int32_t ParseSetupBlock(ParamList* list, uint8_t* block, int32_t base);

  const JobSettings& settings() const { return settings_; }
  const PrinterParams& params() const { return params_; }
  ExtSettings* ext() { return &ext_; }
  const ExtSettings* ext() const { return &ext_; }

 private:
  void SetInitialValues();
  void Load(uint16_t id);
  bool ApplyBaseParams(ParamList* list);
  bool ApplyListWalk(ParamList* list);
  bool ApplySetupBlock(ParamList* list);
  uint32_t OptionB(int bit) const { return (settings_.option_b >> bit) & 1u; }

  JobSettings settings_;
  PrinterParams params_;
  ExtSettings ext_;
};
