/*
 * Turns the JSON text of a scenario into a Scenario, checking each value on the way. ReadScenario
 * parses the text, then Read walks it through Channel and ReadStep down to small typed readers
 * such as Bytes and Integer. Each reader is given the path of its value, and a mistake goes
 * through Fail, whose exception ReadScenario catches and returns as a message. Channels are read
 * before steps, because a step's channel number is checked against their count. Unknown fields are
 * errors, so a misspelt key cannot silently leave a default in force.
 */
#include "scenario.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "json_lines.h"

namespace Halvo::Conformance {

namespace {

using Halvo::Sim::ArgValue;
using Halvo::Sim::ChannelConfig;

// A mistake in the file, with the place where it was found ("steps[2].args[0]").
struct ScenarioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An empty place means the document itself, and the message then stands alone. Being noreturn lets
// Argument end in a call to Fail with no value to return.
[[noreturn]] void Fail(const std::string& place, const std::string& what) {
  throw ScenarioError(place.empty() ? what : place + ": " + what);
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// Each code point of the JSON string becomes one byte, so U+00E9 gives 0xE9, while U+20AC is
// refused and named in the message.
std::string Bytes(const Json& value, const std::string& place) {
  if (!value.is_string()) Fail(place, "expected a string, found " + value.dump());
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

// Both bounds are inclusive, and high must not be negative, because it is cast to unsigned below.
// A number written with a fraction or exponent, such as 1.0, is refused even when its value is
// whole.
int64_t Integer(const Json& value, const std::string& place, int64_t low, int64_t high) {
  if (!value.is_number_integer()) Fail(place, "expected an integer, found " + value.dump());
  bool inRange = false;
  int64_t number = 0;
  // nlohmann parses non-negative integers as unsigned and negative ones as signed. Comparing
  // before the cast keeps 18446744073709551615 from turning into -1 and passing a range that
  // allows it.
  if (value.is_number_unsigned()) {
    uint64_t u = value.get<uint64_t>();
    inRange = u <= static_cast<uint64_t>(high);
    if (inRange) number = static_cast<int64_t>(u);
  } else {
    number = value.get<int64_t>();
    inRange = number <= high;
  }
  // number is still 0 when an unsigned value was too large, so inRange has to be tested as well as
  // low.
  if (!inRange || number < low)
    Fail(place, value.dump() + " is out of range (" + std::to_string(low) + " to " +
                    std::to_string(high) + ")");
  return number;
}

// Integers are accepted here too: 5 is read as 5.0.
double Number(const Json& value, const std::string& place) {
  if (!value.is_number()) Fail(place, "expected a number, found " + value.dump());
  return value.get<double>();
}

bool Bool(const Json& value, const std::string& place) {
  if (!value.is_boolean()) Fail(place, "expected true or false, found " + value.dump());
  return value.get<bool>();
}

void ExpectObject(const Json& value, const std::string& place) {
  if (!value.is_object()) Fail(place, "expected an object, found " + value.dump());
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
      // The spelling picks the type: 10 is an Integer, 10.0 and 1e1 are Reals. An integer outside
      // 32 bits, such as 2147483648, is an error and does not fall back to a Real.
      return ArgValue::Integer(static_cast<int32_t>(Integer(
          value, place, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
    case Json::value_t::number_float:
      return ArgValue::Real(value.get<double>());
    case Json::value_t::object:
      // The object must have this one key and no other; otherwise it drops to the message at the
      // end, as booleans and arrays do.
      if (value.size() == 1 && value.contains("object"))
        return ArgValue::Object(Bytes(value["object"], place + ".object"));
      break;
    default:
      break;
  }
  Fail(place,
       "an argument is a string, a number, null or {\"object\": LABEL}, not " + value.dump());
}

// Starts from a default ChannelConfig, and a field that is absent keeps the value it has there.
ChannelConfig Channel(const Json& value, const std::string& place) {
  ExpectObject(value, place);
  ChannelConfig config;
  for (const auto& item : value.items()) {
    const std::string& key = item.key();
    const Json& field = item.value();
    std::string at = place + "." + key;
    if (key == "axes") {
      ExpectObject(field, at);
      // The axes given replace any default ones as a whole, so an empty object leaves the channel
      // without axes. The transformations are replaced in the same way.
      config.axes.clear();
      // Axis names are object keys, so each is wrapped in a Json to pass the same byte check as a
      // string value; variable names below are treated alike.
      for (const auto& axis : field.items())
        config.axes.emplace_back(
            Bytes(Json(axis.key()), at),
            static_cast<int32_t>(Integer(axis.value(), at + "." + axis.key(),
                                         std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max())));
    } else if (key == "transformations") {
      if (!field.is_array()) Fail(at, "expected an array of names");
      config.transformations.clear();
      for (std::size_t i = 0; i < field.size(); ++i)
        config.transformations.push_back(Bytes(field[i], at + "[" + std::to_string(i) + "]"));
    } else if (key == "toolLength") {
      // An explicit null clears the length, which differs from leaving the field out and keeping
      // the default.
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
                                      Argument(variable.value(), at + "." + variable.key()));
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
  // Null gives a plain call, and so does an empty object, since the loop then sets nothing.
  if (value.is_null()) return call;
  ExpectObject(value, place);
  for (const auto& item : value.items()) {
    std::string at = place + "." + item.key();
    if (item.key() == "failAllocations") {
      if (!item.value().is_array()) Fail(at, "expected an array of allocation numbers");
      if (item.value().size() > 64) Fail(at, "at most 64 allocations can be made to fail");
      // Allocation numbers count from 1, so 0 is refused. They are kept in the order written, with
      // duplicates left in.
      for (std::size_t i = 0; i < item.value().size(); ++i)
        call.failAllocations.push_back(Integer(item.value()[i], at + "[" + std::to_string(i) + "]",
                                               1, std::numeric_limits<int64_t>::max()));
    } else if (item.key() == "nullOut") {
      // nullOut is a zero-based index below outParameters: with 3 out parameters it may be 0, 1 or
      // 2, and with 1 only 0.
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

// A new kind of step needs an entry here, a case in the switch of ReadStep and its name in the
// list of known steps in the error text there; one that acts on a channel belongs in UsesChannel
// too.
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

// Works in two passes, because the fields a step may have depend on its operation. Looking for the
// operation first makes the order of keys irrelevant: {"args": [], "command": "X"} reads the same
// with its keys swapped.
Step ReadStep(const Json& value, const std::string& place, int channels) {
  ExpectObject(value, place);
  // First the operation key: exactly one of the step names.
  const StepName* found = nullptr;
  for (const StepName& name : kStepNames) {
    if (!value.contains(name.key)) continue;
    // The search continues after the first match so that a step naming two operations is refused;
    // stopping early would leave the second to be reported as an unknown field.
    if (found)
      Fail(place,
           std::string("a step has one operation, found both ") + found->key + " and " + name.key);
    found = &name;
  }
  if (!found) {
    std::string keys;
    for (const auto& item : value.items()) keys += (keys.empty() ? "" : ", ") + item.key();
    Fail(place, "unknown step {" + keys +
                    "} (known: command, method, hasMethod, queryMethod, configureVariableTable, "
                    "createState, block, expr, createMachineObjects, createChannelObjects)");
  }

  Step step;
  step.kind = found->kind;
  const Json& operand = value[found->key];
  std::string at = place + "." + found->key;
  // For these steps the key alone is the request. Anything but null is refused, so that an operand
  // with no effect is not mistaken for one that has some.
  auto expectNull = [&] {
    if (!operand.is_null()) Fail(at, "expected null, found " + operand.dump());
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
    std::string field = place + "." + key;
    if (key == "channel" && UsesChannel(step.kind)) {
      // The upper bound here only makes the cast to int fit. The number of channels is checked
      // next, with its own message: in a machine with 2 channels, 0 and 1 pass, 2 is told there is
      // no such channel, and -1 is already out of range.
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
      // Under a method, args is one single value, not an array as under a command; an array here
      // is refused by Argument.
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
  // Unknown names are checked before anything is read, so a file that says "step" is told of that
  // field and not of a missing steps array.
  for (const auto& item : document.items())
    if (item.key() != "channels" && item.key() != "steps")
      Fail("", "unknown field " + Quoted(item.key()) + " (a scenario has channels and steps)");

  if (document.contains("channels")) {
    const Json& channels = document["channels"];
    if (!channels.is_array()) Fail("channels", "expected an array of channels");
    for (std::size_t i = 0; i < channels.size(); ++i)
      scenario.channels.push_back(Channel(channels[i], "channels[" + std::to_string(i) + "]"));
    // Leaving channels out gives one default channel, but an empty array is an error. Together
    // these ensure at least one channel by the time steps are read.
    if (scenario.channels.empty()) Fail("channels", "a machine has at least one channel");
  } else {
    scenario.channels.emplace_back();
  }

  if (!document.contains("steps")) Fail("", "a scenario needs a steps array");
  const Json& steps = document["steps"];
  // The array must be present but may be empty, which gives a scenario with no steps.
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

}  // namespace

// The scenario is reset first, so nothing from an earlier read survives in it. After a false it
// may be partly filled and should not be used; error is set only in that case.
bool ReadScenario(std::string_view bytes, Scenario& scenario, std::string& error) {
  scenario = Scenario();
  Json document;
  try {
    document = Json::parse(bytes.begin(), bytes.end());
  } catch (const Json::exception& e) {
    // A syntax error, with its line and column; or a number beyond the range of a double.
    error = "malformed JSON: " + WithoutTag(e.what());
    return false;
  }
  // Reading has its own try block so that only failures of the parser are reported as malformed
  // JSON; a mistake found here is in a document that did parse.
  try {
    Read(document, scenario);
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
