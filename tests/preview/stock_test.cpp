// The simulated stock on moves built by hand: a pocket's floor and walls, a ball's profile, the
// surface taken from the cuts, a rotary groove, a lathe profile, and the grid's bounds.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stock.h"

namespace {

using Halvo::Preview::Move;
using Halvo::Preview::MoveKind;
using Halvo::Preview::Point;
using Halvo::Preview::Stock;
using Halvo::Preview::StockBuilder;
using Halvo::Preview::Summary;
using Halvo::Preview::Tool;
using Shape = Stock::Shape;

Move Feed(Point from, Point to) {
  Move move;
  move.kind = MoveKind::kLinear;
  move.start = from;
  move.end = to;
  move.feed = 100;
  return move;
}

// A feed move of the linear axes from..to while A turns from..to degrees.
Move Turning(Point from, Point to, double aFrom, double aTo) {
  Move move = Feed(from, to);
  move.turned = aFrom != 0.0 || aTo != 0.0;
  move.turnStart[0] = aFrom;
  move.turnEnd[0] = aTo;
  if (move.turned) {
    move.linearStart = from;
    move.linearEnd = to;
    move.start = Halvo::Preview::Turned(from, move.turnStart);
    move.end = Halvo::Preview::Turned(to, move.turnEnd);
  }
  return move;
}

Stock Cut(const std::vector<Move>& moves, Tool tool, bool lathe = false) {
  StockBuilder builder(tool);
  for (const Move& move : moves) builder.Moved(move);
  Summary summary;
  summary.lathe = lathe;
  return builder.Finish(summary);
}

// The cell's centre and its height.
struct Cell {
  double x, y;
  float height;
};

std::vector<Cell> CellsOf(const Stock& stock) {
  std::vector<Cell> cells;
  for (int row = 0; row < stock.rows; ++row)
    for (int col = 0; col < stock.cols; ++col)
      cells.push_back({stock.x0 + (col + 0.5) * stock.cell, stock.y0 + (row + 0.5) * stock.cell,
                       stock.heights[static_cast<std::size_t>(row * stock.cols + col)]});
  return cells;
}

float HeightAt(const Stock& stock, double x, double y) {
  int col = static_cast<int>(std::floor((x - stock.x0) / stock.cell));
  int row = static_cast<int>(std::floor((y - stock.y0) / stock.cell));
  return stock.heights[static_cast<std::size_t>(row * stock.cols + col)];
}

void ExpectBounded(const Stock& stock) {
  EXPECT_GE(stock.cols, 1);
  EXPECT_GE(stock.rows, 1);
  EXPECT_LE(stock.cols, Halvo::Preview::kMostStockCells);
  EXPECT_LE(stock.rows, Halvo::Preview::kMostStockCells);
  EXPECT_EQ(stock.heights.size(), static_cast<std::size_t>(stock.cols) * stock.rows);
  EXPECT_GT(stock.cell, 0.0);
  for (float h : stock.heights) ASSERT_TRUE(std::isfinite(h));
}

// A flat tool of 2 clears a square of 10 at Z -2 in passes 1 apart; a shallow cut far off makes
// the grid larger than the pocket. The floor is -2 exactly over the square, the walls stand
// within the tool's radius of it, and the rest is the top, Z 0.
TEST(PreviewStock, APocketHasItsDepthOverItsAreaAndTheTopElsewhere) {
  std::vector<Move> moves;
  for (int pass = 0; pass <= 10; ++pass) {
    double y = pass, from = pass % 2 ? 10 : 0, to = pass % 2 ? 0 : 10;
    moves.push_back(Feed({from, y, -2}, {to, y, -2}));
    if (pass < 10) moves.push_back(Feed({to, y, -2}, {to, y + 1, -2}));
  }
  moves.push_back(Feed({-10, 25, -0.5}, {20, 25, -0.5}));
  Stock stock = Cut(moves, Tool{2.0, false});
  ASSERT_EQ(stock.shape, Shape::kTop);
  ExpectBounded(stock);
  EXPECT_DOUBLE_EQ(stock.top, 0.0);
  EXPECT_FLOAT_EQ(static_cast<float>(stock.bottom), -2.0f);
  EXPECT_DOUBLE_EQ(stock.tool.diameter, 2.0);
  int floor = 0;
  for (const Cell& c : CellsOf(stock)) {
    bool inPocket = c.x >= 0 && c.x <= 10 && c.y >= 0 && c.y <= 10;
    double outX = std::max({0.0, -c.x, c.x - 10}), outY = std::max({0.0, -c.y, c.y - 10});
    double fromPocket = std::hypot(outX, outY);
    double fromLine = std::hypot(std::max({0.0, -10 - c.x, c.x - 20}), c.y - 25);
    floor += inPocket;
    // Beyond the first and the last pass, whole lines, the tool's radius is cut too; beyond
    // the ends of the passes the tool leaves its scallops.
    if (inPocket || (c.x >= 0 && c.x <= 10 && fromPocket < 1.0 - 1e-6)) {
      ASSERT_EQ(c.height, -2.0f) << c.x << " " << c.y;
    } else if (fromLine < 1.0 - 1e-6) {
      ASSERT_EQ(c.height, -0.5f) << c.x << " " << c.y;
    } else if (fromPocket > 1.0 + 1e-6 && fromLine > 1.0 + 1e-6) {
      ASSERT_EQ(c.height, 0.0f) << c.x << " " << c.y;
    }
  }
  EXPECT_GT(floor, 1000);
}

// Across a groove the ball's profile, r - sqrt(r^2 - d^2) above the tip; along a ramp the
// ball's envelope, parallel to the ramp at r sqrt(1 + m^2) below the centres' line; and a flat
// end on a ramp reaches down to the tip's depth one radius further on.
TEST(PreviewStock, EachEndCutsItsProfile) {
  const double r = 2.0;
  Stock groove = Cut({Feed({0, 0, -1}, {20, 0, -1})}, Tool{2 * r, true});
  ASSERT_EQ(groove.shape, Shape::kTop);
  int across = 0;
  for (const Cell& c : CellsOf(groove)) {
    if (std::fabs(c.x - 10) > groove.cell / 2) continue;
    ++across;
    double d = std::fabs(c.y);
    double expected = d < r ? std::min(0.0, -1 + r - std::sqrt(r * r - d * d)) : 0.0;
    EXPECT_NEAR(c.height, expected, 1e-5) << c.y;
  }
  EXPECT_GT(across, 50);

  const double m = 0.1;  // the ramp's fall per unit of X
  Stock ballRamp = Cut({Feed({0, 0, 0}, {20, 0, -20 * m})}, Tool{2 * r, true});
  ASSERT_EQ(ballRamp.shape, Shape::kTop);
  for (double x : {5.0, 10.0, 15.0}) {
    double cx = ballRamp.x0 + (std::floor((x - ballRamp.x0) / ballRamp.cell) + 0.5) * ballRamp.cell;
    double cy = ballRamp.y0 + (std::floor(-ballRamp.y0 / ballRamp.cell) + 0.5) * ballRamp.cell;
    double centreZ = -m * cx + r;
    double expected = centreZ - std::sqrt(r * r * (1 + m * m) - cy * cy * (1 + m * m));
    EXPECT_NEAR(HeightAt(ballRamp, x, 0.0), expected, 1e-5) << x;
  }

  Stock flatRamp = Cut({Feed({0, 0, 0}, {20, 0, -20 * m})}, Tool{2 * r, false});
  ASSERT_EQ(flatRamp.shape, Shape::kTop);
  for (double x : {5.0, 10.0, 15.0}) {
    double cx = flatRamp.x0 + (std::floor((x - flatRamp.x0) / flatRamp.cell) + 0.5) * flatRamp.cell;
    double cy = flatRamp.y0 + (std::floor(-flatRamp.y0 / flatRamp.cell) + 0.5) * flatRamp.cell;
    double reach = std::sqrt(r * r - cy * cy);
    EXPECT_NEAR(HeightAt(flatRamp, x, 0.0), -m * (cx + reach), 1e-5) << x;
  }
}

// The surface comes from the cuts: Z 0 when any goes below it, else the highest cut's start; a
// move at or above the surface cuts nothing, and a program that turns B or C has no stock.
TEST(PreviewStock, AMoveAboveTheTopCutsNothing) {
  struct Case {
    const char* what;
    std::vector<Move> moves;
    Shape shape;
    double top;
  };
  Move turnsB = Feed({0, 0, 5}, {10, 0, 5});
  turnsB.turned = true;
  turnsB.turnEnd[1] = 90;
  turnsB.linearStart = turnsB.start;
  turnsB.linearEnd = turnsB.end;
  const Case cases[] = {
      {"a feed at Z 5 only", {Feed({0, 0, 5}, {10, 0, 5})}, Shape::kNone, 0},
      {"an engraving at Z 0", {Feed({0, 0, 0}, {10, 0, 0})}, Shape::kNone, 0},
      {"cuts above Z 0 from Z 8",
       {Feed({0, 0, 8}, {0, 0, 6}), Feed({0, 0, 6}, {10, 0, 6})},
       Shape::kTop,
       8},
      {"cuts below Z 0 and a feed above it between them",
       {Feed({0, 0, -1}, {10, 0, -1}), Feed({0, 10, -1}, {10, 10, -1}),
        Feed({0, 5, 3}, {10, 5, 3})},
       Shape::kTop,
       0},
      {"no moves", {}, Shape::kNone, 0},
      {"a turn of B", {Feed({0, 0, -1}, {10, 0, -1}), turnsB}, Shape::kNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stock stock = Cut(c.moves, Tool{});
    EXPECT_EQ(stock.shape, c.shape);
    EXPECT_DOUBLE_EQ(stock.tool.diameter, Halvo::Preview::kDefaultToolDiameter);
    if (c.shape == Shape::kNone) {
      EXPECT_TRUE(stock.heights.empty());
      continue;
    }
    EXPECT_DOUBLE_EQ(stock.top, c.top);
    ExpectBounded(stock);
    // The feed at Z 3 stays off the stock: the cells under it keep the top.
    if (c.moves.size() == 3) {
      EXPECT_EQ(HeightAt(stock, 5, 5), 0.0f);
      EXPECT_EQ(HeightAt(stock, 5, 0), -1.0f);
    }
  }
}

// The cylinder unrolled: a plunge from the clearance, a pass along X at the stock's radius (12),
// then a quarter turn of A at radius 10 with the tool on +Y: the cells at X 5 from A 0 to 90 are
// cut to 10, the rest of the turn and the stock away from X 5 stay at 12.
TEST(PreviewStock, ARotaryGrooveIsCutAroundTheCylinder) {
  std::vector<Move> moves = {
      Turning({0, 30, 0}, {0, 12, 0}, 0, 0),  // the plunge: its start is not the stock
      Turning({0, 12, 0}, {1, 12, 0}, 0, 0),
      Turning({1, 12, 0}, {5, 10, 0}, 0, 0),
      Turning({5, 10, 0}, {5, 10, 0}, 0, 90),
  };
  Stock stock = Cut(moves, Tool{2.0, false});
  ASSERT_EQ(stock.shape, Shape::kCylinder);
  ExpectBounded(stock);
  EXPECT_DOUBLE_EQ(stock.top, 12.0);
  EXPECT_NEAR(stock.bottom, 10.0, 1e-5);
  auto at = [&](double x, double degrees) {
    int col = static_cast<int>(std::floor((x - stock.x0) / stock.cell));
    int row = static_cast<int>(std::floor(degrees / 360 * stock.rows));
    return stock.heights[static_cast<std::size_t>(row * stock.cols + col)];
  };
  for (double degrees : {5.0, 45.0, 85.0}) EXPECT_NEAR(at(5, degrees), 10.0, 1e-5) << degrees;
  for (double degrees : {135.0, 225.0, 315.0}) EXPECT_EQ(at(5, degrees), 12.0f) << degrees;
  EXPECT_EQ(at(0.5, 45), 12.0f);
}

// Turns of A at radius 10 that start on the seam of the unrolled rows, cross it either way, or
// start many turns on: the rows of the turn are cut around the seam and no others (the approach
// ends at A 0, so the rows at 0 are cut in every case).
TEST(PreviewStock, ATurnAcrossTheSeamCutsTheRowsOnBothSides) {
  struct Case {
    double from, to;                // A, degrees
    std::vector<double> cut, kept;  // degrees on the part, 0 to 360
  };
  const Case cases[] = {
      {0, 40, {2, 20, 38}, {60, 180, 300}},
      {350, 370, {352, 358, 2, 8}, {30, 180, 330}},
      {30, -30, {25, 1, 359, 335}, {60, 180, 300}},
      {3610, 3650, {12, 30, 48}, {90, 180, 270}},
  };
  for (const Case& c : cases) {
    std::vector<Move> moves = {
        Turning({0, 12, 0}, {1, 12, 0}, 0, 0),
        Turning({1, 12, 0}, {5, 10, 0}, 0, 0),
        Turning({5, 10, 0}, {5, 10, 0}, c.from, c.to),
    };
    Stock stock = Cut(moves, Tool{0.5, false});
    ASSERT_EQ(stock.shape, Shape::kCylinder) << c.from;
    ExpectBounded(stock);
    auto at = [&](double x, double degrees) {
      int col = static_cast<int>(std::floor((x - stock.x0) / stock.cell));
      int row = static_cast<int>(std::floor(degrees / 360 * stock.rows));
      return stock.heights[static_cast<std::size_t>(row * stock.cols + col)];
    };
    for (double degrees : c.cut)
      EXPECT_NEAR(at(5, degrees), 10.0, 1e-5) << c.from << " " << degrees;
    for (double degrees : c.kept) EXPECT_EQ(at(5, degrees), 12.0f) << c.from << " " << degrees;
  }
}

// A lathe's profile along Z: a facing cut to the axis at Z 0, a turn at radius 10 to Z -10, a
// taper to radius 6 at Z -20; beyond the cuts the stock keeps its radius, that of the facing.
TEST(PreviewStock, ALatheProfileIsTheRadiusLeftAlongZ) {
  std::vector<Move> moves = {
      Feed({12, 0, 0}, {0, 0, 0}),
      Feed({10, 0, -0.5}, {10, 0, -10}),
      Feed({10, 0, -10}, {6, 0, -20}),
      Feed({6, 0, -20}, {12, 0, -20}),
  };
  Stock stock = Cut(moves, Tool{}, true);
  ASSERT_EQ(stock.shape, Shape::kLathe);
  EXPECT_EQ(stock.rows, 1);
  EXPECT_LE(stock.cols, Halvo::Preview::kMostLatheCells);
  EXPECT_DOUBLE_EQ(stock.top, 12.0);
  auto at = [&](double z) {
    return stock.heights[static_cast<std::size_t>(std::floor((z - stock.x0) / stock.cell))];
  };
  EXPECT_EQ(at(0.0), 0.0f);
  EXPECT_EQ(at(-5.0), 10.0f);
  EXPECT_NEAR(at(-15.0), 8.0, 0.4 * stock.cell + 1e-5);
  EXPECT_EQ(at(-20.0 - stock.cell), 12.0f);
  EXPECT_EQ(at(stock.x0 + stock.cell / 2), 12.0f);
}

// The grid stays within its bounds for a box of 2e12 and for one of a single point, where the
// tool's own width makes the grid, and the plunge cuts a disc in it.
TEST(PreviewStock, TheGridIsBoundedForAHugeBoxAndForAPoint) {
  Stock huge = Cut({Feed({-1e12, -1e12, -1}, {1e12, 1e12, -1})}, Tool{1.0, true});
  ASSERT_EQ(huge.shape, Shape::kTop);
  ExpectBounded(huge);
  EXPECT_NEAR(HeightAt(huge, 0, 0), -1.0, 1e-3);
  EXPECT_EQ(HeightAt(huge, 9e11, -9e11), 0.0f);

  Stock point = Cut({Feed({3, 3, 0}, {3, 3, -1})}, Tool{1.0, false});
  ASSERT_EQ(point.shape, Shape::kTop);
  ExpectBounded(point);
  EXPECT_NEAR(point.cell * point.cols, 1.0, 1e-9);
  EXPECT_EQ(HeightAt(point, 3, 3), -1.0f);
  EXPECT_EQ(point.heights.front(), 0.0f);  // a corner, beyond the tool's radius

  // A first cut that starts far above the part: the uncut band stays at the top, 0, although
  // the cut's start is held as a float of the frame that starts there.
  Stock far = Cut({Feed({0, 0, 230185108}, {0, 0, -44})}, Tool{3.0, false});
  ASSERT_EQ(far.shape, Shape::kTop);
  ExpectBounded(far);
  EXPECT_EQ(far.heights.front(), 0.0f);
  for (float h : far.heights) EXPECT_LE(h, 0.0f);
}

}  // namespace
