// The picture, written from what each view kept of the moves (picture.h). Each view maps program
// units to pixels with one scale for both of its axes, found from the box of every move; a run of
// consecutive moves of one kind (feed or rapid) is one path element.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "text.h"
#include "writers.h"

namespace Halvo::Preview {

namespace {

constexpr const char* kAxisNames = "XYZ";
// A point is written at most this far out of the picture, in pixels, which keeps every number of
// the path data in range; only a move that ends off its own box's view could get there.
constexpr double kFarthestPixel = 1e7;
// An arc of a larger radius in pixels lies within half a pixel of its chord wherever it fits its
// view (the picture is 1200 pixels wide), and is drawn as that.
constexpr double kLargestArcRadius = 1e6;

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
  // index: the view's paths in the picture, one of kViews or kProfile.
  ViewWriter(const View& view, int index, const Preview& preview, std::string& out)
      : view_(view), index_(index), preview_(preview), out_(out) {
    const Box& box = preview.summary.allBox;
    Frame inner = InnerOf(view);
    innerWidth_ = inner.width;
    scale_ = ScaleOf(view, box);
    // The middle of the box at the middle of the inner part: points are mapped from their offset
    // from the box's middle, which keeps their pixels exact however far out the box lies.
    middleU_ = box.empty ? 0.0 : (box.min[view.u] + box.max[view.u]) / 2;
    middleV_ = box.empty ? 0.0 : (box.min[view.v] + box.max[view.v]) / 2;
    centreX_ = inner.x + inner.width / 2;
    centreY_ = inner.y + inner.height / 2;
  }

  void Write(const ViewPath& rapids, const std::vector<Picture::Feeds>& feeds) {
    const Frame& f = view_.frame;
    out_ += "<g class=\"view\" data-view=\"" + std::string(view_.name) + "\" data-scale=\"" +
            JsonNumber(scale_) + "\" data-origin=\"" + JsonNumber(centreX_ - scale_ * middleU_) +
            " " + JsonNumber(centreY_ + scale_ * middleV_) + "\">\n";
    out_ += "<rect class=\"frame\" x=\"" + Pixel(f.x) + "\" y=\"" + Pixel(f.y) + "\" width=\"" +
            Pixel(f.width) + "\" height=\"" + Pixel(f.height) + "\"/>\n";
    out_ += "<text class=\"title\" x=\"" + Pixel(f.x + 8) + "\" y=\"" + Pixel(f.y + 17) + "\">" +
            view_.title + "</text>\n";
    bool empty = rapids.Empty();
    for (const Picture::Feeds& level : feeds) empty = empty && level.PathOf(index_).Empty();
    if (empty) {
      out_ += "<text class=\"note\" x=\"" + Pixel(f.x + f.width / 2) + "\" y=\"" +
              Pixel(f.y + f.height / 2) + "\" text-anchor=\"middle\">no moves</text>\n";
    } else {
      // The rapids beneath the cuts; a cut of a program that uses S as power in the shade of its
      // power, the highest full, a lower one by its share of the highest (at least a fifth).
      WritePaths(rapids, "");
      int highest = 0;
      for (const Picture::Feeds& level : feeds) highest = std::max(highest, level.level);
      for (const Picture::Feeds& level : feeds) {
        std::string shade;
        if (level.level > 0) {
          double share = std::max(0.2, std::exp2(level.level - highest));
          shade = " stroke-opacity=\"" + JsonNumber(std::round(share * 100) / 100) + "\"";
        }
        WritePaths(level.PathOf(index_), shade);
      }
      WriteRanges();
    }
    out_ += "</g>\n";
  }

 private:
  // Path data in tenths of a pixel, relative to the last point written: short, and free of the
  // drift that rounding each step would add up to.
  struct Grid {
    int64_t x, y;
  };

  static int64_t Tenths(double pixels) {
    return std::llround(std::clamp(pixels, -kFarthestPixel, kFarthestPixel) * 10.0);
  }
  Grid GridOf(const Stroke& stroke) const {
    return {Tenths(centreX_ + scale_ * (stroke.u - middleU_)),
            Tenths(centreY_ - scale_ * (stroke.v - middleV_))};
  }
  // 12 -> "1.2", 5 -> ".5", -5 -> "-.5", 30 -> "3", 0 -> "0".
  static std::string Decimal(int64_t tenths) {
    std::string text;
    if (tenths < 0) text += '-';
    uint64_t magnitude = static_cast<uint64_t>(tenths < 0 ? -tenths : tenths);
    if (magnitude >= 10) text += std::to_string(magnitude / 10);
    if (magnitude % 10 != 0) text += "." + std::to_string(magnitude % 10);
    if (magnitude == 0) text += '0';
    return text;
  }
  // A number after another: a blank only where no minus sign separates them.
  void AppendNumber(int64_t tenths) {
    std::string text = Decimal(tenths);
    if (text[0] != '-') out_ += ' ';
    out_ += text;
  }

  void WritePaths(const ViewPath& path, const std::string& attributes) {
    bool open = false;
    std::vector<Stroke> scratch;
    for (const Stroke& stroke : path.StrokesFor(preview_.summary.allBox, scratch)) {
      Grid next = GridOf(stroke);
      switch (stroke.kind) {
        case Stroke::Kind::kRapid:
        case Stroke::Kind::kFeed:
          // Every run of one kind of a view is a sub-path of one path element.
          if (!open)
            out_ += (stroke.kind == Stroke::Kind::kRapid ? "<path class=\"rapid\""
                                                         : "<path class=\"feed\"") +
                    attributes + " d=\"";
          open = true;
          out_ += 'M' + Decimal(next.x) + " " + Decimal(next.y);
          command_ = 'M';
          break;
        case Stroke::Kind::kLine:
          WriteLine(next);
          break;
        case Stroke::Kind::kArc: {
          double radius = stroke.radius * scale_;
          if (!(radius <= kLargestArcRadius)) {
            WriteLine(next);
            break;
          }
          int64_t r = std::max<int64_t>(1, Tenths(radius));
          // Counter-clockwise as the view shows it, with v up, is SVG's negative sweep (y points
          // down).
          out_ += 'a' + Decimal(r) + " " + Decimal(r) + " 0 0 " + (stroke.clockwise ? "1" : "0");
          AppendNumber(next.x - written_.x);
          AppendNumber(next.y - written_.y);
          command_ = 'a';
          break;
        }
      }
      written_ = next;
    }
    if (open) out_ += "\"/>\n";
  }

  void WriteLine(Grid next) {
    if (command_ != 'l') {
      out_ += 'l';
      command_ = 'l';
      out_ += Decimal(next.x - written_.x);
    } else {
      AppendNumber(next.x - written_.x);
    }
    AppendNumber(next.y - written_.y);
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
  int index_;  // of its paths in the picture
  const Preview& preview_;
  std::string& out_;
  double innerWidth_;
  double scale_, middleU_, middleV_, centreX_, centreY_;
  Grid written_{0, 0};  // the last point written, in tenths of a pixel
  char command_ = 'M';  // the path command in force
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
  // A lathe program's moves lie in the ZX plane: its profile takes the large view.
  for (int i = 0; i < kViewCount; ++i) {
    int index = i == 0 && preview.summary.lathe ? kProfile : i;
    ViewWriter(index == kProfile ? kProfileView : kViews[i], index, preview, out)
        .Write(preview.picture.Rapids(index), preview.picture.FeedLevels());
  }
  out += "</svg>\n";
  return out;
}

}  // namespace Halvo::Preview
