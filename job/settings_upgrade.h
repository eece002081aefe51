// Reading job settings records of every version as the current version 5.
#pragma once

#include "job/job_records.h"

// Writes a version-5 copy of the record and returns 1; returns 0 (and
// writes nothing) for version 0 or a NULL record. Fields that the record's
// version does not have yet take their defaults.
int upgrade_job_settings(const JobSettings* in, JobSettings* out);
