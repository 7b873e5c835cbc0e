// The preview form end to end: small programs with a known toolpath through kestrin-host --json
// preview (the plug-in of this tree parses them, the previewing host evaluates what it reported),
// checked by their moves, warnings and summary, and the points of the picture and the listings of
// the page that they give.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;
constexpr double kPi = 3.14159265358979323846;

struct PreviewRun {
  int exit = -1;
  std::vector<Json> lines;  // every JSON line of standard output
  std::vector<Json> moves, warnings, rejected;
  Json summary;
};

// kestrin-host --json preview on a program of the given text.
PreviewRun Preview(const std::string& program, const std::string& options = "") {
  char folder[] = "/tmp/kestrin-preview-test.XXXXXX";
  PreviewRun run;
  if (!mkdtemp(folder)) return run;
  std::string file = std::string(folder) + "/program.nc";
  std::ofstream(file, std::ios::binary) << program;
  std::string command =
      std::string(KESTRIN_HOST) + " --json preview " + options + file + " 2>/dev/null";
  std::FILE* out = popen(command.c_str(), "r");
  std::string text;
  char buffer[4096];
  std::size_t n;
  while (out && (n = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
  int status = out ? pclose(out) : -1;
  run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  std::remove(file.c_str());
  rmdir(folder);
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    Json line = Json::parse(text.substr(begin, end - begin));
    if (line.contains("move")) run.moves.push_back(line);
    if (line.contains("warning")) run.warnings.push_back(line);
    if (line.contains("rejected")) run.rejected.push_back(line);
    if (line.contains("summary")) run.summary = line["summary"];
    run.lines.push_back(std::move(line));
    begin = end + 1;
  }
  return run;
}

using Vector = std::vector<double>;

// A move as a test expects it: the kind, the line, start and end, and the centre for arcs.
struct Expected {
  std::string kind;
  int line;
  Vector start, end, centre;
};

void ExpectPoint(const Json& actual, const Vector& expected, const std::string& what) {
  ASSERT_TRUE(actual.is_array()) << what;
  ASSERT_EQ(actual.size(), 3u) << what;
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(actual[i].get<double>(), expected[i], 1e-9) << what << " axis " << i;
}

void ExpectMoves(const PreviewRun& run, const std::vector<Expected>& expected) {
  ASSERT_EQ(run.moves.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Json& move = run.moves[i];
    std::string what = "move " + std::to_string(i) + ": " + move.dump();
    EXPECT_EQ(move["move"], expected[i].kind) << what;
    EXPECT_EQ(move["line"], expected[i].line) << what;
    ExpectPoint(move["start"], expected[i].start, what + " start");
    ExpectPoint(move["end"], expected[i].end, what + " end");
    if (!expected[i].centre.empty())
      ExpectPoint(move["centre"], expected[i].centre, what + " centre");
    else
      EXPECT_FALSE(move.contains("centre")) << what;
  }
}

void ExpectBox(const Json& box, const Vector& min, const Vector& max) {
  ExpectPoint(box["min"], min, "box min");
  ExpectPoint(box["max"], max, "box max");
}

// (kind, line) of every warning.
std::vector<std::pair<std::string, int>> WarningsOf(const PreviewRun& run) {
  std::vector<std::pair<std::string, int>> found;
  for (const Json& w : run.warnings) found.emplace_back(w["warning"], w["line"]);
  return found;
}

TEST(PreviewSquare, AbsoluteAndIncrementalGiveTheSameSquare) {
  const std::vector<Expected> square = {
      {"linear", 1, {0, 0, 0}, {10, 0, 0}, {}},
      {"linear", 2, {10, 0, 0}, {10, 10, 0}, {}},
      {"linear", 3, {10, 10, 0}, {0, 10, 0}, {}},
      {"linear", 4, {0, 10, 0}, {0, 0, 0}, {}},
  };
  for (const char* program :
       {"G90 G1 X10 F100\nY10\nX0\nY0\n", "G91 G1 X10 F100\nY10\nX-10\nY-10\n"}) {
    SCOPED_TRACE(program);
    PreviewRun run = Preview(program);
    EXPECT_EQ(run.exit, 0);
    ExpectMoves(run, square);
    EXPECT_TRUE(run.warnings.empty());
    EXPECT_NEAR(run.summary["feedLength"].get<double>(), 40.0, 1e-12);
    EXPECT_NEAR(run.summary["feedMinutes"].get<double>(), 0.4, 1e-12);
    EXPECT_EQ(run.summary["rapidLength"].get<double>(), 0.0);
    ExpectBox(run.summary["feedBox"], {0, 0, 0}, {10, 10, 0});
  }
}

// Arcs in each plane from the origin, with their centres, lengths and bounding boxes.
TEST(PreviewArcs, FullCirclesAndQuarterArcsInEachPlane) {
  struct Case {
    const char* program;
    Expected move;
    double length;
    Vector min, max;
  };
  const Case cases[] = {
      {"G17 G2 I5 J0 F60",
       {"cw", 1, {0, 0, 0}, {0, 0, 0}, {5, 0, 0}},
       10 * kPi,
       {0, -5, 0},
       {10, 5, 0}},
      {"G18 G3 I5 K0 F60",
       {"ccw", 1, {0, 0, 0}, {0, 0, 0}, {5, 0, 0}},
       10 * kPi,
       {0, 0, -5},
       {10, 0, 5}},
      {"G19 G2 J0 K-5 F60",
       {"cw", 1, {0, 0, 0}, {0, 0, 0}, {0, 0, -5}},
       10 * kPi,
       {0, -5, -10},
       {0, 5, 0}},
      {"G17 G3 X5 Y5 I0 J5 F60",
       {"ccw", 1, {0, 0, 0}, {5, 5, 0}, {0, 5, 0}},
       2.5 * kPi,
       {0, 0, 0},
       {5, 5, 0}},
      // Clockwise about Y (G18) runs from Z to X as seen on the XZ view from the front.
      {"G18 G2 X5 Z5 I0 K5 F60",
       {"cw", 1, {0, 0, 0}, {5, 0, 5}, {0, 0, 5}},
       2.5 * kPi,
       {0, 0, 0},
       {5, 0, 5}},
      {"G18 G3 X5 Z5 I0 K5 F60",
       {"ccw", 1, {0, 0, 0}, {5, 0, 5}, {0, 0, 5}},
       7.5 * kPi,
       {-5, 0, 0},
       {5, 0, 10}},
      {"G19 G3 Y5 Z5 J0 K5 F60",
       {"ccw", 1, {0, 0, 0}, {0, 5, 5}, {0, 0, 5}},
       2.5 * kPi,
       {0, 0, 0},
       {0, 5, 5}},
      // A helix: a quarter turn in XY while Z drops by 2.
      {"G17 G3 X5 Y5 Z-2 I0 J5 F60",
       {"ccw", 1, {0, 0, 0}, {5, 5, -2}, {0, 5, 0}},
       std::hypot(2.5 * kPi, 2.0),
       {0, 0, -2},
       {5, 5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    PreviewRun run = Preview(c.program);
    EXPECT_EQ(run.exit, 0);
    ExpectMoves(run, {c.move});
    EXPECT_TRUE(run.warnings.empty());
    EXPECT_NEAR(run.summary["feedLength"].get<double>(), c.length, 1e-9);
    ExpectBox(run.summary["feedBox"], c.min, c.max);
  }
}

TEST(PreviewParameters, AssignmentsRunInOrderAndUnsetOnesReadAsZero) {
  // A loop unrolled by assignments: each pass adds 10 to R1 and moves there; within a block the
  // reports run in their order, so the assignment before X counts for X.
  PreviewRun loop =
      Preview("R1=0 R2=5\nR1=R1+10 G1 X=R1 Y=R2 F100\nR1=R1+10\nX=R1\nR1=R1+10 X=R1\n");
  EXPECT_EQ(loop.exit, 0);
  ExpectMoves(loop, {{"linear", 2, {0, 0, 0}, {10, 5, 0}, {}},
                     {"linear", 4, {10, 5, 0}, {20, 5, 0}, {}},
                     {"linear", 5, {20, 5, 0}, {30, 5, 0}, {}}});
  EXPECT_TRUE(loop.warnings.empty());

  // R7 read before it is set: 0.0 with a warning on that line, once; the move still runs.
  PreviewRun unset = Preview("G1 F100 X10\nX=R7+5 Y=R7\nR7=2\nY=R7\n");
  EXPECT_EQ(unset.exit, 0);
  ExpectMoves(unset, {{"linear", 1, {0, 0, 0}, {10, 0, 0}, {}},
                      {"linear", 2, {10, 0, 0}, {5, 0, 0}, {}},
                      {"linear", 4, {5, 0, 0}, {5, 2, 0}, {}}});
  EXPECT_EQ(WarningsOf(unset), (std::vector<std::pair<std::string, int>>{{"unset-parameter", 2}}));
}

TEST(PreviewFaults, DivisionByZeroSkipsTheMoveAndAnOffCircleArcIsDrawnToItsEnd) {
  // The block of the division is flagged: no move, no NaN; the next block starts where the tool is.
  PreviewRun division = Preview("R1=0\nG1 X10 F100\nX=10/R1 Y5\nR2=1/R1\nX20 Y=R2\n");
  EXPECT_EQ(division.exit, 0);
  ExpectMoves(division, {{"linear", 2, {0, 0, 0}, {10, 0, 0}, {}},
                         {"linear", 5, {10, 0, 0}, {20, 0, 0}, {}}});
  // The flagged assignment leaves R2 unset.
  EXPECT_EQ(WarningsOf(division),
            (std::vector<std::pair<std::string, int>>{
                {"division-by-zero", 3}, {"division-by-zero", 4}, {"unset-parameter", 5}}));

  // The end lies 0.099 off the circle through the start; the arc still ends at its end.
  PreviewRun off = Preview("G2 X10 Y1 I5 J0 F100\nG1 X0\n");
  EXPECT_EQ(off.exit, 0);
  ExpectMoves(
      off, {{"cw", 1, {0, 0, 0}, {10, 1, 0}, {5, 0, 0}}, {"linear", 2, {10, 1, 0}, {0, 1, 0}, {}}});
  EXPECT_EQ(WarningsOf(off), (std::vector<std::pair<std::string, int>>{{"arc-off-circle", 1}}));
  // Values past the range of doubles, and coordinates too far out to draw: flagged, never drawn.
  PreviewRun far = Preview(
      "R1=1000000000*1000000000*1000000000*1000000000\nG1 F100 X=R1*R1*R1*R1*R1*R1*R1*R1*R1\n"
      "X=R1\nG91 X5\n");
  EXPECT_EQ(far.exit, 0);
  ExpectMoves(far, {{"linear", 4, {0, 0, 0}, {5, 0, 0}, {}}});
  EXPECT_EQ(WarningsOf(far),
            (std::vector<std::pair<std::string, int>>{{"not-finite", 2}, {"out-of-range", 3}}));

  // 0.001 off: within the tolerance of three decimals' rounding, no warning.
  EXPECT_TRUE(Preview("G2 X10 Y0.1 I5 J0 F100\n").warnings.empty());
}

// 1.7e308 as the plug-in reads it: a product of integers, since its numbers have no exponent.
std::string Huge() {
  std::string text = "1.7";
  for (int i = 0; i < 34; ++i) text += "*1000000000";
  return text + "*100";
}

// G91 moves each axis given from where the tool is, also an axis given alone.
TEST(PreviewIncremental, EachAxisGivenAloneMovesFromWhereTheToolIs) {
  struct Case {
    const char* words;
    Vector end;
  };
  const Case cases[] = {
      {"X4", {5, 2, 3}},   {"Y4", {1, 6, 3}},      {"Z4", {1, 2, 7}},
      {"Z-4", {1, 2, -1}}, {"X-1 Z-3", {0, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    PreviewRun run = Preview("G1 F100 X1 Y2 Z3\nG91 " + std::string(c.words) + "\n");
    EXPECT_EQ(run.exit, 0);
    ExpectMoves(run,
                {{"linear", 1, {0, 0, 0}, {1, 2, 3}, {}}, {"linear", 2, {1, 2, 3}, c.end, {}}});
  }
}

// An F that is no feed leaves the last one in force; the move of its block still runs.
TEST(PreviewFeeds, AnFThatIsNoFeedIsRefusedAndTheLastOneStays) {
  struct Case {
    const char* f;
    double feed;  // of the second move
    bool refused;
  };
  const Case cases[] = {
      {"F0", 100, true},
      {"F-5", 100, true},
      {"F0.0000001", 100, true},  // below a millionth: its time would not stay finite
      {"F0.000001", 0.000001, false},
      {"F0.5", 0.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f);
    PreviewRun run = Preview("G1 F100 X10\n" + std::string(c.f) + " X20\n");
    EXPECT_EQ(run.exit, 0);
    ASSERT_EQ(run.moves.size(), 2u);
    EXPECT_EQ(run.moves[1]["feed"].get<double>(), c.feed);
    using Warnings = std::vector<std::pair<std::string, int>>;
    Warnings expected;
    if (c.refused) expected = {{"bad-feed", 2}};
    EXPECT_EQ(WarningsOf(run), expected);
    EXPECT_TRUE(std::isfinite(run.summary["feedMinutes"].get<double>()));
  }
}

// The centre and the radius of an arc are range-checked as its end points are: beyond 1e12 the
// move is skipped with a warning, and every number written stays finite.
TEST(PreviewArcs, CentreAndRadiusBeyondTheRangeSkipTheMove) {
  struct Case {
    std::string program;
    bool skipped;
  };
  const Case cases[] = {
      {"G2 X0 Y0 I=" + Huge() + " J0 F100", true},
      {"G18 G3 X0 Z0 I0 K=-" + Huge() + " F100", true},
      // The centre in range, the radius (its distance from the start) not.
      {"G2 X0 Y0 I=900000*1000000 J=900000*1000000 F100", true},
      {"G3 X0 Y0 I=500000*1000000 J0 F100", false},
      // K is no centre coordinate in the plane of G17.
      {"G2 X0 Y0 I5 J0 K=" + Huge() + " F100", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    PreviewRun run = Preview(c.program + "\nG1 X1\n");
    EXPECT_EQ(run.exit, 0);
    ASSERT_EQ(run.moves.size(), c.skipped ? 1u : 2u);
    EXPECT_EQ(run.moves.back()["line"], 2);
    using Warnings = std::vector<std::pair<std::string, int>>;
    Warnings expected;
    if (c.skipped) expected = {{"out-of-range", 1}};
    EXPECT_EQ(WarningsOf(run), expected);
    if (c.skipped) {
      EXPECT_EQ(run.warnings[0]["message"],
                "an arc centre or radius beyond 1e+12; the move is skipped");
    }
    for (const char* key : {"feedLength", "feedMinutes"})
      EXPECT_TRUE(std::isfinite(run.summary[key].get<double>())) << key;
    for (const Json& bound : {run.summary["allBox"]["min"], run.summary["allBox"]["max"]})
      for (const Json& coordinate : bound) EXPECT_LE(std::fabs(coordinate.get<double>()), 1e13);
  }
}

TEST(PreviewProgram, RejectedDeletedEndedAndUninterpretedBlocks) {
  PreviewRun run = Preview(
      "G21 G54 T3 M6 S1000 M3\n"
      "G0 X10 Y10\n"
      "G1 X20 (a comment the plug-in rejects)\n"
      "/G0 X50\n"
      "G1 X30 F200 E5\n"
      "M30\n"
      "G0 X99\n");
  EXPECT_EQ(run.exit, 1);  // a rejected line
  ExpectMoves(
      run, {{"rapid", 2, {0, 0, 0}, {10, 10, 0}, {}}, {"linear", 5, {10, 10, 0}, {30, 10, 0}, {}}});
  ASSERT_EQ(run.rejected.size(), 1u);
  EXPECT_EQ(run.rejected[0]["rejected"], 3);
  std::string diagnostic = run.rejected[0]["diagnostic"];
  EXPECT_NE(diagnostic.find("program.nc:3:9: error: Parse error after reading 'G1 X20 ('."),
            std::string::npos)
      << diagnostic;
  const Json& s = run.summary;
  EXPECT_EQ(s["blocks"], 7);
  EXPECT_EQ(s["accepted"], 6);
  EXPECT_EQ(s["rejected"], 1);
  EXPECT_EQ(s["blockDeleted"], 1);
  EXPECT_EQ(s["endLine"], 6);
  EXPECT_EQ(s["afterEnd"], 1);
  EXPECT_EQ(s["gCodes"], Json::parse(R"({"G0":1,"G1":1,"G21":1,"G54":1})"));
  EXPECT_EQ(s["mCodes"], Json::parse(R"({"M3":1,"M30":1,"M6":1})"));
  EXPECT_EQ(s["otherWords"], Json::parse(R"({"E":1,"S":1})"));
  EXPECT_EQ(s["tools"], Json::parse("[3.0]"));
  ExpectBox(s["allBox"], {0, 0, 0}, {30, 10, 0});
  ExpectBox(s["feedBox"], {10, 10, 0}, {30, 10, 0});
  EXPECT_NEAR(s["rapidLength"].get<double>(), std::hypot(10.0, 10.0), 1e-12);
  EXPECT_NEAR(s["feedMinutes"].get<double>(), 0.1, 1e-12);
  // Every line is one event of the four kinds, the summary last.
  for (const Json& line : run.lines)
    EXPECT_EQ(line.contains("move") + line.contains("warning") + line.contains("rejected") +
                  line.contains("summary"),
              1)
        << line.dump();
  EXPECT_TRUE(run.lines.back().contains("summary"));
}

using Warnings = std::vector<std::pair<std::string, int>>;

// A program with the moves and the warnings that it must give.
struct ProgramCase {
  const char* about;
  std::string program;
  std::vector<Expected> moves;
  Warnings warnings;
};

void ExpectProgram(const ProgramCase& c) {
  SCOPED_TRACE(std::string(c.about) + ": " + c.program);
  PreviewRun run = Preview(c.program);
  EXPECT_EQ(run.exit, 0);
  ExpectMoves(run, c.moves);
  EXPECT_EQ(WarningsOf(run), c.warnings);
}

// Axis words of an M code or of a G code that takes parameters are its values, not a move; axis
// words alone move in the modal motion mode.
TEST(PreviewBlocks, WordsOfACodeThatTakesThemAreNoMove) {
  const ProgramCase cases[] = {
      {"acceleration limits",
       "G1 F100 X10\nM201 X2500 Y2500 Z400 E5000\nX20\n",
       {{"linear", 1, {0, 0, 0}, {10, 0, 0}, {}}, {"linear", 3, {10, 0, 0}, {20, 0, 0}, {}}},
       {{"not-interpreted", 2}, {"not-interpreted", 2}}},
      {"feed limits and jerk",
       "M203 X300 Y300 Z5\nM205 X8 Y8 Z0.4 E5\nX1\n",
       {{"rapid", 3, {0, 0, 0}, {1, 0, 0}, {}}},
       {{"not-interpreted", 1}, {"not-interpreted", 2}, {"not-interpreted", 2}}},
      {"a dwell",
       "G1 F100 X10\nG4 P2\nY5\n",
       {{"linear", 1, {0, 0, 0}, {10, 0, 0}, {}}, {"linear", 3, {10, 0, 0}, {10, 5, 0}, {}}},
       {}},
      // G4 takes P alone: axis words beside it move.
      {"a dwell with a move", "G1 F100\nG4 P1 X4\n", {{"linear", 2, {0, 0, 0}, {4, 0, 0}, {}}}, {}},
      {"data setting",
       "G10 L2 P1 X5 Y5 Z-3\nX1\n",
       {{"rapid", 2, {0, 0, 0}, {1, 0, 0}, {}}},
       {{"not-interpreted", 1}}},
      {"axis words alone", "G1 F100\nX3 Y4\n", {{"linear", 2, {0, 0, 0}, {3, 4, 0}, {}}}, {}},
  };
  for (const ProgramCase& c : cases) ExpectProgram(c);
}

// Two codes of one modal group in one block: a warning, and the last one counts; G80 beside a
// motion code is no conflict, and one code twice is a repeated word.
TEST(PreviewBlocks, ConflictingModalCodesWarnAndTheLastCounts) {
  const ProgramCase cases[] = {
      {"planes",
       "G17 G18 G2 X10 Z0 I5 K0 F60\n",
       {{"cw", 1, {0, 0, 0}, {10, 0, 0}, {5, 0, 0}}},
       {{"modal-conflict", 1}}},
      {"motion",
       "G0 G1 X10 F100\n",
       {{"linear", 1, {0, 0, 0}, {10, 0, 0}, {}}},
       {{"modal-conflict", 1}}},
      {"distance",
       "G90 G91 X5\nX5\n",
       {{"rapid", 1, {0, 0, 0}, {5, 0, 0}, {}}, {"rapid", 2, {5, 0, 0}, {10, 0, 0}, {}}},
       {{"modal-conflict", 1}}},
      {"units",
       "G20 G21 X10\n",
       {{"rapid", 1, {0, 0, 0}, {10, 0, 0}, {}}},
       {{"modal-conflict", 1}}},
      {"G80 with G0", "G80 G0 X1\n", {{"rapid", 1, {0, 0, 0}, {1, 0, 0}, {}}}, {}},
      {"one code twice",
       "G1 G1 X1 F100\n",
       {{"linear", 1, {0, 0, 0}, {1, 0, 0}, {}}},
       {{"repeated-word", 1}}},
      {"F twice",
       "G1 F100 F200 X1\n",
       {{"linear", 1, {0, 0, 0}, {1, 0, 0}, {}}},
       {{"repeated-word", 1}}},
  };
  for (const ProgramCase& c : cases) ExpectProgram(c);
  PreviewRun run = Preview("G17 G18\n");
  ASSERT_EQ(run.warnings.size(), 1u);
  EXPECT_EQ(run.warnings[0]["message"],
            "G17 and G18 in one block both set the plane; the last one counts");
}

// G28 and G30 rapid to their intermediate point, marked, with a warning; G53 moves are not drawn,
// and an axis they moved is unknown until its next absolute word: moves from there are skipped.
TEST(PreviewBlocks, ReturnsAndMachineCoordinates) {
  const ProgramCase cases[] = {
      {"G28 through X0",
       "G1 F100 X10 Y10\nG28 X0\nY5\n",
       {{"linear", 1, {0, 0, 0}, {10, 10, 0}, {}},
        {"rapid", 2, {10, 10, 0}, {0, 10, 0}, {}},
        {"linear", 3, {0, 10, 0}, {0, 5, 0}, {}}},
       {{"reference-point", 2}}},
      {"G30 through an incremental point",
       "G1 F100 X10 Z1\nG91 G30 Z5\n",
       {{"linear", 1, {0, 0, 0}, {10, 0, 1}, {}}, {"rapid", 2, {10, 0, 1}, {10, 0, 6}, {}}},
       {{"reference-point", 2}}},
      {"G28 with no point",
       "G0 X1\nG28\nX2\n",
       {{"rapid", 1, {0, 0, 0}, {1, 0, 0}, {}}, {"rapid", 3, {1, 0, 0}, {2, 0, 0}, {}}},
       {{"reference-point", 2}}},
      {"G53 Z, then Z given again",
       "G0 X1 Y1 Z5\nG53 G0 Z0\nX2 Y2\nZ3\nX4\n",
       {{"rapid", 1, {0, 0, 0}, {1, 1, 5}, {}}, {"rapid", 5, {2, 2, 3}, {4, 2, 3}, {}}},
       {{"machine-coordinates", 2}}},
      {"an incremental word keeps it unknown",
       "G53 Z0\nG91 Z-1\nG90 X5\nZ2\nX6\n",
       {{"rapid", 5, {5, 0, 2}, {6, 0, 2}, {}}},
       {{"machine-coordinates", 1}}},
  };
  for (const ProgramCase& c : cases) ExpectProgram(c);
  PreviewRun run = Preview("G1 F100 X10\nG28 X0\n");
  ASSERT_EQ(run.moves.size(), 2u);
  EXPECT_EQ(run.moves[1]["reference"], true);
  EXPECT_FALSE(run.moves[0].contains("reference"));
  EXPECT_EQ(run.summary["moves"], Json::parse(R"({"rapid":1,"feed":1,"arcs":0})"));
}

// G52 and G92 set offsets from their axis words and move nothing.
TEST(PreviewBlocks, LocalAndShiftedOffsets) {
  const ProgramCase cases[] = {
      {"G52 and its cancel",
       "G52 X10 Y5\nG0 X1 Y1\nG52 X0 Y0\nX1\n",
       {{"rapid", 2, {0, 0, 0}, {11, 6, 0}, {}}, {"rapid", 4, {11, 6, 0}, {1, 6, 0}, {}}},
       {}},
      {"G92 here is X0",
       "G0 X10\nG92 X0\nX5\nG91 X1\n",
       {{"rapid", 1, {0, 0, 0}, {10, 0, 0}, {}},
        {"rapid", 3, {10, 0, 0}, {15, 0, 0}, {}},
        {"rapid", 4, {15, 0, 0}, {16, 0, 0}, {}}},
       {}},
      {"G92 on top of G52",
       "G52 Z-2\nG0 Z0\nG92 Z10\nZ9\n",
       {{"rapid", 2, {0, 0, 0}, {0, 0, -2}, {}}, {"rapid", 4, {0, 0, -2}, {0, 0, -3}, {}}},
       {}},
      {"offsets alone", "G52 X1 Y2 Z3\nG92 X0 Y0 Z0\n", {}, {}},
  };
  for (const ProgramCase& c : cases) ExpectProgram(c);
}

// G20 and G21 convert to the program's first unit (mm without one), named in the summary.
TEST(PreviewBlocks, UnitsConvertToTheProgramsFirst) {
  struct Case {
    const char* program;
    const char* units;
    std::vector<Expected> moves;
    std::vector<double> feeds;
  };
  const Case cases[] = {
      {"G21 G1 F100 X10\nG20 X1\nG21 X0\n",
       "mm",
       {{"linear", 1, {0, 0, 0}, {10, 0, 0}, {}},
        {"linear", 2, {10, 0, 0}, {25.4, 0, 0}, {}},
        {"linear", 3, {25.4, 0, 0}, {0, 0, 0}, {}}},
       {100, 100, 100}},
      {"G20 G1 F10 X1\nG21 F254 X50.8\nG2 X0 I-25.4\n",
       "inch",
       {{"linear", 1, {0, 0, 0}, {1, 0, 0}, {}},
        {"linear", 2, {1, 0, 0}, {2, 0, 0}, {}},
        {"cw", 3, {2, 0, 0}, {0, 0, 0}, {1, 0, 0}}},
       {10, 10, 10}},
      {"G1 F100 X1\nG20 F1 Y1\n",
       "mm",
       {{"linear", 1, {0, 0, 0}, {1, 0, 0}, {}}, {"linear", 2, {1, 0, 0}, {1, 25.4, 0}, {}}},
       {100, 25.4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    PreviewRun run = Preview(c.program);
    EXPECT_EQ(run.exit, 0);
    ExpectMoves(run, c.moves);
    EXPECT_TRUE(run.warnings.empty());
    EXPECT_EQ(run.summary["units"], c.units);
    for (std::size_t i = 0; i < c.feeds.size() && i < run.moves.size(); ++i)
      EXPECT_NEAR(run.moves[i]["feed"].get<double>(), c.feeds[i], 1e-9) << i;
  }
}

// G95 feeds per revolution count at F times S per minute; without S their time is left out.
TEST(PreviewBlocks, FeedPerRevolutionTimesTheSpindleSpeed) {
  struct Case {
    const char* program;
    double minutes;
    Warnings warnings;
  };
  const Case cases[] = {
      {"G95 S1000 G1 F0.1 X100\n", 1.0, {}},
      {"G95 S500 G1 F0.1 X100\nG94 F50 X200\n", 2.0 + 2.0, {}},
      {"G95 G1 F0.1 X100\nX200\nS1000 X300\n", 1.0, {{"no-spindle-speed", 1}}},
      {"G20 G95 S100 G1 F0.01 X1\n", 1.0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    PreviewRun run = Preview(c.program);
    EXPECT_EQ(run.exit, 0);
    EXPECT_NEAR(run.summary["feedMinutes"].get<double>(), c.minutes, 1e-9);
    EXPECT_EQ(WarningsOf(run), c.warnings);
  }
  PreviewRun noSpeed = Preview("G95 G1 F0.1 X100\n");
  ASSERT_EQ(noSpeed.moves.size(), 1u);
  EXPECT_TRUE(noSpeed.moves[0]["feed"].is_null());
}

// A drilling cycle draws each hole: a rapid to it at the initial level, the feed to Z and the way
// back; without an R word (R is a parameter here) R is the initial level, for G98 and G99 alike.
TEST(PreviewCycles, EachHoleIsDrawn) {
  const std::vector<Expected> twoHoles = {
      {"rapid", 1, {0, 0, 0}, {0, 0, 5}, {}},     {"rapid", 2, {0, 0, 5}, {10, 0, 5}, {}},
      {"linear", 2, {10, 0, 5}, {10, 0, -2}, {}}, {"rapid", 2, {10, 0, -2}, {10, 0, 5}, {}},
      {"rapid", 3, {10, 0, 5}, {20, 0, 5}, {}},   {"linear", 3, {20, 0, 5}, {20, 0, -2}, {}},
      {"rapid", 3, {20, 0, -2}, {20, 0, 5}, {}},  {"rapid", 4, {20, 0, 5}, {20, 0, 10}, {}},
  };
  const ProgramCase cases[] = {
      {"G98", "G0 Z5\nG98 G81 X10 Y0 Z-2 F100\nX20\nG80 G0 Z10\n", twoHoles, {}},
      {"G99", "G0 Z5\nG99 G81 X10 Y0 Z-2 F100\nX20\nG80 G0 Z10\n", twoHoles, {}},
      {"incremental: Z from R", "G0 Z5\nG91 G81 X10 Z-7 F100\nX10\nG80 G90 G0 Z10\n", twoHoles, {}},
      {"feeding out",
       "G0 Z5\nG85 X1 Z-1 F100\n",
       {{"rapid", 1, {0, 0, 0}, {0, 0, 5}, {}},
        {"rapid", 2, {0, 0, 5}, {1, 0, 5}, {}},
        {"linear", 2, {1, 0, 5}, {1, 0, -1}, {}},
        {"linear", 2, {1, 0, -1}, {1, 0, 5}, {}}},
       {}},
      {"after G80, the motion mode",
       "G0 Z5\nG81 X1 Z-1 F100\nG80\nX3\n",
       {{"rapid", 1, {0, 0, 0}, {0, 0, 5}, {}},
        {"rapid", 2, {0, 0, 5}, {1, 0, 5}, {}},
        {"linear", 2, {1, 0, 5}, {1, 0, -1}, {}},
        {"rapid", 2, {1, 0, -1}, {1, 0, 5}, {}},
        {"rapid", 4, {1, 0, 5}, {3, 0, 5}, {}}},
       {}},
  };
  for (const ProgramCase& c : cases) ExpectProgram(c);
}

// An arc whose only centre words lie off its plane has no centre.
TEST(PreviewArcs, ACentreWordOffThePlaneIsNoCentre) {
  const ProgramCase cases[] = {
      {"G17",
       "G2 X30 Y0 K5 F100\n",
       {{"linear", 1, {0, 0, 0}, {30, 0, 0}, {}}},
       {{"arc-without-centre", 1}}},
      {"G18",
       "G18 G3 X30 Z0 J5 F100\n",
       {{"linear", 1, {0, 0, 0}, {30, 0, 0}, {}}},
       {{"arc-without-centre", 1}}},
      {"G19",
       "G19 G2 Y30 Z0 I5 F100\n",
       {{"linear", 1, {0, 0, 0}, {0, 30, 0}, {}}},
       {{"arc-without-centre", 1}}},
      {"one in the plane is enough",
       "G2 X10 Y0 I5 K5 F100\n",
       {{"cw", 1, {0, 0, 0}, {10, 0, 0}, {5, 0, 0}}},
       {}},
  };
  for (const ProgramCase& c : cases) ExpectProgram(c);
}

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string ReadFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The page and the picture written into a folder, and the command line's usage errors.
TEST(PreviewOutputs, PageLinksEachWarningAndRejectedLineToItsLine) {
  char made[] = "/tmp/kestrin-preview-out.XXXXXX";
  ASSERT_TRUE(mkdtemp(made));
  std::string folder = made;
  std::ofstream(folder + "/a.nc") << "G1 F100 X10\nX=R3 Y5\nG1 X\nG2 X0 Y0 I-5 J0\n";
  std::ofstream(folder + "/b.nc") << "G0 X1\n";
  std::string host = KESTRIN_HOST;
  EXPECT_EQ(Shell(host + " preview " + folder + "/a.nc " + folder + "/b.nc -o " + folder +
                  "/out/ >/dev/null 2>&1"),
            1);
  std::string html = ReadFile(folder + "/out/a.html");
  std::string svg = ReadFile(folder + "/out/a.svg");
  for (const char* part :
       {"<a href=\"#L2\">2</a>", "<tr id=\"L2\">", "<a href=\"#L3\">3</a>", "<tr id=\"L3\">",
        "a.nc:3:5: error: Parse error after reading 'G1 X'.\n 3 | G1 X\n",
        "id=\"feed-max-X\">10.000<", "<span id=\"units\">mm</span>", "<div id=\"stage\">",
        "<script type=\"application/octet-stream\" id=\"data-points\""})
    EXPECT_NE(html.find(part), std::string::npos) << part;
  EXPECT_NE(svg.find("<path class=\"feed\" d=\"M"), std::string::npos);
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_FALSE(ReadFile(folder + "/out/b.svg").empty());

  for (const std::string& args :
       {std::string("preview"), std::string("preview a.nc b.nc -o x.svg"),
        std::string("preview a.nc -o"), std::string("preview --bad a.nc")})
    EXPECT_EQ(Shell("cd " + folder + " && " + host + " " + args + " >/dev/null 2>&1"), 2) << args;
  EXPECT_EQ(Shell("cd " + folder + " && " + host + " preview missing.nc >/dev/null 2>&1"), 2);
  Shell("rm -rf " + folder);
}

// A folder of a test's own, removed with everything in it at the end of the test.
struct Folder {
  std::string path;
  Folder() {
    char made[] = "/tmp/kestrin-preview-out.XXXXXX";
    if (mkdtemp(made)) path = made;
  }
  ~Folder() { Shell("rm -rf " + path); }
};

using Pixels = std::pair<double, double>;

// A view's first feed path (the XY view's unless named): its mapping of program units to pixels
// and its points, the path data's M and l steps added up.
struct FeedPath {
  double scale = 0, originX = 0, originY = 0;
  std::vector<Pixels> points;
};

FeedPath FeedPathOf(const std::string& svg, const std::string& name = "XY") {
  FeedPath path;
  const std::string attribute = "data-view=\"" + name + "\"";
  std::size_t view = svg.find(attribute);
  if (view == std::string::npos) return path;
  std::sscanf(svg.c_str() + view + attribute.size(), " data-scale=\"%lf\" data-origin=\"%lf %lf\"",
              &path.scale, &path.originX, &path.originY);
  const std::string start = "<path class=\"feed\" d=\"";
  std::size_t at = svg.find(start, view);
  if (at == std::string::npos) return path;
  at += start.size();
  std::string d = svg.substr(at, svg.find('"', at) - at);
  const char* p = d.c_str();
  double x = 0, y = 0;
  bool absolute = false;  // the next pair follows an M: a sub-path's start
  while (*p) {
    if (*p == 'M' || *p == 'l' || *p == ' ') {
      if (*p != ' ') absolute = *p == 'M';
      ++p;
      continue;
    }
    char* end = nullptr;
    double dx = std::strtod(p, &end);
    double dy = std::strtod(end, &end);
    x = absolute ? dx : x + dx;
    y = absolute ? dy : y + dy;
    absolute = false;
    path.points.emplace_back(x, y);
    p = end;
  }
  return path;
}

// How far a pixel lies off a polyline.
double DistanceOff(Pixels p, const std::vector<Pixels>& line) {
  double nearest = HUGE_VAL;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    Pixels a = line[i], b = line[i + 1];
    double dx = b.first - a.first, dy = b.second - a.second, length = dx * dx + dy * dy;
    double t = length > 0 ? ((p.first - a.first) * dx + (p.second - a.second) * dy) / length : 0;
    t = std::fmax(0.0, std::fmin(1.0, t));
    nearest =
        std::fmin(nearest, std::hypot(p.first - a.first - t * dx, p.second - a.second - t * dy));
  }
  return nearest;
}

// Points within half a pixel of the line drawn instead are merged, farther ones kept, judged at
// the scale of the finished picture also when the box of the moves is reached only after them,
// and when points merged before are merged again.
TEST(PreviewPicture, APointIsMergedWithinHalfAPixelOfItsLineAndKeptFarther) {
  // The XY view's inner part is 692 by 646 pixels, so a box of 692k by 646k units draws at 1/k
  // pixels a unit. The feed moves start at X0 Y0.
  const std::string boxFirst = "G0 X692 Y646\nX0 Y0\n";
  const std::string halfMore = "G0 X692 Y646\nX1038 Y969\n";   // k = 1.5
  const std::string fourfold = "G0 X692 Y646\nX2768 Y2584\n";  // k = 4
  struct Case {
    const char* about;
    std::string before, after;  // moves before and after the feed moves
    std::vector<Pixels> feed;   // where the feed moves go, in program units
    std::size_t points;         // drawn; 0: any that keeps each within half a pixel
  };
  const Case cases[] = {
      {"0.6 px off, the box reached first", boxFirst, "", {{100, 0.6}, {200, 0}}, 3},
      {"0.4 px off, the box reached first", boxFirst, "", {{100, 0.4}, {200, 0}}, 2},
      {"0.6 px off, the box grows by half at the end", "", halfMore, {{100, 0.9}, {200, 0}}, 3},
      {"0.4 px off, the box grows by half at the end", "", halfMore, {{100, 0.6}, {200, 0}}, 2},
      {"0.6 px off, the box grows fourfold at the end", "", fourfold, {{100, 2.4}, {200, 0}}, 3},
      {"0.4 px off, the box grows fourfold at the end", "", fourfold, {{100, 1.6}, {200, 0}}, 2},
      // Merged first into the line to X150, the point at X148.5 is 0.3 px off that line, which
      // itself passes 0.45 px from the line to X300: merging that point too would leave the
      // first 0.75 px off.
      {"a point merged before", "", halfMore, {{148.5, 1.1183}, {150, 0.675}, {300, 0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.about);
    Folder folder;
    {
      std::ofstream program(folder.path + "/p.nc");
      program << c.before << "G1 F100\n";
      for (const Pixels& to : c.feed) program << "X" << to.first << " Y" << to.second << "\n";
      program << c.after;
    }
    ASSERT_EQ(Shell(std::string(KESTRIN_HOST) + " preview " + folder.path + "/p.nc -o " +
                    folder.path + "/p.svg >/dev/null 2>&1"),
              0);
    FeedPath drawn = FeedPathOf(ReadFile(folder.path + "/p.svg"));
    ASSERT_GE(drawn.points.size(), 2u);
    if (c.points) {
      EXPECT_EQ(drawn.points.size(), c.points);
    }
    // Half a pixel, and what writing the points in tenths of a pixel may add.
    std::vector<Pixels> feed = {{0, 0}};
    feed.insert(feed.end(), c.feed.begin(), c.feed.end());
    for (const Pixels& p : feed) {
      Pixels at{drawn.originX + drawn.scale * p.first, drawn.originY - drawn.scale * p.second};
      EXPECT_LE(DistanceOff(at, drawn.points), 0.58) << p.first << " " << p.second;
    }
  }
}

// A lathe program's large view is its profile, Z to the right and X up, X the radius also where
// G7 gives diameters; a Y word makes it a milling program, whose large view stays XY. The summary
// says which.
TEST(PreviewPicture, ALatheProgramIsDrawnAsItsProfile) {
  struct Case {
    const char* program;
    bool lathe, diameter;
  };
  const Case cases[] = {
      {"G18 G8\nG1 X10 Z0 F100\nZ-10\nX15 Z-20\n", true, false},
      {"G18 G7\nG1 X20 Z0 F100\nZ-10\nX30 Z-20\n", true, true},
      {"G18\nG1 X10 Z0 F100\nZ-10\nX15 Y0 Z-20\n", false, false},
  };
  const std::vector<Pixels> profile = {{0, 0}, {0, 10}, {-10, 10}, {-20, 15}};  // (Z, X)
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    PreviewRun run = Preview(c.program);
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.summary["lathe"], c.lathe);
    EXPECT_EQ(run.summary["diameterMode"], c.diameter);
    Folder folder;
    std::ofstream(folder.path + "/p.nc") << c.program;
    ASSERT_EQ(Shell(std::string(KESTRIN_HOST) + " preview " + folder.path + "/p.nc -o " +
                    folder.path + "/p.svg >/dev/null 2>&1"),
              0);
    std::string svg = ReadFile(folder.path + "/p.svg");
    EXPECT_EQ(svg.find("data-view=\"XY\"") == std::string::npos, c.lathe);
    EXPECT_EQ(svg.find("data-view=\"ZX\"") != std::string::npos, c.lathe);
    EXPECT_NE(svg.find("data-view=\"XZ\""), std::string::npos);
    if (!c.lathe) continue;
    FeedPath drawn = FeedPathOf(svg, "ZX");
    ASSERT_EQ(drawn.points.size(), profile.size());
    for (const Pixels& p : profile) {
      Pixels at{drawn.originX + drawn.scale * p.first, drawn.originY - drawn.scale * p.second};
      EXPECT_LE(DistanceOff(at, drawn.points), 0.08) << p.first << " " << p.second;
    }
  }
}

// Every number of the picture is finite and in range, however large or small the box of the moves
// or the radius of an arc in pixels.
TEST(PreviewPicture, EveryNumberOfThePathsIsInRange) {
  std::string tiny = "1";
  for (int i = 0; i < 33; ++i) tiny += "/1000000000";
  const std::string cases[] = {
      // A quarter of a millimetre of an arc of 1e12 radius, drawn some 170 pixels long.
      "G2 X1 Y0 I0.5 J=-999999*1000000 F100",
      "G1 X=" + tiny + " Y=2*" + tiny + " F100",
      "G2 X0 Y0 I=" + Huge() + " J0 F100\nG1 X1",
  };
  for (const std::string& program : cases) {
    SCOPED_TRACE(program);
    Folder folder;
    std::ofstream(folder.path + "/p.nc") << program << "\n";
    ASSERT_EQ(Shell(std::string(KESTRIN_HOST) + " preview " + folder.path + "/p.nc -o " +
                    folder.path + "/p.svg >/dev/null 2>&1"),
              0);
    std::string svg = ReadFile(folder.path + "/p.svg");
    ASSERT_NE(svg.find("<path class=\"feed\" d=\"M", svg.find("data-view=\"XY\"")),
              std::string::npos);
    for (std::size_t at = svg.find(" d=\""); at != std::string::npos;
         at = svg.find(" d=\"", at + 1)) {
      std::string d = svg.substr(at + 4, svg.find('"', at + 4) - at - 4);
      for (const char* p = d.c_str(); *p;) {
        char* end = nullptr;
        double number = std::strtod(p, &end);
        if (end == p) {
          ++p;
          continue;
        }
        EXPECT_LE(std::fabs(number), 1e7) << d;
        p = end;
      }
    }
    for (const char* part : {"nan", "inf", "1e999"})
      EXPECT_EQ(svg.find(part), std::string::npos) << part;
  }
}

// The page escapes the bytes of what it shows, and lists the first 1000 warnings and rejected
// lines with the count of all and of the ones not listed; the JSON lines hold every one.
TEST(PreviewOutputs, PageEscapesWhatItShowsAndListsTheFirstThousand) {
  Folder folder;
  std::string file = folder.path + "/a<&\">.nc";
  {
    std::ofstream program(file);
    program << "G1 F100 X<1\n";
    for (int i = 0; i < 1004; ++i) program << "X=1/0\n";
    for (int i = 0; i < 1002; ++i) program << "G1 X<2\n";
  }
  std::string host = KESTRIN_HOST;
  std::string quoted = "'" + file + "'";
  ASSERT_EQ(Shell(host + " preview " + quoted + " -o " + folder.path + "/a.html >/dev/null 2>&1"),
            1);
  std::string html = ReadFile(folder.path + "/a.html");
  for (const char* part :
       {"a&lt;&amp;&quot;&gt;.nc:1:11: error: Parse error after reading 'G1 F100 X&lt;'.\n 1 | "
        "G1 F100 X&lt;1\n",
        "<code>G1 F100 X&lt;1</code>", "<h2>Warnings (1004)</h2>",
        "<p>and 4 more; <code>kestrin-host --json preview</code> lists them all.</p>",
        "<h2>Rejected lines (1003)</h2>",
        "<p>and 3 more; <code>kestrin-host --json preview</code> lists them all.</p>"})
    EXPECT_NE(html.find(part), std::string::npos) << part;
  for (const char* part : {"X<1", "X<2", "a<&"})
    EXPECT_EQ(html.find(part), std::string::npos) << part;
  auto count = [&](const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = html.find(part); at != std::string::npos; at = html.find(part, at + 1))
      ++n;
    return n;
  };
  // 1000 rows of warnings and 1000 of rejected lines, each naming a line of its own.
  EXPECT_EQ(count("<tr><td class=\"n\"><a href=\"#L"), 2000u);
  EXPECT_EQ(count("<tr id=\"L"), 2000u);

  std::FILE* json = popen((host + " --json preview " + quoted + " 2>/dev/null").c_str(), "r");
  ASSERT_TRUE(json);
  std::size_t warnings = 0, rejected = 0;
  char line[4096];
  while (std::fgets(line, sizeof line, json)) {
    warnings += std::strncmp(line, "{\"warning\":", 11) == 0;
    rejected += std::strncmp(line, "{\"rejected\":", 12) == 0;
  }
  pclose(json);
  EXPECT_EQ(warnings, 1004u);
  EXPECT_EQ(rejected, 1003u);
}

}  // namespace

// A move at a feed with the spindle or beam off is travel: after M5 until M3 or M4, and, in a
// program that uses S as power (S beside moves), under M3 or M4 after S0. Travel is drawn and
// counted as rapid moves are; a milling program that gives its speed once draws every cut.
TEST(PreviewSpindle, MovesWithTheSpindleOrBeamOffAreTravel) {
  struct MoveState {
    int line;
    bool travel;
    double power;  // < 0: the move has no power
  };
  struct Case {
    const char* about;
    const char* program;
    std::vector<MoveState> moves;
    Warnings warnings;
    double feedLength, rapidLength;
  };
  const Case cases[] = {
      {"a laser line with S0 between cuts",
       "M4\nG1 F600 X1 S255\nX2 S0\nX3 S128\nG0 X0\n",
       {{2, false, -1}, {3, true, 0}, {4, false, 128}, {5, false, -1}},
       {},
       2.0,
       1.0 + 3.0},
      {"a first S0 beside a move makes S the power",
       "M3 S0\nG1 F600 X1 S0\nX2 S10\n",
       {{2, true, 0}, {3, false, 10}},
       {},
       1.0,
       1.0},
      {"after M5 until M3",
       "M3 S1000\nG1 F100 X1\nM5\nX2\nY1\nG0 X0\nM3\nG1 X1\n",
       {{2, false, -1}, {4, true, -1}, {5, true, -1}, {6, false, -1}, {8, false, -1}},
       {{"spindle-off", 4}},
       2.0,
       1.0 + 1.0 + 2.0},
      {"a milling program: its speed once, then S0 on its own",
       "M3 S12000\nG1 F100 X1\nS0\nX2\nG2 X3 I0.5\n",
       {{2, false, -1}, {4, false, -1}, {5, false, -1}},
       {},
       2.0 + 0.5 * kPi,
       0.0},
      {"a milling program: its speed once beside a move",
       "M3\nG1 F100 X1 S2000\nX2\nS0\nX3\n",
       {{2, false, -1}, {3, false, -1}, {5, false, -1}},
       {},
       3.0,
       0.0},
      {"no spindle code at all",
       "G1 F100 X1\nS0\nX2\n",
       {{1, false, -1}, {3, false, -1}},
       {},
       2.0,
       0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.about) + ": " + c.program);
    PreviewRun run = Preview(c.program);
    EXPECT_EQ(run.exit, 0);
    ASSERT_EQ(run.moves.size(), c.moves.size());
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
      const Json& move = run.moves[i];
      EXPECT_EQ(move["line"], c.moves[i].line) << move.dump();
      EXPECT_EQ(move.value("travel", false), c.moves[i].travel) << move.dump();
      if (c.moves[i].power < 0)
        EXPECT_FALSE(move.contains("power")) << move.dump();
      else
        EXPECT_EQ(move.value("power", -1.0), c.moves[i].power) << move.dump();
    }
    EXPECT_EQ(WarningsOf(run), c.warnings);
    EXPECT_NEAR(run.summary["feedLength"].get<double>(), c.feedLength, 1e-9);
    EXPECT_NEAR(run.summary["rapidLength"].get<double>(), c.rapidLength, 1e-9);
  }
}

// Every code and letter the evaluator does not act on is warned once, at its first use, by name;
// those it acts on (or reads for a code, as P, L, R and S) are not.
TEST(PreviewWarnings, WhatIsNotInterpretedIsNamedOnce) {
  PreviewRun run = Preview(
      "G54 G64 M3 S100 T1\nG1 F100 X1 E5\nG64 X2 E6\nM8\nG4 P1\nM4\nG81 X1 Z-1 L2 D1\nG80 "
      "M9\nM8\nD2 H1\nM30\n");
  EXPECT_EQ(run.exit, 0);
  const std::vector<std::pair<std::string, int>> expected = {
      {"G54", 1}, {"G64", 1}, {"E", 2}, {"M8", 4}, {"D", 7}, {"M9", 8}, {"H", 10}};
  std::vector<std::pair<std::string, int>> found;
  for (const Json& w : run.warnings) {
    EXPECT_EQ(w["warning"], "not-interpreted") << w.dump();
    std::string message = w["message"];
    found.emplace_back(message.substr(0, message.find(' ')), w["line"]);
    EXPECT_NE(message.find(" is not interpreted; "), std::string::npos) << message;
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(run.summary["warnings"], Json::parse(R"({"not-interpreted":7})"));
}

// A, B and C turn the part about X, Y and Z: a move is drawn where the tool goes on the part, and
// its length counts the turn as an arc at the tool's distance from the axis. With --flat the
// rotary words are not interpreted and the linear axes are drawn as given.
TEST(PreviewRotary, TheToolsPlaceOnTheTurnedPart) {
  struct TurnedMove {
    int line;
    Vector end, rotary;  // rotary empty: the move has none
  };
  struct Case {
    const char* about;
    const char* options;
    const char* program;
    std::vector<TurnedMove> moves;
    double feedLength;
    Vector boxMin, boxMax;
    Warnings warnings;
  };
  const Case cases[] = {
      {"A turns Y toward Z",
       "",
       "G1 F100 Y10\nA90\n",
       {{1, {0, 10, 0}, {}}, {2, {0, 0, 10}, {90, 0, 0}}},
       10 + 5 * kPi,
       {0, 0, 0},
       {0, 10, 10},
       {}},
      {"A turns Z away from Y",
       "",
       "G1 F100 Z10\nA90\n",
       {{1, {0, 0, 10}, {}}, {2, {0, -10, 0}, {90, 0, 0}}},
       10 + 5 * kPi,
       {0, -10, 0},
       {0, 0, 10},
       {}},
      {"B turns Z toward X",
       "",
       "G1 F100 Z10\nB90\n",
       {{1, {0, 0, 10}, {}}, {2, {10, 0, 0}, {0, 90, 0}}},
       10 + 5 * kPi,
       {0, 0, 0},
       {10, 0, 10},
       {}},
      {"C turns X toward Y",
       "",
       "G1 F100 X10\nC-90\n",
       {{1, {10, 0, 0}, {}}, {2, {0, -10, 0}, {0, 0, -90}}},
       10 + 5 * kPi,
       {0, -10, 0},
       {10, 0, 0},
       {}},
      {"incremental, with a linear axis",
       "",
       "G1 F100 Y10\nG91 A45\nA45 X5\n",
       {{1, {0, 10, 0}, {}},
        {2, {0, 10 * std::sqrt(0.5), 10 * std::sqrt(0.5)}, {45, 0, 0}},
        {3, {5, 0, 10}, {90, 0, 0}}},
       10 + 2.5 * kPi + std::hypot(5.0, 2.5 * kPi),
       {0, 0, 0},
       {5, 10, 10},
       {}},
      {"a whole turn, then G92 A0",
       "",
       "G1 F100 Y10\nA360\nG92 A0\nA90\n",
       {{1, {0, 10, 0}, {}}, {2, {0, 10, 0}, {360, 0, 0}}, {4, {0, 0, 10}, {450, 0, 0}}},
       10 + 25 * kPi,
       {0, -10, -10},
       {0, 10, 10},
       {}},
      {"flat",
       "--flat ",
       "G1 F100 Y10\nA90 X1\n",
       {{1, {0, 10, 0}, {}}, {2, {1, 10, 0}, {}}},
       11,
       {0, 0, 0},
       {1, 10, 0},
       {{"not-interpreted", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.about) + ": " + c.program);
    PreviewRun run = Preview(c.program, c.options);
    EXPECT_EQ(run.exit, 0);
    ASSERT_EQ(run.moves.size(), c.moves.size());
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
      const Json& move = run.moves[i];
      EXPECT_EQ(move["line"], c.moves[i].line) << move.dump();
      ExpectPoint(move["end"], c.moves[i].end, move.dump() + " end");
      if (c.moves[i].rotary.empty())
        EXPECT_FALSE(move.contains("rotary")) << move.dump();
      else
        ExpectPoint(move["rotary"], c.moves[i].rotary, move.dump() + " rotary");
    }
    EXPECT_NEAR(run.summary["feedLength"].get<double>(), c.feedLength, 1e-9);
    ExpectBox(run.summary["allBox"], c.boxMin, c.boxMax);
    EXPECT_EQ(WarningsOf(run), c.warnings);
  }
}

// A whole turn of C is drawn as the circle that the tool goes round on the part, within half a
// pixel.
TEST(PreviewRotary, AWholeTurnIsDrawnAsItsCircle) {
  Folder folder;
  std::ofstream(folder.path + "/p.nc") << "G1 F100 X10\nC360\n";
  ASSERT_EQ(Shell(std::string(KESTRIN_HOST) + " preview " + folder.path + "/p.nc -o " +
                  folder.path + "/p.svg >/dev/null 2>&1"),
            0);
  FeedPath drawn = FeedPathOf(ReadFile(folder.path + "/p.svg"));
  ASSERT_GE(drawn.points.size(), 2u);
  for (int degrees = 0; degrees < 360; degrees += 15) {
    double x = 10 * std::cos(degrees * kPi / 180), y = 10 * std::sin(degrees * kPi / 180);
    Pixels at{drawn.originX + drawn.scale * x, drawn.originY - drawn.scale * y};
    EXPECT_LE(DistanceOff(at, drawn.points), 0.58) << degrees;
  }
}

// A program that uses S as power draws each power in its own shade: the highest full, a lower one
// by its share (at least a fifth); a milling program's one S shades nothing.
TEST(PreviewPicture, EachPowerOfALaserItsShade) {
  struct Case {
    const char* program;
    std::vector<std::string> shades;  // the stroke-opacity of each feed path, in order; "" none
  } cases[] = {
      {"M3\nG1 X10 S1000 F100\nY10 S100\nX0 S0\nY0 S1000\nX5 S500\n", {"", "0.2", "1.0", "0.5"}},
      {"M3 S12000\nG1 X10 F100\nY10\nX0\n", {""}},
  };
  for (const Case& c : cases) {
    Folder folder;
    std::ofstream(folder.path + "/p.nc") << c.program;
    ASSERT_EQ(Shell(std::string(KESTRIN_HOST) + " preview " + folder.path + "/p.nc -o " +
                    folder.path + "/p.svg >/dev/null 2>&1"),
              0);
    std::string svg = ReadFile(folder.path + "/p.svg");
    std::size_t at = svg.find("data-view=\"XY\"");
    ASSERT_NE(at, std::string::npos);
    std::vector<std::string> shades;
    const std::string start = "<path class=\"feed\"";
    const std::size_t viewEnd = svg.find("</g>", at);
    for (at = svg.find(start, at); at != std::string::npos && at < viewEnd;
         at = svg.find(start, at + 1)) {
      std::size_t close = svg.find('>', at);
      std::string tag = svg.substr(at, close - at);
      std::size_t opacity = tag.find("stroke-opacity=\"");
      shades.push_back(opacity == std::string::npos
                           ? ""
                           : tag.substr(opacity + 16, tag.find('"', opacity + 16) - opacity - 16));
    }
    EXPECT_EQ(shades, c.shades) << c.program;
  }
}
