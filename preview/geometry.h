// The moves of a program as the evaluator makes them and the picture draws them: points, the four
// kinds of move, the arc planes and bounding boxes. Units are the program's (Summary::inch).
#pragma once

#include <cstdint>

namespace Halvo::Preview {

struct Point {
  double v[3] = {0.0, 0.0, 0.0};  // X, Y, Z
  double& operator[](int axis) { return v[axis]; }
  double operator[](int axis) const { return v[axis]; }
};

// In the order of their codes, G0 to G3.
enum class MoveKind { kRapid, kLinear, kClockwise, kCounterClockwise };
// The arc planes with their axes (first, second, normal): XY-Z for G17, ZX-Y for G18, YZ-X for G19.
enum class Plane { kXY, kZX, kYZ };

struct PlaneAxes {
  int first, second, normal;
};
PlaneAxes AxesOf(Plane plane);
// The place on the part of a point of the linear axes where the rotary axes stand at degrees:
// turned about X by A (Y toward Z), then about Y by B (Z toward X), then about Z by C (X toward Y).
Point Turned(const Point& linear, const Point& degrees);
const char* NameOf(MoveKind kind);  // "rapid", "linear", "cw", "ccw"
const char* NameOf(Plane plane);    // "XY", "ZX", "YZ"

struct Move {
  int64_t line = 0;
  MoveKind kind = MoveKind::kRapid;
  Point start, end;
  // Arcs only.
  Plane plane = Plane::kXY;
  Point centre;        // in the plane; its normal coordinate is the start's
  double sweep = 0.0;  // signed angle in radians about the plane's normal, counter-clockwise > 0
  double startRadius = 0.0, endRadius = 0.0;
  bool onCircle = true;  // false: drawn as a spiral from the start's radius to the end's
  double feed = 0.0;     // units per minute; 0 for rapid moves, before any F, in G95 before any S
  double length = 0.0;
  bool reference = false;  // a G28 or G30 rapid to the intermediate point of a return
  // A move at a feed with the spindle or beam off: drawn and counted as rapid moves are.
  bool travel = false;
  double power = -1.0;  // the S of a feed move where the program uses S as power; -1 elsewhere
  int tool = -1;        // the index in Summary::tools of the last T before the move, -1 before any

  // Where the rotary axes stand off 0: A, B and C (degrees) turn the part about X, Y and Z at the
  // start and the end, start and end are the tool's places on the part, and linearStart and
  // linearEnd its linear axes' coordinates, from which the move's path is made.
  bool turned = false;
  Point turnStart, turnEnd;
  Point linearStart, linearEnd;

  bool Rapid() const { return kind == MoveKind::kRapid || travel; }
  // How many straight pieces draw a turned move: one for each 3 degrees that an axis turns.
  int TurnPieces() const;

  bool IsArc() const { return kind == MoveKind::kClockwise || kind == MoveKind::kCounterClockwise; }
  // The point at the fraction t (0 to 1) of the move.
  Point At(double t) const;
};

// Per axis, the smallest and largest coordinate reached; empty until the first point.
struct Box {
  bool empty = true;
  Point min, max;
  void Add(const Point& p);
  void Add(const Box& other);
};

}  // namespace Halvo::Preview
