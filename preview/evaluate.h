// The previewing host's run of a program: what a controller's host does with the blocks that the
// plug-in reported. Blocks run in order; R parameters are set by assignments and read by
// expressions. Each block's words are gathered into one record, its modal codes applied, then its
// move built: G0 to G3 in the plane of G17, G18 or G19, absolutely or incrementally (G90, G91), at
// the feed of F per minute (G94) or per revolution (G95); G28 and G30 through their intermediate
// point, G53 in machine coordinates (not drawn), G52 and G92 offsets, the holes of the drilling
// cycles G81 to G89; G20 and G21 converted to the program's first unit; M2 and M30 end the program.
// M3, M4 and M5 with S0 in a program that uses S as power say when the spindle or beam is off, and
// moves then are travel; A, B and C turn the part about X, Y and Z, and a move is where the tool
// goes on the part. Words of a code that takes them are its parameters, not a move. Everything
// else is counted, not interpreted, with one warning for each code or letter. Nothing the blocks
// hold makes it crash or yield a value that is not finite: a block whose value cannot be computed
// is flagged and its move skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "geometry.h"
#include "model.h"
#include "picture.h"

namespace Halvo::Preview {

struct Warning {
  int64_t line = 0;
  std::string kind;  // a stable word: "unset-parameter", "division-by-zero", ...
  std::string message;
};

struct Rejected {
  int64_t line = 0;
  std::string diagnostic;
};

struct Summary {
  int64_t blocks = 0, accepted = 0, rejected = 0;
  int64_t blockDeleted = 0;  // accepted blocks with a block delete slash, not run
  int64_t afterEnd = 0;      // accepted blocks after M2 or M30, not run
  int64_t endLine = 0;       // the block that ended the program, 0 when none did
  Box feedBox, allBox;
  double feedLength = 0.0, rapidLength = 0.0;
  double feedMinutes = 0.0;  // feed moves' length over their F; moves without F not counted
  bool inch = false;         // the program's unit, that of its first G20 or G21 (mm without one)
  // A lathe program: it gives G18 at least once, no Y, A, B or C word, and no arc in G17 or
  // G19, so every move lies in the ZX plane. Its picture's large view is the profile, Z to the
  // right and X up; its stock is revolved about Z. diameter: a G7 came, and X words read in G7
  // are diameters, halved into the moves (radii in G8, the default), so that X is the radius
  // everywhere the moves go.
  bool lathe = false;
  bool diameter = false;
  int64_t feedMoves = 0, rapidMoves = 0, arcMoves = 0;
  std::map<std::string, int64_t> gCodes, mCodes;  // every code used, with its count
  std::map<std::string, int64_t> otherWords;      // words read but not interpreted, by letter
  std::vector<double> tools;                      // T values in order of first use
  int64_t warnings = 0;                           // every one, listed or not
  std::map<std::string, int64_t> warningKinds;
};

// Whether the previewing host acts on a G or M code ("G1", "M30").
bool IsInterpreted(const std::string& code);

// How many warnings and rejected lines a preview keeps to list (the page shows them); the summary
// counts them all, and the events hand every one on.
constexpr std::size_t kListed = 1000;
// How much of a line's text a preview keeps to list it.
constexpr std::size_t kListedLineBytes = 1000;

// The text of a line that a listed warning or rejected line names, or of the line that ended the
// program: its first kListedLineBytes bytes, and how long it was.
struct ListedLine {
  std::string text;
  std::size_t bytes = 0;
};

// What a preview keeps of a program: the summary, the picture's points, the first kListed warnings
// and rejected lines and the lines that they name. Its size follows the picture, not the length of
// the program; each move, warning and rejected line is handed to the Events as it comes.
struct Preview {
  std::string file;  // as shown to people
  Summary summary;
  Picture picture;
  std::vector<Warning> warnings;   // the first kListed
  std::vector<Rejected> rejected;  // the first kListed
  std::map<int64_t, ListedLine> lines;
};

// Where a run hands on what it finds as it comes, in the order of the lines: a rejected line, or
// the warnings of an accepted line and then its move.
class Events {
 public:
  virtual ~Events() = default;
  virtual void Moved(const Move& move) = 0;
  virtual void Warned(const Warning& warning) = 0;
  virtual void Refused(const Rejected& rejected) = 0;
  // Each line as it is read, before what it makes, in line order; only the page keeps them.
  virtual void Read(int64_t /*line*/, std::string_view /*text*/) {}
};

// Several sinks for one evaluator: each event handed to each, in the order given. Borrowed.
class FanOut final : public Events {
 public:
  void Add(Events* events) {
    if (events) all_.push_back(events);
  }
  void Moved(const Move& move) override {
    for (Events* e : all_) e->Moved(move);
  }
  void Warned(const Warning& warning) override {
    for (Events* e : all_) e->Warned(warning);
  }
  void Refused(const Rejected& rejected) override {
    for (Events* e : all_) e->Refused(rejected);
  }
  void Read(int64_t line, std::string_view text) override {
    for (Events* e : all_) e->Read(line, text);
  }

 private:
  std::vector<Events*> all_;
};

// Runs the blocks of one program into a Preview, one block at a time, and hands what it finds to
// the events (when given; borrowed for the evaluator's lifetime).
class Evaluator {
 public:
  // flat: A, B and C are not interpreted, and the linear axes are drawn as they are given.
  explicit Evaluator(Preview& out, Events* events = nullptr, bool flat = false)
      : out_(out), events_(events), flat_(flat) {}
  void Run(const Block& block);
  // For a run that draws nothing (JSON lines or the output for people alone): the moves are not
  // kept for a picture, which stays empty. Call before the first block.
  void LeavePictureOut() { drawn_ = false; }

  // The codes of one modal group: a block may give each at most once. kNonModal holds the codes
  // that act on their own block only.
  enum Group {
    kMotion,
    kPlane,
    kDistance,
    kUnits,
    kFeedMode,
    kReturnLevel,
    kWorkOffset,
    kNonModal,
    kDiameterMode,
    kGroups
  };
  // The letters that the evaluator reads a value of, each at most once a block; X Y Z and I J K
  // in the order of their axes.
  enum Letter { kX, kY, kZ, kI, kJ, kK, kF, kS, kT, kP, kL, kR, kA, kB, kC, kLetters };

 private:
  // A node on the way through an expression: its index, the index that its children must lie
  // below, and whether they have been taken.
  struct PendingNode {
    int index;
    int bound;
    bool operandsDone;
  };

  // One accepted block's words, gathered in the order reported: each group's code, each letter's
  // value, and whether any G code, any M code, M2 or M30 came.
  struct BlockWords {
    long code[kGroups];
    const std::string* name[kGroups];  // the code as reported, valid while the block runs
    bool given[kGroups];
    double value[kLetters];
    bool has[kLetters];
    long spindle;  // the last of M3, M4 and M5 in the block, 0 when none came
    bool gCode, mCode, ends;
  };

  void RunBlock(const Block& block);
  bool Evaluate(const Block& block, int node, double& value);
  bool EvaluateTree(const Block& block, int node, double& value);  // Evaluate's walk of the nodes
  void Warn(int64_t line, const char* kind, std::string message);
  void WarnNotInterpreted(int64_t line, const std::string& name, const char* what);
  // An accepted block's three steps (Gather, ApplyModes, BuildMove) and what its move is made of.
  void Apply(const Block& block);
  void Gather(const Block& block, BlockWords& record);
  void ApplyModes(const BlockWords& record);
  void BuildMove(const Block& block, const BlockWords& record);
  bool TargetOf(const Block& block, const BlockWords& record, Point& target, Point& turn);
  double FeedPerMinute() const;
  void AddMove(Move& move, const Point* turnEnd = nullptr);  // completes move, the caller's own
  bool FromKnownPosition(const BlockWords& record);
  void RunCycle(const Block& block, const BlockWords& record);
  void AddStraight(int64_t line, MoveKind kind, const Point& end);

  Preview& out_;
  Events* events_;
  bool flat_;
  bool drawn_ = true;  // the picture keeps the moves
  std::map<std::string, double> parameters_;
  MoveKind motion_ = MoveKind::kRapid;
  Plane plane_ = Plane::kXY;
  bool incremental_ = false;
  long cycle_ = 0;              // G81 to G89 while a drilling cycle is in force, 0 otherwise
  bool toInitialLevel_ = true;  // G98 (default): a hole ends at the initial level; G99 at R
  double initialLevel_ = 0.0;   // the Z where the cycle came in force
  double rLevel_ = 0.0;         // R, the initial level until an R word comes
  double bottom_ = 0.0;         // the Z of the holes
  bool bottomGiven_ = false;    // a Z word came since the cycle came in force
  bool unitChosen_ = false;     // the program's unit is fixed (summary.inch)
  bool inchMode_ = false;       // G20 in force
  double scale_ = 1.0;          // from the unit in force to the program's
  bool perRevolution_ = false;  // G95 in force
  bool diameterMode_ = false;   // G7 in force: X words are diameters
  bool sawG18_ = false;         // the program gave G18
  bool notLathe_ = false;       // a Y, A, B or C word, or an arc off the ZX plane, came
  double feed_ = 0.0;           // in the program's units per minute, or per revolution in G95
  double speed_ = 0.0;          // S, revolutions per minute; 0 when none
  bool warnedNoSpeed_ = false;
  bool turning_ = false;  // M3 or M4 in force
  bool stopped_ = false;  // M5 in force
  bool warnedStopped_ = false;
  bool speedBesideMove_ = false;          // a block gave S beside axis words
  bool sIsPower_ = false;                 // the program uses S as a beam's power (see ApplyModes)
  std::set<std::string> notInterpreted_;  // the codes and letters already warned of
  Point position_;                        // in work coordinates, offsets of G52 and G92 included
  Point local_, shift_;                   // the offsets of G52 and of G92
  Point turn_, turnShift_;                // A, B and C in degrees, and their offset of G92
  bool known_[3] = {true, true, true};    // false after G53 until the axis's next absolute word
  bool ended_ = false;
  // The entries of Summary::gCodes and mCodes that the last G code and the last M code counted in.
  using CodeCount = std::map<std::string, int64_t>::value_type;
  CodeCount* lastCounted_[2] = {nullptr, nullptr};
  // The last move's turn, kept when it was turned: its linear end and rotary end, and its end on
  // the part, which the next move's start is when it goes on from there.
  bool lastTurned_ = false;
  Point lastLinearEnd_, lastTurnEnd_, lastEnd_;
  // The last turned move's end before its turn and its distance from the axis that it turned about.
  int lastDistanceAxis_ = -1;
  Point lastDistancePoint_;
  double lastDistance_ = 0.0;
  bool warnedNoFeed_ = false;
  bool flagged_ = false;         // the current block holds a value that cannot be computed
  std::map<double, int> tools_;  // the values of summary.tools with their indices
  int tool_ = -1;                // the index in summary.tools of the last T, -1 before any
  // Evaluate's stacks, kept between calls so that an expression costs no allocation.
  std::vector<PendingNode> pending_;
  std::vector<double> operands_;
};

}  // namespace Halvo::Preview
