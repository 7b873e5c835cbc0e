// The JSON lines of a preview: one line for each event as it comes, the summary at the end; strings
// and numbers written by the host side's JSON writer (sim/json_text.h, through text.h).
#include <cstdio>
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

std::string BoxJson(const Box& box) {
  if (box.empty) return "null";
  std::string text = "{\"min\":";
  AppendPoint(text, box.min);
  text += ",\"max\":";
  AppendPoint(text, box.max);
  return text + "}";
}

std::string CountsJson(const std::map<std::string, int64_t>& counts) {
  std::string text = "{";
  for (const auto& [name, count] : counts)
    text += (text.size() > 1 ? "," : "") + JsonString(name) + ":" + std::to_string(count);
  return text + "}";
}

}  // namespace

void JsonLines::Line(const std::string& text) {
  if (failed_) return;
  if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() ||
      std::fputc('\n', out_) == EOF)
    failed_ = true;
}

void JsonLines::Moved(const Move& move) {
  if (failed_) return;
  std::string& text = line_;
  text = "{\"move\":\"";
  text += NameOf(move.kind);
  text += "\",\"line\":";
  AppendJsonInteger(text, move.line);
  if (move.IsArc()) {
    text += ",\"plane\":\"";
    text += NameOf(move.plane);
    text += '"';
  }
  text += ",\"start\":";
  AppendPoint(text, move.start);
  text += ",\"end\":";
  AppendPoint(text, move.end);
  if (move.IsArc()) {
    text += ",\"centre\":";
    AppendPoint(text, move.centre);
  }
  if (move.reference) text += ",\"reference\":true";
  if (move.turned) {
    text += ",\"rotary\":";
    AppendPoint(text, move.turnEnd);
  }
  if (move.kind != MoveKind::kRapid) {
    text += ",\"feed\":";
    if (move.feed > 0.0)
      AppendJsonNumber(text, move.feed);
    else
      text += "null";
    if (move.travel) text += ",\"travel\":true";
    if (move.power >= 0.0) {
      text += ",\"power\":";
      AppendJsonNumber(text, move.power);
    }
  }
  text += "}\n";
  if (std::fwrite(text.data(), 1, text.size(), out_) != text.size()) failed_ = true;
}

void JsonLines::Warned(const Warning& warning) {
  Line("{\"warning\":" + JsonString(warning.kind) + ",\"line\":" + std::to_string(warning.line) +
       ",\"message\":" + JsonString(warning.message) + "}");
}

void JsonLines::Refused(const Rejected& rejected) {
  Line("{\"rejected\":" + std::to_string(rejected.line) +
       ",\"diagnostic\":" + JsonString(rejected.diagnostic) + "}");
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
