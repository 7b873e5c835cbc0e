// The previewing host's run of a program: what a controller's host does with the blocks that the
// plug-in reported. Blocks run in order; R parameters are set by assignments and read by
// expressions; G0 to G3 move the tool in the plane of G17, G18 or G19, absolutely or incrementally
// (G90, G91), at the feed of F; M2 and M30 end the program. Everything else is counted, not
// interpreted. Units are the program's own. Nothing the blocks hold makes it crash or yield a value
// that is not finite: a block whose value cannot be computed is flagged and its move skipped.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model.h"

namespace Halvo::Preview {

struct Point {
  double v[3] = {0.0, 0.0, 0.0};  // X, Y, Z
  double& operator[](int axis) { return v[axis]; }
  double operator[](int axis) const { return v[axis]; }
};

// In the order of their codes, G0 to G3.
enum class MoveKind { kRapid, kLinear, kClockwise, kCounterClockwise };
// The arc planes with their axes (first, second, normal): XY-Z for G17, ZX-Y for G18, YZ-X for G19.
enum class Plane { kXY, kZX, kYZ };

struct PlaneAxes {
  int first, second, normal;
};
PlaneAxes AxesOf(Plane plane);
const char* NameOf(MoveKind kind);  // "rapid", "linear", "cw", "ccw"
const char* NameOf(Plane plane);    // "XY", "ZX", "YZ"

struct Move {
  int64_t line = 0;
  MoveKind kind = MoveKind::kRapid;
  Point start, end;
  // Arcs only.
  Plane plane = Plane::kXY;
  Point centre;        // in the plane; its normal coordinate is the start's
  double sweep = 0.0;  // signed angle in radians about the plane's normal, counter-clockwise > 0
  double startRadius = 0.0, endRadius = 0.0;
  bool onCircle = true;  // false: drawn as a spiral from the start's radius to the end's
  double feed = 0.0;     // units per minute; 0 for rapid moves and when no F was given
  double length = 0.0;

  bool IsArc() const { return kind == MoveKind::kClockwise || kind == MoveKind::kCounterClockwise; }
  // The point at the fraction t (0 to 1) of the move.
  Point At(double t) const;
};

struct Warning {
  int64_t line = 0;
  std::string kind;  // a stable word: "unset-parameter", "division-by-zero", ...
  std::string message;
};

struct Rejected {
  int64_t line = 0;
  std::string diagnostic;
};

// Per axis, the smallest and largest coordinate reached; empty until the first point.
struct Box {
  bool empty = true;
  Point min, max;
  void Add(const Point& p);
  void Add(const Box& other);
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
  std::map<std::string, int64_t> warningKinds;
};

// Whether the previewing host acts on a G or M code ("G1", "M30").
bool IsInterpreted(const std::string& code);

struct Preview {
  std::string file;  // as shown to people
  std::vector<Move> moves;
  std::vector<Warning> warnings;
  std::vector<Rejected> rejected;
  std::map<int64_t, std::string> lines;  // the text of every line that a warning or rejection names
  Summary summary;
};

// Runs the blocks of one program into a Preview, one block at a time.
class Evaluator {
 public:
  explicit Evaluator(Preview& out) : out_(out) {}
  void Run(const Block& block);

 private:
  void RunBlock(const Block& block);
  bool Evaluate(const Block& block, int node, double& value, int depth);
  void Warn(int64_t line, const char* kind, std::string message);
  void Apply(const Block& block);
  void AddMove(Move move);

  Preview& out_;
  std::map<std::string, double> parameters_;
  MoveKind motion_ = MoveKind::kRapid;
  Plane plane_ = Plane::kXY;
  bool incremental_ = false;
  double feed_ = 0.0;
  Point position_;
  bool ended_ = false;
  bool warnedNoFeed_ = false;
  bool flagged_ = false;  // the current block holds a value that cannot be computed
};

}  // namespace Halvo::Preview
