// Output file handling: the stream is written to "NAME.partial-XXXXXX" in
// the same directory and renamed over NAME once the job has ended well, so
// a failed job leaves no file that looks complete.
#include "tools/print/output_file.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvprint {

namespace {

// The unfinished files' names, for the signal handler: fixed storage, as
// the handler may only call async-signal-safe functions.
constexpr int kMaxUnfinished = 4;
constexpr size_t kMaxName = 4096;
char g_unfinished[kMaxUnfinished][kMaxName];
volatile sig_atomic_t g_in_use[kMaxUnfinished];

int remember(const std::string& name) {
  if (name.size() >= kMaxName) return -1;
  for (int i = 0; i < kMaxUnfinished; ++i) {
    if (g_in_use[i]) continue;
    std::memcpy(g_unfinished[i], name.c_str(), name.size() + 1);
    g_in_use[i] = 1;
    return i;
  }
  return -1;
}

void forget(int slot) {
  if (slot >= 0) g_in_use[slot] = 0;
}

void on_signal(int sig) {
  for (int i = 0; i < kMaxUnfinished; ++i)
    if (g_in_use[i]) unlink(g_unfinished[i]);
  _exit(128 + sig);
}

}  // namespace

void remove_unfinished_files_on_signals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& path) {
  if (path.empty() || path == "-") {
    is_stdout_ = true;
    stream_ = stdout;
    return true;
  }
  path_ = path;
  std::string templ = path + ".partial-XXXXXX";
  const int fd = mkstemp(&templ[0]);
  if (fd < 0) {
    error_ = path + ": cannot create: " + std::strerror(errno);
    return false;
  }
  temp_ = templ;
  slot_ = remember(temp_);
  // mkstemp creates the file for its owner alone; give it the usual mode.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    error_ = path + ": cannot create: " + std::strerror(errno);
    close(fd);
    unlink(temp_.c_str());
    temp_.clear();
    forget(slot_);
    slot_ = -1;
    return false;
  }
  return true;
}

bool OutputFile::Commit() {
  if (is_stdout_) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      error_ = std::string("standard output: write error: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  if (stream_ == nullptr) return false;
  const bool written =
      std::fflush(stream_) == 0 && !std::ferror(stream_) && fsync(fileno(stream_)) == 0;
  const int err = errno;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!written || !closed) {
    error_ = path_ + ": write error: " + std::strerror(written ? errno : err);
    unlink(temp_.c_str());
    temp_.clear();
    forget(slot_);
    slot_ = -1;
    return false;
  }
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    error_ = path_ + ": cannot rename the finished file: " + std::strerror(errno);
    unlink(temp_.c_str());
    temp_.clear();
    forget(slot_);
    slot_ = -1;
    return false;
  }
  temp_.clear();
  forget(slot_);
  slot_ = -1;
  return true;
}

void OutputFile::Discard() {
  if (is_stdout_) return;
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
    forget(slot_);
    slot_ = -1;
  }
}

}  // namespace kvprint
