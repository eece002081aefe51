// Resource library lookup for the command. The driver opens its resource
// library by file name; a library of that name that the process has already
// loaded (by path, with a matching SONAME) is the one it gets.
#include "tools/print/resource_finder.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace kvprint {

namespace {

const char* const kNames[] = {"libkv418tR1.so", "libkv418tR2.so"};

// The directory of the running command.
std::string own_directory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  std::string s(path, static_cast<size_t>(n));
  const size_t slash = s.rfind('/');
  return slash == std::string::npos ? std::string() : s.substr(0, slash);
}

}  // namespace

ResourceFinder::~ResourceFinder() {
  for (void* h : handles_) dlclose(h);
}

bool ResourceFinder::LoadFrom(const std::string& dir) {
  for (const char* name : kNames) {
    void* h = dlopen((dir + "/" + name).c_str(), RTLD_LAZY);
    if (h != nullptr) handles_.push_back(h);
  }
  if (handles_.empty()) return false;
  char real[PATH_MAX];
  origin_ = realpath(dir.c_str(), real) != nullptr ? real : dir;
  return true;
}

bool ResourceFinder::Load(const std::string& dir) {
  if (!dir.empty()) return LoadFrom(dir);
  for (const char* name : kNames) {
    void* h = dlopen(name, RTLD_LAZY);
    if (h != nullptr) handles_.push_back(h);
  }
  if (!handles_.empty()) {
    origin_ = "the library path";
    return true;
  }
  const std::string own = own_directory();
  if (!own.empty() && LoadFrom(own + "/" + KV_PRINT_INSTALLED_STANDIN)) return true;
  return LoadFrom(KV_PRINT_BUILD_STANDIN);
}

}  // namespace kvprint
