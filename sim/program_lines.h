// How a host hands an NC program to ParseBlock, one line at a time: the text split at line feeds,
// each line's end (LF or CR LF) stripped, and no block after a final line feed. kestrin-host's
// `program` and the benchmarks split programs this one way: TakeProgramLine is the rule, and every
// line source below (and the file reader of kestrin-host) applies it.
#pragma once

#include <cstddef>
#include <string_view>

namespace Halvo::Sim {

// The first line of text: line is set to it (its end stripped) and the bytes it takes, its line
// feed included, are returned. 0 when text holds no whole line: it is empty, or it has no line feed
// and more of the program may follow it (final is false). When final, the rest of the program is
// text, so a last line without a line feed is a line, and keeps a CR at its end.
inline std::size_t TakeProgramLine(std::string_view text, bool final, std::string_view& line) {
  if (text.empty()) return 0;
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) {
    if (!final) return 0;
    line = text;
    return text.size();
  }
  const std::size_t length = end > 0 && text[end - 1] == '\r' ? end - 1 : end;
  line = text.substr(0, length);
  return end + 1;
}

// Where the lines of one program come from, in order.
class ProgramLines {
 public:
  virtual ~ProgramLines() = default;
  // The next line, its end stripped; valid until the next call. False at the end of the program,
  // or where the source stopped reading it.
  virtual bool Next(std::string_view& line) = 0;
};

// The lines of a program that is in memory whole; the views point into its bytes.
class TextLines final : public ProgramLines {
 public:
  explicit TextLines(std::string_view bytes) : rest_(bytes) {}
  bool Next(std::string_view& line) override {
    const std::size_t taken = TakeProgramLine(rest_, true, line);
    rest_.remove_prefix(taken);
    return taken > 0;
  }

 private:
  std::string_view rest_;
};

// Calls line(text) for each line of the program, in order; each view points into bytes.
template <class Line>
void ForEachProgramLine(std::string_view bytes, Line&& line) {
  std::string_view text;
  for (TextLines lines(bytes); lines.Next(text);) line(text);
}

}  // namespace Halvo::Sim
