// The trace's values and their compact forms.
#include "sim.h"

#include "text_forms.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Halvo::Sim {

namespace {

// In double quotes, a quote as \", every other byte as the host side shows bytes.
void AppendQuoted(std::string& out, std::string_view bytes) {
  out += '"';
  for (char c : bytes) {
    if (c == '"')
      out += "\\\"";
    else
      AppendEscapedByte(out, c);
  }
  out += '"';
}

// Ids are "o" and a number: shorter ones come first, so that o2 precedes o10.
bool IdBefore(const std::string& a, const std::string& b) {
  // For ids without leading zeros this is numeric order: "o2" (2 characters) precedes "o10" (3),
  // and equal lengths such as "o12" and "o15" compare digit by digit.
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

std::string TraceDouble(double value) {
  // DoubleText excludes NaN: its text has no '.' or 'e', so it would gain a ".0" there.
  if (std::isnan(value)) return "nan";
  return DoubleText(value);
}

std::string QuoteTraceString(std::string_view bytes) {
  std::string out;
  AppendQuoted(out, bytes);
  return out;
}

TraceValue TraceValue::Ref(std::string id) {
  TraceValue v;
  v.kind = Kind::kRef;
  v.text = std::move(id);
  return v;
}

TraceValue TraceValue::Text(std::string word) {
  TraceValue v;
  v.kind = Kind::kText;
  v.text = std::move(word);
  return v;
}

std::string TraceValue::Compact() const {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return boolean ? "true" : "false";
    case Kind::kInt:
      return std::to_string(integer);
    case Kind::kDouble:
      return TraceDouble(number);
    case Kind::kString:
    case Kind::kText:
      return QuoteTraceString(text);
    case Kind::kRef:
      // Unquoted, so that a ref o7 can't be mistaken for the string "o7".
      return text;
  }
  return "?";
}

std::string CallEvent::Compact() const {
  std::string text;
  std::size_t dot = call.find('.');
  // Without a dot the whole name counts as the object. The second append then starts at size(),
  // which adds nothing, whereas npos as a start would throw std::out_of_range.
  if (dot == std::string::npos) dot = call.size();
  text.append(call, 0, dot);
  if (self) {
    text += '[';
    text += *self;
    text += ']';
  }
  // Starts at the dot itself, so self lands between object and operation: "A.B" with self o7 gives
  // A[o7].B.
  text.append(call, dot, std::string::npos);
  text += '(';
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ", ";
    text += args[i].Compact();
  }
  text += ')';
  if (ret) {
    text += " = ";
    text += ret->Compact();
  }
  if (out) {
    text += " -> ";
    text += out->Compact();
  }
  return text;
}

std::string Audit::Compact() const {
  // Sorts pointers, leaving held in its own order; they stay valid because held doesn't change
  // here.
  std::vector<const Held*> ordered;
  for (const Held& h : held) ordered.push_back(&h);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Held* a, const Held* b) { return IdBefore(a->id, b->id); });
  std::string out;
  for (const Held* h : ordered) {
    if (!out.empty()) out += ", ";
    out += h->kind + " " + h->id + " " + std::to_string(h->count);
  }
  for (std::size_t i = 0; i < faults.size(); ++i) {
    if (i == 0) {
      // With nothing held, the text starts directly with the first fault.
      if (!out.empty()) out += "; ";
    } else {
      out += ", ";
    }
    out += faults[i];
  }
  return out;
}

}  // namespace Halvo::Sim
