// `kestrin-host preview` on any bytes, a program: every line through the plug-in as the checker
// runs them on the untraced host core, what the plug-in reported walked into blocks for the
// evaluator (flat or turned, as the input's hash picks), then the SVG, the page and the JSON lines.
// Every number that they write is finite. The SVG and the page are well-formed as far as a cheap
// scan sees: tags balanced, attribute values quoted, no raw '<' or '&' in text, and no NaN or
// infinity in an attribute value, the SVG's text or the page's figures (elements with an id). Each
// JSON line parses, is ASCII and holds finite numbers only; the first kMostLines lines of it are
// looked at. The writers are called through writers.h alone.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <text_forms.h>

#include "evaluate.h"
#include "fuzz/fuzz_tools.h"
#include "page.h"
#include "checker/preview_blocks.h"
#include "stock.h"
#include "writers.h"

namespace {

namespace Conformance = Halvo::Conformance;
namespace Preview = Halvo::Preview;
using Halvo::Sim::Escaped;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Every number in the text reads as a finite double, and no word is NaN or an infinity.
void ExpectFinite(std::string_view text, const char* where) {
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (IsLetter(c)) {
      std::size_t end = i;
      while (end < text.size() && IsLetter(text[end])) ++end;
      std::string word(text.substr(i, end - i));
      for (char& letter : word) letter = static_cast<char>(std::tolower(letter));
      if (word == "nan" || word == "inf" || word == "infinity")
        Fuzz::Fail(where, "'" + word + "' in " + Escaped(text.substr(0, 200)));
      i = end;
    } else if (IsDigit(c) || (c == '.' && i + 1 < text.size() && IsDigit(text[i + 1]))) {
      const std::string rest(text.substr(i, 400));
      char* end = nullptr;
      const double value = std::strtod(rest.c_str(), &end);
      if (!std::isfinite(value)) Fuzz::Fail(where, "not finite: " + Escaped(rest.substr(0, 40)));
      i += end > rest.c_str() ? static_cast<std::size_t>(end - rest.c_str()) : 1;
    } else {
      ++i;
    }
  }
}

// Elements whose content is no markup.
bool RawText(const std::string& name) {
  return name == "style" || name == "script";
}
// HTML's elements without an end tag.
bool Void(const std::string& name) {
  static const char* const kVoid[] = {"meta", "br",   "hr",   "img",    "input", "link",  "col",
                                      "wbr",  "area", "base", "source", "track", "embed", "param"};
  for (const char* v : kVoid)
    if (name == v) return true;
  return false;
}

// The cheap well-formedness scan of an SVG (xml) or a page (html). figures: the text of which
// elements is checked for numbers that are not finite (the SVG's text but its head, which shows
// the file's name; the page's elements with an id).
void CheckMarkup(const std::string& text, bool html, const char* what) {
  struct Open {
    std::string name;
    bool figures;
  };
  std::vector<Open> open;
  std::size_t i = 0;
  auto fail = [&](const std::string& why) {
    Fuzz::Fail(what, why + " at byte " + std::to_string(i) + ": " +
                         Escaped(text.substr(i > 60 ? i - 60 : 0, 120)));
  };
  while (i < text.size()) {
    if (text[i] == '&') {
      std::size_t end = i + 1;
      while (end < text.size() && (IsLetter(text[end]) || IsDigit(text[end]) || text[end] == '#'))
        ++end;
      if (end == i + 1 || end >= text.size() || text[end] != ';') fail("a raw '&'");
      i = end + 1;
      continue;
    }
    if (text[i] == '>') fail("a raw '>'");
    if (text[i] != '<') {
      std::size_t end = text.find_first_of("<&>", i);
      if (end == std::string::npos) end = text.size();
      if (!open.empty() && open.back().figures) ExpectFinite(text.substr(i, end - i), what);
      i = end;
      continue;
    }
    if (text.compare(i, 4, "<!--") == 0) {
      std::size_t end = text.find("-->", i);
      if (end == std::string::npos) fail("an unclosed comment");
      i = end + 3;
      continue;
    }
    if (text.compare(i, 2, "<!") == 0 || text.compare(i, 2, "<?") == 0) {
      std::size_t end = text.find('>', i);
      if (end == std::string::npos) fail("an unclosed declaration");
      i = end + 1;
      continue;
    }
    const bool closing = text.compare(i, 2, "</") == 0;
    std::size_t at = i + (closing ? 2 : 1);
    std::size_t nameEnd = at;
    while (nameEnd < text.size() && (IsLetter(text[nameEnd]) || IsDigit(text[nameEnd]) ||
                                     text[nameEnd] == '-' || text[nameEnd] == ':'))
      ++nameEnd;
    const std::string name = text.substr(at, nameEnd - at);
    if (name.empty()) fail("a raw '<'");
    at = nameEnd;
    bool selfClosed = false, hasId = false, head = false;
    // Attributes: name="value", each value free of '<' and '"' and its numbers finite.
    for (;;) {
      while (at < text.size() && text[at] == ' ') ++at;
      if (at >= text.size()) fail("an unclosed tag");
      if (text[at] == '>') break;
      if (text.compare(at, 2, "/>") == 0) {
        selfClosed = true;
        ++at;
        break;
      }
      std::size_t equals = at;
      while (equals < text.size() && (IsLetter(text[equals]) || IsDigit(text[equals]) ||
                                      text[equals] == '-' || text[equals] == ':'))
        ++equals;
      // A page's boolean attribute (checked) stands alone.
      if (html && !closing && equals > at && equals < text.size() &&
          (text[equals] == ' ' || text[equals] == '>')) {
        at = equals;
        continue;
      }
      if (closing || equals == at || text.compare(equals, 2, "=\"") != 0)
        fail("an attribute without a quoted value");
      const std::string attribute = text.substr(at, equals - at);
      std::size_t end = text.find('"', equals + 2);
      if (end == std::string::npos) fail("an unclosed attribute value");
      const std::string value = text.substr(equals + 2, end - equals - 2);
      if (value.find('<') != std::string::npos) fail("a '<' in an attribute value");
      if (attribute == "id") hasId = true;
      if (attribute == "class" && value == "head") head = true;
      // Ids and classes are names, not figures; hrefs link to ids.
      if (attribute != "id" && attribute != "class" && attribute != "href")
        ExpectFinite(value, what);
      at = end + 1;
    }
    i = at + 1;
    if (closing) {
      if (open.empty() || open.back().name != name) fail("an end tag that closes nothing open");
      open.pop_back();
      continue;
    }
    if (selfClosed || (html && Void(name))) continue;
    if (html && RawText(name)) {
      const std::size_t end = text.find("</" + name + ">", i);
      if (end == std::string::npos) fail("an unclosed " + name);
      i = end + name.size() + 3;
      continue;
    }
    const bool figures = html ? hasId : (name == "text" && !head);
    open.push_back({name, figures || (!open.empty() && open.back().figures && !html)});
  }
  if (!open.empty()) Fuzz::Fail(what, "unclosed at the end: " + open.back().name);
}

void ExpectFiniteNumbers(const nlohmann::json& value, const std::string& line) {
  if (value.is_number_float()) {
    if (!std::isfinite(value.get<double>())) Fuzz::Fail("JSON lines", "not finite: " + line);
  } else if (value.is_structured()) {
    for (const auto& item : value) ExpectFiniteNumbers(item, line);
  }
}

// How many JSON lines are parsed back; the rest are checked for ASCII only.
constexpr std::size_t kMostLines = 200;

void CheckJsonLines(const std::string& text) {
  std::size_t lines = 0;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\n', from);
    Fuzz::Expect(end != std::string::npos, "JSON lines", "the last line has no line feed");
    const std::string line = text.substr(from, end - from);
    for (char c : line)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
        Fuzz::Fail("JSON lines", "a byte that is not printable ASCII: " + Escaped(line));
    if (++lines <= kMostLines) {
      const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
      if (value.is_discarded() || !value.is_object())
        Fuzz::Fail("JSON lines", "not a JSON object: " + line);
      ExpectFiniteNumbers(value, line);
    }
    from = end + 1;
  }
}

// The stock's grid: within its bounds, and every height finite and between its bottom and top
// (a top-view stock) or at most its outer radius (a cylinder or a lathe's part).
void CheckStock(const Preview::Stock& stock) {
  if (stock.shape == Preview::Stock::Shape::kNone) return;
  Fuzz::Expect(stock.cols >= 1 && stock.rows >= 1 && stock.cols <= 1024 && stock.rows <= 1024,
               "stock", "a grid out of bounds");
  Fuzz::Expect(stock.heights.size() ==
                   static_cast<std::size_t>(stock.cols) * static_cast<std::size_t>(stock.rows),
               "stock", "heights and grid differ");
  Fuzz::Expect(std::isfinite(stock.cell) && stock.cell > 0 && std::isfinite(stock.x0) &&
                   std::isfinite(stock.y0) && std::isfinite(stock.top),
               "stock", "a grid value that is not finite");
  for (float h : stock.heights)
    Fuzz::Expect(
        std::isfinite(h) && h <= static_cast<float>(stock.top) +
                                     1e-3f * (1.0f + std::fabs(static_cast<float>(stock.top))),
        "stock", "a height that is not finite or above the top");
}

// One input in this many also makes the page and its stock.
constexpr uint64_t kPageEvery = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const uint64_t hash = Fuzz::HashOf(bytes);
  Preview::Preview preview;
  preview.file = Fuzz::FileNameFor(hash >> 24);

  char* buffer = nullptr;
  std::size_t length = 0;
  std::FILE* out = open_memstream(&buffer, &length);
  Fuzz::Expect(out != nullptr, "open_memstream");
  // The page's moves and stock, cut by a tool of one of a few sizes and ends, for one input in
  // kPageEvery (picked by the input's hash, so that a saved input replays the same): the page and
  // its stock grid cost far more than the rest, and their code is reached as well so.
  const bool page = (hash >> 8) % kPageEvery == 0 || std::getenv("KESTRIN_FUZZ_PAGE_ALL");
  Preview::PageRecorder recorder;
  const Preview::Tool tool{static_cast<double>((hash >> 1) % 4), ((hash >> 3) & 1) != 0};
  Preview::StockBuilder stockBuilder(tool);
  {
    Preview::JsonLines json(out);
    Preview::FanOut events;
    events.Add(&json);
    if (page) {
      events.Add(&recorder);
      events.Add(&stockBuilder);
    }
    Preview::Evaluator evaluator(preview, &events, (hash & 1) != 0);
    Conformance::PreviewBlocks blocks;
    blocks.Start(evaluator);
    Fuzz::CheckProgram(bytes, preview.file, blocks, &blocks);
    json.WriteSummary(preview);
    Fuzz::Expect(!json.Failed(), "the JSON lines could not be written");
  }
  std::fclose(out);
  const std::string lines(buffer, length);
  std::free(buffer);

  const Preview::Summary& s = preview.summary;
  Fuzz::Expect(s.accepted + s.rejected == s.blocks, "blocks counted");
  CheckJsonLines(lines);
  CheckMarkup(Preview::WriteSvg(preview), false, "SVG");
  if (!page) return 0;
  const Preview::Stock stock = stockBuilder.Finish(preview.summary);
  CheckStock(stock);
  CheckMarkup(Preview::WriteHtml(preview, {&recorder, &stock, tool}), true, "page");
  return 0;
}
