// Finds the resource libraries for a job and keeps them loaded while the
// command runs, so the driver's own load by name finds them already there.
#pragma once

#include <string>
#include <vector>

namespace kvprint {

class ResourceFinder {
 public:
  ResourceFinder() = default;
  ResourceFinder(const ResourceFinder&) = delete;
  ResourceFinder& operator=(const ResourceFinder&) = delete;
  ~ResourceFinder();

  // Loads the resource libraries: from dir when it is not empty; else those
  // on the library path when one is installed there; else the stand-in of
  // the install prefix or of the build tree. false when none was found.
  bool Load(const std::string& dir);

  // Where the libraries came from, for messages.
  const std::string& origin() const { return origin_; }
  // true when none was installed and the stand-in that comes with the
  // command was taken.
  bool standin() const { return standin_; }
  // true when the library of this file name was found.
  bool Has(const std::string& name) const;

 private:
  bool LoadFrom(const std::string& dir);
  std::vector<void*> handles_;
  std::vector<std::string> loaded_;
  std::string origin_;
  bool standin_ = false;
};

}  // namespace kvprint
