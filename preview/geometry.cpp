#include "geometry.h"

#include <cmath>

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

Point Move::At(double t) const {
  Point p;
  if (!IsArc()) {
    for (int a = 0; a < 3; ++a) p[a] = start[a] + (end[a] - start[a]) * t;
    return p;
  }
  PlaneAxes axes = AxesOf(plane);
  double startAngle =
      std::atan2(start[axes.second] - centre[axes.second], start[axes.first] - centre[axes.first]);
  double angle = startAngle + sweep * t;
  double radius = startRadius + (endRadius - startRadius) * t;
  p[axes.first] = centre[axes.first] + radius * std::cos(angle);
  p[axes.second] = centre[axes.second] + radius * std::sin(angle);
  p[axes.normal] = start[axes.normal] + (end[axes.normal] - start[axes.normal]) * t;
  if (t >= 1.0) p = end;
  return p;
}

void Box::Add(const Point& p) {
  for (int a = 0; a < 3; ++a) {
    if (empty || p[a] < min[a]) min[a] = p[a];
    if (empty || p[a] > max[a]) max[a] = p[a];
  }
  empty = false;
}

void Box::Add(const Box& other) {
  if (other.empty) return;
  Add(other.min);
  Add(other.max);
}

}  // namespace Halvo::Preview
