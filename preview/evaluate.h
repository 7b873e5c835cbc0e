// The previewing host's run of a program: what a controller's host does with the blocks that the
// plug-in reported. Blocks run in order; R parameters are set by assignments and read by
// expressions; G0 to G3 move the tool in the plane of G17, G18 or G19, absolutely or incrementally
// (G90, G91), at the feed of F; M2 and M30 end the program. Everything else is counted, not
// interpreted. Units are the program's own. Nothing the blocks hold makes it crash or yield a value
// that is not finite: a block whose value cannot be computed is flagged and its move skipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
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
};

// Runs the blocks of one program into a Preview, one block at a time, and hands what it finds to
// the events (when given; borrowed for the evaluator's lifetime).
class Evaluator {
 public:
  explicit Evaluator(Preview& out, Events* events = nullptr) : out_(out), events_(events) {}
  void Run(const Block& block);

 private:
  // A node on the way through an expression: its index, the index that its children must lie
  // below, and whether they have been taken.
  struct Pending {
    int index;
    int bound;
    bool operandsDone;
  };

  void RunBlock(const Block& block);
  bool Evaluate(const Block& block, int node, double& value);
  void Warn(int64_t line, const char* kind, std::string message);
  void Apply(const Block& block);
  void AddMove(Move move);

  Preview& out_;
  Events* events_;
  std::map<std::string, double> parameters_;
  MoveKind motion_ = MoveKind::kRapid;
  Plane plane_ = Plane::kXY;
  bool incremental_ = false;
  double feed_ = 0.0;
  Point position_;
  bool ended_ = false;
  bool warnedNoFeed_ = false;
  bool flagged_ = false;    // the current block holds a value that cannot be computed
  std::set<double> tools_;  // the values of summary.tools, to look them up
  // Evaluate's stacks, kept between calls so that an expression costs no allocation.
  std::vector<Pending> pending_;
  std::vector<double> operands_;
};

}  // namespace Halvo::Preview
