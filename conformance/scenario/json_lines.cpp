#include "scenario/json_lines.h"

#include <json_text.h>

namespace Halvo::Conformance {

using Halvo::Sim::TraceValue;

Json StringJson(std::string_view bytes) {
  std::string utf8;
  utf8.reserve(bytes.size());
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return Json(std::move(utf8));
}

bool BytesOfString(const std::string& utf8, std::string& bytes, char32_t* offending) {
  bytes.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t point = NextCodePoint(utf8, i);
    if (point > 0xFF) {
      if (offending) *offending = point;
      return false;
    }
    bytes += static_cast<char>(point);
  }
  return true;
}

char32_t NextCodePoint(std::string_view utf8, std::size_t& at) {
  auto lead = static_cast<unsigned char>(utf8[at]);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  char32_t point = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length && at + k < utf8.size(); ++k)
    point = (point << 6) | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
  at += length;
  return point;
}

Json RefJson(std::string_view id) {
  return Json{{"ref", std::string(id)}};
}

Json ValueJson(const TraceValue& value) {
  switch (value.kind) {
    case TraceValue::Kind::kNull:
      return nullptr;
    case TraceValue::Kind::kBool:
      return value.boolean;
    case TraceValue::Kind::kInt:
      return value.integer;
    case TraceValue::Kind::kDouble:
      return value.number;
    case TraceValue::Kind::kString:
      return StringJson(value.text);
    case TraceValue::Kind::kRef:
      return RefJson(value.text);
    case TraceValue::Kind::kText:
      return StringJson(value.text);
  }
  return nullptr;
}

Json CallJson(const Halvo::Sim::CallEvent& call) {
  Json event;
  event["call"] = StringJson(call.call);
  if (call.self) event["self"] = RefJson(*call.self);
  // The library's own construction of a list is written as {"call": ..., "ret": REF}; every
  // operation of a host object has its args, empty or not.
  if (!call.args.empty() || call.call != "ArgumentExpressionList.Create") {
    Json args = Json::array();
    for (const TraceValue& argument : call.args) args.push_back(ValueJson(argument));
    event["args"] = std::move(args);
  }
  if (call.ret) event["ret"] = ValueJson(*call.ret);
  if (call.out) event["out"] = ValueJson(*call.out);
  return event;
}

Json AuditJson(const Halvo::Sim::Audit& audit) {
  Json held = Json::array();
  for (const auto& entry : audit.held)
    held.push_back(Json{{"ref", entry.id}, {"kind", entry.kind}, {"count", entry.count}});
  Json faults = Json::array();
  for (const std::string& fault : audit.faults) faults.push_back(StringJson(fault));
  return Json{{"audit", Json{{"held", std::move(held)}, {"faults", std::move(faults)}}}};
}

namespace {

// A string of the object, as its bytes: StringJson made each byte one code point of U+0000 to
// U+00FF, and the keys and words are ASCII.
void AppendString(const std::string& utf8, std::string& line) {
  std::string bytes;
  char32_t beyond = 0;
  if (BytesOfString(utf8, bytes, &beyond))
    Halvo::Sim::AppendJsonString(line, bytes);
  else
    line += Json(utf8).dump(-1, ' ', true);  // not one of ours: nlohmann's escapes, ASCII
}

void Write(const Json& value, std::string& line) {
  switch (value.type()) {
    case Json::value_t::object: {
      line += '{';
      bool first = true;
      for (const auto& item : value.items()) {
        if (!first) line += ',';
        first = false;
        AppendString(item.key(), line);
        line += ':';
        Write(item.value(), line);
      }
      line += '}';
      break;
    }
    case Json::value_t::array: {
      line += '[';
      bool first = true;
      for (const Json& element : value) {
        if (!first) line += ',';
        first = false;
        Write(element, line);
      }
      line += ']';
      break;
    }
    case Json::value_t::string:
      AppendString(value.get_ref<const std::string&>(), line);
      break;
    case Json::value_t::number_float:
      // As the trace writes a double, in a tree and for people (TraceDouble): where nlohmann
      // would write an infinity as null and some values in another, longer form.
      Halvo::Sim::AppendJsonNumber(line, value.get<double>());
      break;
    case Json::value_t::number_integer:
      Halvo::Sim::AppendJsonInteger(line, value.get<int64_t>());
      break;
    default:
      line += value.dump();  // booleans, null, the unsigned integers that no line holds
      break;
  }
}

}  // namespace

std::string WriteLine(const Json& value) {
  std::string line;
  Write(value, line);
  return line;
}

}  // namespace Halvo::Conformance
