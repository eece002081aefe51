// Preview rendering and PNG output.
#include "tools/print/preview.h"

namespace kvprint {

bool write_preview(const std::vector<uint8_t>&, const PreviewJob&, const std::string&,
                   std::string& error) {
  error = "the preview renderer is not built into this command";
  return false;
}

}  // namespace kvprint
