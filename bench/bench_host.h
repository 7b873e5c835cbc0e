// What the benchmarks drive the plug-in with: the host core (sim/core.h) untraced, its objects
// from free lists outside the host allocator's accounting (so that after the first block of a
// program the allocator's count grows only by what the plug-in itself allocates), the channel
// that the commands run on, and the host calls of a program recorded once through the plug-in and
// replayed without parsing.
//
// The replay is the host's share of a parse, measured alone. What is replayed is every call on a
// host object as the trace shows it, in the plug-in's order, with the same arguments, each
// reference going with the call that consumes it: the provider and both factories at the start of
// a block, every factory call, every target call, and for a command with a value the argument list
// that is created (class-level host allocation), filled under "Value" with RegisterMapArgument,
// passed on and released. The arguments are ready made: a name is a host string made when the
// tape was recorded. What the replay leaves out is the plug-in's own work, also where it calls a
// host library for it: scanning and parsing, the copy of the text (its host allocation included),
// the names that it makes for its calls, the reset of its error message and the message of a
// rejected block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <core.h>
#include <velbrook.h>

namespace Bench {

using Halvo::Sim::ArgValue;
using Halvo::Sim::CallValue;
using Halvo::Sim::ChannelConfig;
using Halvo::Sim::HostCore;
using Halvo::Sim::HostObserver;
using Halvo::Sim::ObjectKind;
using Halvo::Tolv::ArgumentExpressionList;
using Halvo::Tolv::ArgumentTable;
using Halvo::Tolv::BlockTarget;
using Halvo::Tolv::ExpressionFactory;
using Halvo::Tolv::FactoryProvider;
using Halvo::Tolv::HostString;
using Halvo::Tolv::ICommandMapper;
using Halvo::Tolv::IMethodMapper;
using Halvo::Tolv::INCObjectExpression;
using Halvo::Tolv::INCValue;
using Halvo::Tolv::IProgramParser;
using Halvo::Tolv::RefObject;
using Halvo::Tolv::SmartPointer;
using Halvo::Tolv::ValueFactory;

// The plug-in's machine objects, made once through its export as the host makes them.
struct PluginObjects {
  IProgramParser* parser = nullptr;
  ICommandMapper* commands = nullptr;
  IMethodMapper* methods = nullptr;
};
const PluginObjects& Plugin();

// The channel of the command benchmarks: the axes X, Y, Z, W, one transformation "TOOL", a tool
// length and the variables #101 to #110. Every command leaves it as a next run finds it.
ChannelConfig BenchChannel();

// How many calls of each kind the host received: the replay of a program's host calls is checked
// against the parse that recorded them.
struct CallCounts {
  int64_t integerValues = 0;
  int64_t realValues = 0;
  int64_t constants = 0;
  int64_t variables = 0;
  int64_t unaries = 0;
  int64_t binaries = 0;
  int64_t labels = 0;
  int64_t blockDeletes = 0;
  int64_t commands = 0;
  int64_t commandsWithList = 0;
  int64_t assignments = 0;

  bool operator==(const CallCounts& other) const;
  std::string Describe() const;
};

// An observer of the core that counts the calls it hears of.
class CallCounter final : public HostObserver {
 public:
  CallCounts counts;

  void Made(RefObject*, ObjectKind) override {}
  void Held(const RefObject*) override {}
  void Call(const char* call, const RefObject* self,
            std::initializer_list<CallValue> arguments) override;
  void Returned(const CallValue&) override {}
  void Delivered(const CallValue&) override {}
};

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
    // ParseExpression: the provider's factories at the start, and the root that the plug-in
    // held from the expression before released.
    kBeginExpression,
    // flag: rejected; first, second: the value and node slots used; result: the root's node
    // slot, which the plug-in holds and hands out as the result (accepted only).
    kEndExpression,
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

// Parses every line once on a core observed by a recorder and returns the tape of its host calls.
HostTape RecordHostCalls(IProgramParser& parser, const std::vector<HostString>& lines);
// The same for ParseExpression on every text (tape.blocks counts the expressions).
HostTape RecordExpressionHostCalls(IProgramParser& parser, const std::vector<HostString>& texts);

// Replays the tape into the core, which receives what it received from the parse.
class TapePlayer {
 public:
  TapePlayer(const HostTape& tape, HostCore& host);
  void Play();

 private:
  const HostTape& tape_;
  HostCore& host_;
  std::vector<SmartPointer<INCValue>> values_;
  std::vector<SmartPointer<INCObjectExpression>> nodes_;
  // The factories of the current block, as the plug-in's parse state holds them.
  SmartPointer<ValueFactory> heldValues_;
  SmartPointer<ExpressionFactory> heldExpressions_;
  // The root of the last expression, as the plug-in's parse state holds it until the next one.
  SmartPointer<INCObjectExpression> heldRoot_;
};

}  // namespace Bench
