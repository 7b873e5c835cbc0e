// The picture's layout and what each of its views will draw, kept as the moves come, so that a
// preview holds the points that it draws and not the moves of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry.h"

namespace Halvo::Preview {

// Size of the whole picture in SVG user units, which are CSS pixels on a page.
constexpr int kPictureWidth = 1200;
constexpr int kPictureHeight = 780;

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

constexpr int kViewCount = 3;
constexpr View kViews[kViewCount] = {
    {"XY", "XY, from above", 0, 1, Plane::kXY, 1, {20, 44, 720, 716}},
    {"XZ", "XZ, from the front", 0, 2, Plane::kZX, -1, {760, 44, 420, 340}},
    {"YZ", "YZ, from the side", 1, 2, Plane::kYZ, 1, {760, 420, 420, 340}},
};

// A lathe program's large view in place of XY (where its moves lie on one line): the profile, Z to
// the right and X up. Its paths are the view after the three of kViews.
constexpr int kProfile = kViewCount;
constexpr View kProfileView = {"ZX", "ZX, the profile", 2, 0, Plane::kZX, 1, {20, 44, 720, 716}};

// Inside a frame: room for the title above and the ranges and scale bar below.
constexpr double kInsetTop = 26, kInsetSide = 14, kInsetBottom = 44;
// The part of a view's frame that its path fills.
Frame InnerOf(const View& view);
// Pixels per program unit, the same for both axes of a view: the largest at which the box fits
// the view's inner part, and at most 1e12; 1 where the box is one point in the view. A box that
// holds another never has a larger scale, unless the other is one point.
double ScaleOf(const View& view, const Box& box);

// How far a point may lie off the line drawn instead of it, in pixels of the finished picture.
constexpr double kMergeDistance = 0.5;

// One step of a view's path, in the program units of the view's axes (u to the right, v up).
struct Stroke {
  enum class Kind : uint8_t {
    kRapid,  // a path of rapid moves starts at (u, v)
    kFeed,   // a path of feed moves starts at (u, v)
    kLine,   // a line to (u, v)
    kArc,    // an arc of at most half a turn to (u, v), of the radius, clockwise as shown or not
  };
  Kind kind;
  bool clockwise;
  double u, v;
  double radius;
  double off;  // lines: how far the points merged into the line lie off it at most
};

// Merges the strokes of a path as they come, at one tolerance: a line's end point is merged into
// the next line while every point that it stands for stays within the tolerance of the straight
// line drawn instead, so runs of tiny or collinear segments become one. Each line keeps how far
// off it the points merged into it lie, so that merging the strokes again at a larger tolerance
// still accounts for every point merged before; the last line's is settled only once the line is
// done (OffOfLast until then), since it changes with every point merged into the line.
class StrokeMerger {
 public:
  // everyPoint: check each point merged against each one before, with no bound to spare that,
  // and settle each line's off as it merges (the same strokes, more slowly; to compare with).
  explicit StrokeMerger(bool everyPoint = false) : everyPoint_(everyPoint) {}
  // The tolerance, and the distance below which a point merged is taken as the last point merged
  // (which bounds the work that a run of moves along a view's depth costs); in program units.
  void SetTolerance(double tolerance, double sameSpot);
  // The next stroke of the path that out holds.
  void Take(const Stroke& stroke, std::vector<Stroke>& out);
  // How far off the last stroke of out the points merged into it lie: its off once settled.
  double OffOfLast(const std::vector<Stroke>& out) const;
  // Settles the off of the last stroke of out.
  void Settle(std::vector<Stroke>& out);

 private:
  // A point merged: every point that it stands for (those merged into the lines beside it, and
  // the points taken as it) lies off any line by at most its own distance plus its margin.
  struct Spot {
    double u, v;
    double margin;
  };

  void LineTo(double u, double v, double off, std::vector<Stroke>& out);
  void Restart();
  bool WithinWedge(double u, double v) const;
  void Narrow(const Spot& spot);

  bool everyPoint_;
  double tolerance_ = 0.0, sameSpot_ = 0.0;
  Spot drawn_{0, 0, 0};  // the last point that stays as it is
  // Whether the last stroke is a line whose end may still move on: it then stands for the
  // points merged into the line from drawn_.
  bool hasPending_ = false;
  double pendingOff_ = 0.0;    // the off of the stroke that brought that end
  std::vector<Spot> skipped_;  // those points
  // Whether the last line's off is still to be settled: the points merged into it are then those
  // of skipped_, where the last merged (last_) was kept as a point of its own, or else those of
  // skipped_ with the last one's margin backMargin_, and last_.
  bool unsettled_ = false;
  bool lastKept_ = false;
  Spot last_{0, 0, 0};
  double backMargin_ = 0.0;
  // The directions from drawn_ of the lines that pass within the tolerance, less a share, of
  // every point of skipped_: those from lo_ counter-clockwise to hi_, any where open_; not known
  // (so the full check decides) where !wedge_. farthest_ is the largest squared distance of those
  // points from drawn_, largest_ the largest coordinate of theirs and drawn_'s, room_ the least
  // tolerance that their margins leave. Made at the tolerance of the time, the wedge holds at any
  // larger.
  bool wedge_ = true, open_ = true;
  double loU_ = 0.0, loV_ = 0.0, hiU_ = 0.0, hiV_ = 0.0;
  double farthest_ = 0.0, largest_ = 0.0, room_ = 0.0;
  void SetLo(double u, double v) {
    loU_ = u;
    loV_ = v;
  }
  void SetHi(double u, double v) {
    hiU_ = u;
    hiV_ = v;
  }
};

// What one view draws: runs of moves of one kind, each a path of strokes, with every point that
// lies within half a pixel of the line drawn instead merged into it. The scale of the finished
// picture is known only at the end. Each merge is made at the scale of the box so far, which
// holds every point so far and only grows, so its scale is never smaller than the finished
// picture's; whenever the tolerance has doubled, and once for the finished picture, the strokes
// kept are merged again at the new tolerance. No point merged away thus lies more than half a
// pixel off the line drawn instead, and a view keeps about as many points as it will draw.
class ViewPath {
 public:
  // The points of one move sampled in pieces (At(i / pieces) for i from 1), made by the first
  // view that samples the move and taken by the views after it that sample it in as many pieces:
  // a turned move is sampled alike in every view. pieces 0: none made yet for the move; turnPieces
  // the move's TurnPieces once a view has asked for it, 0 before.
  struct Samples {
    int pieces = 0;
    int turnPieces = 0;
    std::vector<Point> points;
  };

  explicit ViewPath(const View& view) : view_(&view) {}
  // The next move; newRun when it starts a path (it does not start where the path's last move
  // ended). The box holds every move so far, this one included. samples: those of this move, as
  // the views before made them.
  void Add(const Move& move, bool newRun, const Box& box, Samples& samples);
  // The strokes to draw at the scale of the box, which holds every move added: the view's own,
  // or those merged again into scratch.
  const std::vector<Stroke>& StrokesFor(const Box& box, std::vector<Stroke>& scratch) const;
  bool Empty() const { return strokes_.empty(); }

 private:
  void LineTo(const Point& p, double off);
  void ArcTo(const Move& move);
  void Remerge();
  void Sampled(const Move& move, Samples& samples);

  const View* view_;
  std::vector<Stroke> strokes_;
  double scale_ = 1.0;      // of the box so far
  double tolerance_ = 0.0;  // kMergeDistance at that scale, in program units
  double remerged_ = 0.0;   // the tolerance at which strokes_ were last merged again
  StrokeMerger merger_;
};

// The power level of a feed move: 0 where the program does not use S as power, else 1 for an S
// below 1 and one level for each doubling above (S 1 to 2 is 2, 2 to 4 is 3, ...), up to
// kPowerLevels - 1; each level is drawn in a shade of its own.
constexpr int kPowerLevels = 24;
int PowerLevelOf(double power);

// The three views' paths, each view's rapid moves (travel included) apart from its feed moves,
// and the feed moves apart by power level: a program that alternates cuts and travel, as a
// laser's raster does, then keeps each kind's runs joined where they meet, the rapids can be
// drawn beneath the cuts, and each power its own shade. The profile's paths are kept too while
// the program may still be a lathe program, and dropped once it cannot be.
class Picture {
 public:
  // The feed moves of one power level.
  struct Feeds {
    int level;
    ViewPath views[kViewCount];
    bool started;
    Point end;  // where the level's last move ended
    ViewPath profile = ViewPath(kProfileView);
    // One of kViews by its index, or the profile (kProfile).
    const ViewPath& PathOf(int view) const {
      return view == kProfile ? profile : views[static_cast<std::size_t>(view)];
    }
  };

  // The next move; the box holds every move so far, this one included. mayBeLathe: no move or
  // word so far rules out a lathe program.
  void Add(const Move& move, const Box& box, bool mayBeLathe = false);
  // The rapids of one of kViews by its index, or of the profile (kProfile).
  const ViewPath& Rapids(int view) const {
    return view == kProfile ? profileRapids_ : rapids_[static_cast<std::size_t>(view)];
  }
  // The power levels that feed moves came at, in the order of their first move; a program holds
  // a few.
  const std::vector<Feeds>& FeedLevels() const { return feeds_; }

 private:
  ViewPath rapids_[kViewCount] = {ViewPath(kViews[0]), ViewPath(kViews[1]), ViewPath(kViews[2])};
  std::vector<Feeds> feeds_;
  ViewPath profileRapids_ = ViewPath(kProfileView);
  bool profileKept_ = true;
  bool rapidStarted_ = false;
  Point rapidEnd_;
  ViewPath::Samples samples_;  // of the move being added, for all its views
};

}  // namespace Halvo::Preview
