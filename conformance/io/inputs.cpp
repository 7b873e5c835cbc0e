#include "io/inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include <text_forms.h>

namespace Halvo::Conformance {

namespace {

// A ReportFailure happened: the run's exit status is 2.
bool failureReported = false;
// The innermost Doing, and the text of the last one that an exception left.
Doing* doing = nullptr;
char leftText[512];

void Describe(const char* what, const int64_t* line, char* text, std::size_t room) {
  if (line && *line > 0)
    std::snprintf(text, room, "%s (at line %lld)", what, static_cast<long long>(*line));
  else
    std::snprintf(text, room, "%s", what);
}

// ReadInput's buffer.
constexpr std::size_t kReadBytes = 64 * 1024;

std::string Reason(int error) {
  return std::strerror(error);
}

}  // namespace

void Complain(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "kestrin-host: %s\n", message.c_str());
}

void ReportFailure(const std::string& message) {
  failureReported = true;
  Complain(message);
}

int EndOfRunStatus() {
  return failureReported ? 2 : 0;
}

std::string DisplayName(const std::string& file) {
  return file == "-" ? "<stdin>" : file;
}

std::string Quoted(const std::string& file) {
  return "'" + Halvo::Sim::Escaped(DisplayName(file)) + "'";
}

Doing::Doing(std::string what, const int64_t* line)
    : outer_(doing), what_(std::move(what)), line_(line), exceptions_(std::uncaught_exceptions()) {
  doing = this;
  leftText[0] = '\0';
}

Doing::~Doing() {
  doing = outer_;
  // The innermost Doing that an exception leaves keeps its text for the handler.
  if (std::uncaught_exceptions() > exceptions_ && leftText[0] == '\0')
    Describe(what_.c_str(), line_, leftText, sizeof leftText);
}

void ReportOutOfMemory() {
  char text[sizeof leftText];
  if (leftText[0] != '\0')
    std::memcpy(text, leftText, sizeof text);
  else if (doing)
    Describe(doing->what_.c_str(), doing->line_, text, sizeof text);
  else
    text[0] = '\0';
  std::fflush(stdout);
  std::fprintf(stderr, "kestrin-host: out of memory%s%s\n", text[0] ? " while " : "", text);
}

InputFile::~InputFile() {
  Close();
}

bool InputFile::Open(const std::string& file, std::string& error) {
  Close();
  if (file == "-") {
    fd_ = STDIN_FILENO;
  } else {
    struct stat named {};
    if (stat(file.c_str(), &named) == 0 && S_ISFIFO(named.st_mode)) {
      // A FIFO's open blocks until it has a writer. Opened without blocking first, it says at
      // once whether one is there: a read finds the end only when there is none.
      int probe = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (probe < 0) {
        error = Reason(errno);
        return false;
      }
      char byte = 0;
      ssize_t n;
      do n = read(probe, &byte, 1);
      while (n < 0 && errno == EINTR);
      if (n < 0 && errno != EAGAIN) {
        error = Reason(errno);
        close(probe);
        return false;
      }
      if (n == 0) {
        Complain("waiting for a writer to open the FIFO " + Quoted(file));
        fd_ = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        int openError = errno;
        close(probe);
        if (fd_ < 0) {
          error = Reason(openError);
          return false;
        }
      } else {
        if (n == 1) pending_ = static_cast<unsigned char>(byte);
        fd_ = probe;
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
      }
    } else {
      fd_ = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
      if (fd_ < 0) {
        error = Reason(errno);
        return false;
      }
    }
    own_ = true;
  }
  struct stat opened {};
  if (fstat(fd_, &opened) == 0) {
    if (S_ISDIR(opened.st_mode)) {
      Close();
      error = Reason(EISDIR);
      return false;
    }
    if (S_ISREG(opened.st_mode)) {
      // Standard input may stand partway into its file.
      off_t at = lseek(fd_, 0, SEEK_CUR);
      bounded_ = true;
      left_ = std::max<int64_t>(0, static_cast<int64_t>(opened.st_size) - (at > 0 ? at : 0));
    }
  }
  return true;
}

int64_t InputFile::Read(char* into, std::size_t room, std::string& error) {
  if (room == 0) return 0;
  if (pending_ >= 0) {
    into[0] = static_cast<char>(pending_);
    pending_ = -1;
    return 1;
  }
  if (bounded_) {
    if (left_ <= 0) return 0;
    if (static_cast<uint64_t>(left_) < room) room = static_cast<std::size_t>(left_);
  }
  ssize_t n;
  do n = read(fd_, into, room);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    error = Reason(errno);
    return -1;
  }
  if (bounded_) left_ -= n;
  return n;
}

void InputFile::Close() {
  if (own_ && fd_ >= 0) close(fd_);
  fd_ = -1;
  own_ = false;
  bounded_ = false;
  left_ = 0;
  pending_ = -1;
}

bool ReadInput(const std::string& file, std::string& bytes, int64_t maxBytes) {
  Doing reading("reading " + Quoted(file));
  InputFile input;
  std::string error;
  if (!input.Open(file, error)) {
    ReportFailure("cannot read " + Quoted(file) + ": " + error);
    return false;
  }
  bytes.clear();
  char buffer[kReadBytes];
  for (;;) {
    int64_t n = input.Read(buffer, sizeof buffer, error);
    if (n < 0) {
      ReportFailure("cannot read " + Quoted(file) + ": " + error);
      return false;
    }
    if (n == 0) return true;
    if (static_cast<uint64_t>(bytes.size()) + static_cast<uint64_t>(n) >
        static_cast<uint64_t>(maxBytes)) {
      ReportFailure("cannot read " + Quoted(file) + ": it is longer than " +
                    std::to_string(maxBytes) + " bytes (--max-line)");
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

InputLines::InputLines(int64_t maxLine, std::size_t bufferBytes)
    : maxLine_(maxLine < 0 ? 0 : maxLine), bufferBytes_(bufferBytes < 1 ? 1 : bufferBytes) {}

bool InputLines::Open(const std::string& file) {
  file_ = file;
  begin_ = end_ = 0;
  atEnd_ = failed_ = false;
  lines_ = 0;
  // A long line of the input before leaves its room behind.
  if (buffer_.size() != bufferBytes_) {
    buffer_.assign(bufferBytes_, '\0');
    buffer_.shrink_to_fit();
  }
  std::string error;
  if (!input_.Open(file, error)) {
    ReportFailure("cannot read " + Quoted(file) + ": " + error);
    failed_ = true;
    return false;
  }
  return true;
}

bool InputLines::Next(std::string_view& line) {
  if (failed_) return false;
  for (;;) {
    std::string_view rest(buffer_.data() + begin_, end_ - begin_);
    if (std::size_t taken = Halvo::Sim::TakeProgramLine(rest, atEnd_, line)) {
      if (static_cast<uint64_t>(line.size()) > static_cast<uint64_t>(maxLine_)) {
        Stop("line longer than " + std::to_string(maxLine_) + " bytes (--max-line)");
        return false;
      }
      begin_ += taken;
      ++lines_;
      return true;
    }
    if (atEnd_) {
      input_.Close();
      return false;
    }
    // No line end yet. A line this long is too long whatever follows: even a CR at its end would
    // be stripped only with a line feed after it.
    if (static_cast<uint64_t>(rest.size()) > static_cast<uint64_t>(maxLine_) + 1) {
      Stop("line longer than " + std::to_string(maxLine_) + " bytes (--max-line)");
      return false;
    }
    if (!Fill()) return false;
  }
}

// More of the input after the bytes not handed out yet, which move to the front; the buffer grows
// when they fill it, to at most what the longest line allowed and its CR LF take.
bool InputLines::Fill() {
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size()) {
    const uint64_t most = std::min<uint64_t>(static_cast<uint64_t>(maxLine_) + 2,
                                             std::numeric_limits<std::size_t>::max() / 2);
    // Doubled, or straight to the most when a doubling would leave only a sliver below it.
    uint64_t grown = static_cast<uint64_t>(buffer_.size()) * 2;
    if (grown > most || most - grown < grown / 2) grown = most;
    bool grew = false;
    if (grown > buffer_.size()) {
      try {
        buffer_.resize(static_cast<std::size_t>(grown));
        grew = true;
      } catch (const std::bad_alloc&) {
      } catch (const std::length_error&) {
      }
    }
    if (!grew) {
      Stop("out of memory for a line of more than " + std::to_string(end_) + " bytes");
      return false;
    }
  }
  std::string error;
  int64_t n = input_.Read(buffer_.data() + end_, buffer_.size() - end_, error);
  if (n < 0) {
    Stop("read error: " + error);
    return false;
  }
  if (n == 0) atEnd_ = true;
  end_ += static_cast<std::size_t>(n);
  return true;
}

// The input ends here: said as a diagnostic of the line being read.
void InputLines::Stop(const std::string& why) {
  failed_ = true;
  failureReported = true;
  input_.Close();
  const std::string name = Halvo::Sim::Escaped(DisplayName(file_));
  std::fflush(stdout);
  std::fprintf(stderr, "%s:%lld: error: %s; the rest of %s is not read\n", name.c_str(),
               static_cast<long long>(lines_ + 1), why.c_str(), name.c_str());
}

}  // namespace Halvo::Conformance
