// Writing a job's bytes to the host's stdio stream.
#include "api/host_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

// Writes to temporary and device streams through libprt_write_file and checks its result, 1 for
// success and 0 for failure, while contents rewinds a stream and reads it back byte by byte.
std::vector<unsigned char> contents(FILE* f) {
  std::vector<unsigned char> out;
  std::rewind(f);
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f))
    out.push_back(static_cast<unsigned char>(c));
  return out;
}

TEST(HostStream, WritesEveryByteUnchanged) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  const char first[] = {'\x1b', '@', '\0', '\xff', '\x0c'};
  const char second[] = {'\0', '\0'};
  EXPECT_EQ(libprt_write_file(f, first, sizeof first), 1);
  EXPECT_EQ(libprt_write_file(f, second, sizeof second), 1);
  EXPECT_EQ(libprt_write_file(f, second, 0), 1);
  EXPECT_EQ(contents(f), (std::vector<unsigned char>{0x1B, 0x40, 0x00, 0xFF, 0x0C, 0x00, 0x00}));
  std::fclose(f);
}

TEST(HostStream, AFullDeviceIsReported) {
  FILE* f = std::fopen("/dev/full", "wb");
  if (f == nullptr) GTEST_SKIP() << "no /dev/full";
  const char data[] = "job start";
  // stdio may hold these 10 bytes in its buffer, where a full device does not show, so a result of
  // 0 needs the bytes pushed out before the call returns.
  EXPECT_EQ(libprt_write_file(f, data, sizeof data), 0);
  std::fclose(f);
}

TEST(HostStream, NoStreamIsReported) { EXPECT_EQ(libprt_write_file(nullptr, "x", 1), 0); }

}  // namespace
