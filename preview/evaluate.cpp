#include "evaluate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace Halvo::Preview {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Coordinates, arc centres and radii beyond this are refused: every length, range and scale
// computed from the moves then stays finite.
constexpr double kLargestCoordinate = 1e12;
// Feeds below this are refused as no feed: a move's time, its length over the feed, then stays
// finite, and so does their sum.
constexpr double kSlowestFeed = 1e-6;

// How far an arc's end may lie off the circle through its start before the block gets a warning:
// the rounding of three decimals, or a ten-thousandth of the radius on large arcs.
double ArcTolerance(double radius) {
  return std::max(0.002, 1e-4 * radius);
}

std::string Number(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6g", value);
  return buffer;
}

int AxisOfLetter(char letter) {
  switch (letter) {
    case 'X':
    case 'I':
      return 0;
    case 'Y':
    case 'J':
      return 1;
    case 'Z':
    case 'K':
      return 2;
  }
  return -1;
}

// "G17" -> 17; false for anything but a G or M followed by an optional minus and digits.
bool CodeNumber(const std::string& name, long& number) {
  if (name.size() < 2 || (name[0] != 'G' && name[0] != 'M')) return false;
  char* end = nullptr;
  number = std::strtol(name.c_str() + 1, &end, 10);
  return end && *end == '\0';
}

// Whether an arc's centre and its radii at the start and the end are within the coordinates'
// range, as its end points are.
bool ArcInRange(const Move& move) {
  PlaneAxes axes = AxesOf(move.plane);
  for (int a : {axes.first, axes.second})
    if (!(std::fabs(move.centre[a]) <= kLargestCoordinate)) return false;
  for (const Point* p : {&move.start, &move.end}) {
    double radius = std::hypot((*p)[axes.first] - move.centre[axes.first],
                               (*p)[axes.second] - move.centre[axes.second]);
    if (!(radius <= kLargestCoordinate)) return false;
  }
  return true;
}

}  // namespace

bool IsInterpreted(const std::string& code) {
  long n = 0;
  if (!CodeNumber(code, n)) return false;
  if (code[0] == 'G')
    return n == 0 || n == 1 || n == 2 || n == 3 || n == 17 || n == 18 || n == 19 || n == 90 ||
           n == 91;
  return n == 2 || n == 30;
}

void Evaluator::Warn(int64_t line, const char* kind, std::string message) {
  Warning warning{line, kind, std::move(message)};
  ++out_.summary.warnings;
  ++out_.summary.warningKinds[warning.kind];
  if (events_) events_->Warned(warning);
  if (out_.warnings.size() < kListed) out_.warnings.push_back(std::move(warning));
}

// The value of one node, or false when it has none: a division by zero, a result that is not
// finite, a node the host could not read back. A parameter read before it is set is 0.0, with a
// warning on the block's line. The tree is walked with a stack of its own, operands left to
// right and each before its operator, so its depth is bounded by memory alone; children come
// before their parent in the block's nodes, and a child anywhere else (which could make a loop) is
// a node the host cannot read.
bool Evaluator::Evaluate(const Block& block, int root, double& value) {
  pending_.clear();
  operands_.clear();
  pending_.push_back({root, static_cast<int>(block.nodes.size()), false});
  while (!pending_.empty()) {
    Pending& at = pending_.back();
    if (at.index < 0 || at.index >= at.bound) {
      Warn(block.line, "unreadable-value", "a value the host cannot read; the block is flagged");
      return false;
    }
    const Node& node = block.nodes[static_cast<std::size_t>(at.index)];
    bool hasOperands = node.kind == Node::Kind::kUnary || node.kind == Node::Kind::kBinary;
    if (hasOperands && !at.operandsDone) {
      at.operandsDone = true;
      int index = at.index;
      // The right operand below the left one, so that the left one is taken first.
      if (node.kind == Node::Kind::kBinary) pending_.push_back({node.right, index, false});
      pending_.push_back({node.left, index, false});
      continue;
    }
    double result = 0.0;
    switch (node.kind) {
      case Node::Kind::kInteger:
      case Node::Kind::kReal:
        result = node.number;
        break;
      case Node::Kind::kVariable: {
        auto found = parameters_.find(node.name);
        if (found == parameters_.end()) {
          Warn(block.line, "unset-parameter", node.name + " is read before it is set; 0.0 is used");
          parameters_[node.name] = 0.0;
        } else {
          result = found->second;
        }
        break;
      }
      case Node::Kind::kUnary: {
        double operand = operands_.back();
        operands_.pop_back();
        if (node.op != UnaryOperator::kNegate) {
          Warn(block.line, "unreadable-value",
               "unary operator " + std::to_string(node.op) + " is unknown; the block is flagged");
          return false;
        }
        result = -operand;
        break;
      }
      case Node::Kind::kBinary: {
        double right = operands_.back();
        operands_.pop_back();
        double left = operands_.back();
        operands_.pop_back();
        switch (node.op) {
          case BinaryOperator::kAdd:
            result = left + right;
            break;
          case BinaryOperator::kSubtract:
            result = left - right;
            break;
          case BinaryOperator::kMultiply:
            result = left * right;
            break;
          case BinaryOperator::kDivide:
            if (right == 0.0) {
              Warn(block.line, "division-by-zero",
                   "division by zero; the block is flagged, its move skipped");
              return false;
            }
            result = left / right;
            break;
          default:
            Warn(
                block.line, "unreadable-value",
                "binary operator " + std::to_string(node.op) + " is unknown; the block is flagged");
            return false;
        }
        break;
      }
      case Node::Kind::kUnknown:
        Warn(block.line, "unreadable-value", "a value the host cannot read; the block is flagged");
        return false;
    }
    if (!std::isfinite(result)) {
      Warn(block.line, "not-finite",
           "a value beyond the range of numbers; the block is flagged, its move skipped");
      return false;
    }
    pending_.pop_back();
    operands_.push_back(result);
  }
  value = operands_.back();
  return true;
}

void Evaluator::Run(const Block& block) {
  std::size_t warnings = out_.warnings.size(), rejected = out_.rejected.size();
  bool ended = ended_;
  RunBlock(block);
  // The lines that the page lists: those of its listed warnings and rejected lines, and the end.
  if (out_.warnings.size() != warnings || out_.rejected.size() != rejected || ended != ended_)
    out_.lines[block.line] = {std::string(block.text.substr(0, kListedLineBytes)),
                              block.text.size()};
}

void Evaluator::RunBlock(const Block& block) {
  Summary& summary = out_.summary;
  ++summary.blocks;
  if (!block.accepted) {
    ++summary.rejected;
    Rejected rejected{block.line, block.diagnostic};
    if (events_) events_->Refused(rejected);
    if (out_.rejected.size() < kListed) out_.rejected.push_back(std::move(rejected));
    return;
  }
  ++summary.accepted;
  if (ended_) {
    ++summary.afterEnd;
    return;
  }
  if (block.blockDelete) {
    ++summary.blockDeleted;
    return;
  }
  Apply(block);
}

// One accepted block: its codes, words and assignments in the order reported, then its move.
void Evaluator::Apply(const Block& block) {
  Summary& summary = out_.summary;
  flagged_ = false;
  std::optional<double> words[3], centre[3];
  bool axisGiven = false, centreGiven = false, ends = false;
  auto set = [&](std::optional<double>& slot, const std::string& letter, double value) {
    if (slot) Warn(block.line, "repeated-word", letter + " is given twice; the last one counts");
    slot = value;
  };

  for (const Item& item : block.items) {
    if (item.kind == Item::Kind::kDirective) {
      ++summary.otherWords[item.name];
      continue;
    }
    if (item.kind == Item::Kind::kAssignment) {
      double value = 0.0;
      bool named =
          item.parameter >= 0 && item.parameter < static_cast<int>(block.nodes.size()) &&
          block.nodes[static_cast<std::size_t>(item.parameter)].kind == Node::Kind::kVariable;
      if (!named) {
        Warn(block.line, "unreadable-value", "an assignment to something that is no parameter");
        flagged_ = true;
      } else if (Evaluate(block, item.value, value)) {
        parameters_[block.nodes[static_cast<std::size_t>(item.parameter)].name] = value;
      } else {
        flagged_ = true;
      }
      continue;
    }
    const std::string& name = item.name;
    long code = 0;
    if (item.value < 0 && CodeNumber(name, code)) {
      ++(name[0] == 'G' ? summary.gCodes : summary.mCodes)[name];
      if (name[0] == 'G') {
        if (code >= 0 && code <= 3) motion_ = static_cast<MoveKind>(code);  // G0 to G3 in order
        if (code == 17) plane_ = Plane::kXY;
        if (code == 18) plane_ = Plane::kZX;
        if (code == 19) plane_ = Plane::kYZ;
        if (code == 90) incremental_ = false;
        if (code == 91) incremental_ = true;
      } else if (code == 2 || code == 30) {
        ends = true;
      }
      continue;
    }
    if (name == "N") continue;
    char letter = name.size() == 1 ? name[0] : '\0';
    int axis = AxisOfLetter(letter);
    if (axis < 0 && letter != 'F' && letter != 'T') {
      ++summary.otherWords[name];
      continue;
    }
    double value = 0.0;
    if (!Evaluate(block, item.value, value)) {
      flagged_ = true;
      continue;
    }
    if (letter == 'X' || letter == 'Y' || letter == 'Z') {
      set(words[axis], name, value);
      axisGiven = true;
    } else if (axis >= 0) {
      set(centre[axis], name, value);
      centreGiven = true;
    } else if (letter == 'F') {
      if (value >= kSlowestFeed)
        feed_ = value;
      else
        Warn(block.line, "bad-feed", "F " + Number(value) + " is no feed; the last one stays");
    } else if (tools_.insert(value).second) {
      summary.tools.push_back(value);
    }
  }

  bool arc = motion_ == MoveKind::kClockwise || motion_ == MoveKind::kCounterClockwise;
  if (axisGiven || (arc && centreGiven)) {
    // A flagged block already has the warning that says why its move is skipped.
    if (!flagged_) {
      Point target = position_;
      bool inRange = true;
      for (int a = 0; a < 3; ++a) {
        if (words[a]) target[a] = incremental_ ? position_[a] + *words[a] : *words[a];
        if (!(std::fabs(target[a]) <= kLargestCoordinate)) inRange = false;
      }
      if (!inRange) {
        Warn(block.line, "out-of-range",
             "a coordinate beyond " + Number(kLargestCoordinate) + "; the move is skipped");
      } else {
        Move move;
        move.line = block.line;
        move.kind = motion_;
        move.start = position_;
        move.end = target;
        move.plane = plane_;
        move.feed = motion_ == MoveKind::kRapid ? 0.0 : feed_;
        bool arcInRange = true;
        if (arc) {
          PlaneAxes axes = AxesOf(plane_);
          move.centre = position_;
          move.centre[axes.first] += centre[axes.first].value_or(0.0);
          move.centre[axes.second] += centre[axes.second].value_or(0.0);
          if (!centreGiven) {
            Warn(block.line, "arc-without-centre",
                 "an arc without I, J or K in its plane; drawn as a straight feed move");
            move.kind = MoveKind::kLinear;
          } else if (!ArcInRange(move)) {
            arcInRange = false;
            Warn(block.line, "out-of-range",
                 "an arc centre or radius beyond " + Number(kLargestCoordinate) +
                     "; the move is skipped");
          }
        }
        if (arcInRange) AddMove(move);
      }
    }
  }
  if (ends) {
    ended_ = true;
    summary.endLine = block.line;
  }
}

void Evaluator::AddMove(Move move) {
  Summary& summary = out_.summary;
  if (move.IsArc()) {
    PlaneAxes axes = AxesOf(move.plane);
    double sa = move.start[axes.first] - move.centre[axes.first];
    double sb = move.start[axes.second] - move.centre[axes.second];
    double ea = move.end[axes.first] - move.centre[axes.first];
    double eb = move.end[axes.second] - move.centre[axes.second];
    move.startRadius = std::hypot(sa, sb);
    move.endRadius = std::hypot(ea, eb);
    if (move.startRadius < 1e-9) {
      Warn(move.line, "arc-without-radius",
           "the arc's centre is its start point; drawn as a straight feed move");
      move.kind = MoveKind::kLinear;
    } else {
      double chord = std::hypot(ea - sa, eb - sb);
      double sweep = std::atan2(eb, ea) - std::atan2(sb, sa);
      bool full = chord <= 1e-9 * (1.0 + move.startRadius);
      if (move.kind == MoveKind::kCounterClockwise) {
        if (full || sweep <= 0.0) sweep += 2 * kPi;
        if (sweep > 2 * kPi) sweep -= 2 * kPi;
      } else {
        if (full || sweep >= 0.0) sweep -= 2 * kPi;
        if (sweep < -2 * kPi) sweep += 2 * kPi;
      }
      move.sweep = sweep;
      double off = std::fabs(move.endRadius - move.startRadius);
      if (off > ArcTolerance(move.startRadius)) {
        move.onCircle = false;
        Warn(move.line, "arc-off-circle",
             "the arc's end is " + Number(off) + " off the circle through its start (radius " +
                 Number(move.startRadius) + "); drawn to its end");
      }
      double planar = 0.5 * (move.startRadius + move.endRadius) * std::fabs(sweep);
      move.length = std::hypot(planar, move.end[axes.normal] - move.start[axes.normal]);
    }
  }
  if (!move.IsArc())
    move.length = std::hypot(move.end[0] - move.start[0], move.end[1] - move.start[1],
                             move.end[2] - move.start[2]);

  Box box;
  box.Add(move.start);
  box.Add(move.end);
  if (move.IsArc()) {
    // The arc's extremes: where it crosses the four directions of its plane's axes.
    double startAngle =
        std::atan2(move.start[AxesOf(move.plane).second] - move.centre[AxesOf(move.plane).second],
                   move.start[AxesOf(move.plane).first] - move.centre[AxesOf(move.plane).first]);
    for (int quarter = -8; quarter <= 8; ++quarter) {
      double t = (quarter * kPi / 2 - startAngle) / move.sweep;
      if (t > 0.0 && t < 1.0) box.Add(move.At(t));
    }
  }
  summary.allBox.Add(box);
  if (move.kind == MoveKind::kRapid) {
    ++summary.rapidMoves;
    summary.rapidLength += move.length;
  } else {
    ++summary.feedMoves;
    if (move.IsArc()) ++summary.arcMoves;
    summary.feedBox.Add(box);
    summary.feedLength += move.length;
    if (move.feed > 0.0) {
      summary.feedMinutes += move.length / move.feed;
    } else if (!warnedNoFeed_ && move.length > 0.0) {
      warnedNoFeed_ = true;
      Warn(move.line, "no-feed",
           "a feed move before any F; its time and that of later ones without F are not counted");
    }
  }
  position_ = move.end;
  out_.picture.Add(move, summary.allBox);
  if (events_) events_->Moved(move);
}

}  // namespace Halvo::Preview
