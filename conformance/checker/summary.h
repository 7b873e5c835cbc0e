// What `kestrin-host program` counts of a program: the same on every run of the same input, so
// that two runs can be compared line by line. Time is kept apart and shown only on request.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Halvo::Conformance {

struct ProgramSummary {
  std::string file;  // as given on the command line; "" for the total of several files
  int64_t files = 1;
  int64_t lines = 0;
  int64_t accepted = 0;  // lines with at least one word (or a block delete) that were accepted
  int64_t rejected = 0;
  int64_t blank = 0;     // accepted, nothing but blanks, tabs and carriage returns
  int64_t comments = 0;  // accepted, nothing but a comment
  // Only accepted blocks count here: the words of a rejected block are not the program's.
  std::map<int64_t, int64_t> gCodes;  // G1 -> how many
  std::map<int64_t, int64_t> mCodes;
  std::array<int64_t, 26> addresses{};  // address words by letter, the sequence number N included
  int64_t assignments = 0;
  int64_t directives = 0;
  std::map<std::string, int64_t> rejectedByNote;  // "" for rejected lines without a note
  std::vector<std::string> faults;  // "LINE: TEXT", or TEXT when found at the end of the run
  double seconds = 0.0;             // not part of the comparable summary

  void Add(const ProgramSummary& other);
};

// The people's form: one headline and an indented line for each part that is not empty. The file
// name is shown with its bytes escaped as block text is (sim/text_forms.h).
//   part.nc: 12 lines: 8 blocks accepted, 1 rejected, 2 blank, 1 comment-only
//     G codes: G0 2, G1 5
//     M codes: M3 1, M30 1
//     address letters: F 1, X 6, Y 6
//     assignments: 2
//     rejected lines by note: 1 with no note
// With time, a last line "  time: 0.012 s, 10000 blocks/s" (every line is one ParseBlock).
std::string FormatSummary(const ProgramSummary& summary, bool time);

// A count for people: "1 block", "2 blocks" (n, then one or many as n is 1 or not).
std::string Count(int64_t n, const char* one, const char* many);

}  // namespace Halvo::Conformance
