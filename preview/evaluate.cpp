#include "evaluate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The G codes that the evaluator reads, by range, with their modal groups.
struct CodeRange {
  long first, last;
  int group;
};
constexpr CodeRange kGCodes[] = {
    {0, 3, Evaluator::kMotion},        {80, 89, Evaluator::kMotion},
    {17, 19, Evaluator::kPlane},       {90, 91, Evaluator::kDistance},
    {20, 21, Evaluator::kUnits},       {94, 95, Evaluator::kFeedMode},
    {98, 99, Evaluator::kReturnLevel}, {54, 59, Evaluator::kWorkOffset},
    {4, 4, Evaluator::kNonModal},      {10, 10, Evaluator::kNonModal},
    {28, 28, Evaluator::kNonModal},    {30, 30, Evaluator::kNonModal},
    {52, 53, Evaluator::kNonModal},    {92, 92, Evaluator::kNonModal},
    {7, 8, Evaluator::kDiameterMode},
};

// The modal group of a G code that the evaluator reads, -1 for the others.
int GroupOf(long code) {
  for (const CodeRange& range : kGCodes)
    if (code >= range.first && code <= range.last) return range.group;
  return -1;
}

// What two codes of one group given together both set, by group.
const char* const kGroupWhat[] = {
    "both set the motion",       "both set the plane",          "both set the distance mode",
    "both set the unit",         "both set the feed mode",      "both set the cycle's return level",
    "both select a work offset", "both act on the block alone", "both set the diameter mode",
};
static_assert(sizeof kGroupWhat / sizeof kGroupWhat[0] == Evaluator::kGroups, "one per group");

// The letter of a word the evaluator reads a value of, -1 for the others.
constexpr char kLetterNames[] = "XYZIJKFSTPLRABC";  // in the order of Evaluator::Letter
static_assert(sizeof kLetterNames - 1 == Evaluator::kLetters, "one per letter");

// kLetterNames turned round: the letter of each byte, -1 for the others.
constexpr std::array<signed char, 256> kLetterOfByte = [] {
  std::array<signed char, 256> letters{};
  for (signed char& letter : letters) letter = -1;
  for (int i = 0; kLetterNames[i] != '\0'; ++i)
    letters[static_cast<unsigned char>(kLetterNames[i])] = static_cast<signed char>(i);
  return letters;
}();

int LetterOf(const std::string& name) {
  return name.size() == 1 ? kLetterOfByte[static_cast<unsigned char>(name[0])] : -1;
}

// "G17" -> 17; false for anything but a G or M followed by an optional minus and digits. A code
// of up to nine digits, as nearly every one is, is read without strtol, with the same number.
bool CodeNumber(const std::string& name, long& number) {
  if (name.size() < 2 || (name[0] != 'G' && name[0] != 'M')) return false;
  if (name.size() <= 10) {
    long digits = 0;
    std::size_t at = 1;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9')
      digits = digits * 10 + (name[at++] - '0');
    if (at == name.size()) {
      number = digits;
      return true;
    }
  }
  char* end = nullptr;
  number = std::strtol(name.c_str() + 1, &end, 10);
  return end && *end == '\0';
}

// Whether the previewing host acts on the code of kind ('G' or 'M') and number.
bool IsInterpretedCode(char kind, long n) {
  // G10's values and the offsets of G54 to G59 are read but not known, so not drawn.
  if (kind == 'G') return GroupOf(n) >= 0 && GroupOf(n) != Evaluator::kWorkOffset && n != 10;
  return n == 2 || n == 30 || (n >= 3 && n <= 5);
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

// Whether a and b are the same doubles bit for bit (0 and -0 apart).
bool SameBits(const Point& a, const Point& b) {
  return std::memcmp(a.v, b.v, sizeof a.v) == 0;
}

}  // namespace

bool IsInterpreted(const std::string& code) {
  long n = 0;
  return CodeNumber(code, n) && IsInterpretedCode(code[0], n);
}

void Evaluator::Warn(int64_t line, const char* kind, std::string message) {
  Warning warning{line, kind, std::move(message)};
  ++out_.summary.warnings;
  ++out_.summary.warningKinds[warning.kind];
  if (events_) events_->Warned(warning);
  if (out_.warnings.size() < kListed) out_.warnings.push_back(std::move(warning));
}

// The first time the program gives a code or a letter that the evaluator does not act on, a
// warning names it, so that no picture is partial without saying so; later ones only count.
void Evaluator::WarnNotInterpreted(int64_t line, const std::string& name, const char* what) {
  if (!notInterpreted_.insert(name).second) return;
  Warn(line, "not-interpreted",
       name + " is not interpreted; " + what + " (warned once, at its first use)");
}

// The value of one node, or false when it has none: a division by zero, a result that is not
// finite, a node the host could not read back. A parameter read before it is set is 0.0, with a
// warning on the block's line. The tree is walked with a stack of its own, operands left to
// right and each before its operator, so its depth is bounded by memory alone; children come
// before their parent in the block's nodes, and a child anywhere else (which could make a loop) is
// a node the host cannot read.
bool Evaluator::Evaluate(const Block& block, int root, double& value) {
  // A finite constant, what most words hold, is its number without EvaluateTree's walk, which
  // would give the same; anything else takes the walk.
  if (root >= 0 && root < static_cast<int>(block.nodes.size())) {
    const Node& node = block.nodes[static_cast<std::size_t>(root)];
    if ((node.kind == Node::Kind::kInteger || node.kind == Node::Kind::kReal) &&
        std::isfinite(node.number)) {
      value = node.number;
      return true;
    }
  }
  return EvaluateTree(block, root, value);
}

bool Evaluator::EvaluateTree(const Block& block, int root, double& value) {
  pending_.clear();
  operands_.clear();
  pending_.push_back({root, static_cast<int>(block.nodes.size()), false});
  while (!pending_.empty()) {
    PendingNode& at = pending_.back();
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
  if (events_) events_->Read(block.line, block.text);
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
    // The diagnostic copied once: into the list while it is not full, else for the events alone.
    if (out_.rejected.size() < kListed) {
      out_.rejected.push_back({block.line, block.diagnostic});
      if (events_) events_->Refused(out_.rejected.back());
    } else if (events_) {
      events_->Refused({block.line, block.diagnostic});
    }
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

// One accepted block as a block executor runs it: its words gathered into one record, its modal
// codes applied, then its move (or what its non-modal code does in its place).
void Evaluator::Apply(const Block& block) {
  flagged_ = false;
  BlockWords record{};
  Gather(block, record);
  ApplyModes(record);
  // In G7 an X word is a diameter: the moves, offsets and holes take its radius.
  if (diameterMode_ && record.has[kX]) record.value[kX] *= 0.5;
  BuildMove(block, record);
  out_.summary.lathe = sawG18_ && !notLathe_;
  if (record.ends) {
    ended_ = true;
    out_.summary.endLine = block.line;
  }
}

// The block's reports in the order made: assignments run as they come, so an assignment before a
// word counts for the word; each code goes to its group and each value to its letter, the last one
// counting where one comes twice.
void Evaluator::Gather(const Block& block, BlockWords& record) {
  Summary& summary = out_.summary;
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
      // A program gives the same few codes over and over: the last one's count is counted again
      // without a search (the map's entries stay where they are).
      CodeCount*& last = lastCounted_[name[0] == 'G' ? 0 : 1];
      if (!last || last->first != name)
        last = &*(name[0] == 'G' ? summary.gCodes : summary.mCodes).try_emplace(name).first;
      ++last->second;
      if (!IsInterpretedCode(name[0], code))
        WarnNotInterpreted(block.line, name, "the picture leaves out what it does");
      if (name[0] == 'M') {
        record.mCode = true;
        if (code == 2 || code == 30) record.ends = true;
        if (code >= 3 && code <= 5) record.spindle = code;
        continue;
      }
      record.gCode = true;
      int group = GroupOf(code);
      if (group < 0) continue;
      if (record.given[group]) {
        long before = record.code[group];
        // G80 beside G0 to G3 only cancels the cycle, which they do too: the motion code counts.
        bool cancelWithMotion =
            group == kMotion && ((code == 80 && before <= 3) || (before == 80 && code <= 3));
        if (before == code) {
          Warn(block.line, "repeated-word", name + " is given twice; the last one counts");
        } else if (!cancelWithMotion) {
          Warn(block.line, "modal-conflict",
               *record.name[group] + " and " + name + " in one block " + kGroupWhat[group] +
                   "; the last one counts");
        }
        if (cancelWithMotion && code == 80) continue;
      }
      record.given[group] = true;
      record.code[group] = code;
      record.name[group] = &name;
      continue;
    }
    if (name.size() == 1 && name[0] == 'N') continue;
    int letter = LetterOf(name);
    if (letter == kY || letter >= kA) notLathe_ = true;
    if (flat_ && letter >= kA) letter = -1;
    // S, P, L and R are read for the codes that take them and counted with the other words.
    if (letter < 0 || (letter >= kS && letter <= kR && letter != kT)) ++summary.otherWords[name];
    if (letter < 0) {
      WarnNotInterpreted(block.line, name, "its words are counted, not drawn");
      continue;
    }
    double value = 0.0;
    if (!Evaluate(block, item.value, value)) {
      flagged_ = true;
      continue;
    }
    if (record.has[letter])
      Warn(block.line, "repeated-word", name + " is given twice; the last one counts");
    if (letter == kF && !(value >= kSlowestFeed)) {
      Warn(block.line, "bad-feed", "F " + Number(value) + " is no feed; the last one stays");
      continue;
    }
    if (letter == kT) {
      auto [at, added] = tools_.try_emplace(value, static_cast<int>(summary.tools.size()));
      if (added) summary.tools.push_back(value);
      tool_ = at->second;
    }
    record.value[letter] = value;
    record.has[letter] = true;
  }
}

// The modal codes, in the order a block executor takes them: units first, so that the feed and
// the coordinates of the same block are read in them.
void Evaluator::ApplyModes(const BlockWords& record) {
  if (record.given[kUnits]) {
    bool inch = record.code[kUnits] == 20;
    if (!unitChosen_) {
      unitChosen_ = true;
      out_.summary.inch = inch;
    }
    inchMode_ = inch;
  }
  scale_ = inchMode_ == out_.summary.inch ? 1.0 : inchMode_ ? 25.4 : 1.0 / 25.4;
  if (record.given[kFeedMode]) perRevolution_ = record.code[kFeedMode] == 95;
  if (record.has[kF]) feed_ = record.value[kF] * scale_;
  if (record.has[kS]) speed_ = record.value[kS] > 0.0 ? record.value[kS] : 0.0;
  if (record.spindle) {
    turning_ = record.spindle != 5;
    stopped_ = record.spindle == 5;
  }
  // A program uses S as a beam's power, S0 turning the beam off between cuts, from its second
  // block that gives S beside axis words, or its first that gives S0 so: a spindle that mills
  // is given its speed once, and at most once beside a move.
  bool axisGiven = record.has[kX] || record.has[kY] || record.has[kZ];
  if (record.has[kS] && axisGiven) {
    sIsPower_ = sIsPower_ || speedBesideMove_ || speed_ == 0.0;
    speedBesideMove_ = true;
  }
  if (record.given[kPlane]) {
    long code = record.code[kPlane];
    plane_ = code == 17 ? Plane::kXY : code == 18 ? Plane::kZX : Plane::kYZ;
    sawG18_ = sawG18_ || code == 18;
  }
  if (record.given[kDiameterMode]) {
    diameterMode_ = record.code[kDiameterMode] == 7;
    out_.summary.diameter = out_.summary.diameter || diameterMode_;
  }
  if (record.given[kDistance]) incremental_ = record.code[kDistance] == 91;
  if (record.given[kMotion]) {
    long code = record.code[kMotion];
    if (code <= 3) motion_ = static_cast<MoveKind>(code);  // G0 to G3 in order
    if (code >= 81 && !cycle_) {
      initialLevel_ = rLevel_ = position_[2];
      bottomGiven_ = false;
    }
    cycle_ = code >= 81 ? code : 0;
  }
  if (record.given[kReturnLevel]) toInitialLevel_ = record.code[kReturnLevel] == 98;
}

// Where the block's axis words take the tool: from where it is in G91, else the words with the
// offsets of G52 and G92. False, with a warning, beyond the range.
bool Evaluator::TargetOf(const Block& block, const BlockWords& record, Point& target, Point& turn) {
  target = position_;
  turn = turn_;
  bool inRange = true;
  for (int a = 0; a < 3; ++a) {
    if (!record.has[kA + a]) continue;
    double word = record.value[kA + a];  // degrees in either unit
    turn[a] = incremental_ ? turn_[a] + word : word + turnShift_[a];
    if (!(std::fabs(turn[a]) <= kLargestCoordinate)) inRange = false;
  }
  for (int a = 0; a < 3; ++a) {
    if (record.has[kX + a]) {
      double word = record.value[kX + a] * scale_;
      target[a] = incremental_ ? position_[a] + word : word;
      // Added only where set, so that a word of -0 stays as written.
      if (!incremental_ && (local_[a] != 0.0 || shift_[a] != 0.0))
        target[a] += local_[a] + shift_[a];
    }
    if (!(std::fabs(target[a]) <= kLargestCoordinate)) inRange = false;
  }
  if (!inRange)
    Warn(block.line, "out-of-range",
         "a coordinate beyond " + Number(kLargestCoordinate) + "; the move is skipped");
  return inRange;
}

// Whether the tool's position is known on every axis before the block's move; an absolute word of
// an axis makes it known again after the move.
bool Evaluator::FromKnownPosition(const BlockWords& record) {
  bool known = known_[0] && known_[1] && known_[2];
  for (int a = 0; a < 3; ++a)
    if (record.has[kX + a] && !incremental_) known_[a] = true;
  return known;
}

// The block's move: what its non-modal code does with the axis words, or a move in the motion mode.
// A flagged block already has the warning that says why its move is skipped.
void Evaluator::BuildMove(const Block& block, const BlockWords& record) {
  bool linearGiven = record.has[kX] || record.has[kY] || record.has[kZ];
  bool axisGiven = linearGiven || record.has[kA] || record.has[kB] || record.has[kC];
  bool centreGiven = record.has[kI] || record.has[kJ] || record.has[kK];
  long nonModal = record.given[kNonModal] ? record.code[kNonModal] : -1;
  Point target, turn;
  switch (nonModal) {
    case 10:  // data setting: L, P and the axis words are its values
      return;
    case 52:
    case 92:
      if (flagged_) return;
      for (int a = 0; a < 3; ++a) {
        if (!record.has[kX + a]) continue;
        double word = record.value[kX + a] * scale_;
        if (!(std::fabs(word) <= kLargestCoordinate)) {
          Warn(block.line, "out-of-range",
               "an offset beyond " + Number(kLargestCoordinate) + "; it is not set");
          continue;
        }
        if (nonModal == 52)
          local_[a] = word;
        else
          shift_[a] = position_[a] - word - local_[a];
        known_[a] = known_[a] || nonModal == 92;
      }
      // The rotary axes read as their words from here on (G92 A0 after a turn).
      for (int a = 0; a < 3; ++a)
        if (nonModal == 92 && record.has[kA + a] &&
            std::fabs(record.value[kA + a]) <= kLargestCoordinate)
          turnShift_[a] = turn_[a] - record.value[kA + a];
      return;
    case 53:
      if (flagged_ || !linearGiven) return;
      {
        std::string axes;
        for (int a = 0; a < 3; ++a) {
          if (!record.has[kX + a]) continue;
          known_[a] = false;
          axes += (axes.empty() ? "" : " ") + std::string(1, "XYZ"[a]);
        }
        Warn(block.line, "machine-coordinates",
             "G53 moves " + axes +
                 " in machine coordinates, not drawn; moves before the next absolute word of "
                 "each are skipped");
      }
      return;
    case 28:
    case 30:
      if (flagged_) return;
      Warn(block.line, "reference-point",
           "G" + std::to_string(nonModal) +
               " returns to a reference point that is not known; drawn to its intermediate "
               "point, and the run goes on from there");
      if (!axisGiven || !TargetOf(block, record, target, turn)) return;
      if (FromKnownPosition(record)) {
        Move move;
        move.line = block.line;
        move.kind = MoveKind::kRapid;
        move.start = position_;
        move.end = target;
        move.plane = plane_;
        move.reference = true;
        AddMove(move, &turn);
      }
      position_ = target;
      turn_ = turn;
      return;
  }
  // The axis words of a block whose only commands are M codes are their parameters.
  if (record.mCode && !record.gCode) return;
  if (cycle_ && (axisGiven || record.has[kR])) {
    if (!flagged_) RunCycle(block, record);
    return;
  }
  bool arc = motion_ == MoveKind::kClockwise || motion_ == MoveKind::kCounterClockwise;
  if (!(axisGiven || (arc && centreGiven)) || flagged_) return;
  if (!TargetOf(block, record, target, turn)) return;
  if (!FromKnownPosition(record)) {
    position_ = target;  // a move from an unknown position is skipped, not invented
    turn_ = turn;
    return;
  }
  Move move;
  move.line = block.line;
  move.kind = motion_;
  move.start = position_;
  move.end = target;
  move.plane = plane_;
  move.feed = motion_ == MoveKind::kRapid ? 0.0 : FeedPerMinute();
  if (arc) {
    PlaneAxes axes = AxesOf(plane_);
    move.centre = position_;
    for (int a : {axes.first, axes.second})
      if (record.has[kI + a]) move.centre[a] += record.value[kI + a] * scale_;
    if (!record.has[kI + axes.first] && !record.has[kI + axes.second]) {
      Warn(block.line, "arc-without-centre",
           "an arc without I, J or K in its plane; drawn as a straight feed move");
      move.kind = MoveKind::kLinear;
    } else if (!ArcInRange(move)) {
      Warn(
          block.line, "out-of-range",
          "an arc centre or radius beyond " + Number(kLargestCoordinate) + "; the move is skipped");
      return;
    }
  }
  AddMove(move, &turn);
}

// The feed of a feed move in the program's units per minute; 0 when none is known.
double Evaluator::FeedPerMinute() const {
  return perRevolution_ ? feed_ * speed_ : feed_;
}

// A straight move from where the tool is, at the feed in force unless rapid; none when it would
// not move.
void Evaluator::AddStraight(int64_t line, MoveKind kind, const Point& end) {
  if (end[0] == position_[0] && end[1] == position_[1] && end[2] == position_[2]) return;
  Move move;
  move.line = line;
  move.kind = kind;
  move.start = position_;
  move.end = end;
  move.plane = plane_;
  move.feed = kind == MoveKind::kRapid ? 0.0 : FeedPerMinute();
  AddMove(move);
}

// One hole of a drilling cycle at the block's X and Y: up to R if below it, a rapid to the hole
// at that height, down to R, the feed to the bottom (a peck cycle's pecks as one feed), and back
// to the initial level (G98) or to R (G99), feeding out where the cycle does (G84, G85, G89). In
// G91, R is a distance from the initial level and Z one from R.
void Evaluator::RunCycle(const Block& block, const BlockWords& record) {
  Point hole, turn;
  if (!TargetOf(block, record, hole, turn)) return;
  double offset = local_[2] + shift_[2];
  if (record.has[kR]) {
    double r = record.value[kR] * scale_;
    rLevel_ = incremental_ ? initialLevel_ + r : r + offset;
  }
  if (record.has[kZ]) {
    double z = record.value[kZ] * scale_;
    bottom_ = incremental_ ? rLevel_ + z : z + offset;
    bottomGiven_ = true;
  }
  if (!(std::fabs(rLevel_) <= kLargestCoordinate) || !(std::fabs(bottom_) <= kLargestCoordinate)) {
    Warn(block.line, "out-of-range",
         "a coordinate beyond " + Number(kLargestCoordinate) + "; the move is skipped");
    return;
  }
  bool known = known_[0] && known_[1] && known_[2];
  for (int a = 0; a < 2; ++a)
    if (record.has[kX + a] && !incremental_) known_[a] = true;
  double level = toInitialLevel_ ? std::max(initialLevel_, rLevel_) : rLevel_;
  if (!known) {
    position_ = hole;
    position_[2] = level;
    return;
  }
  Point at = position_;
  if (at[2] < rLevel_) {
    at[2] = rLevel_;
    AddStraight(block.line, MoveKind::kRapid, at);
  }
  at[0] = hole[0];
  at[1] = hole[1];
  AddStraight(block.line, MoveKind::kRapid, at);
  at[2] = rLevel_;
  AddStraight(block.line, MoveKind::kRapid, at);
  if (bottomGiven_) {
    at[2] = bottom_;
    AddStraight(block.line, MoveKind::kLinear, at);
  }
  at[2] = level;
  bool feedOut = cycle_ == 84 || cycle_ == 85 || cycle_ == 89;
  AddStraight(block.line, feedOut ? MoveKind::kLinear : MoveKind::kRapid, at);
}

// A move from where the tool is, in the linear axes' coordinates, with the rotary axes turning from
// where they stand to turnEnd (standing where not given): its arc, its length, its place on the
// part, its box and what it counts; move is completed in place (each caller's own, made for it).
void Evaluator::AddMove(Move& move, const Point* turnEnd) {
  Summary& summary = out_.summary;
  move.tool = tool_;
  move.turnStart = turn_;
  move.turnEnd = turnEnd ? *turnEnd : turn_;
  for (int a = 0; a < 3; ++a)
    if (move.turnStart[a] != 0.0 || move.turnEnd[a] != 0.0) move.turned = true;
  unitChosen_ = true;  // a move before any G20 or G21 is in mm, and so is the program
  if (move.IsArc() && move.plane != Plane::kZX) notLathe_ = true;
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
  position_ = move.end;
  turn_ = move.turnEnd;
  if (move.turned) {
    // A turn counts as an arc at the tool's mean distance from the axis it turns about.
    double turning = 0.0;
    for (int a = 0; a < 3; ++a) {
      double degrees = move.turnEnd[a] - move.turnStart[a];
      if (degrees == 0.0) continue;
      int u = (a + 1) % 3, v = (a + 2) % 3;
      // A move that goes on from the last one about the same axis starts at that one's end, whose
      // distance from the axis is kept: the same bits give the same distance.
      double fromStart = lastDistanceAxis_ == a && SameBits(move.start, lastDistancePoint_)
                             ? lastDistance_
                             : std::hypot(move.start[u], move.start[v]);
      double fromEnd = std::hypot(move.end[u], move.end[v]);
      lastDistanceAxis_ = a;
      lastDistancePoint_ = move.end;
      lastDistance_ = fromEnd;
      double radius = 0.5 * (fromStart + fromEnd);
      double arc = degrees * kPi / 180.0 * radius;
      // hypot(0, x) is |x| exactly.
      turning = turning == 0.0 ? std::fabs(arc) : std::hypot(turning, arc);
    }
    move.length = std::hypot(move.length, turning);
    move.linearStart = move.start;
    move.linearEnd = move.end;
    // A turned move that goes on from the last one starts where that one ended on the part: the
    // same turn of the same bits.
    if (lastTurned_ && SameBits(move.linearStart, lastLinearEnd_) &&
        SameBits(move.turnStart, lastTurnEnd_))
      move.start = lastEnd_;
    else
      move.start = Turned(move.linearStart, move.turnStart);
    move.end = Turned(move.linearEnd, move.turnEnd);
    lastLinearEnd_ = move.linearEnd;
    lastTurnEnd_ = move.turnEnd;
    lastEnd_ = move.end;
  }
  lastTurned_ = move.turned;

  Box box;
  box.Add(move.start);
  box.Add(move.end);
  if (move.turned) {
    int pieces = move.TurnPieces();
    if (move.IsArc()) pieces = std::max(pieces, 64);
    for (int i = 1; i < pieces; ++i) box.Add(move.At(static_cast<double>(i) / pieces));
  } else if (move.IsArc()) {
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
  if (move.kind != MoveKind::kRapid) {
    // The spindle or beam is off after M5, and in a program that uses S as power with M3 or M4
    // in force after an S word of 0; before any M3, M4 or M5 it is taken as on, so that a
    // program without them draws its cuts.
    move.travel = stopped_ || (sIsPower_ && turning_ && speed_ == 0.0);
    if (stopped_ && !warnedStopped_) {
      warnedStopped_ = true;
      Warn(move.line, "spindle-off",
           "a feed move after M5, with the spindle off; it and later ones are drawn as travel "
           "until M3 or M4");
    }
    if (sIsPower_) move.power = speed_;
  }
  if (move.Rapid()) {
    ++summary.rapidMoves;
    summary.rapidLength += move.length;
    if (move.feed > 0.0) summary.feedMinutes += move.length / move.feed;  // travel takes its time
  } else {
    ++summary.feedMoves;
    if (move.IsArc()) ++summary.arcMoves;
    summary.feedBox.Add(box);
    summary.feedLength += move.length;
    if (move.feed > 0.0) {
      summary.feedMinutes += move.length / move.feed;
    } else if (perRevolution_ && feed_ > 0.0) {
      if (!warnedNoSpeed_ && move.length > 0.0) {
        warnedNoSpeed_ = true;
        Warn(move.line, "no-spindle-speed",
             "a feed per revolution (G95) before any S; the time of this move and of later ones "
             "without S is not counted");
      }
    } else if (!warnedNoFeed_ && move.length > 0.0) {
      warnedNoFeed_ = true;
      Warn(move.line, "no-feed",
           "a feed move before any F; its time and that of later ones without F are not counted");
    }
  }
  if (drawn_) out_.picture.Add(move, summary.allBox, !notLathe_);
  if (events_) events_->Moved(move);
}

}  // namespace Halvo::Preview
