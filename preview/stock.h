// The part a program cuts: a simulated stock, made from every move of the tool. For a milling
// program a heightmap of the top view (the lowest point that the tool reached over each cell), for
// a program that turns the part about X (A) a cylinder unrolled (the radius left at each X and
// angle), for a lathe program the radius left along Z, revolved on the page. Its size follows the
// grid, not the length of the program, once the moves are in.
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

struct Stock {
  enum class Shape : uint8_t {
    kNone,      // nothing was cut (no feed move), or the program is not one of those below
    kTop,       // heights[row * cols + col]: the lowest Z over the cell at X x0 + (col + 0.5) cell,
                // Y y0 + (row + 0.5) cell; `top` where the tool never went below the stock's top
    kCylinder,  // heights[row * cols + col]: the radius left at X x0 + (col + 0.5) cell and
                // A (row + 0.5) * 360 / rows degrees; `top` is the stock's outer radius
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

// Takes every move as the evaluator makes it and, at the end, cuts the stock. It keeps what it
// needs of each move until Finish.
class StockBuilder final : public Events {
 public:
  explicit StockBuilder(Tool tool) : tool_(tool) {}
  void Moved(const Move& move) override;
  void Warned(const Warning&) override {}
  void Refused(const Rejected&) override {}
  // The stock of the moves so far, for the program whose summary this is.
  Stock Finish(const Summary& summary);

 private:
  Tool tool_;
};

}  // namespace Halvo::Preview
