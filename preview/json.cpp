// The JSON lines of a preview: one line for each event as it comes, the summary at the end; strings
// and numbers written by the host side's JSON writer (sim/json_text.h, through text.h).
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "text.h"
#include "writers.h"

namespace Halvo::Preview {

namespace {

void AppendPoint(std::string& text, const Point& p) {
  text += '[';
  AppendJsonNumber(text, p[0]);
  text += ',';
  AppendJsonNumber(text, p[1]);
  text += ',';
  AppendJsonNumber(text, p[2]);
  text += ']';
}

// An empty box becomes null, because its zeros would otherwise look like a box at the origin.
std::string BoxJson(const Box& box) {
  if (box.empty) return "null";
  std::string text = "{\"min\":";
  AppendPoint(text, box.min);
  text += ",\"max\":";
  AppendPoint(text, box.max);
  return text + "}";
}

// The opening brace alone has size 1, so a larger size means that an entry is already there and a
// comma is due. Keys stay in the map's character order, G17 before G2, unlike on the page.
std::string CountsJson(const std::map<std::string, int64_t>& counts) {
  std::string text = "{";
  for (const auto& [name, count] : counts)
    text += (text.size() > 1 ? "," : "") + JsonString(name) + ":" + std::to_string(count);
  return text + "}";
}

}  // namespace

// The first failed write sets failed_, and every later call then returns at once, so nothing is
// written after a line that may be cut short.
void JsonLines::Line(const std::string& text) {
  if (failed_) return;
  if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() ||
      std::fputc('\n', out_) == EOF)
    failed_ = true;
}

namespace {

// The bytes of a literal at to; the end of them.
template <std::size_t N>
char* Put(char* to, const char (&text)[N]) {
  std::memcpy(to, text, N - 1);
  return to + N - 1;
}

// A name (NameOf's) at to; the end of it.
char* PutName(char* to, const char* text) {
  std::size_t length = std::strlen(text);
  std::memcpy(to, text, length);
  return to + length;
}

}  // namespace

bool JsonLines::Holds(const PointText& text, const Point& p) {
  std::uint64_t bits[3];
  static_assert(sizeof bits == sizeof p.v);
  std::memcpy(bits, p.v, sizeof bits);
  return text.length != 0 && std::memcmp(bits, text.bits, sizeof bits) == 0;
}

char* JsonLines::WritePoint(char* to, const Point& p, PointText* kept) {
  if (kept && Holds(*kept, p)) {
    std::memcpy(to, kept->text, sizeof kept->text);  // the room of a point, a copy of fixed size
    return to + kept->length;
  }
  char* const from = to;
  *to++ = '[';
  to = numbers_.Write(to, p[0]);
  *to++ = ',';
  to = numbers_.Write(to, p[1]);
  *to++ = ',';
  to = numbers_.Write(to, p[2]);
  *to++ = ']';
  if (kept) {
    std::memcpy(kept->bits, p.v, sizeof kept->bits);
    kept->length = static_cast<std::size_t>(to - from);
    std::memcpy(kept->text, from, sizeof kept->text);  // the point's room in line_, all of it
  }
  return to;
}

// Built in one buffer: a move's start is almost always the last move's end, whose text is kept,
// and the numbers that come again (feeds, the coordinates that a move keeps) are converted once.
void JsonLines::Moved(const Move& move) {
  if (failed_) return;
  char* to = line_;
  to = Put(to, "{\"move\":\"");
  to = PutName(to, NameOf(move.kind));
  to = Put(to, "\",\"line\":");
  to = std::to_chars(to, to + 24, move.line).ptr;
  if (move.IsArc()) {
    to = Put(to, ",\"plane\":\"");
    to = PutName(to, NameOf(move.plane));
    *to++ = '"';
  }
  to = Put(to, ",\"start\":");
  if (Holds(end_, move.start)) {
    std::memcpy(to, end_.text, sizeof end_.text);  // the room of a point, a copy of fixed size
    to += end_.length;
  } else {
    to = WritePoint(to, move.start, nullptr);
  }
  to = Put(to, ",\"end\":");
  to = WritePoint(to, move.end, &end_);
  if (move.IsArc()) {
    to = Put(to, ",\"centre\":");
    to = WritePoint(to, move.centre, nullptr);
  }
  if (move.reference) to = Put(to, ",\"reference\":true");
  if (move.turned) {
    to = Put(to, ",\"rotary\":");
    to = WritePoint(to, move.turnEnd, &turnEnd_);
  }
  if (move.kind != MoveKind::kRapid) {
    to = Put(to, ",\"feed\":");
    if (move.feed > 0.0)
      to = numbers_.Write(to, move.feed);
    else
      to = Put(to, "null");
    if (move.travel) to = Put(to, ",\"travel\":true");
    if (move.power >= 0.0) {
      to = Put(to, ",\"power\":");
      to = numbers_.Write(to, move.power);
    }
  }
  to = Put(to, "}\n");
  std::size_t length = static_cast<std::size_t>(to - line_);
  if (std::fwrite(line_, 1, length, out_) != length) failed_ = true;
}

// A warning's and a rejected line's lines are written in the room of the one before, as there may
// be one for each line of the program.
void JsonLines::Warned(const Warning& warning) {
  text_.assign("{\"warning\":");
  AppendJsonString(text_, warning.kind);
  text_ += ",\"line\":";
  AppendJsonInteger(text_, warning.line);
  text_ += ",\"message\":";
  AppendJsonString(text_, warning.message);
  text_ += '}';
  Line(text_);
}

void JsonLines::Refused(const Rejected& rejected) {
  text_.assign("{\"rejected\":");
  AppendJsonInteger(text_, rejected.line);
  text_ += ",\"diagnostic\":";
  AppendJsonString(text_, rejected.diagnostic);
  text_ += '}';
  Line(text_);
}

void JsonLines::WriteSummary(const Preview& preview) {
  const Summary& s = preview.summary;
  std::string tools = "[";
  for (double tool : s.tools) tools += (tools.size() > 1 ? "," : "") + JsonNumber(tool);
  tools += "]";
  Line("{\"summary\":{\"file\":" + JsonString(preview.file) +
       ",\"blocks\":" + std::to_string(s.blocks) + ",\"accepted\":" + std::to_string(s.accepted) +
       ",\"rejected\":" + std::to_string(s.rejected) + ",\"blockDeleted\":" +
       std::to_string(s.blockDeleted) + ",\"afterEnd\":" + std::to_string(s.afterEnd) +
       ",\"endLine\":" + (s.endLine ? std::to_string(s.endLine) : "null") +
       ",\"moves\":{\"rapid\":" + std::to_string(s.rapidMoves) +
       ",\"feed\":" + std::to_string(s.feedMoves) + ",\"arcs\":" + std::to_string(s.arcMoves) +
       "}" + ",\"feedBox\":" + BoxJson(s.feedBox) + ",\"allBox\":" + BoxJson(s.allBox) +
       ",\"feedLength\":" + JsonNumber(s.feedLength) + ",\"rapidLength\":" +
       JsonNumber(s.rapidLength) + ",\"feedMinutes\":" + JsonNumber(s.feedMinutes) +
       ",\"units\":" + (s.inch ? "\"inch\"" : "\"mm\"") + ",\"gCodes\":" + CountsJson(s.gCodes) +
       ",\"mCodes\":" + CountsJson(s.mCodes) + ",\"otherWords\":" + CountsJson(s.otherWords) +
       ",\"tools\":" + tools + ",\"warnings\":" + CountsJson(s.warningKinds) +
       ",\"lathe\":" + (s.lathe ? "true" : "false") +
       ",\"diameterMode\":" + (s.diameter ? "true" : "false") + "}}");
}

}  // namespace Halvo::Preview
