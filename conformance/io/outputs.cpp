#include "io/outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "io/inputs.h"

namespace Halvo::Conformance {

namespace {

// Standard output was closed when the run started.
bool stdoutClosed = false;
// Why the first write to standard output that failed did: the C library keeps only that one did.
int stdoutError = 0;
// The C library's own stream on descriptor 1, while stdout is the checked one.
std::FILE* plainStdout = nullptr;

// Standard output's stream writes through this, so that the reason of a failed write is kept for
// the message at the end of the run.
ssize_t WriteStandardOutput(void*, const char* bytes, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    ssize_t n = write(STDOUT_FILENO, bytes + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (stdoutError == 0) stdoutError = errno;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(written);
}

// The lock file being written, for a signal that ends the run meanwhile: it is removed then, as
// after any other failure. Only one lock file is open at a time.
char heldLock[4096];
volatile std::sig_atomic_t lockHeld = 0;

extern "C" void RemoveHeldLock(int signal) {
  if (lockHeld) unlink(heldLock);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void Hold(const std::string& lock) {
  static bool handlersInstalled = false;
  if (!handlersInstalled) {
    handlersInstalled = true;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
      struct sigaction action {};
      action.sa_handler = RemoveHeldLock;
      sigemptyset(&action.sa_mask);
      struct sigaction before {};
      // A signal that the run was started to ignore stays ignored.
      if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
      sigaction(signal, &action, nullptr);
    }
  }
  if (lock.size() >= sizeof heldLock) return;
  std::memcpy(heldLock, lock.c_str(), lock.size() + 1);
  lockHeld = 1;
}

void Release() {
  lockHeld = 0;
}

// The file that a symbolic link leads to, followed as far as it goes (to a name that is no link,
// or is not there yet): the new bytes replace that file and leave the link a link. A chain deeper
// than this is replaced as named.
constexpr int kLinkDepth = 8;

std::string TargetOf(const std::string& file) {
  std::string path = file;
  for (int depth = 0; depth < kLinkDepth; ++depth) {
    char to[4096];
    ssize_t n = readlink(path.c_str(), to, sizeof to);
    if (n <= 0) return path;
    if (static_cast<std::size_t>(n) == sizeof to) return file;
    std::string next(to, static_cast<std::size_t>(n));
    if (next[0] != '/') {
      std::size_t slash = path.rfind('/');
      if (slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    }
    path = std::move(next);
  }
  return file;
}

}  // namespace

void ReserveStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) stdoutClosed = true;
    int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // The lowest free descriptor is this one: those below it are open by now.
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  // The stream keeps the buffering that the C library gives a terminal or a file.
  cookie_io_functions_t functions{};
  functions.write = WriteStandardOutput;
  if (std::FILE* checked = fopencookie(nullptr, "w", functions)) {
    std::setvbuf(checked, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, 1 << 16);
    plainStdout = stdout;
    stdout = checked;
  }
}

int EndStandardOutput(int status) {
  status = std::max(status, EndOfRunStatus());
  bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  std::fclose(stdout);
  // Whatever might still write at exit meets a stream, not a closed one.
  if (plainStdout) stdout = plainStdout;
  int error = stdoutError;
  // What the system still holds of it may fail only now (a file on a network file system).
  if (!failed && close(STDOUT_FILENO) != 0 && errno != EBADF) {
    failed = true;
    error = errno;
  }
  if (stdoutClosed) {
    failed = true;
    error = EBADF;
  }
  if (!failed) return status;
  if (error == 0) error = EIO;
  std::fprintf(stderr, "kestrin-host: cannot write standard output: %s\n", std::strerror(error));
  return 2;
}

bool NoOutputIsAnInput(const std::vector<std::string>& outputs,
                       const std::vector<std::string>& inputs) {
  struct Input {
    const std::string* name;
    dev_t device;
    ino_t inode;
  };
  std::vector<Input> known;
  for (const std::string& input : inputs) {
    struct stat s {};
    int result = input == "-" ? fstat(STDIN_FILENO, &s) : stat(input.c_str(), &s);
    if (result == 0) known.push_back({&input, s.st_dev, s.st_ino});
  }
  bool none = true;
  for (const std::string& output : outputs) {
    struct stat s {};
    if (stat(output.c_str(), &s) != 0) continue;
    for (const Input& input : known) {
      if (input.device != s.st_dev || input.inode != s.st_ino) continue;
      ReportFailure("the output " + Quoted(output) + " is the input " + Quoted(*input.name) +
                    " (the same file): nothing is written");
      none = false;
      break;
    }
  }
  return none;
}

ReplacedFile::~ReplacedFile() {
  Abandon();
}

bool ReplacedFile::Open(const std::string& file) {
  Abandon();
  file_ = file;
  target_ = TargetOf(file);
  lock_ = target_ + ".lock";
  fd_ = open(lock_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    int error = errno;
    if (error == EEXIST)
      ReportFailure("cannot write " + Quoted(file) + ": " + Quoted(lock_) +
                    " exists: another run may be writing it (if none is, remove it); " +
                    Quoted(file) + " is left as it was");
    else
      ReportFailure("cannot write " + Quoted(file) + ": cannot make " + Quoted(lock_) + ": " +
                    std::strerror(error));
    lock_.clear();
    return false;
  }
  Hold(lock_);
  return true;
}

bool ReplacedFile::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  while (!bytes.empty()) {
    ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail(std::strerror(errno));
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ReplacedFile::Commit() {
  if (fd_ < 0) return false;
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    Fail(std::strerror(errno));
    return false;
  }
  if (std::rename(lock_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    Fail("cannot rename " + Quoted(lock_) + " over it: " + std::strerror(error));
    return false;
  }
  lock_.clear();
  Release();
  return true;
}

// The lock file closed and removed, NAME left as it was.
void ReplacedFile::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!lock_.empty()) unlink(lock_.c_str());
  lock_.clear();
  Release();
}

void ReplacedFile::Fail(const std::string& why) {
  ReportFailure("cannot write " + Quoted(file_) + ": " + why + "; " + Quoted(file_) +
                " is left as it was");
  Abandon();
}

bool ReplaceFile(const std::string& file, std::string_view bytes) {
  ReplacedFile out;
  return out.Open(file) && out.Write(bytes) && out.Commit();
}

}  // namespace Halvo::Conformance
