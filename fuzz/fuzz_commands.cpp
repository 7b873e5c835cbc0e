// The exports, the commands, the method and the controller state, driven by a small script: one
// line a setting of the channel or an operation, words separated by blanks, "…" for a word with
// blanks or any other bytes. Unknown lines are skipped.
//
//   the channel's answers:  axis NAME INDEX | transformation NAME | tool LENGTH | toolaxisz N
//                           nostate | notable | variable NAME VALUE | toolobject VALUE CHECK
//   the exports' memory:    failmachine K | failchannel K | exhaustmachine K | exhaustchannel K
//   the operations:         command NAME VALUE... | method NAME [ARG [SLOT]] | has NAME
//                           query NAME | configure | createstate [install]
//   the next one's memory:  fail K | exhaust K
//
// fail K makes the K-th host allocation of the call fail, exhaust K that one and every later one.
// A VALUE is null, object (a host object that is no value), an integer, a real, or else a string
// (always so when quoted); a SLOT of none passes no result slot; createstate install makes the new
// state the channel's. Every call returns a status of the contract with the error slot as the
// contract leaves it, or lets the host's std::bad_alloc pass; after each the plug-in holds
// nothing, and once the host has gone every host block is back.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "exports/exports.h"
#include "frame/generation.h"
#include "fuzz/fuzz_support.h"

namespace {

using Halvo::Sim::ArgValue;
using Halvo::Sim::ChannelConfig;
using Halvo::Tolv::IControllerState;
namespace Generation = Halvo::TolvStandard::Generation;

struct Word {
  std::string text;
  bool quoted = false;
};
using Line = std::vector<Word>;

std::vector<Line> ReadScript(std::string_view script) {
  std::vector<Line> lines(1);
  std::size_t i = 0;
  while (i < script.size() && lines.size() <= 64) {
    const char c = script[i];
    if (c == '\n') {
      lines.emplace_back();
      ++i;
    } else if (c == ' ') {
      ++i;
    } else {
      const bool quoted = c == '"';
      const std::size_t from = quoted ? i + 1 : i;
      std::size_t end = script.find_first_of(quoted ? "\"\n" : " \n", from);
      if (end == std::string_view::npos) end = script.size();
      lines.back().push_back({std::string(script.substr(from, end - from)), quoted});
      i = quoted && end < script.size() && script[end] == '"' ? end + 1 : end;
    }
  }
  return lines;
}

bool ReadInteger(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty() || text.find_first_not_of("+-0123456789") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && end == text.c_str() + text.size() && value >= low && value <= high;
}

ArgValue ValueOf(const Word& word) {
  if (!word.quoted) {
    if (word.text == "null") return ArgValue::Null();
    if (word.text == "object") return ArgValue::Object("object");
    long long integer = 0;
    if (ReadInteger(word.text, INT32_MIN, INT32_MAX, integer)) {
      return ArgValue::Integer(static_cast<int32_t>(integer));
    }
    char* end = nullptr;
    const double real = std::strtod(word.text.c_str(), &end);
    if (!word.text.empty() && end == word.text.c_str() + word.text.size()) {
      return ArgValue::Real(real);
    }
  }
  return ArgValue::String(word.text);
}

std::string WordAt(const Line& line, std::size_t i) {
  return i < line.size() ? line[i].text : "";
}
long long IntegerAt(const Line& line, std::size_t i, long long low, long long high) {
  long long value = 0;
  return ReadInteger(WordAt(line, i), low, high, value) ? value : 0;
}

// fail K: the K-th allocation fails; exhaust K: that one and every later one.
Fuzz::Failure FailureAt(const Line& line, bool lasting) {
  return {IntegerAt(line, 1, 0, 64), lasting};
}

ChannelConfig ReadChannel(const std::vector<Line>& script, Fuzz::Failure& failMachine,
                          Fuzz::Failure& failChannel) {
  ChannelConfig config;
  for (const Line& line : script) {
    const std::string key = WordAt(line, 0);
    if (key == "axis") {
      config.axes.push_back({WordAt(line, 1), static_cast<int32_t>(IntegerAt(line, 2, -99, 99))});
    } else if (key == "transformation") {
      config.transformations.push_back(WordAt(line, 1));
    } else if (key == "tool" && line.size() > 1) {
      const ArgValue length = ValueOf(line[1]);
      config.toolLength = length.kind == ArgValue::Kind::kInteger ? length.integer : length.real;
    } else if (key == "toolaxisz") {
      config.toolAxisZ = static_cast<int32_t>(IntegerAt(line, 1, INT32_MIN, INT32_MAX));
    } else if (key == "nostate") {
      config.controllerState = false;
    } else if (key == "notable") {
      config.variableTable = false;
    } else if (key == "variable" && line.size() > 2) {
      config.variables.push_back({line[1].text, ValueOf(line[2])});
    } else if (key == "toolobject") {
      config.toolAxisObject = static_cast<uint32_t>(IntegerAt(line, 1, 0, UINT32_MAX));
      config.checkToolAxisObject = static_cast<int32_t>(IntegerAt(line, 2, INT32_MIN, INT32_MAX));
    } else if (key == "failmachine" || key == "exhaustmachine") {
      failMachine = FailureAt(line, key == "exhaustmachine");
    } else if (key == "failchannel" || key == "exhaustchannel") {
      failChannel = FailureAt(line, key == "exhaustchannel");
    }
  }
  return config;
}

// The plug-in's objects, deleted by the host as it owns them.
struct Objects {
  Halvo::Tolv::IProgramParser* parser = nullptr;
  Halvo::Tolv::ICommandMapper* commands = nullptr;
  Halvo::Tolv::IMethodMapper* methods = nullptr;
  IControllerState* state = nullptr;
  std::vector<std::unique_ptr<IControllerState>> made;
  bool complete = false;  // both registries were made without a failed allocation
  ~Objects() {
    delete parser;
    delete commands;
    delete methods;
    delete state;
  }
};

// A message of the table, with its placeholder filled by what the call named.
bool IsMessage(const std::string& message, const std::string& text) {
  const std::size_t hole = text.find("%s");
  if (hole == std::string::npos) return message == text;
  return message.size() >= text.size() - 2 && message.compare(0, hole, text, 0, hole) == 0 &&
         message.compare(message.size() - (text.size() - hole - 2), std::string::npos, text,
                         hole + 2) == 0;
}

// The messages with which each command may fail, in the later generation.
bool IsCommandFailure(const std::string& command, const std::string& message) {
  std::vector<const char*> texts = {"Wrong argument count in command.",
                                    "An argument has the wrong type."};
  if (command == "SetJointValue") {
    texts.push_back("There is no registered axis with the name '%s'.");
    texts.push_back("Internal error.");
  } else if (command == "SetOriginDisplacement") {
    texts.push_back("Internal error.");
  } else if (command == "ActivateToolCorrection") {
    texts.push_back("Internal error.");
    texts.push_back("A tool without a defined length was initialized.");
    texts.push_back("Invalid transformation! There is no transformation by the name of '%s'.");
  }
  for (const char* text : texts) {
    if (IsMessage(message, text)) return true;
  }
  return false;
}

bool IsCommandName(const std::string& name) {
  return name == "SetJointValue" || name == "SetOriginDisplacement" ||
         name == "SuspendOriginDisplacement" || name == "ActivateToolCorrection";
}

// The name as a C string reaches a message: up to its first NUL.
std::string AsCString(const std::string& name) {
  return name.substr(0, name.find('\0'));
}

void RunCommand(Halvo::Sim::Host& host, Objects& objects, Halvo::Tolv::NCChannel* channel,
                const Line& line, Fuzz::Failure failing) {
  if (!objects.commands) return;
  const std::string name = WordAt(line, 1);
  std::vector<ArgValue> arguments;
  for (std::size_t i = 2; i < line.size(); ++i) arguments.push_back(ValueOf(line[i]));
  Fuzz::HostText hostName(name);
  Fuzz::HostText message("(host)");
  int32_t errorCode = -1;
  int32_t status = -1;
  auto table = host.MakeArgumentTable(arguments);
  const Fuzz::Attempt attempt = Fuzz::Try(failing, [&] {
    status =
        objects.commands->ExecuteCommand(hostName.Get(), table, channel, errorCode, message.Get());
  });
  table = nullptr;
  if (attempt.threw) return;
  const std::string text(message.View());
  const bool known = IsCommandName(name);
  if (status == 3) {
    Fuzz::Expect(!known || !objects.complete, "a registered command is unknown", name);
    Fuzz::Expect(
        errorCode == 0 && text == "Unknown command ('" + AsCString(name) + "') was encountered.",
        "slot after an unknown command", text);
    return;
  }
  Fuzz::Expect(known && (status == 0 || status == 2), "ExecuteCommand status",
               name + ": " + std::to_string(status));
  if (status == 0) {
    Fuzz::Expect(errorCode == -1 && text == "(host)", "slot after a command's success", text);
  } else if (Generation::kFailedCallIsInternalError) {
    Fuzz::Expect(errorCode == 0 && text == "Internal error.", "slot after a failed command", text);
  } else if (name == "SuspendOriginDisplacement" && errorCode == -1) {
    Fuzz::Expect(text == "(host)", "slot after an unknown transformation", text);
  } else {
    Fuzz::Expect(errorCode == 0 && IsCommandFailure(name, text), "slot after a failed command",
                 name + ": " + text);
  }
}

void RunMethod(Halvo::Sim::Host& host, Objects& objects, const Line& line, Fuzz::Failure failing) {
  if (!objects.methods) return;
  const std::string name = WordAt(line, 1);
  Fuzz::HostText hostName(name);
  Fuzz::HostText message("(host)");
  int32_t errorCode = -1;
  int32_t status = -1;
  auto arguments = host.MakeObject(line.size() > 2 ? ValueOf(line[2]) : ArgValue::Null());
  const bool noSlot = WordAt(line, 3) == "none";
  auto slot = host.MakeObject(line.size() > 3 && !noSlot ? ValueOf(line[3]) : ArgValue::Null());
  const Halvo::Tolv::INCObject* before = slot.get();
  const Fuzz::Attempt attempt = Fuzz::Try(failing, [&] {
    status = objects.methods->ExecuteMethod(hostName.Get(), arguments, host.Environment(),
                                            noSlot ? nullptr : &slot, errorCode, message.Get());
  });
  if (attempt.threw) return;
  const std::string text(message.View());
  const bool known = name == "ResetControllerState";
  if (status == 0) {
    Fuzz::Expect(known, "an unknown method ran", name);
    Fuzz::Expect(!slot && errorCode == -1 && text == "(host)", "after a method's success", text);
  } else {
    Fuzz::Expect(status == 2 && (!known || !objects.complete), "ExecuteMethod status",
                 name + ": " + std::to_string(status));
    Fuzz::Expect(slot.get() == before, "the result slot after an unknown method");
    Fuzz::Expect(
        errorCode == 0 && text == "An unknown method ('" + AsCString(name) + "') was encountered.",
        "slot after an unknown method", text);
  }
}

void RunOnce(std::string_view bytes) {
  const std::vector<Line> script = ReadScript(bytes);
  Fuzz::Failure failMachine;
  Fuzz::Failure failChannel;
  const ChannelConfig config = ReadChannel(script, failMachine, failChannel);

  Halvo::Sim::Host host;
  Halvo::Tolv::NCChannel* channel = host.AddChannel(config);
  Objects objects;
  int32_t status = -1;
  Fuzz::Attempt attempt = Fuzz::Try(failMachine, [&] {
    status = CreateMachineObjects(&objects.parser, &objects.commands, &objects.methods);
  });
  const bool all = objects.parser && objects.commands && objects.methods;
  Fuzz::Expect(attempt.threw || status == (all ? 0 : 4), "CreateMachineObjects",
               std::to_string(status));
  objects.complete = !attempt.threw && attempt.failed == 0;
  Fuzz::Expect(!objects.complete || status == 0, "CreateMachineObjects without a failure",
               std::to_string(status));
  attempt = Fuzz::Try(failChannel, [&] { status = CreateChannelObjects(&objects.state); });
  Fuzz::Expect(status == (objects.state ? 0 : 4) && (objects.state || attempt.failed > 0),
               "CreateChannelObjects", std::to_string(status));
  host.SetControllerState(0, objects.state);
  Fuzz::ExpectAudit(host, "");

  Fuzz::Failure failing;
  for (const Line& line : script) {
    const std::string key = WordAt(line, 0);
    if (key == "fail" || key == "exhaust") {
      failing = FailureAt(line, key == "exhaust");
      continue;
    }
    if (key == "command") {
      RunCommand(host, objects, channel, line, failing);
    } else if (key == "method") {
      RunMethod(host, objects, line, failing);
    } else if ((key == "has" || key == "query") && objects.methods) {
      Fuzz::HostText name(WordAt(line, 1));
      if (key == "has") {
        const bool has = objects.methods->HasMethod(name.Get());
        Fuzz::Expect(!has || WordAt(line, 1) == "ResetControllerState", "HasMethod");
        Fuzz::Expect(has || WordAt(line, 1) != "ResetControllerState" || !objects.complete,
                     "HasMethod");
      } else {
        Fuzz::Expect(!objects.methods->QueryMethod(name.Get(), 0, nullptr), "QueryMethod");
      }
    } else if (key == "configure" && objects.state) {
      const int32_t configured = objects.state->ConfigureVariableTable(channel);
      Fuzz::Expect(configured == (config.variableTable ? 0 : 2), "ConfigureVariableTable",
                   std::to_string(configured));
    } else if (key == "createstate" && objects.state) {
      IControllerState* made = nullptr;
      attempt = Fuzz::Try(failing, [&] { made = objects.state->CreateState(); });
      Fuzz::Expect(made || attempt.failed > 0, "CreateState gave no state");
      if (made) objects.made.emplace_back(made);
      if (made && WordAt(line, 1) == "install") host.SetControllerState(0, made);
    }
    failing = {};
    Fuzz::ExpectAudit(host, "");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int64_t live = Halvo::Tolv::Standin::LiveBlocks();
  RunOnce(std::string_view(reinterpret_cast<const char*>(data), size));
  const int64_t after = Halvo::Tolv::Standin::LiveBlocks();
  Fuzz::Expect(after == live, "live blocks",
               std::to_string(live) + " before the input, " + std::to_string(after) + " after");
  return 0;
}
