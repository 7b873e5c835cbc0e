// The host calls that the plug-in makes for a program, recorded once and replayed without
// parsing: the replay is the host's share of a parse, measured alone.
//
// What is replayed is every call on a host object as the trace shows it, in the plug-in's order,
// with the same arguments, each reference going with the call that consumes it: the provider and
// both factories at the start of a block, every factory call, every target call, and for a
// command with a value the argument list that is created (class-level host allocation), filled
// under "Value" with RegisterMapArgument, passed on and released. The arguments are ready made:
// a name is a host string made when the tape was recorded.
//
// What the replay leaves out is the plug-in's own work, also where it calls a host library for
// it: scanning and parsing, the copy of the text (its host allocation included), the names that
// it makes for its calls, the reset of its error message and the message of a rejected block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <velbrook.h>

#include "minimal_host.h"

namespace Bench {

struct TapeCall {
  enum Kind : uint8_t {
    kBeginBlock,
    kEndBlock,      // flag: rejected; first, second: the value and node slots used
    kIntegerValue,  // integer; result: value slot
    kRealValue,     // number; result: value slot
    kConstant,      // first: value slot; result: node slot
    kVariable,      // name; result: node slot
    kUnary,         // first: operand; integer: op; result
    kBinary,        // first, second: operands; integer: op; result
    kBlockLabel,    // name
    kBlockDelete,   // integer: level
    kCommand,       // name; flag; no list
    kValueCommand,  // name; flag; first: the node registered as "Value" in a new list
    kAssignment,    // first: parameter, second: value
  };
  Kind kind;
  bool flag = false;
  uint32_t name = 0;  // index into HostTape::names
  int32_t first = 0;
  int32_t second = 0;
  int32_t result = 0;
  union {
    int32_t integer;
    double number;
  };
};

struct HostTape {
  std::vector<TapeCall> calls;
  std::vector<HostString> names;
  // The most value and node slots that one block uses.
  int32_t valueSlots = 0;
  int32_t nodeSlots = 0;
  int64_t blocks = 0;
  int64_t rejected = 0;
  int64_t argumentLists = 0;
};

// Parses every line once through a recording host and returns the tape of its host calls.
HostTape RecordHostCalls(Halvo::Tolv::IProgramParser& parser, const std::vector<HostString>& lines);

// Replays the tape into the host, which receives what it received from the parse.
class TapePlayer {
 public:
  TapePlayer(const HostTape& tape, MinimalHost& host);
  void Play();

 private:
  const HostTape& tape_;
  MinimalHost& host_;
  std::vector<SmartPointer<INCValue>> values_;
  std::vector<SmartPointer<INCObjectExpression>> nodes_;
  // The factories of the current block, as the plug-in's parse state holds them.
  SmartPointer<ValueFactory> heldValues_;
  SmartPointer<ExpressionFactory> heldExpressions_;
};

}  // namespace Bench
