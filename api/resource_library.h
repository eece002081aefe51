// Loading and unloading the resource library of a job's ink set.
#pragma once

// The library's file name for an ink set value, or NULL when the ink set has none.
const char* resource_library_name(int ink_set);

// Opens the ink set's library and fills global_dl_rscload: 1, or 0 when the
// ink set has no library, it cannot be opened or lacks one of its three
// entry points. On failure the record is left as it was.
int load_resource_library(int ink_set);

// Closes the library named by global_dl_rscload and empties the record.
void unload_resource_library();
