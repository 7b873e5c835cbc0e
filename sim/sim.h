// The simulated host: the host core (core.h) with the tracing and the reference-count audit as a
// layer over it. It records every call that the plug-in makes into host objects (the trace) and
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

// A value as the trace shows it.
struct TraceValue {
  enum class Kind { kNull, kBool, kInt, kDouble, kString, kRef, kText };
  Kind kind = Kind::kNull;
  bool boolean = false;
  int64_t integer = 0;
  double number = 0.0;
  std::string text;  // the bytes of a string; the id of a ref; a fixed word for kText

  static TraceValue Null() { return {}; }
  static TraceValue Bool(bool b);
  static TraceValue Int(int64_t i);
  static TraceValue Double(double d);
  static TraceValue String(std::string_view bytes);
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

class Host {
 public:
  // Makes its host core and installs itself as the core's observer and as the stand-in engine's
  // reference observer. One Host at a time.
  Host();
  // Uninstalls itself and frees every object it made, whatever their counts.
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

  // Objects lent to the plug-in as plain pointers.
  BlockTarget* Target();        // its GetFactoryProvider yields Provider()
  FactoryProvider* Provider();  // yields the host's one ValueFactory and one ExpressionFactory
  MethodEnvironment* Environment();
  NCChannel* AddChannel(const ChannelConfig& config = {});
  NCChannel* Channel(int index);
  // What GetControllerState of a channel yields (while its config's controllerState is true).
  void SetControllerState(int channel, IControllerState* state);

  // Counted objects made for the plug-in; the Host keeps a reference of its own to each.
  SmartPointer<ArgumentTable> MakeArgumentTable(const std::vector<ArgValue>& arguments);
  SmartPointer<INCObject> MakeObject(const ArgValue& value);  // null for ArgValue::Null()
  // The marker node Var("(host)") that the conformance host puts into a result slot; its making
  // is not traced.
  SmartPointer<INCObjectExpression> MakeMarkerNode();

  // The core under the trace, for what the trace need not see.
  HostCore& Core();

  // Inspection.
  // "o7" for a counted object; "p1" for a plain one (program context, variable table, factory
  // provider) once the trace has shown it; "" for anything else.
  std::string IdOf(const void* object) const;
  std::string KindOf(const void* object) const;  // host class, "" when unknown
  // Const(Int(10)), Const(Real(2.5)), Const(String("a")), Var("R1"), Unary(X,OP), Binary(L,R,OP)
  std::string Tree(const INCObjectExpression* node) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A double as the trace writes it: 10.0, -0.5, -0.0, 1e+300, 1e999, -1e999; reads back exactly.
std::string TraceDouble(double value);
// A string as the compact forms write it: in double quotes, with TraceValue::Compact's escapes.
std::string QuoteTraceString(std::string_view bytes);

}  // namespace Halvo::Sim
