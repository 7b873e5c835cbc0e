#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Halvo::Preview {

PlaneAxes AxesOf(Plane plane) {
  switch (plane) {
    case Plane::kXY:
      return {0, 1, 2};
    case Plane::kZX:
      return {2, 0, 1};
    case Plane::kYZ:
      return {1, 2, 0};
  }
  return {0, 1, 2};
}

const char* NameOf(MoveKind kind) {
  switch (kind) {
    case MoveKind::kRapid:
      return "rapid";
    case MoveKind::kLinear:
      return "linear";
    case MoveKind::kClockwise:
      return "cw";
    case MoveKind::kCounterClockwise:
      return "ccw";
  }
  return "?";
}

const char* NameOf(Plane plane) {
  switch (plane) {
    case Plane::kXY:
      return "XY";
    case Plane::kZX:
      return "ZX";
    case Plane::kYZ:
      return "YZ";
  }
  return "?";
}

namespace {

// The cosine and sine of an angle in degrees, kept for the last angles met: the evaluator, the
// picture and the page each turn the same points of a move, and a move starts at the angles that
// the one before ended at. Equal angles give equal values, so a value kept is the one that
// computing it again would give.
struct CosineSine {
  double degrees = 0.0;  // 0: none kept (Turned never asks for 0)
  double c = 1.0, s = 0.0;
};

CosineSine CosineSineOf(double degrees) {
  constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
  constexpr std::size_t kKept = 64;
  thread_local CosineSine kept[kKept];
  uint64_t bits;
  std::memcpy(&bits, &degrees, sizeof bits);
  CosineSine& slot = kept[(bits ^ (bits >> 29)) % kKept];
  if (slot.degrees != degrees) {
    slot.degrees = degrees;
    slot.c = std::cos(degrees * kRadiansPerDegree);
    slot.s = std::sin(degrees * kRadiansPerDegree);
  }
  return slot;
}

}  // namespace

Point Turned(const Point& linear, const Point& degrees) {
  Point p = linear;
  for (int axis = 0; axis < 3; ++axis) {
    if (degrees[axis] == 0.0) continue;
    int u = (axis + 1) % 3, v = (axis + 2) % 3;
    CosineSine turn = CosineSineOf(degrees[axis]);
    double pu = p[u], pv = p[v];
    p[u] = pu * turn.c - pv * turn.s;
    p[v] = pu * turn.s + pv * turn.c;
  }
  return p;
}

int Move::TurnPieces() const {
  double most = 0.0;
  for (int a = 0; a < 3; ++a) most = std::max(most, std::fabs(turnEnd[a] - turnStart[a]));
  // The axis that turns furthest decides: 10 degrees give 4 pieces. Past 768 degrees the cap of
  // 256 makes each piece wider than 3 degrees.
  return static_cast<int>(std::clamp(std::ceil(most / 3.0), 1.0, 256.0));
}

Point Move::At(double t) const {
  const Point& from = turned ? linearStart : start;
  const Point& to = turned ? linearEnd : end;
  Point p;
  if (!IsArc()) {
    for (int a = 0; a < 3; ++a) p[a] = from[a] + (to[a] - from[a]) * t;
  } else {
    PlaneAxes axes = AxesOf(plane);
    double startAngle =
        std::atan2(from[axes.second] - centre[axes.second], from[axes.first] - centre[axes.first]);
    double angle = startAngle + sweep * t;
    double radius = startRadius + (endRadius - startRadius) * t;
    p[axes.first] = centre[axes.first] + radius * std::cos(angle);
    p[axes.second] = centre[axes.second] + radius * std::sin(angle);
    p[axes.normal] = from[axes.normal] + (to[axes.normal] - from[axes.normal]) * t;
    // Gives the exact end, free of the rounding of cos and sin, so the next move joins it.
    if (t >= 1.0) p = to;
  }
  if (!turned) return p;
  Point degrees;
  for (int a = 0; a < 3; ++a)
    degrees[a] = t >= 1.0 ? turnEnd[a] : turnStart[a] + (turnEnd[a] - turnStart[a]) * t;
  return Turned(p, degrees);
}

void Box::Add(const Point& p) {
  for (int a = 0; a < 3; ++a) {
    if (empty || p[a] < min[a]) min[a] = p[a];
    if (empty || p[a] > max[a]) max[a] = p[a];
  }
  empty = false;
}

void Box::Add(const Box& other) {
  // An empty box still holds zeros, which would pull the origin in.
  if (other.empty) return;
  Add(other.min);
  Add(other.max);
}

}  // namespace Halvo::Preview
