// Loading and unloading the resource library of a job's ink set.
#pragma once

// The library's file name for an ink set value, or NULL when the ink set has none.
const char* resource_library_name(int ink_set);

// Takes a reference to the ink set's library: 1, or 0 when the ink set has
// no library, it cannot be opened or lacks one of its three entry points,
// or another library is held by an open job. The first reference opens the
// library and fills global_dl_rscload; on failure the record is left as it
// was.
int load_resource_library(int ink_set);

// Gives a reference back; the last one closes the library named by
// global_dl_rscload and empties the record. With no reference held it
// closes whatever the record names.
void unload_resource_library();

// References held now.
int resource_library_references();
