// `kestrin-host preview` on any bytes, a program: every line through the plug-in as the checker
// runs them on the untraced host core, what the plug-in reported walked into blocks for the
// evaluator (flat or turned, as the input's hash picks), then the SVG, the page and the JSON lines.
// Every number that they write is finite. The SVG and the page are well-formed as far as a cheap
// scan sees: tags balanced, attribute values quoted, no raw '<' or '&' in text, and no NaN or
// infinity in an attribute value, the SVG's text or the page's figures (elements with an id). Each
// JSON line is printable ASCII and one JSON object with finite numbers only, as a strict reader of
// the grammar sees it; on the inputs that make the page, a full JSON parser reads the first few
// lines of each kind back as well. The writers are called through writers.h alone.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The number that starts at text[from] (a digit, or a '.' before one), read as strtod reads it:
// where it ends, and whether its value is finite. A decimal's value follows from where its first
// significant digit stands and its exponent: below 1e308 it is finite, from 1e309 on it is not, and
// only in between does strtod decide. A hexadecimal float, rare in what the writers make, goes to
// strtod as it is.
struct NumberRead {
  std::size_t end;
  bool finite;
};
NumberRead ReadNumber(std::string_view text, std::size_t from) {
  auto byStrtod = [&](std::size_t length) {
    const std::string copy(text.substr(from, length));
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    const std::size_t read = end > copy.c_str() ? static_cast<std::size_t>(end - copy.c_str()) : 1;
    return NumberRead{from + read, std::isfinite(value)};
  };
  const std::size_t n = text.size();
  if (text[from] == '0' && from + 2 < n && (text[from + 1] == 'x' || text[from + 1] == 'X') &&
      (IsHexDigit(text[from + 2]) ||
       (text[from + 2] == '.' && from + 3 < n && IsHexDigit(text[from + 3]))))
    return byStrtod(400);
  std::size_t i = from;
  int64_t point = 0;  // the first significant digit's power of ten, once one is seen
  bool significant = false;
  for (; i < n && IsDigit(text[i]); ++i) {
    if (significant)
      ++point;
    else if (text[i] != '0')
      significant = true;
  }
  if (i < n && text[i] == '.') {
    ++i;
    int64_t zeros = 0;
    for (; i < n && IsDigit(text[i]); ++i) {
      if (significant) continue;
      if (text[i] == '0') {
        ++zeros;
      } else {
        significant = true;
        point = -(zeros + 1);
      }
    }
  }
  int64_t exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t at = i + 1;
    const bool negative = at < n && text[at] == '-';
    if (at < n && (text[at] == '-' || text[at] == '+')) ++at;
    if (at < n && IsDigit(text[at])) {
      for (; at < n && IsDigit(text[at]); ++at)
        if (exponent < 1000000000000000) exponent = exponent * 10 + (text[at] - '0');
      if (negative) exponent = -exponent;
      i = at;
    }
  }
  if (!significant || point + exponent < 308) return {i, true};
  if (point + exponent > 308) return {i, false};
  return byStrtod(i - from);
}

// Whether a word, in any case, is NaN or an infinity as strtod would read them.
bool NotFiniteWord(std::string_view word) {
  auto is = [&](std::string_view name) {
    if (word.size() != name.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if ((word[i] | 0x20) != name[i]) return false;
    return true;
  };
  return is("nan") || is("inf") || is("infinity");
}

// Every number in the text reads as a finite double, and no word is NaN or an infinity.
void ExpectFinite(std::string_view text, const char* where) {
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (IsLetter(c)) {
      std::size_t end = i;
      while (end < text.size() && IsLetter(text[end])) ++end;
      if (NotFiniteWord(text.substr(i, end - i)))
        Fuzz::Fail(where, "'" + std::string(text.substr(i, end - i)) + "' in " +
                              Escaped(text.substr(0, 200)));
      i = end;
    } else if (IsDigit(c) || (c == '.' && i + 1 < text.size() && IsDigit(text[i + 1]))) {
      const NumberRead number = ReadNumber(text, i);
      if (!number.finite) Fuzz::Fail(where, "not finite: " + Escaped(text.substr(i, 40)));
      i = number.end;
    } else {
      ++i;
    }
  }
}

// Whether text holds word at i, and whether two names are the same: byte by byte, as the markup
// scan asks it at every tag and attribute, where a call of memcmp would go through the fuzzer's
// hook on it (which learns nothing from the writers' output).
bool HoldsAt(std::string_view text, std::size_t i, std::string_view word) {
  if (i > text.size() || text.size() - i < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (text[i + k] != word[k]) return false;
  return true;
}
bool Same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && HoldsAt(a, 0, b);
}

// Elements whose content is no markup.
bool RawText(std::string_view name) {
  return Same(name, "style") || Same(name, "script");
}
// HTML's elements without an end tag.
bool Void(std::string_view name) {
  static const char* const kVoid[] = {"meta", "br",   "hr",   "img",    "input", "link",  "col",
                                      "wbr",  "area", "base", "source", "track", "embed", "param"};
  for (const char* v : kVoid)
    if (Same(name, v)) return true;
  return false;
}

// The cheap well-formedness scan of an SVG (xml) or a page (html). figures: the text of which
// elements is checked for numbers that are not finite (the SVG's text but its head, which shows
// the file's name; the page's elements with an id).
void CheckMarkup(std::string_view text, bool html, const char* what) {
  struct Open {
    std::string_view name;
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
      if (end == std::string_view::npos) end = text.size();
      if (!open.empty() && open.back().figures) ExpectFinite(text.substr(i, end - i), what);
      i = end;
      continue;
    }
    if (HoldsAt(text, i, "<!--")) {
      std::size_t end = text.find("-->", i);
      if (end == std::string_view::npos) fail("an unclosed comment");
      i = end + 3;
      continue;
    }
    if (HoldsAt(text, i, "<!") || HoldsAt(text, i, "<?")) {
      std::size_t end = text.find('>', i);
      if (end == std::string_view::npos) fail("an unclosed declaration");
      i = end + 1;
      continue;
    }
    const bool closing = HoldsAt(text, i, "</");
    std::size_t at = i + (closing ? 2 : 1);
    std::size_t nameEnd = at;
    while (nameEnd < text.size() && (IsLetter(text[nameEnd]) || IsDigit(text[nameEnd]) ||
                                     text[nameEnd] == '-' || text[nameEnd] == ':'))
      ++nameEnd;
    const std::string_view name = text.substr(at, nameEnd - at);
    if (name.empty()) fail("a raw '<'");
    at = nameEnd;
    bool selfClosed = false, hasId = false, head = false;
    // Attributes: name="value", each value free of '<' and '"' and its numbers finite.
    for (;;) {
      while (at < text.size() && text[at] == ' ') ++at;
      if (at >= text.size()) fail("an unclosed tag");
      if (text[at] == '>') break;
      if (HoldsAt(text, at, "/>")) {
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
      if (closing || equals == at || !HoldsAt(text, equals, "=\""))
        fail("an attribute without a quoted value");
      const std::string_view attribute = text.substr(at, equals - at);
      std::size_t end = text.find('"', equals + 2);
      if (end == std::string_view::npos) fail("an unclosed attribute value");
      const std::string_view value = text.substr(equals + 2, end - equals - 2);
      if (value.find('<') != std::string_view::npos) fail("a '<' in an attribute value");
      if (Same(attribute, "id")) hasId = true;
      if (Same(attribute, "class") && Same(value, "head")) head = true;
      // Ids and classes are names, not figures; hrefs link to ids.
      if (!Same(attribute, "id") && !Same(attribute, "class") && !Same(attribute, "href"))
        ExpectFinite(value, what);
      at = end + 1;
    }
    i = at + 1;
    if (closing) {
      if (open.empty() || !Same(open.back().name, name))
        fail("an end tag that closes nothing open");
      open.pop_back();
      continue;
    }
    if (selfClosed || (html && Void(name))) continue;
    if (html && RawText(name)) {
      const std::size_t end = text.find("</" + std::string(name) + ">", i);
      if (end == std::string_view::npos) fail("an unclosed " + std::string(name));
      i = end + name.size() + 3;
      continue;
    }
    const bool figures = html ? hasId : (Same(name, "text") && !head);
    open.push_back({name, figures || (!open.empty() && open.back().figures && !html)});
  }
  if (!open.empty()) Fuzz::Fail(what, "unclosed at the end: " + std::string(open.back().name));
}

// One JSON line read as a strict parser reads it: one object and nothing after it but spaces (the
// line's bytes are printable ASCII, so no other white space), strings with JSON's escapes only and
// a \u escape's surrogates paired, numbers in JSON's form; and every number finite.
class JsonLine {
 public:
  explicit JsonLine(std::string_view line) : s_(line) {}

  // Null when the line is such an object, else what is wrong with it.
  const char* Check() {
    Space();
    if (i_ >= s_.size() || s_[i_] != '{' || !Value(0)) return why_;
    Space();
    return i_ == s_.size() ? nullptr : kNotAnObject;
  }

 private:
  static constexpr const char* kNotAnObject = "not a JSON object";
  // Deeper than the writers ever nest, and bounded so that the reading's own stack is.
  static constexpr int kDeepest = 256;

  bool Bad(const char* why = kNotAnObject) {
    why_ = why;
    return false;
  }
  bool At(char c) const { return i_ < s_.size() && s_[i_] == c; }
  void Space() {
    while (At(' ')) ++i_;
  }
  bool Word(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return Bad();
    i_ += word.size();
    return true;
  }
  bool Value(int depth) {
    if (depth > kDeepest) return Bad("nested deeper than the writers nest");
    Space();
    if (i_ >= s_.size()) return Bad();
    switch (s_[i_]) {
      case '{':
        return Members(depth, '}');
      case '[':
        return Members(depth, ']');
      case '"':
        return String();
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default:
        return Number();
    }
  }
  // An object's members ("name": value) or an array's values, up to the closing byte.
  bool Members(int depth, char close) {
    ++i_;
    Space();
    if (At(close)) {
      ++i_;
      return true;
    }
    for (;;) {
      if (close == '}') {
        Space();
        if (!At('"') || !String()) return Bad();
        Space();
        if (!At(':')) return Bad();
        ++i_;
      }
      if (!Value(depth + 1)) return false;
      Space();
      if (At(',')) {
        ++i_;
        continue;
      }
      if (!At(close)) return Bad();
      ++i_;
      return true;
    }
  }
  bool Hex4(unsigned& unit) {
    if (i_ + 4 > s_.size()) return false;
    unit = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      if (!IsHexDigit(c)) return false;
      unit = unit * 16 + static_cast<unsigned>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return true;
  }
  bool String() {
    ++i_;
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (c == '"') return true;
      if (c != '\\') continue;
      if (i_ >= s_.size()) return Bad();
      c = s_[i_++];
      if (c == 'u') {
        unsigned unit = 0;
        if (!Hex4(unit) || (unit >= 0xDC00 && unit <= 0xDFFF)) return Bad();
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          if (s_.substr(i_, 2) != "\\u") return Bad();
          i_ += 2;
          if (!Hex4(unit) || unit < 0xDC00 || unit > 0xDFFF) return Bad();
        }
      } else if (std::string_view("\"\\/bfnrt").find(c) == std::string_view::npos) {
        return Bad();
      }
    }
    return Bad();
  }
  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, whose value ReadNumber tells finite or not.
  bool Number() {
    std::size_t at = i_;
    auto digits = [&] {
      const std::size_t first = at;
      while (at < s_.size() && IsDigit(s_[at])) ++at;
      return at > first;
    };
    if (at < s_.size() && s_[at] == '-') ++at;
    const std::size_t number = at;
    if (at < s_.size() && s_[at] == '0')
      ++at;
    else if (!digits())
      return Bad();
    if (at < s_.size() && s_[at] == '.') {
      ++at;
      if (!digits()) return Bad();
    }
    if (at < s_.size() && (s_[at] == 'e' || s_[at] == 'E')) {
      ++at;
      if (at < s_.size() && (s_[at] == '+' || s_[at] == '-')) ++at;
      if (!digits()) return Bad();
    }
    if (!ReadNumber(s_.substr(0, at), number).finite) return Bad("not finite");
    i_ = at;
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  const char* why_ = kNotAnObject;
};

void ExpectFiniteNumbers(const nlohmann::json& value, std::string_view line) {
  if (value.is_number_float()) {
    if (!std::isfinite(value.get<double>()))
      Fuzz::Fail("JSON lines", "not finite: " + std::string(line));
  } else if (value.is_structured()) {
    for (const auto& item : value) ExpectFiniteNumbers(item, line);
  }
}

// How many JSON lines of each kind (a move, a warning, a rejected line, the summary: the object's
// first name) a full parser reads back too, on the inputs that make the page: a second opinion on
// JsonLine's, which reads every line of every input, for each of the writer's forms of a line.
constexpr int kParsedOfEachKind = 2;

// Whether the line is one of the first kParsedOfEachKind of its kind; kinds counts them.
bool FirstOfItsKind(std::string_view line, std::vector<std::pair<std::string_view, int>>& kinds) {
  const std::string_view kind = line.substr(0, line.find(':'));
  for (auto& [name, count] : kinds)
    if (name == kind) return ++count <= kParsedOfEachKind;
  kinds.emplace_back(kind, 1);
  return true;
}

// Every line ends with a line feed, is printable ASCII and a JSON object with finite numbers only.
void CheckJsonLines(std::string_view text, bool parseBack) {
  std::vector<std::pair<std::string_view, int>> kinds;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    Fuzz::Expect(end != std::string_view::npos, "JSON lines", "the last line has no line feed");
    const std::string_view line = text.substr(from, end - from);
    for (char c : line)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
        Fuzz::Fail("JSON lines", "a byte that is not printable ASCII: " + Escaped(line));
    if (const char* wrong = JsonLine(line).Check())
      Fuzz::Fail("JSON lines", std::string(wrong) + ": " + std::string(line));
    if (parseBack && FirstOfItsKind(line, kinds)) {
      const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
      if (value.is_discarded() || !value.is_object())
        Fuzz::Fail("JSON lines", "not a JSON object to the full parser: " + std::string(line));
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
  const float top = static_cast<float>(stock.top);
  const float highest = top + 1e-3f * (1.0f + std::fabs(top));
  bool within = true;  // one test for the whole grid, which may hold a million heights
  for (float h : stock.heights) within = within && std::isfinite(h) && h <= highest;
  Fuzz::Expect(within, "stock", "a height that is not finite or above the top");
}

// One input in this many also makes the page and its stock.
constexpr uint64_t kPageEvery = 16;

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
  static const bool pageAll = std::getenv("KESTRIN_FUZZ_PAGE_ALL") != nullptr;
  const bool page = (hash >> 8) % kPageEvery == 0 || pageAll;
  // Made only for them: the recorder's deflate streams alone take some hundreds of kB.
  std::optional<Preview::PageRecorder> recorder;
  std::optional<Preview::StockBuilder> stockBuilder;
  const Preview::Tool tool{static_cast<double>((hash >> 1) % 4), ((hash >> 3) & 1) != 0};
  {
    Preview::JsonLines json(out);
    Preview::FanOut events;
    events.Add(&json);
    if (page) {
      events.Add(&recorder.emplace());
      events.Add(&stockBuilder.emplace(tool));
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
  CheckJsonLines(lines, page);
  CheckMarkup(Preview::WriteSvg(preview), false, "SVG");
  if (!page) return 0;
  const Preview::Stock stock = stockBuilder->Finish(preview.summary);
  CheckStock(stock);
  CheckMarkup(Preview::WriteHtml(preview, {&*recorder, &stock, tool}), true, "page");
  return 0;
}
