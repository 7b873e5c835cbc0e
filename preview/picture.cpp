#include "picture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Halvo::Preview {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Past this a box too small to see is drawn smaller than its view, and the scale stays finite.
constexpr double kLargestScale = 1e12;
// Points closer than this to the last point merged are taken as that one (pixels).
constexpr double kSameSpot = 0.05;
constexpr std::size_t kMostSkipped = 64;  // bounds the cost of a merge

double SquaredDistanceToSegment(double pu, double pv, double au, double av, double bu, double bv) {
  double du = bu - au, dv = bv - av, length = du * du + dv * dv;
  double t = length > 0.0 ? ((pu - au) * du + (pv - av) * dv) / length : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  double eu = pu - (au + t * du), ev = pv - (av + t * dv);
  return eu * eu + ev * ev;
}

bool IsSpot(const View& view, const Box& box) {
  return box.empty || (box.max[view.u] == box.min[view.u] && box.max[view.v] == box.min[view.v]);
}

// The merge tolerance at the scale of the box, in program units; 0 where the box is one point in
// the view (every point so far is that point).
double ToleranceOf(const View& view, const Box& box) {
  return IsSpot(view, box) ? 0.0 : kMergeDistance / ScaleOf(view, box);
}

}  // namespace

Frame InnerOf(const View& view) {
  const Frame& f = view.frame;
  return {f.x + kInsetSide, f.y + kInsetTop, f.width - 2 * kInsetSide,
          f.height - kInsetTop - kInsetBottom};
}

double ScaleOf(const View& view, const Box& box) {
  if (IsSpot(view, box)) return 1.0;
  Frame inner = InnerOf(view);
  double spanU = box.max[view.u] - box.min[view.u];
  double spanV = box.max[view.v] - box.min[view.v];
  double scale = kLargestScale;
  if (spanU > 0.0) scale = std::min(scale, inner.width / spanU);
  if (spanV > 0.0) scale = std::min(scale, inner.height / spanV);
  return scale;
}

void StrokeMerger::SetTolerance(double tolerance, double sameSpot) {
  // The wedge holds for the tolerance that it was made at and any larger.
  if (!(tolerance >= tolerance_)) wedge_ = false;
  tolerance_ = tolerance;
  sameSpot_ = sameSpot;
}

void StrokeMerger::Take(const Stroke& stroke, std::vector<Stroke>& out) {
  if (stroke.kind == Stroke::Kind::kLine) {
    LineTo(stroke.u, stroke.v, stroke.off, out);
    return;
  }
  // A path's start and an arc stay as they are, and so does the line before them.
  Settle(out);
  out.push_back(stroke);
  drawn_ = {stroke.u, stroke.v, 0.0};
  hasPending_ = false;
  skipped_.clear();
  Restart();
}

double StrokeMerger::OffOfLast(const std::vector<Stroke>& out) const {
  if (!unsettled_) return out.back().off;
  const Stroke& last = out.back();
  double worstSquared = 0.0, worst = 0.0;
  auto add = [&](const Spot& p) {
    double squared = SquaredDistanceToSegment(p.u, p.v, drawn_.u, drawn_.v, last.u, last.v);
    if (p.margin == 0.0)
      worstSquared = std::max(worstSquared, squared);
    else
      worst = std::max(worst, std::sqrt(squared) + p.margin);
  };
  for (std::size_t i = 0; i < skipped_.size(); ++i) {
    Spot p = skipped_[i];
    if (!lastKept_ && i + 1 == skipped_.size()) p.margin = backMargin_;
    add(p);
  }
  if (!lastKept_) add(last_);
  return std::max(worst, std::sqrt(worstSquared));
}

void StrokeMerger::Settle(std::vector<Stroke>& out) {
  if (!unsettled_) return;
  out.back().off = OffOfLast(out);
  unsettled_ = false;
}

void StrokeMerger::Restart() {
  unsettled_ = false;
  wedge_ = open_ = true;
  farthest_ = 0.0;
  largest_ = std::max(std::fabs(drawn_.u), std::fabs(drawn_.v));
  room_ = std::numeric_limits<double>::infinity();
}

namespace {

// The share of a point's tolerance that the wedge leaves to the rounding of the full check, and
// the largest coordinate, in tolerances, at which that share is far more than the rounding.
constexpr double kWedgeShare = 1.0 / 1024;
constexpr double kLargestInTolerances = 1073741824.0;  // 2^30

double Cross(double au, double av, double bu, double bv) {
  return au * bv - av * bu;
}

}  // namespace

// Every point of skipped_ lies within its tolerance of the line from drawn_ to (u, v) where that
// line's direction is in the wedge, and the line reaches at least as far from drawn_ as the
// points: each point's nearest point of the line is then on it, and the full check, whose
// rounding stays far below the share of the tolerance that the wedge leaves, finds the same.
bool StrokeMerger::WithinWedge(double u, double v) const {
  if (!wedge_) return false;
  double largest = std::max({largest_, std::fabs(u), std::fabs(v)});
  if (!(largest <= room_ * kLargestInTolerances)) return false;
  if (open_) return true;
  double wu = u - drawn_.u, wv = v - drawn_.v;
  if (!(wu * wu + wv * wv >= farthest_ * (1 + kWedgeShare))) return false;
  return Cross(loU_, loV_, wu, wv) >= 0.0 && Cross(wu, wv, hiU_, hiV_) >= 0.0;
}

// Narrows the wedge to the directions of the lines from drawn_ that pass within the tolerance,
// less its share, of the spot (a point of skipped_, or one whose margin grew): those within the
// angle whose sine is that distance over the spot's from drawn_ of the spot's own direction,
// where the spot is not that near drawn_ itself.
void StrokeMerger::Narrow(const Spot& spot) {
  if (!wedge_) return;
  double room = tolerance_ - spot.margin;
  if (!(room > 0.0)) {
    wedge_ = false;
    return;
  }
  room_ = std::min(room_, room);
  largest_ = std::max({largest_, std::fabs(spot.u), std::fabs(spot.v)});
  double r = room * (1 - kWedgeShare);
  double au = spot.u - drawn_.u, av = spot.v - drawn_.v, squared = au * au + av * av;
  if (squared <= r * r * (1 - kWedgeShare)) return;
  farthest_ = std::max(farthest_, squared);
  // The spot's direction turned by that angle either way, both scaled by the spot's distance.
  double c = std::sqrt(squared - r * r);
  double loU = au * c + av * r, loV = av * c - au * r;
  double hiU = au * c - av * r, hiV = av * c + au * r;
  if (open_) {
    SetLo(loU, loV);
    SetHi(hiU, hiV);
    open_ = false;
    return;
  }
  // Both wedges are narrower than half a turn, so they meet in one wedge or none: from the start
  // of one that lies in the other to the end of one that lies in the other.
  auto inNew = [&](double du, double dv) {
    return Cross(loU, loV, du, dv) >= 0.0 && Cross(du, dv, hiU, hiV) >= 0.0;
  };
  auto inOld = [&](double du, double dv) {
    return Cross(loU_, loV_, du, dv) >= 0.0 && Cross(du, dv, hiU_, hiV_) >= 0.0;
  };
  bool oldLo = inNew(loU_, loV_), oldHi = inNew(hiU_, hiV_);
  if ((!oldLo && !inOld(loU, loV)) || (!oldHi && !inOld(hiU, hiV))) {
    wedge_ = false;
    return;
  }
  if (!oldLo) SetLo(loU, loV);
  if (!oldHi) SetHi(hiU, hiV);
  if (!(Cross(loU_, loV_, hiU_, hiV_) >= 0.0)) wedge_ = false;
}

// The next point of a line, off the stroke that brings it: it replaces the end of the last line
// while every point that the end stands for stays within the tolerance of the straight line from
// drawn_ to the new point. A point's margin is the larger off of the two strokes beside it: the
// points merged into those lie within the off of a line through it, so within the margin plus its
// own distance of the line drawn instead. The wedge settles most points without the walk over
// skipped_; the full check decides where it does not.
void StrokeMerger::LineTo(double u, double v, double off, std::vector<Stroke>& out) {
  if (hasPending_) {
    Stroke& last = out.back();
    Spot pending{last.u, last.v, std::max(pendingOff_, off)};
    double worstSquared = 0.0, worst = 0.0;
    auto within = [&](const Spot& p) {
      double squared = SquaredDistanceToSegment(p.u, p.v, drawn_.u, drawn_.v, u, v);
      if (p.margin == 0.0) {
        worstSquared = std::max(worstSquared, squared);
        return squared <= tolerance_ * tolerance_;
      }
      worst = std::max(worst, std::sqrt(squared) + p.margin);
      return worst <= tolerance_;
    };
    bool merge = skipped_.size() < kMostSkipped && within(pending);
    if (merge && (everyPoint_ || !WithinWedge(u, v)))
      for (std::size_t i = 0; merge && i < skipped_.size(); ++i) merge = within(skipped_[i]);
    if (merge) {
      double du = skipped_.empty() ? 0.0 : pending.u - skipped_.back().u;
      double dv = skipped_.empty() ? 0.0 : pending.v - skipped_.back().v;
      last_ = pending;
      lastKept_ = skipped_.empty() || du * du + dv * dv > sameSpot_ * sameSpot_;
      if (!lastKept_) {
        Spot& same = skipped_.back();
        backMargin_ = same.margin;
        same.margin = std::max(same.margin, std::hypot(du, dv) + pending.margin);
        if (same.margin != backMargin_) Narrow(same);
      } else {
        skipped_.push_back(pending);
        Narrow(pending);
      }
      last.u = u;
      last.v = v;
      // Checked against every point, the line's off is known already.
      unsettled_ = !everyPoint_;
      if (everyPoint_) last.off = std::max(worst, std::sqrt(worstSquared));
      pendingOff_ = off;
      return;
    }
    Settle(out);
    drawn_ = {last.u, last.v, 0.0};
    skipped_.clear();
    Restart();
  }
  out.push_back({Stroke::Kind::kLine, false, u, v, 0.0, off});
  hasPending_ = true;
  pendingOff_ = off;
}

int PowerLevelOf(double power) {
  if (!(power >= 0.0)) return 0;
  if (power < 1.0) return 1;
  return std::min(2 + static_cast<int>(std::floor(std::log2(power))), kPowerLevels - 1);
}

namespace {

bool SamePoint(const Point& a, const Point& b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace

void Picture::Add(const Move& move, const Box& box, bool mayBeLathe) {
  samples_.pieces = 0;
  samples_.turnPieces = 0;
  if (profileKept_ && !mayBeLathe) {
    profileKept_ = false;
    profileRapids_ = ViewPath(kProfileView);
    for (Feeds& each : feeds_) each.profile = ViewPath(kProfileView);
  }
  if (move.Rapid()) {
    bool newRun = !rapidStarted_ || !SamePoint(rapidEnd_, move.start);
    rapidStarted_ = true;
    rapidEnd_ = move.end;
    for (ViewPath& view : rapids_) view.Add(move, newRun, box, samples_);
    if (profileKept_) profileRapids_.Add(move, newRun, box, samples_);
    return;
  }
  const int level = move.power >= 0.0 ? PowerLevelOf(move.power) : 0;
  Feeds* feeds = nullptr;
  for (Feeds& each : feeds_)
    if (each.level == level) feeds = &each;
  if (!feeds) {
    feeds_.push_back(
        {level, {ViewPath(kViews[0]), ViewPath(kViews[1]), ViewPath(kViews[2])}, false, {}});
    feeds = &feeds_.back();
  }
  bool newRun = !feeds->started || !SamePoint(feeds->end, move.start);
  feeds->started = true;
  feeds->end = move.end;
  for (ViewPath& view : feeds->views) view.Add(move, newRun, box, samples_);
  if (profileKept_) feeds->profile.Add(move, newRun, box, samples_);
}

void ViewPath::Add(const Move& move, bool newRun, const Box& box, Samples& samples) {
  scale_ = ScaleOf(*view_, box);
  tolerance_ = IsSpot(*view_, box) ? 0.0 : kMergeDistance / scale_;
  if (remerged_ == 0.0)
    remerged_ = tolerance_;
  else if (tolerance_ >= 2 * remerged_)
    Remerge();
  merger_.SetTolerance(tolerance_, kSameSpot / scale_);
  if (newRun) {
    Stroke::Kind kind = move.Rapid() ? Stroke::Kind::kRapid : Stroke::Kind::kFeed;
    merger_.Take({kind, false, move.start[view_->u], move.start[view_->v], 0.0, 0.0}, strokes_);
  }
  if (move.IsArc() && move.onCircle && move.plane == view_->plane && !move.turned)
    ArcTo(move);
  else if (move.IsArc() || move.turned)
    Sampled(move, samples);
  else
    LineTo(move.end, 0.0);
}

void ViewPath::Remerge() {
  merger_.Settle(strokes_);
  std::vector<Stroke> merged;
  StrokeMerger merger;
  merger.SetTolerance(tolerance_, kSameSpot / scale_);
  for (const Stroke& stroke : strokes_) merger.Take(stroke, merged);
  strokes_.swap(merged);
  merger_ = merger;
  remerged_ = tolerance_;
}

const std::vector<Stroke>& ViewPath::StrokesFor(const Box& box,
                                                std::vector<Stroke>& scratch) const {
  double tolerance = ToleranceOf(*view_, box);
  if (!(tolerance > remerged_)) return strokes_;
  scratch.clear();
  StrokeMerger merger;
  merger.SetTolerance(tolerance, kSameSpot / ScaleOf(*view_, box));
  for (const Stroke& stroke : strokes_) {
    if (&stroke != &strokes_.back()) {
      merger.Take(stroke, scratch);
      continue;
    }
    Stroke last = stroke;
    last.off = merger_.OffOfLast(strokes_);
    merger.Take(last, scratch);
  }
  return scratch;
}

void ViewPath::LineTo(const Point& p, double off) {
  merger_.Take({Stroke::Kind::kLine, false, p[view_->u], p[view_->v], 0.0, off}, strokes_);
}

// An arc seen from the side, or one off its circle: a polyline fine enough for the view.
void ViewPath::Sampled(const Move& move, Samples& samples) {
  double radius = std::max(move.startRadius, move.endRadius) * scale_;
  int pieces = static_cast<int>(std::ceil(std::fabs(move.sweep) / (kPi / 32)));
  if (radius < 2.0) pieces = 1;
  if (move.turned) {
    if (samples.turnPieces == 0) samples.turnPieces = move.TurnPieces();
    pieces = std::max(pieces, samples.turnPieces);
  }
  pieces = std::clamp(pieces, 1, 256);
  if (samples.pieces != pieces) {
    samples.points.clear();
    for (int i = 1; i <= pieces; ++i)
      samples.points.push_back(move.At(static_cast<double>(i) / pieces));
    samples.pieces = pieces;
  }
  for (const Point& point : samples.points) LineTo(point, 0.0);
}

// An arc face on: arcs of at most half a turn each, or a line where the arc is shorter than a
// pixel, off the arc by the arc's height over its chord (of at most half a turn), or else by no
// more than half its length or its diameter.
void ViewPath::ArcTo(const Move& move) {
  double sweep = std::fabs(move.sweep), radius = move.startRadius;
  double length = radius * sweep;
  if (length < 2 * tolerance_) {
    double height = std::sin(sweep / 4);
    LineTo(move.end,
           sweep <= kPi ? 2 * radius * height * height : std::min(length / 2, 2 * radius));
    return;
  }
  int halves = std::fabs(move.sweep) > kPi ? 2 : 1;
  bool clockwise = move.sweep * view_->orientation < 0;
  for (int i = 1; i <= halves; ++i) {
    Point to = move.At(static_cast<double>(i) / halves);
    merger_.Take({Stroke::Kind::kArc, clockwise, to[view_->u], to[view_->v], move.startRadius, 0.0},
                 strokes_);
  }
}

}  // namespace Halvo::Preview
