// The resource library, opened with dlopen by its fixed names and shared by
// the jobs of the process.
#include "api/resource_library.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>

#include "platform/platform.h"

namespace {

// Jobs may begin and end on different threads.
std::mutex g_lock;
// Jobs holding the library that global_dl_rscload names, and its name.
int g_references = 0;
const char* g_loaded_name = nullptr;

void clear_record() { global_dl_rscload = {nullptr, nullptr, nullptr, nullptr}; }

}  // namespace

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
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_references > 0) {
    // Every job reads its resources through the one record: a job may share
    // the library that is loaded, but never replace it under an open job.
    if (std::strcmp(name, g_loaded_name) != 0) return 0;
    ++g_references;
    return 1;
  }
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
  g_references = 1;
  g_loaded_name = name;
  return 1;
}

void unload_resource_library() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_references > 1) {
    --g_references;
    return;
  }
  if (global_dl_rscload.handle != nullptr) dlclose(global_dl_rscload.handle);
  clear_record();
  g_references = 0;
  g_loaded_name = nullptr;
}

int resource_library_references() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_references;
}
