// What every form of kestrin-host reads its inputs with, how it names them and complains.
//
// Inputs are read through a file descriptor with 64-bit offsets, so that a file of any size reads
// in both generations' builds. A regular file is read up to the size that it had when it was
// opened (a file that grows while it is read still ends); anything else (standard input, a pipe, a
// FIFO, a device) until its end. Programs are read a line at a time through a buffer whose size
// follows the longest line, never the file; a line longer than the limit (--max-line) ends the
// reading of that input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <program_lines.h>

namespace Halvo::Conformance {

// The longest line (and the longest single text: block and expr --file, a scenario) read by
// default, in bytes: 256 MiB.
inline constexpr int64_t kDefaultMaxLine = int64_t{1} << 28;

// "kestrin-host: MESSAGE" on standard error, after what standard output holds so far.
void Complain(const std::string& message);
// Complain, and the run ends with exit status 2 whatever else it does (EndOfRunStatus): for a
// failure that the run goes on after, such as one input that cannot be read among several.
void ReportFailure(const std::string& message);
// The status that the run ends with at least, from what was reported: 2 after a ReportFailure,
// else 0.
int EndOfRunStatus();

// The name of an input in diagnostics and summaries: "<stdin>" for "-".
std::string DisplayName(const std::string& file);
// The name of a file as a message shows it: between quotes, every byte escaped as block text is
// (sim/text_forms.h), "-" as <stdin>.
std::string Quoted(const std::string& file);

// What the run is doing, for the message when memory runs out: set for the lifetime of the
// object, the one before it back afterwards. line, when given, outlives the object and is read
// when the message is made: the number of the line being worked on, 0 before the first. An
// exception that leaves the innermost Doing takes its text along, so the handler that catches a
// failed allocation far out still says what ran out of memory.
class Doing {
 public:
  explicit Doing(std::string what, const int64_t* line = nullptr);
  ~Doing();
  Doing(const Doing&) = delete;
  Doing& operator=(const Doing&) = delete;

 private:
  Doing* outer_;
  std::string what_;
  const int64_t* line_;
  int exceptions_;  // the exceptions in flight when it was made
  friend void ReportOutOfMemory();
};
// "kestrin-host: out of memory while WHAT (at line N)" on standard error, without allocating.
void ReportOutOfMemory();

// One input opened for reading: a file, "-" for standard input.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens the file. A FIFO with no writer yet is said to be waited for (on standard error) before
  // the open blocks. False, with the reason in error (strerror's text), when it cannot be opened.
  bool Open(const std::string& file, std::string& error);
  // Up to room bytes into into: how many, 0 at the end, -1 with the reason in error.
  int64_t Read(char* into, std::size_t room, std::string& error);
  void Close();

 private:
  int fd_ = -1;
  bool own_ = false;      // the descriptor is ours to close (not standard input's)
  bool bounded_ = false;  // a regular file: read no more than left_
  int64_t left_ = 0;
  int pending_ = -1;  // a byte that the open took from a FIFO to see whether it had a writer
};

// The file's bytes, unchanged; "-" is standard input. When the file cannot be read, or holds more
// than maxBytes, says so (ReportFailure) and returns false.
bool ReadInput(const std::string& file, std::string& bytes, int64_t maxBytes);

// The lines of one input, split as sim/program_lines.h splits a program, read through a buffer
// (64 KiB) that grows only for a line longer than it, to what the longest line allowed takes. A
// line longer than maxLine bytes (its end not counted), a read error or a line that memory cannot
// hold ends the input: it is said then, as "FILE:LINE: error: ...", and Failed is true.
class InputLines final : public Halvo::Sim::ProgramLines {
 public:
  static constexpr std::size_t kBufferBytes = 64 * 1024;
  // bufferBytes: the buffer's size before a long line grows it.
  explicit InputLines(int64_t maxLine, std::size_t bufferBytes = kBufferBytes);
  // Opens the input; false, with a message (ReportFailure), when it cannot be opened.
  bool Open(const std::string& file);
  bool Next(std::string_view& line) override;
  // The reading of the input stopped before its end.
  bool Failed() const { return failed_; }
  // The lines handed out so far; the number of the last one.
  const int64_t& Lines() const { return lines_; }

 private:
  bool Fill();
  void Stop(const std::string& why);

  int64_t maxLine_;
  std::size_t bufferBytes_;
  std::string file_;
  InputFile input_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;  // the bytes not handed out yet
  bool atEnd_ = false;
  bool failed_ = false;
  int64_t lines_ = 0;
};

}  // namespace Halvo::Conformance
