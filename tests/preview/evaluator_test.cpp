// The evaluator on blocks built by hand, for the words that this tree's plug-in never reports (an
// R word, where its R is a parameter) but another plug-in may.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "evaluate.h"

namespace {

using Halvo::Preview::Block;
using Halvo::Preview::Evaluator;
using Halvo::Preview::Item;
using Halvo::Preview::Move;
using Halvo::Preview::MoveKind;
using Halvo::Preview::Node;

// A block of words such as "G81 X5 R1": G and M codes as codes, every other word with a constant.
Block BlockOf(int64_t line, const std::string& words) {
  Block block;
  block.line = line;
  std::istringstream in(words);
  std::string word;
  while (in >> word) {
    Item item;
    item.name = word.substr(0, 1);
    if (word[0] == 'G' || word[0] == 'M') {
      item.name = word;
    } else {
      Node node;
      node.kind = Node::Kind::kReal;
      node.number = std::strtod(word.c_str() + 1, nullptr);
      item.value = static_cast<int>(block.nodes.size());
      block.nodes.push_back(node);
    }
    block.items.push_back(item);
  }
  return block;
}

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

}  // namespace
