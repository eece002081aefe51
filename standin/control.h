// Control interface of the stand-in resource library, for tests only. The
// driver never calls it; tests reach it with dlopen of the same library name,
// so both see one copy of the registry. The library's entry points and these
// calls may be made from several threads at once; a served resource stays
// valid until it is put, removed or reset again.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Entry points, as numbered in the request log and the calls below.
#define STANDIN_GETRSC 0
#define STANDIN_GETRSC2 1
#define STANDIN_GETLUT 2

// Replaces (or adds) one resource with a copy of the bytes. Returns 1.
int standin_put(int entry, int id, const void* data, unsigned size);
// Removes one resource, so that it reads as absent. Returns 1 if it existed.
int standin_remove(int entry, int id);
// Restores every resource to its default and clears the request log.
void standin_reset(void);
// Requests are logged only while a recording is on: each start is ended by
// one stop, and the log records while more starts than stops were made.
void standin_log_start(void);
void standin_log_stop(void);
// Number of requests logged since the last reset or clear.
unsigned standin_log_size(void);
// Request i of the log: entry point, id and (GetRsc only, else 0) type.
int standin_log_at(unsigned i, int* entry, int* id, int* type);
void standin_log_clear(void);
// Size of a served resource, 0 when absent.
unsigned standin_size(int entry, int id);
// Ink-set code of this library (1 or 4).
int standin_ink_set(void);

#ifdef __cplusplus
}
#endif
