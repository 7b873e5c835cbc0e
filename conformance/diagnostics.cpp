#include "diagnostics.h"

#include <core.h>

#include <algorithm>

namespace Halvo::Conformance {

namespace {

constexpr std::string_view kMessageStart = "Parse error after reading '";
constexpr std::string_view kMessageEnd = "'.";

// A source line wider than this (escapes counted as shown) is shown as a window of about that
// width around the column, most of it before the column: what was read leads to the error.
constexpr std::size_t kWindow = 100;
constexpr std::size_t kWindowBefore = 70;
// A message longer than this (it quotes a long line) keeps its start and its end.
constexpr std::size_t kMessageShown = 240;

bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The characters that some token of the block language is made of (a comment aside).
bool InLanguage(char c) {
  if (IsDigit(c) || (IsUpper(c) && c != 'O' && c != 'Q')) return true;
  switch (c) {
    case '+':
    case '-':
    case '*':
    case '/':
    case '=':
    case '(':
    case ')':
    case '.':
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case ';':
      return true;
    case '#':
      // The earlier host's block language has the directive "##LANGUAGE AC"; the later's has no
      // '#'.
      return Halvo::Sim::kEarlierHost;
    default:
      return false;
  }
}

// How many columns Escaped gives the byte.
std::size_t ShownWidth(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (c == '\\' || c == '\n' || c == '\r' || c == '\t') return 2;
  return byte < 0x20 || byte > 0x7e ? 4 : 1;
}

bool WiderThan(std::string_view text, std::size_t width) {
  std::size_t shown = 0;
  for (char c : text)
    if ((shown += ShownWidth(c)) > width) return true;
  return false;
}

std::string Quoted(char c) {
  return "'" + Escaped(std::string_view(&c, 1)) + "'";
}

std::string NoteForCharacter(char c) {
  if (c >= 'a' && c <= 'z')
    return "letters count only in upper case: " + Quoted(c) + " is no letter of the language";
  if (c == '(')
    return "comments start with ';': '(' opens a bracket only in an expression after '='";
  if (c == '%') return "'%' is no part of a block; comments start with ';'";
  if (c == 'O' || c == 'Q') return Quoted(c) + " is no address letter of the language";
  return Quoted(c) + " belongs to no word of the language";
}

std::string LineEndNote() {
  // The later host takes one line end at the end of a block; the earlier takes none.
  if constexpr (Halvo::Sim::kEarlierHost)
    return "this host generation takes no line end at the end of a block (CR CR LF line ends "
           "leave a CR there)";
  else
    return "a line end ends a block: nothing may follow it";
}

}  // namespace

int64_t ColumnOf(std::string_view message, std::string_view line) {
  if (message.size() < kMessageStart.size() + kMessageEnd.size() ||
      message.substr(0, kMessageStart.size()) != kMessageStart ||
      message.substr(message.size() - kMessageEnd.size()) != kMessageEnd)
    return 0;
  std::string_view read = message.substr(
      kMessageStart.size(), message.size() - kMessageStart.size() - kMessageEnd.size());
  if (read.size() > line.size() || line.substr(0, read.size()) != read) return 0;
  return static_cast<int64_t>(read.size()) + 1;
}

std::string NoteFor(std::string_view line, int64_t column) {
  if (column <= 0) return "";
  std::string_view read = line.substr(0, static_cast<std::size_t>(column - 1));
  bool expression = false;  // an '=' came before: brackets are the expression's own
  bool lineEnd = false;
  char previous = ' ';
  for (char c : read) {
    if (c == ';') break;  // a comment may hold anything
    if (c == '=') expression = true;
    if (c == '\r' || c == '\n') lineEnd = true;
    // A bracket outside an expression that no sign leads into is another dialect's comment.
    if (c == '(' && !expression && previous != '-' && previous != '+' && previous != '*' &&
        previous != '/')
      return NoteForCharacter(c);
    if (!InLanguage(c)) return NoteForCharacter(c);
    previous = c;
  }
  if (lineEnd) return LineEndNote();
  // A NUL ends the text that the message quotes, so the byte at the column is the one read last.
  std::size_t at = static_cast<std::size_t>(column - 1);
  if (at < line.size() && line[at] == '\0') return NoteForCharacter('\0');
  return "";
}

std::string FormatDiagnostic(std::string_view file, int64_t line, int64_t column,
                             std::string_view text, std::string_view message,
                             std::string_view note) {
  std::string place = std::string(file) + ":" + std::to_string(line) + ":";
  if (column > 0) place += std::to_string(column) + ":";

  std::string shown;
  if (message.size() > kMessageShown) {
    std::size_t keep = kMessageShown / 2;
    shown =
        Escaped(message.substr(0, keep)) + " ... " + Escaped(message.substr(message.size() - keep));
  } else {
    shown = Escaped(message);
  }
  std::string out = place + " error: " + shown + "\n";

  // The source line, or a window of it, and the caret under the column.
  std::size_t at = column > 0 ? static_cast<std::size_t>(column - 1) : 0;
  std::size_t from = 0, to = text.size();
  if (WiderThan(text, kWindow)) {
    std::size_t width = 0;
    from = at;
    while (from > 0 && width + ShownWidth(text[from - 1]) <= kWindowBefore)
      width += ShownWidth(text[--from]);
    to = at;
    while (to < text.size() && width + ShownWidth(text[to]) <= kWindow)
      width += ShownWidth(text[to++]);
  }
  std::string number = std::to_string(line);
  std::string gutter(number.size() + 1, ' ');
  std::string before = (from > 0 ? "..." : "") + Escaped(text.substr(from, at - from));
  std::string rest = Escaped(text.substr(at, to - at)) + (to < text.size() ? "..." : "");
  out += " " + number + " | " + before + rest + "\n";
  if (column > 0) out += gutter + " | " + std::string(before.size(), ' ') + "^\n";
  if (!note.empty()) out += place + " note: " + std::string(note) + "\n";
  return out;
}

}  // namespace Halvo::Conformance
