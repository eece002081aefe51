// The resource library, opened with dlopen by its fixed names.
#include "api/resource_library.h"

#include <dlfcn.h>

#include "platform/platform.h"

const char* resource_library_name(int ink_set) {
  switch (ink_set) {
    case 1:
      return "libkv418tR1.so";
    case 4:
      return "libkv418tR2.so";
    default:
      return nullptr;
  }
}

int load_resource_library(int ink_set) {
  const char* name = resource_library_name(ink_set);
  if (name == nullptr) return 0;
  void* handle = dlopen(name, RTLD_LAZY);
  if (handle == nullptr) return 0;
  // Resolved into a local record, so that a library without one of the
  // entry points never leaves the global pointing into it.
  ResourceLibrary library = {handle, reinterpret_cast<GetRscFn>(dlsym(handle, "GetRsc")),
                             reinterpret_cast<GetRsc2Fn>(dlsym(handle, "GetRsc2")),
                             reinterpret_cast<GetLutFn>(dlsym(handle, "GetLut"))};
  if (library.get_rsc == nullptr || library.get_rsc2 == nullptr || library.get_lut == nullptr) {
    dlclose(handle);
    return 0;
  }
  global_dl_rscload = library;
  return 1;
}

void unload_resource_library() {
  if (global_dl_rscload.handle != nullptr) dlclose(global_dl_rscload.handle);
  global_dl_rscload = {nullptr, nullptr, nullptr, nullptr};
}
