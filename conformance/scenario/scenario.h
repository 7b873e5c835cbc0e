// Scenario files: the channels of a simulated machine and the steps that drive the plug-in on it.
// A file is read and checked as a whole before anything runs, so a mistake in step 9 costs no
// half-run machine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim.h"

namespace Halvo::Conformance {

// How an export is called: which host allocations of the call fail (the k-th, counting from 1 at
// the start of the call), and which out-parameter is passed as a null pointer (-1: none).
struct ExportCall {
  std::vector<int64_t> failAllocations;
  int nullOut = -1;
};

struct Step {
  enum class Kind {
    kCommand,
    kMethod,
    kHasMethod,
    kQueryMethod,
    kConfigureVariableTable,
    kCreateState,
    kBlock,
    kExpr,
    kCreateMachineObjects,
    kCreateChannelObjects,
  };
  Kind kind = Kind::kBlock;
  int channel = 0;
  std::string name;                        // command or method name
  std::string text;                        // block or expression text
  std::vector<Halvo::Sim::ArgValue> args;  // command arguments
  Halvo::Sim::ArgValue methodArgs = Halvo::Sim::ArgValue::Object("args");
  Halvo::Sim::ArgValue resultSlot;
  ExportCall exportCall;
};

struct Scenario {
  std::vector<Halvo::Sim::ChannelConfig> channels;  // at least one
  std::vector<Step> steps;
};

// Reads a scenario from the file's bytes. False with a message for people (the place in the file
// and what is wrong with it) for malformed JSON, a NUL byte, nesting deeper than 64 levels or a
// key given twice in one object (these three with their line and column), an unknown step or
// field, a value of the wrong form, an integer out of its field's range (a literal of any size),
// a string with a character above U+00FF, or a channel that does not exist. The message quotes a
// bad value or token by its first few dozen bytes, and every byte of a key or token as the host
// side shows bytes (escaped); the caller adds the file's name.
bool ReadScenario(std::string_view bytes, Scenario& scenario, std::string& error);

}  // namespace Halvo::Conformance
