// `kestrin-host program` on any bytes, a program: its line splitting, the checker's loop, the
// rejected lines' diagnostics (of the first kDiagnosedFirst, or of all on the inputs picked for it)
// and the summary. The input reader splits the bytes (read from a file
// through a buffer of 1 to 64 bytes, the limit on a line's length sometimes a few bytes) into the
// lines of the in-memory splitter, or stops at the first line beyond the limit. The checker then
// runs every line on the untraced host core: its counts add up, and no audit fault is found. Each
// diagnostic is printable ASCII in lines of its form, its source line (or window of it, at most
// the window's width) with the caret under the byte where reading stopped; the summary is printable
// ASCII and two of it add up.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <text_forms.h>

#include "checker/diagnostics.h"
#include "fuzz/fuzz_tools.h"
#include "io/inputs.h"
#include "checker/summary.h"

namespace {

namespace Conformance = Halvo::Conformance;
using Halvo::Sim::Escaped;

// The window of a wide source line: its width, and what the two "..." add.
constexpr std::size_t kWindow = 100;

std::vector<std::string_view> Split(std::string_view bytes) {
  std::vector<std::string_view> lines;
  Halvo::Sim::ForEachProgramLine(bytes, [&](std::string_view line) { lines.push_back(line); });
  return lines;
}

// The bytes as a regular file that InputLines opens by name: one memory file for the run.
std::string AsFile(std::string_view bytes) {
  static const int fd = memfd_create("fuzz_program", MFD_CLOEXEC);
  Fuzz::Expect(fd >= 0, "memfd_create");
  Fuzz::Expect(ftruncate(fd, 0) == 0 &&
                   pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()),
               "writing the memory file");
  return "/proc/self/fd/" + std::to_string(fd);
}

// What InputLines hands out, a line longer than the limit said on standard error, which is
// silenced meanwhile: a short limit stops many inputs.
void CheckReader(std::string_view bytes, const std::vector<std::string_view>& lines,
                 uint64_t hash) {
  const std::size_t buffer = 1 + hash % 64;
  const bool limited = (hash >> 8) % 4 == 0;
  const int64_t maxLine =
      limited ? static_cast<int64_t>((hash >> 16) % 32) : Conformance::kDefaultMaxLine;
  const std::string file = AsFile(bytes);
  Conformance::InputLines reader(maxLine, buffer);
  std::vector<std::string> read;
  const int saved = limited ? dup(2) : -1;
  if (saved >= 0) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, 2);
    close(null);
  }
  bool opened = reader.Open(file);
  std::string_view line;
  while (opened && reader.Next(line)) read.emplace_back(line);
  if (saved >= 0) {
    dup2(saved, 2);
    close(saved);
  }
  Fuzz::Expect(opened, "the memory file does not open");
  Fuzz::Expect(read.size() <= lines.size(), "more lines read than the program has");
  for (std::size_t i = 0; i < read.size(); ++i)
    Fuzz::Expect(read[i] == lines[i], "a line read differs", std::to_string(i + 1));
  Fuzz::Expect(reader.Lines() == static_cast<int64_t>(read.size()), "the reader's line count");
  if (!reader.Failed()) {
    Fuzz::Expect(read.size() == lines.size(), "the reader stopped early",
                 std::to_string(read.size()) + " of " + std::to_string(lines.size()));
  } else {
    // Only the limit stops a memory file, at the first line beyond it.
    Fuzz::Expect(
        read.size() < lines.size() && static_cast<int64_t>(lines[read.size()].size()) > maxLine,
        "the reader stopped at a line within the limit", std::to_string(read.size() + 1));
  }
}

// The text's lines (views into it), each printable ASCII, the last one ended by a line feed.
std::vector<std::string_view> LinesOf(std::string_view text, const char* what) {
  Fuzz::Expect(!text.empty() && text.back() == '\n', what, "does not end with a line feed");
  std::vector<std::string_view> lines;
  lines.reserve(8);  // a diagnostic's lines, or a summary's first
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string_view::npos; from = end + 1) {
    lines.push_back(text.substr(from, end - from));
    for (char c : lines.back())
      if (c < 0x20 || c > 0x7e) Fuzz::Fail(what, "a raw byte in: " + Escaped(lines.back()));
  }
  return lines;
}

// Fuzz::Expect with a detail that is copied only when the check fails.
void ExpectView(bool good, const char* what, std::string_view detail) {
  if (!good) Fuzz::Fail(what, std::string(detail));
}

bool StartsWith(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

// shownFile: the file's name as diagnostics show it, escaped.
void CheckDiagnostic(const std::string& file, const std::string& shownFile,
                     const Conformance::LineOutcome& line) {
  const int64_t column = line.column;
  Fuzz::Expect(column >= 0 && column <= static_cast<int64_t>(line.text.size()) + 1, "column",
               std::to_string(column));
  Fuzz::Expect(column == Conformance::ColumnOf(line.message, line.text), "column of the message");
  Fuzz::Expect(line.note == Conformance::NoteFor(line.text, column), "note");
  const std::string out =
      Conformance::FormatDiagnostic(file, line.number, column, line.text, line.message, line.note);
  const std::vector<std::string_view> lines = LinesOf(out, "diagnostic");
  const std::size_t expected = 2 + (column > 0 ? 1 : 0) + (line.note.empty() ? 0 : 1);
  Fuzz::Expect(lines.size() == expected, "diagnostic lines", out);
  std::string place = shownFile + ":" + std::to_string(line.number) + ":";
  if (column > 0) place += std::to_string(column) + ":";
  ExpectView(StartsWith(lines[0], place + " error: "), "error line", lines[0]);
  const std::string gutter = " " + std::to_string(line.number) + " | ";
  ExpectView(StartsWith(lines[1], gutter), "source line", lines[1]);
  const std::string_view shown = lines[1].substr(gutter.size());
  const std::string text = Escaped(line.text);
  if (text.size() <= kWindow) {
    ExpectView(shown == text, "the whole source line", lines[1]);
  } else {
    ExpectView(shown.size() <= kWindow + 6, "window wider than its width", lines[1]);
  }
  if (column > 0) {
    const std::string_view caret = lines[2];
    const std::size_t caretGutter = gutter.size();  // as wide as the source line's, blank but "| "
    ExpectView(StartsWith(caret, std::string(caretGutter - 2, ' ') + "| ") && caret.back() == '^' &&
                   caret.find_first_not_of(' ', caretGutter) == caret.size() - 1,
               "caret line", caret);
    // The caret stands under the byte where reading stopped, or just past the line's end.
    const std::size_t under = caret.size() - 1 - caretGutter;
    const auto at = static_cast<std::size_t>(column - 1);
    const std::string byte = at < line.text.size() ? Escaped(line.text.substr(at, 1)) : "";
    Fuzz::Expect(under <= shown.size() && shown.compare(under, byte.size(), byte) == 0 &&
                     (!byte.empty() || under == shown.size()),
                 "the caret is not under the byte where reading stopped", out);
  }
  if (!line.note.empty())
    ExpectView(lines.back() == place + " note: " + line.note, "note line", lines.back());
}

// How many of an input's rejected lines have their diagnostic made and checked, but on the inputs
// picked to have all of them checked: one in kDiagnosedAllOneIn, by the input's hash (so that a
// saved input replays the same), or every input with KESTRIN_FUZZ_DIAGNOSE_ALL set (the regression
// replays). Making a diagnostic costs about as much as reading its line; a fuzzed input rejects
// most of its lines, and the diagnostics of its first few rejected ones, of the lines of every
// shape that it moves there, are most of what all of them would reach.
constexpr int64_t kDiagnosedFirst = 8;
constexpr uint64_t kDiagnosedAllOneIn = 4;

class CheckingSink final : public Conformance::ProgramSink {
 public:
  // file: the name that the checker is given, escaped once for all its diagnostics.
  CheckingSink(const std::string& file, uint64_t hash)
      : file_(file), shownFile_(Escaped(file)), diagnoseAll_(DiagnoseAll(hash)) {}
  void Rejected(const std::string& file, const Conformance::LineOutcome& line) override {
    ++rejected;
    Fuzz::Expect(line.kind == Conformance::LineKind::kRejected, "kind of a rejected line");
    Fuzz::Expect(line.number == ++number, "line number", std::to_string(line.number));
    if (rejected <= kDiagnosedFirst || diagnoseAll_)
      CheckDiagnostic(file, file == file_ ? shownFile_ : Escaped(file), line);
  }
  bool WantsAccepted() const override { return true; }
  void Accepted(const std::string&, const Conformance::LineOutcome& line) override {
    Fuzz::Expect(line.kind != Conformance::LineKind::kRejected, "kind of an accepted line");
    Fuzz::Expect(line.number == ++number, "line number", std::to_string(line.number));
  }

  int64_t rejected = 0;
  int64_t number = 0;

 private:
  static bool DiagnoseAll(uint64_t hash) {
    static const bool all = std::getenv("KESTRIN_FUZZ_DIAGNOSE_ALL") != nullptr;
    return all || (hash >> 32) % kDiagnosedAllOneIn == 0;
  }

  std::string file_, shownFile_;
  bool diagnoseAll_;
};

void CheckSummary(const Conformance::ProgramSummary& s, const std::string& file, int64_t lines,
                  const CheckingSink& sink) {
  Fuzz::Expect(s.lines == lines && sink.number == lines, "lines counted",
               std::to_string(s.lines) + " of " + std::to_string(lines));
  Fuzz::Expect(s.accepted + s.rejected + s.blank + s.comments == s.lines, "kinds of lines");
  Fuzz::Expect(s.rejected == sink.rejected, "rejected lines");
  int64_t noted = 0;
  for (const auto& [note, count] : s.rejectedByNote) noted += count;
  Fuzz::Expect(noted == s.rejected, "rejected lines by note");
  const std::string summary = Conformance::FormatSummary(s, true);
  const std::vector<std::string_view> text = LinesOf(summary, "summary");
  ExpectView(
      StartsWith(text[0], Escaped(file) + ": " + Conformance::Count(s.lines, "line", "lines")),
      "summary headline", text[0]);
  Conformance::ProgramSummary total;
  total.files = 0;
  total.Add(s);
  total.Add(s);
  Fuzz::Expect(total.files == 2 && total.lines == 2 * s.lines && total.rejected == 2 * s.rejected &&
                   total.gCodes.size() == s.gCodes.size(),
               "two summaries added");
  const std::string totals = Conformance::FormatSummary(total, false);
  const std::vector<std::string_view> both = LinesOf(totals, "total");
  ExpectView(StartsWith(both[0], "total, 2 files: "), "total headline", both[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const uint64_t hash = Fuzz::HashOf(bytes);
  const std::vector<std::string_view> lines = Split(bytes);
  CheckReader(bytes, lines, hash);
  const std::string file = Fuzz::FileNameFor(hash >> 24);
  CheckingSink sink(file, hash);
  const Conformance::ProgramSummary summary = Fuzz::CheckProgram(bytes, file, sink, nullptr);
  CheckSummary(summary, file, static_cast<int64_t>(lines.size()), sink);
  return 0;
}
