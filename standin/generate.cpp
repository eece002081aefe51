// The stand-in's generator, run by the build: every builder makes its
// resources from the printer description, and each library's printer gets a
// file of built data that the library serves as it is.
//   standin_generate R1_FILE R2_FILE
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "standin/built_data.h"
#include "standin/printer.h"
#include "standin/registry.h"

namespace standin {
namespace {

struct NamedBuilder {
  const char* name;
  Builder builder;
  int stage;
};

std::vector<NamedBuilder>& builders() {
  static std::vector<NamedBuilder> list;
  return list;
}

Registry build_all(const Printer& printer) {
  Registry registry;
  std::vector<NamedBuilder> ordered = builders();
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const NamedBuilder& a, const NamedBuilder& b) { return a.stage < b.stage; });
  for (const NamedBuilder& b : ordered) b.builder(registry, printer);
  return registry;
}

size_t aligned(size_t n) { return (n + kBuiltDataAlign - 1) / kBuiltDataAlign * kBuiltDataAlign; }

// The block of built-data layout for the registry's resources.
std::vector<uint8_t> built_data(const Registry& registry) {
  const auto& items = registry.Items();
  BuiltDataHeader header = {kBuiltDataMagic, static_cast<uint32_t>(items.size()), {0, 0}};
  std::vector<BuiltIndexEntry> index;
  size_t end = aligned(sizeof header + items.size() * sizeof(BuiltIndexEntry));
  for (const auto& item : items) {
    index.push_back({static_cast<uint32_t>(item.first.first), item.first.second,
                     static_cast<uint32_t>(end), static_cast<uint32_t>(item.second.size())});
    end = aligned(end + item.second.size());
  }
  std::vector<uint8_t> out(end, 0);
  const auto* h = reinterpret_cast<const uint8_t*>(&header);
  std::copy(h, h + sizeof header, out.begin());
  const auto* x = reinterpret_cast<const uint8_t*>(index.data());
  std::copy(x, x + index.size() * sizeof(BuiltIndexEntry), out.begin() + sizeof header);
  size_t i = 0;
  for (const auto& item : items)
    std::copy(item.second.begin(), item.second.end(), out.begin() + index[i++].offset);
  return out;
}

// Writes the file whole or not at all (through a temporary beside it).
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string partial = path + ".partial";
  FILE* f = std::fopen(partial.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written || std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    return false;
  }
  return true;
}

}  // namespace

BuilderRegistration::BuilderRegistration(const char* name, Builder builder, int stage) {
  builders().push_back({name, builder, stage});
}

}  // namespace standin

int main(int argc, char** argv) {
  using namespace standin;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s R1_FILE R2_FILE\n", argv[0]);
    return 2;
  }
  const Printer* printers[] = {&kCmykPrinter, &kSevenInkPrinter};
  for (int i = 0; i < 2; ++i) {
    if (!write_file(argv[1 + i], built_data(build_all(*printers[i])))) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1 + i]);
      return 1;
    }
  }
  return 0;
}
