// The simulated host: the host core (core.h) with the tracing and the reference-count audit as its
// observer. It records every call that the plug-in makes into host objects (the trace) and
// keeps a reference-count audit. The tests drive the plug-in with it, and so does the conformance
// host kestrin-host.
//
// Ownership: a Host owns every object it makes. It lends the plug-in plain pointers (channels,
// the block target, the factory provider, the method environment) and counted objects through
// SmartPointers; the references that host-side holders keep (the Host's own roots, list entries,
// child nodes, values inside constants) are the host's, everything else is the plug-in's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core.h"

namespace Halvo::Sim {

// A value of a call as the trace keeps it (the kept form of CallValue, core.h).
struct TraceValue : CallValueRecord<TraceValue, std::string> {
  // A ref by its id.
  static TraceValue Ref(std::string id);
  // A fixed word shown as a JSON string, such as "ControllerState" or "pointer".
  static TraceValue Text(std::string word);

  // Compact form: null, true, 10, 10.0, "G1" (C-style escapes, \xNN for bytes outside 0x20-0x7e),
  // o7 for a ref, the word itself in double quotes for kText.
  std::string Compact() const;
};

// One call that the plug-in made into a host object or host type.
struct CallEvent {
  std::string call;                 // "Object.Operation"
  std::optional<std::string> self;  // id, for INCValue, NCVariable, ArgumentExpressionList only
  std::vector<TraceValue> args;     // in-arguments in declaration order
  std::optional<TraceValue> ret;    // for operations that return a value
  std::optional<TraceValue> out;    // what the host stored in the out-parameter
  // Factory, block target and argument list calls: the reference count of each counted argument
  // (in declaration order, none for a null one) as the host saw it inside the call. Not part of
  // the compact form.
  std::vector<int32_t> counts;

  // Object[self].Operation(arg, arg) = ret -> out; the [self], "= ret" and "-> out" parts only
  // where present. Example: ArgumentExpressionList[o7].RegisterMapArgument("Value", o6) = true
  std::string Compact() const;
};

// What the plug-in holds after an operation, and every fault since the previous audit.
struct Audit {
  struct Held {
    std::string id;
    std::string kind;  // host class: ValueFactory, INCObjectExpression, INCValue, ...
    int32_t count;     // references beyond the host's own
  };
  std::vector<Held> held;
  // "count below zero: KIND ID", "release of a destroyed object: KIND ID",
  // "use of a destroyed object: KIND ID", "release of a borrowed object: KIND ID"
  std::vector<std::string> faults;

  // "ValueFactory o1 1, ExpressionFactory o2 1" in order of the ids, then "; fault, fault".
  std::string Compact() const;
  bool HoldsNothing() const { return held.empty() && faults.empty(); }
};

namespace Detail {
class State;
}  // namespace Detail

// The simulated host's records (the trace, the audit), made before the core that reports to them
// and gone after it.
class HostRecords {
 protected:
  HostRecords();
  ~HostRecords();
  std::unique_ptr<Detail::State> state_;
};

// The host core, walkable, with the records as its observer: what the plug-in is lent and what is
// made for it is the core's own API (HostCore: Target, Provider, Environment, the channels, the
// argument tables, objects and the marker node), the same objects traced.
class Host : private HostRecords, public HostCore {
 public:
  // Makes the records, then the core that reports to them, and installs the records as the
  // stand-in engine's reference observer. One Host at a time.
  Host();
  // Uninstalls the records and frees every object the core made, whatever their counts.
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The trace.
  const std::vector<CallEvent>& Calls() const;
  // Compact() of every call, or of the calls whose Object is the one named ("BlockTarget").
  std::vector<std::string> CallTexts() const;
  std::vector<std::string> CallTexts(std::string_view object) const;
  void ClearCalls();

  // The audit after an operation. Destroyed objects are kept until the audit so that a late
  // release or use can be seen; the audit then frees them, so the allocator's live blocks are
  // exact after it.
  Audit TakeAudit();

  // Inspection.
  // "o7" for a counted object; "p1" for a plain one (program context, variable table, factory
  // provider) once the trace has shown it; "" for anything else.
  std::string IdOf(const void* object) const;
  std::string KindOf(const void* object) const;  // host class, "" when unknown
  // The tree walked as the records know it: a node or value that is destroyed, or that the Host
  // never made, is unknown to the visitor.
  void WalkTree(const INCObjectExpression* root, TreeVisitor& visitor) const;
  // Const(Int(10)), Const(Real(2.5)), Const(String("a")), Var("R1"), Unary(X,OP), Binary(L,R,OP),
  // Call("F",["Value"=X]); null, and ? for a node or value unknown to the records.
  std::string Tree(const INCObjectExpression* node) const;
};

// A double as the trace writes it: 10.0, -0.5, -0.0, 1e+300, 1e999, -1e999; reads back exactly.
std::string TraceDouble(double value);
// A string as the compact forms write it: in double quotes, with TraceValue::Compact's escapes.
std::string QuoteTraceString(std::string_view bytes);

}  // namespace Halvo::Sim
