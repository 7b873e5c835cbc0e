#include "checker/diagnostics.h"

#include <core.h>

#include <algorithm>

namespace Halvo::Conformance {

namespace {

using Halvo::Sim::AppendDecimal;
using Halvo::Sim::AppendEscaped;

constexpr std::string_view kMessageStart = "Parse error after reading '";
constexpr std::string_view kMessageEnd = "'.";

// A source line wider than this (escapes counted as shown) is shown as a window of about that
// width around the column, most of it before the column: what was read leads to the error.
constexpr std::size_t kWindow = 100;
constexpr std::size_t kWindowBefore = 70;
// A message longer than this (it quotes a long line) keeps its start and its end.
constexpr std::size_t kMessageShown = 240;

// What the plug-in takes, as its host sees it. Its parse stack holds 10000 entries: a block keeps
// one for each word until its end, and three more (the bottom, the block delete, the sequence
// number), so the first token of the 9996th word's value fills it and the block is rejected.
constexpr int64_t kMostWords = 9995;
// A digit string without a point is an int; beyond this it is no number of the language.
constexpr std::string_view kLargestInteger = "2147483647";
constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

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

// The note on a character that no word of the language takes, made in one string: most rejected
// lines of a stray program get one.
std::string NoteForCharacter(char c) {
  if (c == '(')
    return "comments start with ';': '(' opens a bracket only in an expression after '='";
  if (c == '%') return "'%' is no part of a block; comments start with ';'";
  std::string note;
  note.reserve(72);
  const bool lower = c >= 'a' && c <= 'z';
  if (lower) note += "letters count only in upper case: ";
  note += '\'';
  Halvo::Sim::AppendEscapedByte(note, c);
  note += '\'';
  if (lower)
    note += " is no letter of the language";
  else if (c == 'O' || c == 'Q')
    note += " is no address letter of the language";
  else
    note += " belongs to no word of the language";
  return note;
}

// Whether the text read ends with a digit string beyond the int range that is no part of a real
// (no point before or after it): the token that the plug-in refused. The scanner reads one
// character past a number, so the text may end with one more.
bool EndsWithLongInteger(std::string_view read) {
  std::size_t end = read.size();
  if (end > 0 && !IsDigit(read[end - 1])) {
    if (read[end - 1] == '.') return false;
    --end;
  }
  std::size_t start = end;
  while (start > 0 && IsDigit(read[start - 1])) --start;
  if (start == end || (start > 0 && read[start - 1] == '.')) return false;
  while (start + 1 < end && read[start] == '0') ++start;
  std::string_view digits = read.substr(start, end - start);
  return digits.size() > kLargestInteger.size() ||
         (digits.size() == kLargestInteger.size() && digits > kLargestInteger);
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
  if (line.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    return "the line starts with a UTF-8 byte-order mark (\\xef\\xbb\\xbf): save the file "
           "without it";
  std::string_view words = read.substr(0, read.find(';'));  // a comment may hold anything
  if (EndsWithLongInteger(words))
    return "a number without a decimal point is an integer, and the language's integers end at " +
           std::string(kLargestInteger);
  bool expression = false;  // an '=' came before: brackets are the expression's own
  bool lineEnd = false;
  char previous = ' ';
  // The words whose value has begun: a letter that no '=', bracket or operator leads into (there
  // it starts an operand, R1), followed by a value. More than kMostWords of them have filled the
  // parse stack for certain; a last word whose value needs more entries (an expression) can fill
  // it a word sooner, and gets no note.
  int64_t wordCount = 0;
  bool letter = false;   // such a letter came last, blanks aside
  bool operand = false;  // an operand comes next
  for (char c : words) {
    if (c == '=') expression = true;
    if (c == '\r' || c == '\n') lineEnd = true;
    // A bracket outside an expression that no sign leads into is another dialect's comment.
    if (c == '(' && !expression && previous != '-' && previous != '+' && previous != '*' &&
        previous != '/')
      return NoteForCharacter(c);
    if (!InLanguage(c)) return NoteForCharacter(c);
    previous = c;
    if (c == ' ' || c == '\t') continue;
    if (letter && (IsDigit(c) || c == '.' || c == '-' || c == '=')) ++wordCount;
    letter = IsUpper(c) && c != 'N' && !operand;
    operand = c == '=' || c == '(' || c == '+' || c == '-' || c == '*' || c == '/';
  }
  if (wordCount > kMostWords)
    return "a block of more than " + std::to_string(kMostWords) +
           " words fills the plug-in's parse stack (10000 entries, one a word): split the block";
  if (lineEnd) return LineEndNote();
  // A NUL ends the text that the message quotes, so the byte at the column is the one read last.
  std::size_t at = static_cast<std::size_t>(column - 1);
  if (at < line.size() && line[at] == '\0') return NoteForCharacter('\0');
  return "";
}

void AppendDiagnostic(std::string& out, std::string_view file, int64_t line, int64_t column,
                      std::string_view text, std::string_view message, std::string_view note) {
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

  // Room for what most diagnostics hold, so that one costs a single allocation at most: the
  // preview makes one for every rejected line.
  const std::size_t start = out.size();
  out.reserve(start + 2 * file.size() + std::min(message.size(), kMessageShown + 5) +
              2 * (to - from) + note.size() + 96);
  AppendEscaped(out, file);
  out += ':';
  AppendDecimal(out, line);
  out += ':';
  if (column > 0) {
    AppendDecimal(out, column);
    out += ':';
  }
  const std::size_t placeLength = out.size() - start;
  out += " error: ";
  if (message.size() > kMessageShown) {
    // A long message keeps its start and its end.
    std::size_t keep = kMessageShown / 2;
    AppendEscaped(out, message.substr(0, keep));
    out += " ... ";
    AppendEscaped(out, message.substr(message.size() - keep));
  } else {
    AppendEscaped(out, message);
  }
  out += "\n ";
  const std::size_t numberStart = out.size();
  AppendDecimal(out, line);
  const std::size_t gutter = out.size() - numberStart + 1;
  out += " | ";
  const std::size_t beforeStart = out.size();
  if (from > 0) out += "...";
  AppendEscaped(out, text.substr(from, at - from));
  const std::size_t before = out.size() - beforeStart;
  AppendEscaped(out, text.substr(at, to - at));
  if (to < text.size()) out += "...";
  out += '\n';
  if (column > 0) {
    out.append(gutter, ' ');
    out += " | ";
    out.append(before, ' ');
    out += "^\n";
  }
  if (!note.empty()) {
    const std::string place = out.substr(start, placeLength);
    out += place;
    out += " note: ";
    out += note;
    out += '\n';
  }
}

std::string FormatDiagnostic(std::string_view file, int64_t line, int64_t column,
                             std::string_view text, std::string_view message,
                             std::string_view note) {
  std::string out;
  AppendDiagnostic(out, file, line, column, text, message, note);
  return out;
}

}  // namespace Halvo::Conformance
