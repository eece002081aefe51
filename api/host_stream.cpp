// Writing to the host's stdio stream.
#include "api/host_stream.h"

#include <cstdio>

int libprt_write_file(void* user, const char* data, unsigned length) {
  auto* stream = static_cast<FILE*>(user);
  if (stream == nullptr) return 0;
  if (length == 0) return 1;
  if (data == nullptr) return 0;
  // The flush makes a refusing stream (full device, closed pipe) fail here,
  // while the job can still report it, instead of later in the host's fclose.
  // The spooler writes whole blocks, so this costs one call per block.
  return std::fwrite(data, 1, length, stream) == length && std::fflush(stream) == 0 ? 1 : 0;
}
