// The part a program cuts: a simulated stock, made from every move of the tool. For a milling
// program a heightmap of the top view (the lowest point that the tool reached over each cell), for
// a program that turns the part about X (A) a cylinder unrolled (the radius left at each X and
// angle), for a lathe program the radius left along Z, revolved on the page. Its size follows the
// grid, not the length of the program, once the moves are in.
//
// Where the stock's surface lies is not in the program; it is taken from the cuts:
// - kTop: Z 0, the usual work top, when any cut goes below it; otherwise (every cut at or above
//   Z 0) the highest Z at which a cut starts.
// - kCylinder: the largest distance from the X axis of the tool's tip over the cuts, leaving out
//   where a plunge starts (a feed move that changes neither X nor A, as the tool comes down from
//   its clearance to the stock).
// - kLathe: the largest |X| of the cuts.
// A cut is a feed move (rapids and travel cut nothing). The milling tool cuts with its end (a flat
// disc of its diameter at the tip, or a ball's hemisphere), the rotary one the same under its tip
// as if the surface were flat there, the lathe's with its tip alone.
#pragma once

#include <cstdint>
#include <vector>

#include "evaluate.h"

namespace Halvo::Preview {

// The tool that cuts the stock: its diameter in the program's units and its end.
struct Tool {
  double diameter = 0.0;  // 0: the default, kDefaultToolDiameter mm (or its inches)
  bool ball = false;      // a ball end; a flat end otherwise
};
constexpr double kDefaultToolDiameter = 3.0;  // mm

// The largest grid: cells along each side of a top view or an unrolled cylinder, and along Z of a
// lathe's profile.
constexpr int kMostStockCells = 512;
constexpr int kMostLatheCells = 1024;
// A tool's diameter spans at most this many cells of a top view or a cylinder: cutting a piece
// visits every cell within the tool's reach of it, so a tool wide against the cuts' box (a large
// --tool-diameter on a small part) would otherwise cost much of the grid for each piece.
constexpr int kMostToolCells = 64;

struct Stock {
  enum class Shape : uint8_t {
    kNone,      // nothing was cut (no feed move below the stock's surface), or the program turns
                // B or C
    kTop,       // heights[row * cols + col]: the lowest Z over the cell at X x0 + (col + 0.5) cell,
                // Y y0 + (row + 0.5) cell; `top` where the tool never went below the stock's top
    kCylinder,  // heights[row * cols + col]: the radius left at X x0 + (col + 0.5) cell and
                // A (row + 0.5) * 360 / rows degrees on the part (from +Y toward +Z); `top` is
                // the stock's outer radius
    kLathe,     // rows 1, heights[col]: the radius left at Z x0 + (col + 0.5) cell; `top` as above
  };
  Shape shape = Shape::kNone;
  Tool tool;  // the diameter in the program's units, the default resolved
  int cols = 0, rows = 0;
  double x0 = 0.0, y0 = 0.0, cell = 0.0;
  double top = 0.0;     // the stock's top (kTop) or outer radius (kCylinder, kLathe)
  double bottom = 0.0;  // the lowest of heights
  std::vector<float> heights;
};

// Takes every move as the evaluator makes it and, at the end, cuts the stock. It keeps a small
// record of each feed move (floats, from the first cut's start) until Finish.
class StockBuilder final : public Events {
 public:
  explicit StockBuilder(Tool tool) : tool_(tool) {}
  void Moved(const Move& move) override;
  void Warned(const Warning&) override {}
  void Refused(const Rejected&) override {}
  // The stock of the moves so far, for the program whose summary this is.
  Stock Finish(const Summary& summary);

  // What is kept of a feed move: its linear axes' path and where A stands.
  struct Kept {
    float start[3], end[3];  // the linear axes, from origin_
    float centre[2];         // arcs: in the plane's first and second axes, from origin_
    float sweep;             // arcs: radians, counter-clockwise > 0
    float startRadius, endRadius;
    float turnStart, turnEnd;  // A in degrees
    bool arc;
    uint8_t plane;  // a Plane
  };

 private:
  Tool tool_;
  std::vector<Kept> kept_;
  Point origin_;
  bool turnsA_ = false, turnsOther_ = false;
};

}  // namespace Halvo::Preview
