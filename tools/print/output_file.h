// The printer stream's destination: a file that appears under its name only
// when the job is complete, or standard output.
#pragma once

#include <cstdio>
#include <string>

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

  // Opens a temporary file beside path (path "-" or empty: standard
  // output). false with a message in error() when it cannot.
  bool Open(const std::string& path);
  FILE* stream() const { return stream_; }
  // Flushes and closes; the file takes its name. false on a write error.
  bool Commit();
  // Closes and removes the unfinished file.
  void Discard();
  bool is_stdout() const { return is_stdout_; }
  const std::string& error() const { return error_; }

 private:
  FILE* stream_ = nullptr;
  std::string path_, temp_;
  bool is_stdout_ = false;
  int slot_ = -1;  // among the files removed on a signal
  std::string error_;
};

}  // namespace kvprint
