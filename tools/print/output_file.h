// The printer stream's destination: a regular file that appears under its
// name only when the job is complete, or standard output, a device or a FIFO,
// written in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kvprint {

// Removes every unfinished file when the command is interrupted (SIGINT,
// SIGTERM, SIGHUP), then ends it with the signal's status.
void remove_unfinished_files_on_signals();

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the unfinished file unless Commit succeeded.
  ~OutputFile();

  // Opens the destination. Path "-" or empty: standard output. A path that
  // names (through its symbolic links) a regular file or nothing: a
  // temporary file beside the file the links lead to, renamed over it by
  // Commit. Anything else (a device, a FIFO): opened and written in place.
  // false with a message in error() when it cannot.
  bool Open(const std::string& path);
  // The stream to write; its bytes reach the destination unbuffered by
  // anything but the stream itself.
  FILE* stream() const { return stream_; }
  // Every byte written from now on is also appended to copy.
  void KeepCopy(std::vector<uint8_t>* copy) { copy_ = copy; }
  // Flushes and closes; a temporary file takes its name. false on a write
  // error (write_error() then holds the system's error number) or when the
  // file cannot be renamed.
  bool Commit();
  // Closes and removes the unfinished file.
  void Discard();
  // true when the bytes go straight to their destination (standard output,
  // a device, a FIFO), so that a failed job leaves what it wrote there.
  bool in_place() const { return in_place_; }
  // The destination's name for messages: the path, or "standard output".
  const std::string& name() const { return name_; }
  // The file the path leads to through its symbolic links.
  const std::string& target() const { return target_; }
  // The system's error number of the first failed write, 0 when none failed.
  int write_error() const { return write_error_; }
  const std::string& error() const { return error_; }

 private:
  static ssize_t Write(void* cookie, const char* data, size_t size);
  bool OpenStream(int fd);
  void Forget();

  FILE* stream_ = nullptr;
  int fd_ = -1;
  std::vector<uint8_t>* copy_ = nullptr;
  std::string name_, target_, temp_;
  bool in_place_ = false;
  bool is_stdout_ = false;
  int slot_ = -1;  // among the files removed on a signal
  int write_error_ = 0;
  std::string error_;
};

}  // namespace kvprint
