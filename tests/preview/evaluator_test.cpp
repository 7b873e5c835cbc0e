// The evaluator on blocks built by hand, for the words that this tree's plug-in never reports (an
// R word, where its R is a parameter) but another plug-in may, and for what a program's words make
// of it as a whole (a lathe program, X words as diameters).
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "evaluate.h"
#include "hand_blocks.h"

namespace {

using Halvo::Preview::Block;
using Halvo::Preview::Evaluator;
using Halvo::Preview::Item;
using Halvo::Preview::Move;
using Halvo::Preview::MoveKind;
using Halvo::Preview::Node;

using Halvo::Preview::Testing::BlockOf;

struct Moves : Halvo::Preview::Events {
  std::vector<Move> moves;
  void Moved(const Move& move) override { moves.push_back(move); }
  void Warned(const Halvo::Preview::Warning&) override {}
  void Refused(const Halvo::Preview::Rejected&) override {}
};

// (kind, X, Z) at the end of each move: the holes lie on Y0.
struct End {
  MoveKind kind;
  double x, z;
};

// A drilling cycle with an R level below the initial one: G99 ends each hole at R, G98 at the
// initial level; in G91, R counts from the initial level and Z from R.
TEST(PreviewCycles, AnRWordSetsTheLevelThatG99ReturnsTo) {
  constexpr MoveKind kRapid = MoveKind::kRapid, kFeed = MoveKind::kLinear;
  struct Case {
    std::vector<std::string> blocks;
    std::vector<End> ends;
  };
  const Case cases[] = {
      {{"G0 Z10", "G99 G81 X5 Z-2 R1 F100", "X8", "G98 X11"},
       {{kRapid, 0, 10},
        {kRapid, 5, 10},
        {kRapid, 5, 1},
        {kFeed, 5, -2},
        {kRapid, 5, 1},
        {kRapid, 8, 1},
        {kFeed, 8, -2},
        {kRapid, 8, 1},
        {kRapid, 11, 1},
        {kFeed, 11, -2},
        {kRapid, 11, 10}}},
      {{"G0 Z10", "G91 G98 G85 X5 R-8 Z-3 F100"},
       {{kRapid, 0, 10}, {kRapid, 5, 10}, {kRapid, 5, 2}, {kFeed, 5, -1}, {kFeed, 5, 10}}},
      // Below R when the cycle starts: up to R first, then over to the hole.
      {{"G1 F100 Z-5", "G99 G81 X5 R1 Z-2"},
       {{kFeed, 0, -5}, {kRapid, 0, 1}, {kRapid, 5, 1}, {kFeed, 5, -2}, {kRapid, 5, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks[1]);
    Halvo::Preview::Preview preview;
    Moves events;
    Evaluator evaluator(preview, &events);
    for (std::size_t i = 0; i < c.blocks.size(); ++i)
      evaluator.Run(BlockOf(static_cast<int64_t>(i + 1), c.blocks[i]));
    EXPECT_EQ(preview.summary.warnings, 0);
    ASSERT_EQ(events.moves.size(), c.ends.size());
    for (std::size_t i = 0; i < c.ends.size(); ++i) {
      const Move& move = events.moves[i];
      EXPECT_EQ(move.kind, c.ends[i].kind) << i;
      EXPECT_DOUBLE_EQ(move.end[0], c.ends[i].x) << i;
      EXPECT_DOUBLE_EQ(move.end[1], 0.0) << i;
      EXPECT_DOUBLE_EQ(move.end[2], c.ends[i].z) << i;
    }
  }
}

// Which programs are lathe programs: G18 at least once, no Y, A, B or C word anywhere (also one
// that moves nothing) and no arc in G17 or G19, wherever in the program these come.
TEST(PreviewLathe, AProgramInTheZXPlaneAloneIsALatheProgram) {
  struct Case {
    std::vector<std::string> blocks;
    bool lathe;
  };
  const Case cases[] = {
      {{"G18", "G1 X10 Z-5 F100", "G2 X12 Z-7 I2 K0"}, true},
      {{"G1 X10 Z-5 F100", "G18"}, true},
      {{"G1 X10 Z-5 F100"}, false},
      {{"G18", "G1 X10 Z-5 F100", "G1 Y0"}, false},
      {{"G18", "G1 X10 Z-5 F100", "G10 L2 P1 Y5"}, false},
      {{"G18", "G1 X10 Z-5 A90 F100"}, false},
      {{"G18", "G1 X10 C0 F100"}, false},
      {{"G17 G2 X10 I5 F100", "G18 G1 Z-5"}, false},
      {{"G19 G3 Z10 K5 F100", "G18 G1 X-5"}, false},
  };
  for (const Case& c : cases) {
    std::string program;
    for (const std::string& block : c.blocks) program += block + "; ";
    SCOPED_TRACE(program);
    Halvo::Preview::Preview preview;
    Evaluator evaluator(preview);
    for (std::size_t i = 0; i < c.blocks.size(); ++i)
      evaluator.Run(BlockOf(static_cast<int64_t>(i + 1), c.blocks[i]));
    EXPECT_EQ(preview.summary.lathe, c.lathe);
  }
}

// G7 reads X words as diameters and G8 as radii (the default): the moves carry the radius, in
// absolute and incremental words, in G92's offset and in an arc's end (I stays a distance).
// Neither is a code left uninterpreted, and two of them in one block conflict.
TEST(PreviewLathe, G7ReadsXWordsAsDiametersAndG8AsRadii) {
  struct Case {
    std::vector<std::string> blocks;
    std::vector<double> xs;  // each move's end
    bool diameter;
  };
  const Case cases[] = {
      {{"G18 G1 X20 Z-5 F100", "G7 X20", "G8 X6", "G7 X8"}, {20, 10, 6, 4}, true},
      {{"G18 G7 G91 G1 X4 Z-1 F100", "X-2"}, {2, 1}, true},
      {{"G18 G7 G1 X20 F100", "G92 X40", "G90 X30"}, {10, 5}, true},
      {{"G18 G7 G1 X20 F100", "G3 X20 Z-10 I0 K-5"}, {10, 10}, true},
      {{"G18 G8 G1 X20 F100"}, {20}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks[0]);
    Halvo::Preview::Preview preview;
    Moves events;
    Evaluator evaluator(preview, &events);
    for (std::size_t i = 0; i < c.blocks.size(); ++i)
      evaluator.Run(BlockOf(static_cast<int64_t>(i + 1), c.blocks[i]));
    EXPECT_EQ(preview.summary.warnings, 0);
    EXPECT_EQ(preview.summary.diameter, c.diameter);
    EXPECT_TRUE(preview.summary.lathe);
    ASSERT_EQ(events.moves.size(), c.xs.size());
    for (std::size_t i = 0; i < c.xs.size(); ++i)
      EXPECT_DOUBLE_EQ(events.moves[i].end[0], c.xs[i]) << i;
  }

  Halvo::Preview::Preview preview;
  Evaluator evaluator(preview);
  evaluator.Run(BlockOf(1, "G7 G8"));
  ASSERT_EQ(preview.warnings.size(), 1u);
  EXPECT_EQ(preview.warnings[0].kind, "modal-conflict");
  EXPECT_EQ(preview.warnings[0].message,
            "G7 and G8 in one block both set the diameter mode; the last one counts");
  EXPECT_FALSE(preview.summary.diameter);
}

}  // namespace
