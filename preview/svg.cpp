// The picture. Each view maps program units to pixels with one scale for both of its axes. A run of
// consecutive moves of one kind (feed or rapid) is one path element, and a point closer than half
// a pixel to the last point drawn is merged into the next one, so that a program of hundreds of
// thousands of blocks stays a picture of a few megabytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "text.h"
#include "writers.h"

namespace Halvo::Preview {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMergeDistance = 0.5;    // pixels
constexpr double kSameSpot = 0.05;        // pixels
constexpr std::size_t kMostSkipped = 64;  // bounds the cost of a merge
constexpr const char* kAxisNames = "XYZ";

struct Frame {
  double x, y, width, height;
};

// One of the three views: the program axes shown to the right (u) and up (v), the arc plane that
// it shows face on, and where on the picture it goes.
struct View {
  const char* name;
  const char* title;
  int u, v;
  Plane plane;
  // +1 when the view shows its plane's counter-clockwise as counter-clockwise, -1 when mirrored.
  int orientation;
  Frame frame;
};

constexpr View kViews[] = {
    {"XY", "XY, from above", 0, 1, Plane::kXY, 1, {20, 44, 720, 716}},
    {"XZ", "XZ, from the front", 0, 2, Plane::kZX, -1, {760, 44, 420, 340}},
    {"YZ", "YZ, from the side", 1, 2, Plane::kYZ, 1, {760, 420, 420, 340}},
};

// Inside a frame: room for the title above and the ranges and scale bar below.
constexpr double kInsetTop = 26, kInsetSide = 14, kInsetBottom = 44;

std::string Pixel(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  std::string text = buffer;
  if (text == "-0.0") return "0.0";
  return text;
}

// A coordinate for the ranges under a view: three decimals, or six digits where it is large.
std::string Coordinate(double value) {
  if (std::fabs(value) < 1e6) return Fixed(value, 3);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

// A round length for the scale bar: 1, 2 or 5 times a power of ten, at most `longest`.
double RoundLength(double longest) {
  if (!(longest > 0.0) || !std::isfinite(longest)) return 0.0;
  double step = std::pow(10.0, std::floor(std::log10(longest)));
  if (5 * step <= longest) return 5 * step;
  if (2 * step <= longest) return 2 * step;
  return step;
}

class ViewWriter {
 public:
  ViewWriter(const View& view, const Preview& preview, std::string& out)
      : view_(view), preview_(preview), out_(out) {
    const Box& box = preview.summary.allBox;
    const Frame& f = view.frame;
    innerX_ = f.x + kInsetSide;
    innerY_ = f.y + kInsetTop;
    innerWidth_ = f.width - 2 * kInsetSide;
    innerHeight_ = f.height - kInsetTop - kInsetBottom;
    double uMin = box.empty ? 0.0 : box.min[view.u], uMax = box.empty ? 0.0 : box.max[view.u];
    double vMin = box.empty ? 0.0 : box.min[view.v], vMax = box.empty ? 0.0 : box.max[view.v];
    double spanU = uMax - uMin, spanV = vMax - vMin;
    scale_ = 1.0;
    if (spanU > 0.0 || spanV > 0.0)
      scale_ = std::min(spanU > 0.0 ? innerWidth_ / spanU : HUGE_VAL,
                        spanV > 0.0 ? innerHeight_ / spanV : HUGE_VAL);
    originX_ = innerX_ + innerWidth_ / 2 - scale_ * (uMin + uMax) / 2;
    originY_ = innerY_ + innerHeight_ / 2 + scale_ * (vMin + vMax) / 2;
  }

  void Write() {
    const Frame& f = view_.frame;
    out_ += "<g class=\"view\" data-view=\"" + std::string(view_.name) + "\" data-scale=\"" +
            JsonNumber(scale_) + "\" data-origin=\"" + JsonNumber(originX_) + " " +
            JsonNumber(originY_) + "\">\n";
    out_ += "<rect class=\"frame\" x=\"" + Pixel(f.x) + "\" y=\"" + Pixel(f.y) + "\" width=\"" +
            Pixel(f.width) + "\" height=\"" + Pixel(f.height) + "\"/>\n";
    out_ += "<text class=\"title\" x=\"" + Pixel(f.x + 8) + "\" y=\"" + Pixel(f.y + 17) + "\">" +
            view_.title + "</text>\n";
    if (preview_.moves.empty()) {
      out_ += "<text class=\"note\" x=\"" + Pixel(f.x + f.width / 2) + "\" y=\"" +
              Pixel(f.y + f.height / 2) + "\" text-anchor=\"middle\">no moves</text>\n";
    } else {
      WritePaths();
      WriteRanges();
    }
    out_ += "</g>\n";
  }

 private:
  struct Spot {
    double x, y;
  };

  Spot Map(const Point& p) const {
    return {originX_ + scale_ * p[view_.u], originY_ - scale_ * p[view_.v]};
  }

  void WritePaths() {
    bool open = false, rapid = false;
    for (const Move& move : preview_.moves) {
      bool isRapid = move.kind == MoveKind::kRapid;
      if (!open || isRapid != rapid) {
        Close(open);
        rapid = isRapid;
        open = true;
        Spot start = Map(move.start);
        out_ += rapid ? "<path class=\"rapid\" d=\"M" : "<path class=\"feed\" d=\"M";
        written_ = {Tenths(start.x), Tenths(start.y)};
        out_ += Decimal(written_.x) + " " + Decimal(written_.y);
        command_ = 'M';
        drawn_ = start;
        hasPending_ = false;
        skipped_.clear();
      }
      if (move.IsArc() && move.onCircle && move.plane == view_.plane)
        ArcTo(move);
      else if (move.IsArc())
        Sampled(move);
      else
        LineTo(Map(move.end));
    }
    Close(open);
  }

  void Close(bool open) {
    if (!open) return;
    Flush();
    out_ += "\"/>\n";
  }

  // Path data in tenths of a pixel, relative to the last point written: short, and free of the
  // drift that rounding each step would add up to.
  struct Grid {
    long x, y;
  };
  static long Tenths(double pixels) { return std::lround(pixels * 10.0); }
  // 12 -> "1.2", 5 -> ".5", -5 -> "-.5", 30 -> "3", 0 -> "0".
  static std::string Decimal(long tenths) {
    std::string text;
    if (tenths < 0) text += '-';
    unsigned long magnitude = static_cast<unsigned long>(tenths < 0 ? -tenths : tenths);
    if (magnitude >= 10) text += std::to_string(magnitude / 10);
    if (magnitude % 10 != 0) text += "." + std::to_string(magnitude % 10);
    if (magnitude == 0) text += '0';
    return text;
  }
  // A number after another: a blank only where no minus sign separates them.
  void AppendNumber(long tenths) {
    std::string text = Decimal(tenths);
    if (text[0] != '-') out_ += ' ';
    out_ += text;
  }
  void WriteLine(Spot to) {
    Grid next{Tenths(to.x), Tenths(to.y)};
    if (command_ != 'l') {
      out_ += 'l';
      command_ = 'l';
      std::string dx = Decimal(next.x - written_.x);
      out_ += dx;
    } else {
      AppendNumber(next.x - written_.x);
    }
    AppendNumber(next.y - written_.y);
    written_ = next;
  }

  void Flush() {
    if (!hasPending_) return;
    WriteLine(pending_);
    drawn_ = pending_;
    hasPending_ = false;
    skipped_.clear();
  }

  static double SquaredDistanceToSegment(Spot p, Spot a, Spot b) {
    double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
    double t = length > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
    return ex * ex + ey * ey;
  }

  // The next point of a line: it replaces the point not yet written while every point passed over
  // since the last one written stays within the merge distance of the straight line that is
  // drawn instead, so runs of tiny or collinear segments become one.
  void LineTo(Spot to) {
    if (hasPending_) {
      constexpr double limit = kMergeDistance * kMergeDistance;
      bool merge =
          skipped_.size() < kMostSkipped && SquaredDistanceToSegment(pending_, drawn_, to) <= limit;
      for (std::size_t i = 0; merge && i < skipped_.size(); ++i)
        merge = SquaredDistanceToSegment(skipped_[i], drawn_, to) <= limit;
      if (merge) {
        // Points on the same spot (moves along the view's depth) are kept once.
        double sx = skipped_.empty() ? 1e9 : pending_.x - skipped_.back().x;
        double sy = skipped_.empty() ? 1e9 : pending_.y - skipped_.back().y;
        if (sx * sx + sy * sy > kSameSpot * kSameSpot) skipped_.push_back(pending_);
      } else {
        Flush();
      }
    }
    pending_ = to;
    hasPending_ = true;
  }

  // An arc seen from the side, or one off its circle: a polyline fine enough for the view.
  void Sampled(const Move& move) {
    double radius = std::max(move.startRadius, move.endRadius) * scale_;
    int pieces = static_cast<int>(std::ceil(std::fabs(move.sweep) / (kPi / 32)));
    if (radius < 2.0) pieces = 1;
    pieces = std::clamp(pieces, 1, 256);
    for (int i = 1; i <= pieces; ++i) LineTo(Map(move.At(static_cast<double>(i) / pieces)));
  }

  // An arc face on: SVG arcs of at most half a turn each.
  void ArcTo(const Move& move) {
    double radius = move.startRadius * scale_;
    if (radius * std::fabs(move.sweep) < 2 * kMergeDistance) {
      LineTo(Map(move.end));
      return;
    }
    Flush();
    int halves = std::fabs(move.sweep) > kPi ? 2 : 1;
    // Counter-clockwise as the view shows it, with v up, is SVG's negative sweep (y points down).
    bool shownClockwise = move.sweep * view_.orientation < 0;
    long r = std::max(1L, Tenths(radius));
    for (int i = 1; i <= halves; ++i) {
      Spot to = Map(move.At(static_cast<double>(i) / halves));
      Grid next{Tenths(to.x), Tenths(to.y)};
      out_ += 'a' + Decimal(r) + " " + Decimal(r) + " 0 0 " + (shownClockwise ? "1" : "0");
      AppendNumber(next.x - written_.x);
      AppendNumber(next.y - written_.y);
      written_ = next;
      command_ = 'a';
      drawn_ = to;
    }
  }

  void WriteRanges() {
    const Box& box = preview_.summary.allBox;
    const Frame& f = view_.frame;
    double baseline = f.y + f.height - 24;
    std::string ranges;
    for (int axis : {view_.u, view_.v}) {
      if (!ranges.empty()) ranges += ", ";
      ranges += std::string(1, kAxisNames[axis]) + " " + Coordinate(box.min[axis]) + " to " +
                Coordinate(box.max[axis]);
    }
    out_ += "<text class=\"range\" x=\"" + Pixel(f.x + 8) + "\" y=\"" + Pixel(baseline + 12) +
            "\">" + ranges + "</text>\n";
    double length = RoundLength(innerWidth_ * 0.25 / scale_);
    if (length <= 0.0) return;
    double right = f.x + f.width - 12, left = right - length * scale_;
    out_ += "<path class=\"scale\" d=\"M" + Pixel(left) + " " + Pixel(baseline) + " v6 H" +
            Pixel(right) + " v-6\"/>\n";
    char label[64];
    std::snprintf(label, sizeof label, "%g", length);
    out_ += "<text class=\"range\" x=\"" + Pixel((left + right) / 2) + "\" y=\"" +
            Pixel(baseline + 18) + "\" text-anchor=\"middle\">" + label + "</text>\n";
  }

  const View& view_;
  const Preview& preview_;
  std::string& out_;
  double innerX_, innerY_, innerWidth_, innerHeight_;
  double scale_, originX_, originY_;
  Spot drawn_{0, 0}, pending_{0, 0};  // the last point written, the next one to write
  bool hasPending_ = false;
  std::vector<Spot> skipped_;  // points merged into the segment from drawn_ to pending_
  Grid written_{0, 0};         // drawn_ as written, in tenths of a pixel
  char command_ = 'M';         // the path command in force
};

}  // namespace

std::string WriteSvg(const Preview& preview) {
  std::string out;
  out.reserve(1 << 16);
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kPictureWidth) +
         "\" height=\"" + std::to_string(kPictureHeight) + "\" viewBox=\"0 0 " +
         std::to_string(kPictureWidth) + " " + std::to_string(kPictureHeight) +
         "\" font-family=\"sans-serif\">\n";
  out +=
      "<style>"
      ".frame{fill:#fff;stroke:#bbb;stroke-width:1}"
      ".feed{fill:none;stroke:#1546a0;stroke-width:1;stroke-linejoin:round}"
      ".rapid{fill:none;stroke:#e8590c;stroke-width:1;stroke-dasharray:5 3}"
      ".scale{fill:none;stroke:#333;stroke-width:1}"
      ".title{font-size:13px;fill:#333}"
      ".range,.note{font-size:11px;fill:#555}"
      ".head{font-size:15px;fill:#111}"
      "</style>\n";
  out += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(kPictureWidth) + "\" height=\"" +
         std::to_string(kPictureHeight) + "\" fill=\"#f6f6f6\"/>\n";
  out += "<text class=\"head\" x=\"20\" y=\"28\">" + EscapeMarkup(preview.file) + "</text>\n";
  // The legend, at the top right.
  out +=
      "<path class=\"feed\" d=\"M900 23 h40\"/><text class=\"range\" x=\"946\" y=\"27\">feed</text>"
      "<path class=\"rapid\" d=\"M1010 23 h40\"/><text class=\"range\" x=\"1056\" y=\"27\">rapid"
      "</text>\n";
  for (const View& view : kViews) ViewWriter(view, preview, out).Write();
  out += "</svg>\n";
  return out;
}

}  // namespace Halvo::Preview
