// What the previewing host knows of one NC block: the line it came from, whether the plug-in
// accepted it (and its diagnostic if not), and what the plug-in reported into the block target,
// with every expression as a plain host-side tree. The evaluator reads nothing else, so it does not
// depend on how the host objects that received the report are built.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <expression_operators.h>

namespace Halvo::Preview {

// The host's operator codes, as the factories take them.
namespace BinaryOperator = Halvo::Tolv::BinaryOperator;
namespace UnaryOperator = Halvo::Tolv::UnaryOperator;

// One expression node; children are indices into the block's nodes, always of earlier nodes.
struct Node {
  enum class Kind {
    kInteger,   // a constant of an integer value: number
    kReal,      // a constant of a real value: number
    kVariable,  // name, such as "R1"
    kUnary,     // op on left
    kBinary,    // op on left and right
    kUnknown,   // anything the host could not read back (a value of another kind, a lost node)
  };
  Kind kind = Kind::kUnknown;
  double number = 0.0;
  std::string name;
  int op = 0;
  int left = -1;
  int right = -1;
};

// One report of the block, in the order made.
struct Item {
  enum class Kind {
    kWord,        // AddCommand: name ("G1", "M30", "X", "N"); value is -1 for G and M codes
    kAssignment,  // AddAssignment: parameter and value
    kDirective,   // AddDirective: name
  };
  Kind kind = Kind::kWord;
  std::string name;
  int value = -1;      // node index
  int parameter = -1;  // node index, assignments only
};

struct Block {
  int64_t line = 0;  // from 1
  bool accepted = true;
  std::string diagnostic;  // for a rejected block: the line's diagnostic, ready to show
  std::string_view text;   // the line as read, for the page's listing; valid while the block runs
  bool blockDelete = false;
  std::string label;  // SetBlockLabel, empty when none
  std::vector<Node> nodes;
  std::vector<Item> items;

  // Each member as a new block has it, the room of the lists and strings kept for the next one
  // (a member added to Block is reset here too).
  void Clear() {
    line = 0;
    accepted = true;
    diagnostic.clear();
    text = {};
    blockDelete = false;
    label.clear();
    nodes.clear();
    items.clear();
  }
};

}  // namespace Halvo::Preview
