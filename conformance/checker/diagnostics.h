// The diagnostics of `kestrin-host program`, written as compilers write theirs:
//
//   part.nc:12:5: error: Parse error after reading 'G40 ('.
//      12 | G40 (rough pass)
//         |     ^
//   part.nc:12:5: note: comments start with ';': '(' opens a bracket only in an expression after
//   '='
//
// The message is the plug-in's text unchanged; the column is where the plug-in stopped reading, one
// past the text that the message quotes. Notes come from the host side only: they name the cause
// that the text read shows, such as a character that belongs to no token of the block language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <text_forms.h>

namespace Halvo::Conformance {

// Where the plug-in stopped reading: the 1-based column one past the text that a message of the
// form "Parse error after reading '...'." quotes, when that text begins the line; 0 otherwise.
int64_t ColumnOf(std::string_view message, std::string_view line);

// The note for a rejected line, or "" when the text read (the line up to the column) shows no
// cause: a UTF-8 byte-order mark that starts the line, a number without a point beyond the int
// range, a character that the language lacks, a line end, more words than the plug-in's parse stack
// holds. The text is fixed for each cause (and kind of character), so that rejected lines can be
// grouped by it.
std::string NoteFor(std::string_view line, int64_t column);

// Bytes for a terminal: as the host side shows bytes (sim/text_forms.h).
using Halvo::Sim::Escaped;

// The error line, the source line (a window around the column when the line is long) with a caret
// under the column, and the note line when there is a note; each line ends with a line feed.
std::string FormatDiagnostic(std::string_view file, int64_t line, int64_t column,
                             std::string_view text, std::string_view message,
                             std::string_view note);
// The same diagnostic appended to out, whose room it reuses.
void AppendDiagnostic(std::string& out, std::string_view file, int64_t line, int64_t column,
                      std::string_view text, std::string_view message, std::string_view note);

}  // namespace Halvo::Conformance
