#include <cstdio>
#include <string>

#include "text.h"
#include "writers.h"

namespace Halvo::Preview {

namespace {

std::string PointJson(const Point& p) {
  return "[" + JsonNumber(p[0]) + "," + JsonNumber(p[1]) + "," + JsonNumber(p[2]) + "]";
}

std::string BoxJson(const Box& box) {
  if (box.empty) return "null";
  return "{\"min\":" + PointJson(box.min) + ",\"max\":" + PointJson(box.max) + "}";
}

std::string CountsJson(const std::map<std::string, int64_t>& counts) {
  std::string text = "{";
  for (const auto& [name, count] : counts)
    text += (text.size() > 1 ? "," : "") + JsonString(name) + ":" + std::to_string(count);
  return text + "}";
}

std::string MoveJson(const Move& move) {
  std::string text =
      "{\"move\":\"" + std::string(NameOf(move.kind)) + "\",\"line\":" + std::to_string(move.line);
  if (move.IsArc()) text += ",\"plane\":\"" + std::string(NameOf(move.plane)) + "\"";
  text += ",\"start\":" + PointJson(move.start) + ",\"end\":" + PointJson(move.end);
  if (move.IsArc()) text += ",\"centre\":" + PointJson(move.centre);
  if (move.kind != MoveKind::kRapid)
    text += ",\"feed\":" + (move.feed > 0.0 ? JsonNumber(move.feed) : std::string("null"));
  return text + "}";
}

void Line(std::FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
  std::fputc('\n', out);
}

}  // namespace

void WriteJsonLines(const Preview& preview, std::FILE* out) {
  // Merged by line: rejected lines, warnings, then moves of the same line.
  std::size_t r = 0, w = 0, m = 0;
  const auto& rejected = preview.rejected;
  const auto& warnings = preview.warnings;
  const auto& moves = preview.moves;
  while (r < rejected.size() || w < warnings.size() || m < moves.size()) {
    int64_t rl = r < rejected.size() ? rejected[r].line : INT64_MAX;
    int64_t wl = w < warnings.size() ? warnings[w].line : INT64_MAX;
    int64_t ml = m < moves.size() ? moves[m].line : INT64_MAX;
    if (rl <= wl && rl <= ml) {
      Line(out, "{\"rejected\":" + std::to_string(rl) +
                    ",\"diagnostic\":" + JsonString(rejected[r].diagnostic) + "}");
      ++r;
    } else if (wl <= ml) {
      Line(out, "{\"warning\":" + JsonString(warnings[w].kind) + ",\"line\":" + std::to_string(wl) +
                    ",\"message\":" + JsonString(warnings[w].message) + "}");
      ++w;
    } else {
      Line(out, MoveJson(moves[m++]));
    }
  }
  const Summary& s = preview.summary;
  std::string tools = "[";
  for (double tool : s.tools) tools += (tools.size() > 1 ? "," : "") + JsonNumber(tool);
  tools += "]";
  Line(out,
       "{\"summary\":{\"file\":" + JsonString(preview.file) + ",\"blocks\":" +
           std::to_string(s.blocks) + ",\"accepted\":" + std::to_string(s.accepted) +
           ",\"rejected\":" + std::to_string(s.rejected) + ",\"blockDeleted\":" +
           std::to_string(s.blockDeleted) + ",\"afterEnd\":" + std::to_string(s.afterEnd) +
           ",\"endLine\":" + (s.endLine ? std::to_string(s.endLine) : "null") +
           ",\"moves\":{\"rapid\":" + std::to_string(s.rapidMoves) +
           ",\"feed\":" + std::to_string(s.feedMoves) + ",\"arcs\":" + std::to_string(s.arcMoves) +
           "}" + ",\"feedBox\":" + BoxJson(s.feedBox) + ",\"allBox\":" + BoxJson(s.allBox) +
           ",\"feedLength\":" + JsonNumber(s.feedLength) +
           ",\"rapidLength\":" + JsonNumber(s.rapidLength) +
           ",\"feedMinutes\":" + JsonNumber(s.feedMinutes) + ",\"gCodes\":" + CountsJson(s.gCodes) +
           ",\"mCodes\":" + CountsJson(s.mCodes) + ",\"otherWords\":" + CountsJson(s.otherWords) +
           ",\"tools\":" + tools + ",\"warnings\":" + CountsJson(s.warningKinds) + "}}");
}

}  // namespace Halvo::Preview
