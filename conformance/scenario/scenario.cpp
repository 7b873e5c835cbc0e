#include "scenario/scenario.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <limits>
#include <stdexcept>
#include <streambuf>
#include <unordered_set>
#include <vector>

#include <text_forms.h>

#include "scenario/json_lines.h"

namespace Halvo::Conformance {

namespace {

using Halvo::Sim::ArgValue;
using Halvo::Sim::ChannelConfig;
using Halvo::Sim::Escaped;

// How deep the values of a scenario file may nest. The deepest that a scenario uses is five levels
// (the document, steps, a step, its args, an {"object": LABEL}); 64 leaves room for steps to come
// and keeps any walk of a value, ours or nlohmann's (a copy, a comparison, the destructor), within
// a few kilobytes of stack, far inside the smallest stack that kestrin-host runs on (the
// sanitizer's, the 32-bit build's). The reader refuses the bracket that opens level 65, before
// anything deeper is built.
constexpr std::size_t kMaxDepth = 64;

// How much of a value, a key or a token a message quotes: its first bytes, then "...".
constexpr std::size_t kExcerptBytes = 40;

// A mistake in the file, with the place where it was found ("steps[2].args[0]").
struct ScenarioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& place, const std::string& what) {
  throw ScenarioError(place.empty() ? what : place + ": " + what);
}

// A key or a string for people: the bytes that it stands for (its UTF-8 where it holds a code
// point above U+00FF), at most kExcerptBytes of them, each escaped as the host side shows bytes.
std::string ShownName(const std::string& utf8) {
  std::string bytes;
  if (!BytesOfString(utf8, bytes, nullptr)) bytes = utf8;
  if (bytes.size() <= kExcerptBytes) return Escaped(bytes);
  return Escaped(std::string_view(bytes).substr(0, kExcerptBytes)) + "...";
}

std::string Quoted(const std::string& key) {
  return "'" + ShownName(key) + "'";
}

// An integer literal beyond 64 bits, which nlohmann would read as a double, is kept as a binary
// value holding its digits (a JSON text has no binary values of its own): the integer fields
// refuse it as out of range, as they refuse 18446744073709551615, and a real field reads it.
constexpr std::uint8_t kLongIntegerSubtype = 1;

Json LongInteger(const std::string& digits) {
  return Json::binary(Json::binary_t::container_type(digits.begin(), digits.end()),
                      kLongIntegerSubtype);
}

bool IsLongInteger(const Json& value) {
  return value.is_binary();
}

std::string LongIntegerDigits(const Json& value) {
  const Json::binary_t& digits = value.get_binary();
  return std::string(digits.begin(), digits.end());
}

// Text for a message that stops at kExcerptBytes: what does not fit is left out, and "..." ends
// the text.
class Excerpt {
 public:
  // False once the excerpt is full. A piece that passes the limit is left out, or for a cuttable
  // one (digits) cut there; an escape is one piece and never cut.
  bool Add(std::string_view piece, bool cuttable = false) {
    if (full_) return false;
    if (text_.size() + piece.size() <= kExcerptBytes) {
      text_ += piece;
      return true;
    }
    if (cuttable) text_ += piece.substr(0, kExcerptBytes - text_.size());
    text_ += "...";
    full_ = true;
    return false;
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  bool full_ = false;
};

// A string in JSON's notation, ASCII only: quotes and backslashes escaped, and every code point
// outside printable ASCII as \uXXXX, as the JSON lines write a byte.
bool AddString(Excerpt& out, const std::string& utf8) {
  if (!out.Add("\"")) return false;
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t point = NextCodePoint(utf8, at);
    char piece[16] = {static_cast<char>(point), '\0'};
    if (point == '"' || point == '\\') {
      piece[0] = '\\';
      piece[1] = static_cast<char>(point);
      piece[2] = '\0';
    } else if (point > 0xFFFF) {
      auto high = static_cast<unsigned>(0xD800 + ((point - 0x10000) >> 10));
      auto low = static_cast<unsigned>(0xDC00 + (point & 0x3FF));
      std::snprintf(piece, sizeof piece, "\\u%04x\\u%04x", high, low);
    } else if (point < 0x20 || point > 0x7E) {
      std::snprintf(piece, sizeof piece, "\\u%04x", static_cast<unsigned>(point));
    }
    if (!out.Add(piece)) return false;
  }
  return out.Add("\"");
}

// A value as a message quotes it: its JSON text, ASCII only, up to kExcerptBytes and "...". The
// walk keeps its open arrays and objects on a stack of its own and stops when the excerpt is
// full, so a value of a million elements costs what its first few do.
std::string Shown(const Json& value) {
  Excerpt out;
  struct Open {
    const Json* container;
    Json::const_iterator next;
  };
  std::vector<Open> open;
  const Json* current = &value;
  for (;;) {
    if (current) {
      bool more = true;
      switch (current->type()) {
        case Json::value_t::object:
          more = out.Add("{");
          open.push_back({current, current->begin()});
          break;
        case Json::value_t::array:
          more = out.Add("[");
          open.push_back({current, current->begin()});
          break;
        case Json::value_t::string:
          more = AddString(out, current->get_ref<const std::string&>());
          break;
        case Json::value_t::number_integer:
          more = out.Add(std::to_string(current->get<int64_t>()));
          break;
        case Json::value_t::number_unsigned:
          more = out.Add(std::to_string(current->get<uint64_t>()));
          break;
        case Json::value_t::number_float:
          more = out.Add(Halvo::Sim::DoubleText(current->get<double>()));
          break;
        case Json::value_t::boolean:
          more = out.Add(current->get<bool>() ? "true" : "false");
          break;
        case Json::value_t::binary:
          more = out.Add(LongIntegerDigits(*current), true);
          break;
        case Json::value_t::null:
        case Json::value_t::discarded:
          more = out.Add("null");
          break;
      }
      if (!more) return out.Text();
      current = nullptr;
    }
    if (open.empty()) return out.Text();
    Open& top = open.back();
    if (top.next == top.container->end()) {
      if (!out.Add(top.container->is_object() ? "}" : "]")) return out.Text();
      open.pop_back();
      continue;
    }
    if (top.next != top.container->begin() && !out.Add(",")) return out.Text();
    if (top.container->is_object() && !(AddString(out, top.next.key()) && out.Add(":")))
      return out.Text();
    current = &*top.next;
    ++top.next;
  }
}

std::string Bytes(const Json& value, const std::string& place) {
  if (!value.is_string()) Fail(place, "expected a string, found " + Shown(value));
  std::string bytes;
  char32_t offending = 0;
  if (!BytesOfString(value.get_ref<const std::string&>(), bytes, &offending)) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(offending));
    Fail(place, std::string("the string holds ") + code +
                    "; strings stand for bytes, so only U+0000 to U+00FF are allowed");
  }
  return bytes;
}

// An integer literal of any size; one beyond [low, high] is refused with the range.
int64_t Integer(const Json& value, const std::string& place, int64_t low, int64_t high) {
  if (!value.is_number_integer() && !IsLongInteger(value))
    Fail(place, "expected an integer, found " + Shown(value));
  bool inRange = false;
  int64_t number = 0;
  if (value.is_number_unsigned()) {
    uint64_t u = value.get<uint64_t>();
    inRange = u <= static_cast<uint64_t>(high);
    if (inRange) number = static_cast<int64_t>(u);
  } else if (value.is_number_integer()) {
    number = value.get<int64_t>();
    inRange = number <= high;
  }
  if (!inRange || number < low)
    Fail(place, Shown(value) + " is out of range (" + std::to_string(low) + " to " +
                    std::to_string(high) + ")");
  return number;
}

double Number(const Json& value, const std::string& place) {
  // An integer literal beyond 64 bits is still within a double: the reader refuses any other.
  if (IsLongInteger(value)) return std::strtod(LongIntegerDigits(value).c_str(), nullptr);
  if (!value.is_number()) Fail(place, "expected a number, found " + Shown(value));
  return value.get<double>();
}

bool Bool(const Json& value, const std::string& place) {
  if (!value.is_boolean()) Fail(place, "expected true or false, found " + Shown(value));
  return value.get<bool>();
}

void ExpectObject(const Json& value, const std::string& place) {
  if (!value.is_object()) Fail(place, "expected an object, found " + Shown(value));
}

// The place of a field: "steps[2].args" from "steps[2]" and "args".
std::string Field(const std::string& place, const std::string& key) {
  return (place.empty() ? "" : place + ".") + ShownName(key);
}

// An argument or variable value: a string, an integer, a number with a fraction or exponent,
// {"object": LABEL}, or null.
ArgValue Argument(const Json& value, const std::string& place) {
  switch (value.type()) {
    case Json::value_t::null:
      return ArgValue::Null();
    case Json::value_t::string:
      return ArgValue::String(Bytes(value, place));
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::binary:
      return ArgValue::Integer(static_cast<int32_t>(Integer(
          value, place, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
    case Json::value_t::number_float:
      return ArgValue::Real(value.get<double>());
    case Json::value_t::object:
      if (value.size() == 1 && value.contains("object"))
        return ArgValue::Object(Bytes(value["object"], place + ".object"));
      break;
    default:
      break;
  }
  Fail(place,
       "an argument is a string, a number, null or {\"object\": LABEL}, not " + Shown(value));
}

ChannelConfig Channel(const Json& value, const std::string& place) {
  ExpectObject(value, place);
  ChannelConfig config;
  for (const auto& item : value.items()) {
    const std::string& key = item.key();
    const Json& field = item.value();
    std::string at = Field(place, key);
    if (key == "axes") {
      ExpectObject(field, at);
      config.axes.clear();
      for (const auto& axis : field.items())
        config.axes.emplace_back(
            Bytes(Json(axis.key()), at),
            static_cast<int32_t>(Integer(axis.value(), Field(at, axis.key()),
                                         std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max())));
    } else if (key == "transformations") {
      if (!field.is_array()) Fail(at, "expected an array of names");
      config.transformations.clear();
      for (std::size_t i = 0; i < field.size(); ++i)
        config.transformations.push_back(Bytes(field[i], at + "[" + std::to_string(i) + "]"));
    } else if (key == "toolLength") {
      if (field.is_null())
        config.toolLength.reset();
      else
        config.toolLength = Number(field, at);
    } else if (key == "toolAxisZ") {
      config.toolAxisZ = static_cast<int32_t>(Integer(
          field, at, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    } else if (key == "controllerState") {
      config.controllerState = Bool(field, at);
    } else if (key == "variableTable") {
      config.variableTable = Bool(field, at);
    } else if (key == "variables") {
      ExpectObject(field, at);
      for (const auto& variable : field.items())
        config.variables.emplace_back(Bytes(Json(variable.key()), at),
                                      Argument(variable.value(), Field(at, variable.key())));
    } else if (key == "toolAxisObject") {
      config.toolAxisObject =
          static_cast<uint32_t>(Integer(field, at, 0, std::numeric_limits<uint32_t>::max()));
    } else if (key == "checkToolAxisObject") {
      config.checkToolAxisObject = static_cast<int32_t>(Integer(
          field, at, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    } else {
      Fail(place, "unknown channel field " + Quoted(key) +
                      " (known: axes, transformations, toolLength, toolAxisZ, controllerState, "
                      "variableTable, variables, toolAxisObject, checkToolAxisObject)");
    }
  }
  return config;
}

// {"failAllocations": [K, ...], "nullOut": I}, or null for a plain call.
ExportCall Export(const Json& value, const std::string& place, int outParameters) {
  ExportCall call;
  if (value.is_null()) return call;
  ExpectObject(value, place);
  for (const auto& item : value.items()) {
    std::string at = Field(place, item.key());
    if (item.key() == "failAllocations") {
      if (!item.value().is_array()) Fail(at, "expected an array of allocation numbers");
      if (item.value().size() > 64) Fail(at, "at most 64 allocations can be made to fail");
      for (std::size_t i = 0; i < item.value().size(); ++i)
        call.failAllocations.push_back(Integer(item.value()[i], at + "[" + std::to_string(i) + "]",
                                               1, std::numeric_limits<int64_t>::max()));
    } else if (item.key() == "nullOut") {
      call.nullOut = static_cast<int>(Integer(item.value(), at, 0, outParameters - 1));
    } else {
      Fail(place, "unknown field " + Quoted(item.key()) + " (known: failAllocations, nullOut)");
    }
  }
  return call;
}

struct StepName {
  const char* key;
  Step::Kind kind;
};

constexpr StepName kStepNames[] = {
    {"command", Step::Kind::kCommand},
    {"method", Step::Kind::kMethod},
    {"hasMethod", Step::Kind::kHasMethod},
    {"queryMethod", Step::Kind::kQueryMethod},
    {"configureVariableTable", Step::Kind::kConfigureVariableTable},
    {"createState", Step::Kind::kCreateState},
    {"block", Step::Kind::kBlock},
    {"expr", Step::Kind::kExpr},
    {"createMachineObjects", Step::Kind::kCreateMachineObjects},
    {"createChannelObjects", Step::Kind::kCreateChannelObjects},
};

// The steps that act on a channel, and so take "channel".
bool UsesChannel(Step::Kind kind) {
  return kind == Step::Kind::kCommand || kind == Step::Kind::kConfigureVariableTable ||
         kind == Step::Kind::kCreateState;
}

Step ReadStep(const Json& value, const std::string& place, int channels) {
  ExpectObject(value, place);
  // First the operation key: exactly one of the step names.
  const StepName* found = nullptr;
  for (const StepName& name : kStepNames) {
    if (!value.contains(name.key)) continue;
    if (found)
      Fail(place,
           std::string("a step has one operation, found both ") + found->key + " and " + name.key);
    found = &name;
  }
  if (!found) {
    std::string keys;
    for (const auto& item : value.items()) {
      if (keys.size() >= kExcerptBytes) {
        keys += ", ...";
        break;
      }
      keys += (keys.empty() ? "" : ", ") + ShownName(item.key());
    }
    Fail(place, "unknown step {" + keys +
                    "} (known: command, method, hasMethod, queryMethod, configureVariableTable, "
                    "createState, block, expr, createMachineObjects, createChannelObjects)");
  }

  Step step;
  step.kind = found->kind;
  const Json& operand = value[found->key];
  std::string at = place + "." + found->key;
  auto expectNull = [&] {
    if (!operand.is_null()) Fail(at, "expected null, found " + Shown(operand));
  };
  switch (step.kind) {
    case Step::Kind::kCommand:
    case Step::Kind::kMethod:
    case Step::Kind::kHasMethod:
      step.name = Bytes(operand, at);
      break;
    case Step::Kind::kBlock:
    case Step::Kind::kExpr:
      step.text = Bytes(operand, at);
      break;
    case Step::Kind::kQueryMethod:
    case Step::Kind::kConfigureVariableTable:
    case Step::Kind::kCreateState:
      expectNull();
      break;
    case Step::Kind::kCreateMachineObjects:
      step.exportCall = Export(operand, at, 3);
      break;
    case Step::Kind::kCreateChannelObjects:
      step.exportCall = Export(operand, at, 1);
      break;
  }

  // Then the step's other fields.
  for (const auto& item : value.items()) {
    const std::string& key = item.key();
    if (key == found->key) continue;
    std::string field = Field(place, key);
    if (key == "channel" && UsesChannel(step.kind)) {
      step.channel = static_cast<int>(Integer(item.value(), field, 0, INT32_MAX));
      if (step.channel >= channels)
        Fail(field, "there is no channel " + std::to_string(step.channel) + "; the machine has " +
                        std::to_string(channels) + (channels == 1 ? " channel" : " channels") +
                        ", numbered from 0");
    } else if (key == "args" && step.kind == Step::Kind::kCommand) {
      if (!item.value().is_array()) Fail(field, "expected an array of arguments");
      for (std::size_t i = 0; i < item.value().size(); ++i)
        step.args.push_back(Argument(item.value()[i], field + "[" + std::to_string(i) + "]"));
    } else if (key == "args" && step.kind == Step::Kind::kMethod) {
      step.methodArgs = Argument(item.value(), field);
    } else if (key == "resultSlot" && step.kind == Step::Kind::kMethod) {
      step.resultSlot = Argument(item.value(), field);
    } else {
      Fail(place, "unknown field " + Quoted(key) + " in a " + found->key + " step");
    }
  }
  return step;
}

void Read(const Json& document, Scenario& scenario) {
  ExpectObject(document, "");
  for (const auto& item : document.items())
    if (item.key() != "channels" && item.key() != "steps")
      Fail("", "unknown field " + Quoted(item.key()) + " (a scenario has channels and steps)");

  if (document.contains("channels")) {
    const Json& channels = document["channels"];
    if (!channels.is_array()) Fail("channels", "expected an array of channels");
    for (std::size_t i = 0; i < channels.size(); ++i)
      scenario.channels.push_back(Channel(channels[i], "channels[" + std::to_string(i) + "]"));
    if (scenario.channels.empty()) Fail("channels", "a machine has at least one channel");
  } else {
    scenario.channels.emplace_back();
  }

  if (!document.contains("steps")) Fail("", "a scenario needs a steps array");
  const Json& steps = document["steps"];
  if (!steps.is_array()) Fail("steps", "expected an array of steps");
  int channelCount = static_cast<int>(scenario.channels.size());
  for (std::size_t i = 0; i < steps.size(); ++i)
    scenario.steps.push_back(ReadStep(steps[i], "steps[" + std::to_string(i) + "]", channelCount));
}

// nlohmann's texts start with a bracketed identifier; people need only the rest.
std::string WithoutTag(const std::string& text) {
  std::size_t end = text.find("] ");
  return text.size() > 0 && text[0] == '[' && end != std::string::npos ? text.substr(end + 2)
                                                                       : text;
}

// "line L, column C" of the byte at `offset`, counted as nlohmann counts them: lines end at line
// feeds, columns are bytes from 1.
std::string LineAndColumn(std::string_view bytes, std::size_t offset) {
  std::size_t line = 1, start = 0;
  for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ++line;
      start = i + 1;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(offset - start + 1);
}

// The file's bytes as the stream that nlohmann's reader takes them from, one at a time: how many
// it has taken tells the builder where the reader is.
class ByteStream : public std::streambuf {
 public:
  explicit ByteStream(std::string_view bytes) {
    char* begin = const_cast<char*>(bytes.data());  // read only: a stream buffer has no const form
    setg(begin, begin, begin + bytes.size());
  }
  std::size_t Taken() const { return static_cast<std::size_t>(gptr() - eback()); }
};

// Builds the document from nlohmann's reader, through its SAX interface, and refuses while reading
// what a scenario file must not hold, each with its place: nesting deeper than kMaxDepth, a key
// given twice in one object, a number beyond a double, a NUL byte. The document is built on a
// stack of its open arrays and objects, never by recursion, and a message quotes at most an
// excerpt of a token.
class DocumentBuilder {
 public:
  // `bytes` is the whole file; the reader is given bytes[0, end): up to the first NUL byte, which
  // nlohmann would take for the end of the text.
  DocumentBuilder(std::string_view bytes, std::size_t end, const ByteStream& stream)
      : bytes_(bytes), end_(end), stream_(stream) {}

  bool null() { return Add(Json(nullptr)); }
  bool boolean(bool value) { return Add(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return Add(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return Add(Json(value)); }
  bool number_float(Json::number_float_t value, const std::string& text) {
    // nlohmann reads an integer literal beyond 64 bits as a double; here it stays an integer.
    if (text.find_first_of(".eE") == std::string::npos) return Add(LongInteger(text));
    return Add(Json(value));
  }
  bool string(std::string& value) { return Add(Json(std::move(value))); }
  bool binary(Json::binary_t&) { return false; }  // binary formats only
  bool start_object(std::size_t) { return Open(Json::object()); }
  bool start_array(std::size_t) { return Open(Json::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(std::string& key) {
    Frame& top = open_.back();
    if (!top.keys.insert(key).second)
      return Refuse(KeyStart(stream_.Taken() - 1), Quoted(key) + " is given twice in one object");
    top.key = std::move(key);
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t read, const std::string& token, const Exception& e) {
    // The reader came to the end of what it was given, and the file goes on with a NUL byte.
    if (read > end_ && end_ < bytes_.size()) return RefuseNul();
    constexpr int kNumberOverflow = 406;
    if (e.id == kNumberOverflow) {
      Excerpt number;
      number.Add(token, true);
      std::string path = Path();
      error_ = (path.empty() ? "" : path + ": ") + number.Text() +
               " is out of range (beyond the range of a double)";
      return false;
    }
    // A syntax error, with nlohmann's line and column; the token that it quotes, which may be
    // a whole string, is cut to an excerpt and its bytes escaped.
    std::string message = WithoutTag(e.what());
    std::string quoted = "; last read: '" + token + "'";
    std::size_t at = message.find(quoted);
    if (at != std::string::npos) {
      std::string shown = token.size() <= kExcerptBytes
                              ? Escaped(token)
                              : Escaped(std::string_view(token).substr(0, kExcerptBytes)) + "...";
      message.replace(at, quoted.size(), "; last read: '" + shown + "'");
    }
    error_ = "malformed JSON: " + message;
    return false;
  }

  // After the reader: false with the message when it stopped at a mistake, or when the file holds
  // a NUL byte after a whole document.
  bool Finish(bool parsed) {
    if (parsed && end_ < bytes_.size()) return RefuseNul();
    return parsed;
  }
  Json& Document() { return document_; }
  const std::string& Error() const { return error_; }

 private:
  struct Frame {
    Json* value;
    std::string key;  // an object's last key, whose value comes or came last
    std::unordered_set<std::string> keys;
  };

  // The value into the open array or object, or as the document. Where it is stays valid while
  // it is open, since nothing is added to its parent before it closes.
  Json& Put(Json value) {
    if (open_.empty()) return document_ = std::move(value);
    Frame& top = open_.back();
    if (top.value->is_array())
      return top.value->get_ref<Json::array_t&>().emplace_back(std::move(value));
    // key() has found the key new; the map's own emplace would search the whole object for it.
    Json::object_t& object = top.value->get_ref<Json::object_t&>();
    return static_cast<Json::object_t::Container&>(object)
        .emplace_back(top.key, std::move(value))
        .second;
  }

  bool Add(Json value) {
    Put(std::move(value));
    return true;
  }

  bool Open(Json container) {
    // The bracket is the last byte that the reader took.
    if (open_.size() == kMaxDepth)
      return Refuse(stream_.Taken() - 1,
                    "nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    open_.push_back({&Put(std::move(container)), {}, {}});
    return true;
  }

  bool Close() {
    open_.pop_back();
    return true;
  }

  bool Refuse(std::size_t offset, const std::string& what) {
    error_ = LineAndColumn(bytes_, offset) + ": " + what;
    return false;
  }

  bool RefuseNul() {
    return Refuse(end_, "a NUL byte, which JSON text does not hold (a string writes it \\u0000)");
  }

  // Where the key that ends with the quote at `closing` starts: at the quote before it that no
  // odd run of backslashes escapes.
  std::size_t KeyStart(std::size_t closing) const {
    for (std::size_t at = closing; at-- > 0;) {
      if (bytes_[at] != '"') continue;
      std::size_t slashes = 0;
      while (slashes < at && bytes_[at - slashes - 1] == '\\') ++slashes;
      if (slashes % 2 == 0) return at;
    }
    return closing;
  }

  // The place of the value being read, in the form of the checks' places ("steps[2].args[0]"):
  // in each open array below the top one, the last element is the open one; in the top one, the
  // value being read comes next.
  std::string Path() const {
    std::string path;
    for (const Frame& frame : open_) {
      if (frame.value->is_array()) {
        std::size_t index = frame.value->size() - (&frame == &open_.back() ? 0 : 1);
        path += "[" + std::to_string(index) + "]";
      } else {
        path = Field(path, frame.key);
      }
    }
    return path;
  }

  std::string_view bytes_;
  std::size_t end_;
  const ByteStream& stream_;
  Json document_;
  std::vector<Frame> open_;
  std::string error_;
};

}  // namespace

bool ReadScenario(std::string_view bytes, Scenario& scenario, std::string& error) {
  scenario = Scenario();
  std::size_t end = std::min(bytes.find('\0'), bytes.size());
  ByteStream stream(bytes.substr(0, end));
  std::istream in(&stream);
  DocumentBuilder builder(bytes, end, stream);
  if (!builder.Finish(Json::sax_parse(in, &builder))) {
    error = builder.Error();
    return false;
  }
  try {
    Read(builder.Document(), scenario);
  } catch (const ScenarioError& e) {
    error = e.what();
    return false;
  } catch (const Json::exception& e) {
    error = WithoutTag(e.what());
    return false;
  }
  return true;
}

}  // namespace Halvo::Conformance
