#include "evaluate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace Halvo::Preview {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Coordinates beyond this are refused: every length, range and scale computed from the moves then
// stays finite.
constexpr double kLargestCoordinate = 1e12;
// Deeper expression trees are refused rather than risk the stack; the plug-in's parse stack
// allows about 10000 levels.
constexpr int kDeepestExpression = 20000;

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

}  // namespace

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

bool IsInterpreted(const std::string& code) {
  long n = 0;
  if (!CodeNumber(code, n)) return false;
  if (code[0] == 'G')
    return n == 0 || n == 1 || n == 2 || n == 3 || n == 17 || n == 18 || n == 19 || n == 90 ||
           n == 91;
  return n == 2 || n == 30;
}

void Evaluator::Warn(int64_t line, const char* kind, std::string message) {
  out_.warnings.push_back({line, kind, std::move(message)});
  ++out_.summary.warningKinds[kind];
}

// The value of one node, or false when it has none: a division by zero, a result that is not
// finite, a node the host could not read back. A parameter read before it is set is 0.0, with a
// warning on the block's line.
bool Evaluator::Evaluate(const Block& block, int index, double& value, int depth) {
  if (index < 0 || index >= static_cast<int>(block.nodes.size()) || depth > kDeepestExpression) {
    Warn(block.line, "unreadable-value", "a value the host cannot read; the block is flagged");
    return false;
  }
  const Node& node = block.nodes[static_cast<std::size_t>(index)];
  // Children come before their parent; anything else would be a loop.
  auto child = [&](int at, double& result) {
    if (at >= index) at = -1;
    return Evaluate(block, at, result, depth + 1);
  };
  double left = 0.0, right = 0.0;
  switch (node.kind) {
    case Node::Kind::kInteger:
    case Node::Kind::kReal:
      value = node.number;
      break;
    case Node::Kind::kVariable: {
      auto found = parameters_.find(node.name);
      if (found == parameters_.end()) {
        Warn(block.line, "unset-parameter", node.name + " is read before it is set; 0.0 is used");
        parameters_[node.name] = 0.0;
        value = 0.0;
      } else {
        value = found->second;
      }
      break;
    }
    case Node::Kind::kUnary:
      if (!child(node.left, left)) return false;
      if (node.op != UnaryOperator::kNegate) {
        Warn(block.line, "unreadable-value",
             "unary operator " + std::to_string(node.op) + " is unknown; the block is flagged");
        return false;
      }
      value = -left;
      break;
    case Node::Kind::kBinary:
      if (!child(node.left, left) || !child(node.right, right)) return false;
      switch (node.op) {
        case BinaryOperator::kAdd:
          value = left + right;
          break;
        case BinaryOperator::kSubtract:
          value = left - right;
          break;
        case BinaryOperator::kMultiply:
          value = left * right;
          break;
        case BinaryOperator::kDivide:
          if (right == 0.0) {
            Warn(block.line, "division-by-zero",
                 "division by zero; the block is flagged, its move skipped");
            return false;
          }
          value = left / right;
          break;
        default:
          Warn(block.line, "unreadable-value",
               "binary operator " + std::to_string(node.op) + " is unknown; the block is flagged");
          return false;
      }
      break;
    case Node::Kind::kUnknown:
      Warn(block.line, "unreadable-value", "a value the host cannot read; the block is flagged");
      return false;
  }
  if (!std::isfinite(value)) {
    Warn(block.line, "not-finite",
         "a value beyond the range of numbers; the block is flagged, its move skipped");
    return false;
  }
  return true;
}

void Evaluator::Run(const Block& block) {
  std::size_t warnings = out_.warnings.size();
  RunBlock(block);
  if (!block.accepted || out_.warnings.size() != warnings) out_.lines[block.line] = block.text;
}

void Evaluator::RunBlock(const Block& block) {
  Summary& summary = out_.summary;
  ++summary.blocks;
  if (!block.accepted) {
    ++summary.rejected;
    out_.rejected.push_back({block.line, block.diagnostic});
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
      } else if (Evaluate(block, item.value, value, 0)) {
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
    if (!Evaluate(block, item.value, value, 0)) {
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
      if (value > 0.0)
        feed_ = value;
      else
        Warn(block.line, "bad-feed", "F " + Number(value) + " is no feed; the last one stays");
    } else if (std::find(summary.tools.begin(), summary.tools.end(), value) ==
               summary.tools.end()) {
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
        if (arc) {
          PlaneAxes axes = AxesOf(plane_);
          move.centre = position_;
          move.centre[axes.first] += centre[axes.first].value_or(0.0);
          move.centre[axes.second] += centre[axes.second].value_or(0.0);
          if (!centreGiven) {
            Warn(block.line, "arc-without-centre",
                 "an arc without I, J or K in its plane; drawn as a straight feed move");
            move.kind = MoveKind::kLinear;
          }
        }
        AddMove(move);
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
  out_.moves.push_back(move);
}

}  // namespace Halvo::Preview
