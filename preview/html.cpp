// The page: the interactive view first (three.js, the page's script and its data inlined, so that
// the one file works offline), then the tables.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "page.h"
#include "page_assets.h"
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

void Base64(std::string& out, const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t n = bytes.size();
  out.reserve(out.size() + (n + 2) / 3 * 4);
  for (std::size_t i = 0; i < n; i += 3) {
    uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < n) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < n) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < n ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < n ? kDigits[v & 63] : '=';
  }
}

// One of the page's binary data, deflated, base64 in a script element that no browser runs.
void Blob(std::string& out, const char* name, const std::string& deflated, uint64_t bytes) {
  out += "<script type=\"application/octet-stream\" id=\"data-" + std::string(name) +
         "\" data-bytes=\"" + std::to_string(bytes) + "\">";
  Base64(out, deflated);
  out += "</script>\n";
}

std::string Number(double value) {
  return std::isfinite(value) ? JsonNumber(value) : "null";
}

std::string BoxJson(const Box& box) {
  if (box.empty) return "null";
  std::string out = "{\"min\":[";
  for (int a = 0; a < 3; ++a) out += (a ? "," : "") + Number(box.min[a]);
  out += "],\"max\":[";
  for (int a = 0; a < 3; ++a) out += (a ? "," : "") + Number(box.max[a]);
  return out + "]}";
}

const char* ShapeName(Stock::Shape shape) {
  switch (shape) {
    case Stock::Shape::kNone:
      return "none";
    case Stock::Shape::kTop:
      return "top";
    case Stock::Shape::kCylinder:
      return "cylinder";
    case Stock::Shape::kLathe:
      return "lathe";
  }
  return "none";
}

// What the page's script reads besides the moves: the program's units and layout, its boxes and
// tools, the listed warnings and rejected lines, the tool and the stock. No "<" is left in it, so
// that it cannot end its script element.
std::string PageInfo(const Preview& preview, const PageData& page) {
  const Summary& s = preview.summary;
  std::string j = "{\"file\":" + JsonString(preview.file);
  j += std::string(",\"inch\":") + (s.inch ? "true" : "false");
  j += std::string(",\"lathe\":") + (s.lathe ? "true" : "false");
  j += std::string(",\"diameter\":") + (s.diameter ? "true" : "false");
  j += ",\"feedBox\":" + BoxJson(s.feedBox) + ",\"allBox\":" + BoxJson(s.allBox);
  j += ",\"tools\":[";
  for (std::size_t i = 0; i < s.tools.size(); ++i) j += (i ? "," : "") + Number(s.tools[i]);
  j += "],\"warnings\":[";
  for (std::size_t i = 0; i < preview.warnings.size(); ++i) {
    const Warning& w = preview.warnings[i];
    j += (i ? ",{\"line\":" : "{\"line\":") + std::to_string(w.line) +
         ",\"kind\":" + JsonString(w.kind) + ",\"message\":" + JsonString(w.message) + "}";
  }
  j += "],\"rejected\":[";
  for (std::size_t i = 0; i < preview.rejected.size(); ++i)
    j += (i ? "," : "") + std::to_string(preview.rejected[i].line);
  j += "],\"moves\":" + std::to_string(page.moves ? page.moves->Moves() : 0);
  j += ",\"points\":" + std::to_string(page.moves ? page.moves->Points() : 0);
  j += ",\"lines\":" + std::to_string(s.blocks);
  // The tool: as the stock was cut with it, or as given, the default resolved.
  Tool tool = page.stock ? page.stock->tool : page.tool;
  bool given = page.tool.diameter > 0.0;
  if (!(tool.diameter > 0.0))
    tool.diameter = s.inch ? kDefaultToolDiameter / 25.4 : kDefaultToolDiameter;
  j += ",\"tool\":{\"diameter\":" + Number(tool.diameter) +
       ",\"ball\":" + (tool.ball ? "true" : "false") + ",\"given\":" + (given ? "true" : "false") +
       "}";
  const Stock* stock = page.stock;
  if (stock && stock->shape != Stock::Shape::kNone) {
    j += ",\"stock\":{\"shape\":\"" + std::string(ShapeName(stock->shape)) + "\"";
    j += ",\"cols\":" + std::to_string(stock->cols) + ",\"rows\":" + std::to_string(stock->rows);
    j += ",\"x0\":" + Number(stock->x0) + ",\"y0\":" + Number(stock->y0) +
         ",\"cell\":" + Number(stock->cell) + ",\"top\":" + Number(stock->top) +
         ",\"bottom\":" + Number(stock->bottom) + "}";
  } else {
    j += ",\"stock\":null";
  }
  j += "}";
  std::string safe;
  for (char c : j) safe += c == '<' ? std::string("\\u003c") : std::string(1, c);
  return safe;
}

// The view: a toolbar, the 3D stage with its legend, beside it the selection, the source around
// it and the warnings; the play slider under it. The page's script fills them.
const char* const kViewMarkup = R"(<div id="viewer">
<div id="toolbar">
<span class="group"><button data-view="top">Top</button><button data-view="front">Front</button><button data-view="side">Side</button><button data-view="iso">Iso</button><button id="fit">Fit</button><label><input type="checkbox" id="perspective"> perspective</label></span>
<span class="group"><label><input type="checkbox" id="show-cuts" checked> cuts</label><label><input type="checkbox" id="show-rapids" checked> rapids</label><label><input type="checkbox" id="show-air" checked> air moves</label><label><input type="checkbox" id="show-stock" checked> stock</label><label><input type="checkbox" id="show-warnings" checked> warnings</label></span>
<span class="group"><label>colour <select id="colour-by"><option value="depth">by depth</option><option value="tool">by tool</option></select></label></span>
</div>
<div id="stage-row">
<div id="stage"><div id="labels"></div><div id="legend"></div><div id="status">loading&hellip;</div></div>
<aside id="side">
<div id="selection"><p class="other">Click a move, or a line below, to select it.</p></div>
<h3>Program</h3><div id="source" class="listing"></div>
<h3>Warnings on the picture</h3><div id="warning-list" class="listing"></div>
</aside>
</div>
<div id="player"><label for="play">up to line</label><input type="range" id="play" min="0" max="0" value="0"><output id="play-line"></output><button id="play-all">all</button></div>
<p id="tool-note" class="other"></p>
</div>
)";

void PageAsset(std::string& out, const unsigned char* bytes, std::size_t size) {
  out.append(reinterpret_cast<const char*>(bytes), size);
}

// From the doctype to the start of the body: the title and the page's style.
void AppendHead(std::string& out, const Preview& preview) {
  out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
  // Nothing may be loaded: the page's own inline script and style only.
  out +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: blob:\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<title>preview: " + EscapeMarkup(preview.file) + "</title>\n<style>\n";
  PageAsset(out, PageAssets::kPageStyle, PageAssets::kPageStyleSize);
  out += "</style></head><body>\n";
}

// The table of counts, lengths, time, codes and tools, and the note on its units.
void AppendSummary(std::string& out, const Summary& s) {
  out += "<h2>Summary</h2>\n<table id=\"summary\">\n";
  std::string blocks = Count(s.blocks) + " lines: " + Count(s.accepted) + " accepted, " +
                       Count(s.rejected) + " rejected";
  if (s.blockDeleted) blocks += ", " + Count(s.blockDeleted) + " skipped under block delete";
  if (s.endLine)
    blocks += "; the program ends at line " + LineLink(s.endLine) + " (" + Count(s.afterEnd) +
              " accepted lines after it not run)";
  Row(out, "Blocks", blocks);
  Row(out, "Moves",
      Count(s.feedMoves) + " feed (" + Count(s.arcMoves) + " of them arcs), " +
          Count(s.rapidMoves) + " rapid");
  Row(out, "Path length",
      "<span id=\"feed-length\">" + Fixed(s.feedLength, 3) +
          "</span> feed, <span id=\"rapid-length\">" + Fixed(s.rapidLength, 3) + "</span> rapid");
  Row(out, "Estimated feed time",
      "<span id=\"feed-time\">" + Minutes(s.feedMinutes) + "</span>, feed moves' length over F");
  Row(out, "G codes", Codes(s.gCodes, true));
  Row(out, "M codes", Codes(s.mCodes, true));
  Row(out, "Other words (not interpreted)", Codes(s.otherWords, false));
  std::string tools;
  for (double tool : s.tools) tools += (tools.empty() ? "" : ", ") + EscapeMarkup(JsonNumber(tool));
  Row(out, "Tools", tools.empty() ? "none" : tools);
  out +=
      "</table>\n<p class=\"other\">Codes in grey are counted, not interpreted. Lengths are in "
      "<span id=\"units\">" +
      std::string(s.inch ? "inches" : "mm") +
      "</span>, the program's first unit; feeds in them per minute.</p>\n";
}

// Each axis's range of the feed moves and of all moves.
void AppendBoundingBox(std::string& out, const Summary& s) {
  out +=
      "<h2>Bounding box</h2>\n<table id=\"bounding-box\">\n"
      "<tr><th>axis</th><th>feed min</th><th>feed max</th><th>all min</th><th>all max</th></tr>\n";
  for (int axis = 0; axis < 3; ++axis) {
    std::string a(1, kAxisNames[axis]);
    auto cell = [&](const Box& box, bool max, const char* id) {
      std::string value = box.empty ? "&ndash;" : Fixed(max ? box.max[axis] : box.min[axis], 3);
      return "<td class=\"n\" id=\"" + std::string(id) + "-" + a + "\">" + value + "</td>";
    };
    out += "<tr><th>" + a + "</th>" + cell(s.feedBox, false, "feed-min") +
           cell(s.feedBox, true, "feed-max") + cell(s.allBox, false, "all-min") +
           cell(s.allBox, true, "all-max") + "</tr>\n";
  }
  out += "</table>\n";
}

// A section of what a preview lists of its lines (warnings, rejected lines): the heading with the
// count of all, a table of those listed, each row the line's link and cells of cells(item), and
// how many more there are. headings: the table's columns after "line".
template <typename Item, typename Cells>
void AppendListed(std::string& out, const char* title, const char* id, const char* headings,
                  int64_t all, const std::vector<Item>& listed, Cells cells) {
  out += std::string("<h2>") + title + " (" + Count(all) + ")</h2>\n";
  if (!listed.empty()) {
    out += std::string("<table id=\"") + id + "\">\n<tr><th>line</th>" + headings + "</tr>\n";
    for (const Item& item : listed)
      out += "<tr><td class=\"n\">" + LineLink(item.line) + "</td>" + cells(item) + "</tr>\n";
    out += "</table>\n";
  }
  out += More(all, listed.size());
}

// A diagnostic's lines as they are, each escaped.
std::string DiagnosticLines(const std::string& diagnostic) {
  std::string lines;
  for (std::size_t at = 0; at <= diagnostic.size();) {
    std::size_t end = std::min(diagnostic.find('\n', at), diagnostic.size());
    if (at > 0) lines += '\n';
    lines += EscapeMarkup(std::string_view(diagnostic).substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The lines that the tables above link to, each up to its first kListedLineBytes bytes.
void AppendLines(std::string& out, const Preview& preview) {
  if (preview.lines.empty()) return;
  out += "<h2>Lines</h2>\n<table id=\"lines\">\n";
  for (const auto& [line, listed] : preview.lines) {
    std::string cell = "<code>" + EscapeMarkup(listed.text) + "</code>";
    if (listed.bytes > listed.text.size())
      cell += " <span class=\"other\">and " + std::to_string(listed.bytes - listed.text.size()) +
              " more bytes</span>";
    out += "<tr id=\"L" + std::to_string(line) + "\"><td class=\"n\">" + std::to_string(line) +
           "</td><td>" + cell + "</td></tr>\n";
  }
  out += "</table>\n";
}

// What the page's script reads: the page's information, the recorded moves and source, the
// stock's heights.
void AppendData(std::string& out, const Preview& preview, const PageData& page) {
  out += "<script type=\"application/json\" id=\"page-info\">" + PageInfo(preview, page) +
         "</script>\n";
  if (page.moves) {
    for (int i = 0; i < PageRecorder::kStreams; ++i) {
      auto stream = static_cast<PageRecorder::Stream>(i);
      const std::string& deflated = page.moves->Finished(stream);
      Blob(out, PageRecorder::NameOf(stream), deflated, page.moves->In(stream));
    }
  }
  if (page.stock && page.stock->shape != Stock::Shape::kNone) {
    DeflateStream heights;
    heights.Write(page.stock->heights.data(), page.stock->heights.size() * sizeof(float));
    Blob(out, "stock", heights.Finish(), heights.In());
  }
}

// three.js and its orbit controls as Debian ships them, under their licence notice, then the
// page's own script; the end of the page.
void AppendScripts(std::string& out) {
  out += "<script>\n/*\n";
  PageAsset(out, PageAssets::kThreeLicence, PageAssets::kThreeLicenceSize);
  out += "*/\n";
  PageAsset(out, PageAssets::kThree, PageAssets::kThreeSize);
  out += "\n</script>\n<script>\n";
  PageAsset(out, PageAssets::kOrbitControls, PageAssets::kOrbitControlsSize);
  out += "\n</script>\n<script>\n";
  PageAsset(out, PageAssets::kPageScript, PageAssets::kPageScriptSize);
  out += "\n</script>\n</body></html>\n";
}

}  // namespace

std::string WriteHtml(const Preview& preview, const PageData& page) {
  const Summary& s = preview.summary;
  std::string out;
  // Most of a page is its scripts and style: room for them and some more at once, so that the
  // page is not copied over and over as it grows.
  out.reserve(PageAssets::kThreeLicenceSize + PageAssets::kThreeSize +
              PageAssets::kOrbitControlsSize + PageAssets::kPageScriptSize +
              PageAssets::kPageStyleSize + 65536);
  AppendHead(out, preview);
  out += kViewMarkup;
  out += "<main>\n";
  AppendSummary(out, s);
  AppendBoundingBox(out, s);
  AppendListed(out, "Warnings", "warnings", "<th>kind</th><th>warning</th>", s.warnings,
               preview.warnings, [](const Warning& w) {
                 return "<td>" + EscapeMarkup(w.kind) + "</td><td>" + EscapeMarkup(w.message) +
                        "</td>";
               });
  AppendListed(out, "Rejected lines", "rejected", "<th>diagnostic</th>", s.rejected,
               preview.rejected, [](const Rejected& r) {
                 return "<td><pre>" + DiagnosticLines(r.diagnostic) + "</pre></td>";
               });
  AppendLines(out, preview);
  out += "</main>\n";
  AppendData(out, preview, page);
  AppendScripts(out);
  return out;
}

}  // namespace Halvo::Preview
