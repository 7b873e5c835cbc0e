// The outputs of a preview: the picture (SVG), one page with the picture and the summary tables
// (HTML), and JSON lines for tools and tests, written as the moves come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "evaluate.h"
#include "page.h"
#include "text.h"

namespace Halvo::Preview {

// A self-contained SVG: the XY view large (a lathe program's profile, ZX, in its place), XZ and YZ
// beside it, feed moves solid, rapid moves dashed, each view with its axes' ranges and a scale
// bar. Each view's group carries its mapping from program units to picture pixels: data-scale S
// and data-origin "OX OY", so that a point (u, v) of the view is drawn at (OX + S u, OY - S v).
std::string WriteSvg(const Preview& preview);
// One page, self-contained and offline: the interactive 3D view of the recorded moves (and the
// stock, when one was cut), then the summary, the codes and tools used, the listed warnings and
// rejected lines with the counts of all, each linking to a listing of the lines that they name.
// Ends the recorder's streams.
std::string WriteHtml(const Preview& preview, const PageData& page);

// One JSON object a line, as the evaluator's events come: {"move": KIND, ...}, {"warning": KIND,
// ...}, {"rejected": LINE, ...} in the order of their lines; then, from WriteSummary, the
// {"summary": {...}} of the program. Writes through the stream, which it borrows; once a write
// has failed it writes no more.
class JsonLines final : public Events {
 public:
  explicit JsonLines(std::FILE* out) : out_(out) {}
  void Moved(const Move& move) override;
  void Warned(const Warning& warning) override;
  void Refused(const Rejected& rejected) override;
  void WriteSummary(const Preview& preview);
  bool Failed() const { return failed_; }

 private:
  // A point's text and the bits of its doubles, written again while the same point comes.
  struct PointText {
    std::uint64_t bits[3] = {};
    std::size_t length = 0;  // 0 before the first
    char text[3 * kJsonNumberBytes + 4] = {};
  };
  void Line(const std::string& text);
  // Whether text is that of p: its doubles have the same bits, and the text is a function of them.
  static bool Holds(const PointText& text, const Point& p);
  // p written at to, as AppendPoint writes it, and kept in kept when given; taken from kept
  // when it holds p already. Returns the end of the text.
  char* WritePoint(char* to, const Point& p, PointText* kept);

  std::FILE* out_;
  bool failed_ = false;
  JsonNumberTexts numbers_;
  PointText end_, turnEnd_;  // of the last move
  std::string text_;         // the last warning's or rejected line's line
  // A move's line: its words (under 256 bytes), four points and two numbers.
  char line_[256 + 4 * sizeof(PointText::text) + 2 * kJsonNumberBytes];
};

}  // namespace Halvo::Preview
