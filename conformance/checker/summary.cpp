/*
 * Merges the counts of checked programs and renders them as text for people. Add folds one summary
 * into another, so several programs can be summed into a total, and FormatSummary turns either
 * kind into lines, taking an empty file name as the mark of a total. A default summary already
 * counts one file, so a total needs its files set to 0 before the first Add.
 */
#include "checker/summary.h"

#include <cstdio>

#include <text_forms.h>

namespace Halvo::Conformance {

namespace {

// The map's order makes the codes ascend, negative ones first: {-1: 3, 4: 2} with 'G' gives "G-1
// 3, G4 2".
std::string Codes(char letter, const std::map<int64_t, int64_t>& codes) {
  std::string text;
  for (const auto& [code, count] : codes) {
    if (!text.empty()) text += ", ";
    text += letter + std::to_string(code) + " " + std::to_string(count);
  }
  return text;
}

}  // namespace

// Zero takes the plural: "0 blocks".
std::string Count(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void ProgramSummary::Add(const ProgramSummary& other) {
  files += other.files;
  lines += other.lines;
  accepted += other.accepted;
  rejected += other.rejected;
  blank += other.blank;
  comments += other.comments;
  for (const auto& [code, count] : other.gCodes) gCodes[code] += count;
  for (const auto& [code, count] : other.mCodes) mCodes[code] += count;
  for (std::size_t i = 0; i < addresses.size(); ++i) addresses[i] += other.addresses[i];
  assignments += other.assignments;
  directives += other.directives;
  for (const auto& [note, count] : other.rejectedByNote) rejectedByNote[note] += count;
  // "12: audit fault" of part.nc becomes "part.nc:12: audit fault"; faults of a nameless total
  // keep the prefix they have.
  for (const std::string& fault : other.faults)
    faults.push_back(other.file.empty() ? fault : other.file + ":" + fault);
  seconds += other.seconds;
}

std::string FormatSummary(const ProgramSummary& s, bool time) {
  std::string out =
      s.file.empty() ? "total, " + Count(s.files, "file", "files") : Halvo::Sim::Escaped(s.file);
  out += ": " + Count(s.lines, "line", "lines") + ": " +
         Count(s.accepted, "block accepted", "blocks accepted") + ", " +
         std::to_string(s.rejected) + " rejected, " + std::to_string(s.blank) + " blank, " +
         std::to_string(s.comments) + " comment-only\n";
  if (!s.gCodes.empty()) out += "  G codes: " + Codes('G', s.gCodes) + "\n";
  if (!s.mCodes.empty()) out += "  M codes: " + Codes('M', s.mCodes) + "\n";
  std::string letters;
  for (std::size_t i = 0; i < s.addresses.size(); ++i) {
    if (s.addresses[i] == 0) continue;
    if (!letters.empty()) letters += ", ";
    // The parentheses build a string first: a char plus the bare literal would be pointer
    // arithmetic.
    letters += static_cast<char>('A' + i) + (" " + std::to_string(s.addresses[i]));
  }
  if (!letters.empty()) out += "  address letters: " + letters + "\n";
  if (s.assignments > 0) out += "  assignments: " + std::to_string(s.assignments) + "\n";
  if (s.directives > 0) out += "  directives: " + std::to_string(s.directives) + "\n";
  if (!s.rejectedByNote.empty()) {
    out += "  rejected lines by note:\n";
    for (const auto& [note, count] : s.rejectedByNote)
      out += "    " + std::to_string(count) + (note.empty() ? " with no note" : " " + note) + "\n";
  }
  if (time) {
    int64_t blocks = s.lines;  // every line is one ParseBlock
    char text[96];
    // A zero time prints a rate of 0 instead of dividing by it; 500 lines in 0.25 s give 2000
    // blocks/s.
    std::snprintf(text, sizeof text, "  time: %.3f s, %.0f blocks/s\n", s.seconds,
                  s.seconds > 0 ? static_cast<double>(blocks) / s.seconds : 0.0);
    out += text;
  }
  return out;
}

}  // namespace Halvo::Conformance
