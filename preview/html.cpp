// The page: the picture first, at the page's top-left corner, then the tables.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "text.h"
#include "writers.h"

namespace Halvo::Preview {

namespace {

constexpr const char* kAxisNames = "XYZ";

std::string Count(int64_t n) {
  return std::to_string(n);
}

// The target is the row with the id L and the number in the table of lines at the page's end, so
// the link leads somewhere only for a line that preview.lines holds.
std::string LineLink(int64_t line) {
  std::string n = std::to_string(line);
  return "<a href=\"#L" + n + "\">" + n + "</a>";
}

// The minutes, and as hours, minutes and seconds below a million hours.
std::string Minutes(double minutes) {
  // Rounding to whole seconds before splitting keeps the parts in step: 75.5 minutes become 4530
  // seconds, and the clock reads 1:15:30.
  double seconds = std::round(minutes * 60.0);
  // Written as a negated less-than so that NaN leaves here too, as infinity does; the conversion
  // to int64_t below is undefined for both.
  if (!(seconds < 3.6e9)) return Fixed(minutes, 2) + " min";
  auto whole = static_cast<int64_t>(seconds);
  char clock[64];
  std::snprintf(clock, sizeof clock, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
  return Fixed(minutes, 2) + " min (" + clock + ")";
}

// Under a list that shows its first kListed: how many more there are.
std::string More(int64_t all, std::size_t listed) {
  // The total comes from the summary and the other number from the list's length: 120 warnings
  // with 100 listed leave 20 to mention, and equal numbers write nothing.
  if (all <= static_cast<int64_t>(listed)) return "";
  return "<p>and " + Count(all - static_cast<int64_t>(listed)) +
         " more; <code>kestrin-host --json preview</code> lists them all.</p>\n";
}

std::string Codes(const std::map<std::string, int64_t>& codes, bool markUninterpreted) {
  // By letter, then by number: G0, G1, G2, ..., G17, G90.
  std::vector<std::pair<std::string, int64_t>> sorted(codes.begin(), codes.end());
  // The map orders its keys by character, which puts G17 before G2, so the part after the letter
  // is compared as a number. strtol stops at a decimal point: G92 and G92.1 both give 92, and the
  // comparison of the whole strings then puts G92 first and keeps distinct codes from comparing
  // equal.
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    if (a.first[0] != b.first[0]) return a.first[0] < b.first[0];
    long x = std::strtol(a.first.c_str() + 1, nullptr, 10);
    long y = std::strtol(b.first.c_str() + 1, nullptr, 10);
    return x != y ? x < y : a.first < b.first;
  });
  std::string text;
  for (const auto& [code, count] : sorted) {
    if (!text.empty()) text += ", ";
    bool shown = !markUninterpreted || IsInterpreted(code);
    text += shown ? EscapeMarkup(code) : "<span class=\"other\">" + EscapeMarkup(code) + "</span>";
    text += " &times;" + Count(count);
  }
  return text.empty() ? "none" : text;
}

// Both strings go into the page as markup, so the caller escapes whatever comes from the program
// before passing it.
void Row(std::string& out, const std::string& name, const std::string& value) {
  out += "<tr><th>" + name + "</th><td>" + value + "</td></tr>\n";
}

}  // namespace

// Builds the whole page as one string, from top to bottom. The totals come from the summary, while
// the lists of warnings and rejected lines can be shorter than their totals; More accounts for the
// difference under each. The line numbers in both tables link down to the rows written last.
std::string WriteHtml(const Preview& preview) {
  const Summary& s = preview.summary;
  std::string out;
  out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>preview: " +
         EscapeMarkup(preview.file) + "</title>\n";
  // The zero margin and the block display keep the picture at the page's corner without gaps
  // around it. The tr:target rule highlights the row of the line whose link was followed.
  out +=
      "<style>"
      "body{margin:0;font-family:sans-serif;font-size:14px;color:#111}"
      "svg{display:block}"
      "main{padding:4px 20px 20px}"
      "table{border-collapse:collapse;margin:6px 0 16px}"
      "th,td{border:1px solid #ccc;padding:3px 8px;text-align:left;vertical-align:top}"
      "td.n{text-align:right;font-variant-numeric:tabular-nums}"
      ".other{color:#888}"
      "pre,code{font-family:monospace;margin:0;white-space:pre-wrap}"
      "tr:target{background:#ffef9e}"
      "</style></head><body>\n";
  out += WriteSvg(preview);
  out += "<main>\n<h2>Summary</h2>\n<table id=\"summary\">\n";
  std::string blocks = Count(s.blocks) + " lines: " + Count(s.accepted) + " accepted, " +
                       Count(s.rejected) + " rejected";
  if (s.blockDeleted) blocks += ", " + Count(s.blockDeleted) + " skipped under block delete";
  // Lines count from 1, so an endLine of 0 means that no end of the program was recorded.
  if (s.endLine)
    blocks += "; the program ends at line " + LineLink(s.endLine) + " (" + Count(s.afterEnd) +
              " accepted lines after it not run)";
  Row(out, "Blocks", blocks);
  Row(out, "Moves",
      Count(s.feedMoves) + " feed (" + Count(s.arcMoves) + " of them arcs), " +
          Count(s.rapidMoves) + " rapid");
  Row(out, "Path length",
      "<span id=\"feed-length\">" + Fixed(s.feedLength, 3) +
          "</span> feed, <span "
          "id=\"rapid-length\">" +
          Fixed(s.rapidLength, 3) + "</span> rapid");
  Row(out, "Estimated feed time",
      "<span id=\"feed-time\">" + Minutes(s.feedMinutes) + "</span>, feed moves' length over F");
  Row(out, "G codes", Codes(s.gCodes, true));
  Row(out, "M codes", Codes(s.mCodes, true));
  // No greying here, because the row's name already says that none of these are interpreted.
  Row(out, "Other words (not interpreted)", Codes(s.otherWords, false));
  std::string tools;
  for (double tool : s.tools) tools += (tools.empty() ? "" : ", ") + EscapeMarkup(JsonNumber(tool));
  Row(out, "Tools", tools.empty() ? "none" : tools);
  out +=
      "</table>\n<p class=\"other\">Codes in grey are counted, not interpreted. Lengths are in "
      "<span id=\"units\">" +
      std::string(s.inch ? "inches" : "mm") +
      "</span>, the program's first unit; feeds in them per minute.</p>\n";

  out +=
      "<h2>Bounding box</h2>\n<table id=\"bounding-box\">\n"
      "<tr><th>axis</th><th>feed min</th><th>feed max</th><th>all min</th><th>all max</th></tr>\n";
  for (int axis = 0; axis < 3; ++axis) {
    std::string a(1, kAxisNames[axis]);
    // The id joins the column's prefix and the axis letter, as in feed-min-X. An empty box shows a
    // dash, since its stored zeros would read as real coordinates.
    auto cell = [&](const Box& box, bool max, const char* id) {
      std::string value = box.empty ? "&ndash;" : Fixed(max ? box.max[axis] : box.min[axis], 3);
      return "<td class=\"n\" id=\"" + std::string(id) + "-" + a + "\">" + value + "</td>";
    };
    out += "<tr><th>" + a + "</th>" + cell(s.feedBox, false, "feed-min") +
           cell(s.feedBox, true, "feed-max") + cell(s.allBox, false, "all-min") +
           cell(s.allBox, true, "all-max") + "</tr>\n";
  }
  out += "</table>\n";

  // The heading gives the full count even when no table follows.
  out += "<h2>Warnings (" + Count(s.warnings) + ")</h2>\n";
  if (!preview.warnings.empty()) {
    out += "<table id=\"warnings\">\n<tr><th>line</th><th>kind</th><th>warning</th></tr>\n";
    for (const Warning& w : preview.warnings)
      out += "<tr><td class=\"n\">" + LineLink(w.line) + "</td><td>" + EscapeMarkup(w.kind) +
             "</td><td>" + EscapeMarkup(w.message) + "</td></tr>\n";
    out += "</table>\n";
  }
  out += More(s.warnings, preview.warnings.size());

  out += "<h2>Rejected lines (" + Count(s.rejected) + ")</h2>\n";
  if (!preview.rejected.empty()) {
    out += "<table id=\"rejected\">\n<tr><th>line</th><th>diagnostic</th></tr>\n";
    for (const Rejected& r : preview.rejected) {
      // The diagnostic's lines as they are, each escaped.
      std::string lines;
      // Splits at newlines and puts them back between the escaped pieces. For a diagnostic of "a",
      // newline, "b" (size 3), at goes 0, 2, 4 and the loop ends. The min turns npos into the
      // size, so end + 1 always passes the end after the last piece; an empty diagnostic gives one
      // empty piece.
      for (std::size_t at = 0; at <= r.diagnostic.size();) {
        std::size_t end = std::min(r.diagnostic.find('\n', at), r.diagnostic.size());
        if (at > 0) lines += '\n';
        lines += EscapeMarkup(std::string_view(r.diagnostic).substr(at, end - at));
        at = end + 1;
      }
      out += "<tr><td class=\"n\">" + LineLink(r.line) + "</td><td><pre>" + lines +
             "</pre></td></tr>\n";
    }
    out += "</table>\n";
  }
  out += More(s.rejected, preview.rejected.size());

  // The lines that the tables above link to, each up to its first kListedLineBytes bytes.
  if (!preview.lines.empty()) {
    out += "<h2>Lines</h2>\n<table id=\"lines\">\n";
    // The id written here has to match the href that LineLink builds.
    for (const auto& [line, listed] : preview.lines) {
      std::string cell = "<code>" + EscapeMarkup(listed.text) + "</code>";
      // bytes is the line's full length and text the part kept, both counted before escaping: 900
      // bytes with 400 kept show 500 more. The test also keeps the unsigned subtraction from
      // wrapping.
      if (listed.bytes > listed.text.size())
        cell += " <span class=\"other\">and " + std::to_string(listed.bytes - listed.text.size()) +
                " more bytes</span>";
      out += "<tr id=\"L" + std::to_string(line) + "\"><td class=\"n\">" + std::to_string(line) +
             "</td><td>" + cell + "</td></tr>\n";
    }
    out += "</table>\n";
  }
  out += "</main>\n</body></html>\n";
  return out;
}

}  // namespace Halvo::Preview
