// Output file handling: a regular file's stream is written to
// "NAME.partial-XXXXXX" in the same directory and renamed over NAME once the
// job has ended well, so a failed job leaves no file that looks complete.
// Devices and FIFOs cannot be replaced that way: they are written in place,
// as standard output is.
#include "tools/print/output_file.h"

#include <fcntl.h>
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

// The file that path leads to through its symbolic links (path itself when
// it is no link; a link may lead to a file that does not exist yet). false
// with errno set when a link cannot be read or the links form a loop.
bool follow_links(const std::string& path, std::string& target) {
  target = path;
  // The kernel's own limit of links followed in one path.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(target.c_str(), &link[0], link.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) >= link.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    link.resize(static_cast<size_t>(n));
    const size_t slash = target.rfind('/');
    if (link[0] != '/' && slash != std::string::npos) link = target.substr(0, slash + 1) + link;
    target = link;
  }
  errno = ELOOP;
  return false;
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

ssize_t OutputFile::Write(void* cookie, const char* data, size_t size) {
  OutputFile* self = static_cast<OutputFile*>(cookie);
  if (self->write_error_ != 0) return -1;
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(self->fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      self->write_error_ = n < 0 ? errno : EIO;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  if (self->copy_ != nullptr) self->copy_->insert(self->copy_->end(), data, data + size);
  return static_cast<ssize_t>(size);
}

bool OutputFile::OpenStream(int fd) {
  fd_ = fd;
  cookie_io_functions_t io = {};
  io.write = Write;
  stream_ = fopencookie(this, "w", io);
  if (stream_ == nullptr) {
    error_ = name_ + ": cannot open: " + std::strerror(errno);
    return false;
  }
  // Whole buffers of the spooler's size at a time.
  setvbuf(stream_, nullptr, _IOFBF, 1 << 16);
  return true;
}

void OutputFile::Forget() {
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
  forget(slot_);
  slot_ = -1;
}

bool OutputFile::Open(const std::string& path) {
  if (path.empty() || path == "-") {
    is_stdout_ = in_place_ = true;
    name_ = "standard output";
    return OpenStream(STDOUT_FILENO);
  }
  name_ = path;
  if (!follow_links(path, target_)) {
    error_ = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    in_place_ = true;
    const int fd = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      error_ = path + ": cannot open: " + std::strerror(errno);
      return false;
    }
    if (!OpenStream(fd)) {
      close(fd);
      fd_ = -1;
      return false;
    }
    return true;
  }
  std::string templ = target_ + ".partial-XXXXXX";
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
  if (!OpenStream(fd)) {
    close(fd);
    fd_ = -1;
    Forget();
    return false;
  }
  return true;
}

bool OutputFile::Commit() {
  if (stream_ == nullptr) return false;
  const bool flushed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!flushed && write_error_ == 0) write_error_ = EIO;
  if (write_error_ == 0 && !in_place_ && fsync(fd_) != 0) write_error_ = errno;
  if (!is_stdout_ && close(fd_) != 0 && write_error_ == 0 && errno != EINTR) write_error_ = errno;
  fd_ = -1;
  if (write_error_ != 0) {
    error_ = name_ + ": " + std::strerror(write_error_);
    Forget();
    return false;
  }
  if (in_place_) return true;
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    error_ = name_ + ": cannot rename the finished file: " + std::strerror(errno);
    Forget();
    return false;
  }
  temp_.clear();
  Forget();
  return true;
}

void OutputFile::Discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (fd_ >= 0 && !is_stdout_) close(fd_);
  fd_ = -1;
  Forget();
}

}  // namespace kvprint
