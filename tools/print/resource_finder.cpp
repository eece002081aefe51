// Resource library lookup for the command. The driver opens its resource
// library by file name; a library of that name that the process has already
// loaded (by path, with a matching SONAME) is the one it gets.
#include "tools/print/resource_finder.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "api/option_tables.h"
#include "api/resource_library.h"

namespace kvprint {

namespace {

// The file names of the resource libraries, as the driver names them for
// its ink sets.
std::vector<std::string> library_names() {
  std::vector<std::string> names;
  for (const OptionEntry* e = option_tables[kInkSetOptions]; e->keyword != nullptr; ++e) {
    const char* name = resource_library_name(e->value);
    if (name != nullptr && std::find(names.begin(), names.end(), name) == names.end())
      names.emplace_back(name);
  }
  return names;
}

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

bool ResourceFinder::Has(const std::string& name) const {
  return std::find(loaded_.begin(), loaded_.end(), name) != loaded_.end();
}

bool ResourceFinder::LoadFrom(const std::string& dir) {
  for (const std::string& name : library_names()) {
    void* h = dlopen((dir + "/" + name).c_str(), RTLD_LAZY);
    if (h == nullptr) continue;
    handles_.push_back(h);
    loaded_.push_back(name);
  }
  if (handles_.empty()) return false;
  char real[PATH_MAX];
  origin_ = realpath(dir.c_str(), real) != nullptr ? real : dir;
  return true;
}

bool ResourceFinder::Load(const std::string& dir) {
  if (!dir.empty()) return LoadFrom(dir);
  for (const std::string& name : library_names()) {
    void* h = dlopen(name.c_str(), RTLD_LAZY);
    if (h == nullptr) continue;
    handles_.push_back(h);
    loaded_.push_back(name);
  }
  if (!handles_.empty()) {
    origin_ = "the library path";
    return true;
  }
  const std::string own = own_directory();
  standin_ = (!own.empty() && LoadFrom(own + "/" + KV_PRINT_INSTALLED_STANDIN)) ||
             LoadFrom(KV_PRINT_BUILD_STANDIN);
  return standin_;
}

}  // namespace kvprint
