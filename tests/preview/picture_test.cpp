// The picture's stroke merger: the bound that settles most points without checking each point
// merged before gives the strokes, and the offs, of the check against every point.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "picture.h"

namespace {

using Halvo::Preview::Stroke;
using Halvo::Preview::StrokeMerger;

constexpr double kPi = 3.14159265358979323846;

struct Step {
  double u, v;
  double off = 0.0;        // of the line to the point
  double tolerance = 0.0;  // from this point on, where not 0
};

// The strokes of a path from (0, 0) through the steps, at tolerance 1 until a step sets another,
// and each line's off as it stands before the path is done and once it is.
struct Merged {
  std::vector<Stroke> strokes;
  std::vector<double> lastOffs;
};

Merged Merge(const std::vector<Step>& steps, bool everyPoint) {
  Merged merged;
  StrokeMerger merger(everyPoint);
  merger.SetTolerance(1.0, 0.1);
  merger.Take({Stroke::Kind::kFeed, false, 0.0, 0.0, 0.0, 0.0}, merged.strokes);
  for (const Step& step : steps) {
    if (step.tolerance != 0.0) merger.SetTolerance(step.tolerance, step.tolerance / 10);
    merger.Take({Stroke::Kind::kLine, false, step.u, step.v, 0.0, step.off}, merged.strokes);
    merged.lastOffs.push_back(merger.OffOfLast(merged.strokes));
  }
  merger.Take({Stroke::Kind::kRapid, false, 0.0, 0.0, 0.0, 0.0}, merged.strokes);
  return merged;
}

// The same off: bit for bit where doubles are computed as doubles; where the arithmetic keeps
// more precision than a double (the 32-bit tree's x87), an off computed once the line is done may
// round apart in its last bits from one computed as each point merged, so within 4 ulps there.
void ExpectSameOff(double quick, double full) {
#if FLT_EVAL_METHOD == 0
  EXPECT_EQ(quick, full);
#else
  EXPECT_DOUBLE_EQ(quick, full);
#endif
}

void ExpectSame(const std::vector<Step>& steps) {
  Merged quick = Merge(steps, false), full = Merge(steps, true);
  ASSERT_EQ(quick.lastOffs.size(), full.lastOffs.size());
  for (std::size_t i = 0; i < quick.lastOffs.size(); ++i)
    ExpectSameOff(quick.lastOffs[i], full.lastOffs[i]);
  ASSERT_EQ(quick.strokes.size(), full.strokes.size());
  for (std::size_t i = 0; i < quick.strokes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(quick.strokes[i].kind, full.strokes[i].kind);
    EXPECT_EQ(quick.strokes[i].u, full.strokes[i].u);
    EXPECT_EQ(quick.strokes[i].v, full.strokes[i].v);
    ExpectSameOff(quick.strokes[i].off, full.strokes[i].off);
  }
}

// Points along a line, each off it by the next of offsets (in tolerances, alternating sides).
std::vector<Step> Along(double du, double dv, int count, std::vector<double> offsets,
                        double stepOff = 0.0) {
  std::vector<Step> steps;
  double length = std::hypot(du, dv);
  for (int i = 1; i <= count; ++i) {
    double off = offsets[static_cast<std::size_t>(i) % offsets.size()] * (i % 2 ? 1 : -1);
    steps.push_back({i * du - off * dv / length, i * dv + off * du / length, stepOff});
  }
  return steps;
}

TEST(StrokeMerger, TheBoundGivesTheStrokesOfTheFullCheck) {
  struct Case {
    const char* about;
    std::vector<Step> steps;
  };
  std::vector<Case> cases = {
      {"points on one line", Along(0.0, 7.0, 200, {0.0})},
      {"points off a slanted line by less than the tolerance", Along(3.0, 2.0, 150, {0.2, 0.9})},
      {"points at the tolerance's edge", Along(5.0, -1.0, 120, {0.999, 0.9995, 1.0, 0.998})},
      {"points closer to each other than to the tolerance", Along(0.3, 0.1, 150, {0.5, 0.7})},
      {"lines whose points lie off them", Along(4.0, 0.0, 100, {0.1, 0.3}, 0.4)},
  };
  // Small cases that each bound must settle alike: a point short of one merged before in the
  // same direction; a point whose margin grows as the next is taken as it (0.18 off the line to
  // X30 Y0.54 with a margin of 0.85); a point merged at tolerance 2, 1.25 off at tolerance 1.
  cases.push_back({"a step back", {{10, 0}, {20, 0}, {19.1, 0}, {18.2, 0}}});
  cases.push_back({"a margin grown", {{10, 0}, {10.05, 0, 0.8}, {20, 0.36}, {30, 0.54}}});
  cases.push_back({"the tolerance shrinking", {{10, 1.5, 0, 2}, {20, 0.5}, {30, 0.75, 0, 1}}});
  // Back and forth along a line, as a turn seen edge on draws it.
  std::vector<Step> turn, circle, huge, shrinking, nearSame;
  for (int i = 1; i <= 360; ++i) turn.push_back({0.0, 300.0 * std::cos(i * kPi / 60)});
  cases.push_back({"back and forth along a line", turn});
  // A circle in pieces whose sagitta is near the tolerance.
  for (int i = 1; i <= 400; ++i)
    circle.push_back({50.0 * std::cos(i * kPi / 25), 50.0 * std::sin(i * kPi / 25)});
  cases.push_back({"a circle in pieces", circle});
  // Far from the origin for the tolerance: the full check's rounding is near the tolerance.
  for (int i = 1; i <= 300; ++i) huge.push_back({1e15 + i * 0.75, 3e15 + (i % 3) * 0.5 - i * 0.25});
  cases.push_back({"far from the origin", huge});
  // The tolerance grows, and shrinks back, while points merge.
  for (int i = 1; i <= 100; ++i)
    shrinking.push_back({i * 2.0, (i % 2) * 0.8, 0.0, i % 10 == 0 ? (i % 20 == 0 ? 1.0 : 2.0) : 0});
  cases.push_back({"the tolerance changing", shrinking});
  // Points taken as the one before, some with lines off them, then a step off the line.
  for (int i = 1; i <= 100; ++i)
    nearSame.push_back({i * 0.03, (i % 4) * 0.02, i % 5 == 0 ? 0.3 : 0.0});
  nearSame.push_back({20.0, 0.5});
  cases.push_back({"points taken as the last one merged", nearSame});
  // Random walks that drift, turn and jitter around the tolerance.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int walk = 0; walk < 20; ++walk) {
    std::vector<Step> steps;
    double u = 0.0, v = 0.0, heading = unit(random) * kPi;
    double jitter = 0.3 * (walk % 4), turning = 0.05 * (walk % 5), stride = 1.0 + walk % 7;
    for (int i = 0; i < 500; ++i) {
      heading += turning * unit(random);
      u += stride * std::cos(heading) + jitter * unit(random);
      v += stride * std::sin(heading) + jitter * unit(random);
      steps.push_back({u, v, walk % 3 == 0 ? 0.2 * (unit(random) + 1.0) : 0.0});
    }
    cases.push_back({"a random walk", steps});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.about);
    ExpectSame(c.steps);
  }
}

}  // namespace
