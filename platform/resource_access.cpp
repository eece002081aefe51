// Access to the loaded resource library, and the diagnostic message function.
#include <cstdio>

#include "platform/platform.h"

ResourceLibrary global_dl_rscload = {nullptr, nullptr, nullptr, nullptr};

const void* rsc_get(int id, int type) {
  // Each getter tests its own entry, so one missing function does not disable the others.
  return global_dl_rscload.get_rsc ? global_dl_rscload.get_rsc(id, type) : nullptr;
}

const void* rsc_get2(int id, void* context) {
  return global_dl_rscload.get_rsc2 ? global_dl_rscload.get_rsc2(id, context) : nullptr;
}

void rsc_release2(const void*, void*) {}

// The context is the caller's sink itself; nothing is allocated, so closing it has nothing to
// free.
void* rsc_context_open(void* sink) { return sink; }

void rsc_context_close(void*) {}

const void* rsc_get_lut(int id) {
  return global_dl_rscload.get_lut ? global_dl_rscload.get_lut(id) : nullptr;
}

void _MessageBox(const char* title, const char* text) {
  // Passing null for %s is undefined, so a missing string prints as empty.
  std::fprintf(stderr, "[ %s ]\n%s\n", title ? title : "", text ? text : "");
}
