// How kestrin-host writes what it makes without losing what was there. A file is never written in
// place: the new bytes go to NAME.lock beside it, made exclusively, and the lock file is renamed
// over NAME once it is whole, so a failed run leaves NAME as it was and no lock file behind. An
// output that is one of the run's inputs is refused before anything is written. Every write,
// standard output's included, is checked, and a failure ends the run with exit status 2.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Halvo::Conformance {

// At the start of the run, before any file is opened: each of the descriptors 0, 1 and 2 that is
// closed is opened on /dev/null, so that no file of the run takes its number. A closed standard
// output is remembered: the run then ends as after a failed write to it. stdout becomes a stream
// over descriptor 1 that keeps the reason of a failed write.
void ReserveStandardStreams();

// At the end of every run: standard output flushed, checked and closed. The exit status: status
// (at least EndOfRunStatus), or 2 after "kestrin-host: cannot write standard output: REASON" when
// a write to it failed or it was closed at the start.
int EndStandardOutput(int status);

// Whether none of the outputs is one of the inputs: the same file (device and inode) through any
// name, symbolic link or hard link; "-" stands for standard input. Each output that is an input
// is said, naming both (ReportFailure).
bool NoOutputIsAnInput(const std::vector<std::string>& outputs,
                       const std::vector<std::string>& inputs);

// One output file being replaced: Open makes NAME.lock beside it (beside the file that NAME
// links to, when it is a symbolic link), Write adds to it, Commit closes it and renames it over
// NAME. Every failure is said (ReportFailure) with the name, and leaves NAME as it was and no lock
// file; a lock file that is there already is somebody else's and is left alone.
class ReplacedFile {
 public:
  ReplacedFile() = default;
  // A lock file that was not committed is removed.
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  bool Open(const std::string& file);
  bool Write(std::string_view bytes);
  bool Commit();

 private:
  void Abandon();
  void Fail(const std::string& what);

  std::string file_;    // as given
  std::string target_;  // what is replaced: file_, or the file that it links to
  std::string lock_;
  int fd_ = -1;
};

// The whole of bytes as the new content of file, through a ReplacedFile. False when it failed
// (said).
bool ReplaceFile(const std::string& file, std::string_view bytes);

}  // namespace Halvo::Conformance
