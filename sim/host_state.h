// The simulated host's inner parts: the records, the trace and the audit that it keeps over the
// host core. Not for users of the simulated host: they see sim.h only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host_text.h"
#include "sim.h"
#include "velbrook_control.h"

namespace Halvo::Sim::Detail {

using Halvo::Tolv::NCVariable;
using Halvo::Tolv::ProgramContext;
using Halvo::Tolv::VariableTable;
using Halvo::Tolv::Standin::HostText;

// What the Host knows of one counted object, from the moment it makes or learns of it until the
// audit after its destruction frees its memory.
struct Record {
  RefObject* object = nullptr;
  std::string id;
  uint64_t serial = 0;
  ObjectKind kind = ObjectKind::kUnknown;
  // Tracked objects are counted by the Host; an untracked one (met only as an argument) keeps the
  // engine's own counting and is not audited.
  bool tracked = false;
  bool destroyed = false;
  // A destroyed object whose count changed after destruction: its memory is kept until the Host
  // dies, since something still points at it.
  bool zombie = false;
  bool freed = false;
  int32_t hostRefs = 0;  // references held by host-side holders
  // Set at destruction: the complete object's memory and the count's place in it.
  void* memory = nullptr;
  int32_t* countAddress = nullptr;
  int32_t lastCount = 0;
  // A destroyed node whose operands the release loop has still to give back: the next one.
  Record* waiting = nullptr;
};

// The records of a Host: the trace and the records of the audit. They are the observer of the
// Host's core and the stand-in engine's reference observer.
class State : public HostObserver, public Halvo::Tolv::Standin::RefObserver {
 public:
  State();
  ~State() override;

  // Before the core dies: uninstalls the reference observer, frees every object the core made,
  // whatever its count, and takes them from the core, which then releases nothing. Once.
  void Release(HostCore& core) noexcept;

  // The trace. The core tells of a call before it does anything that can throw, so a call that
  // ends in the host's exception is still in the trace (without its result). The event stays
  // valid while the operation fills it in: nothing else records a call meanwhile.
  std::vector<CallEvent> calls;
  CallEvent& Begin(const char* call) {
    calls.emplace_back();
    calls.back().call = call;
    return calls.back();
  }
  // Ref with the object's id (the Host learns of an unknown object here), or Null.
  TraceValue RefValue(const RefObject* object);
  // The same for a host object that is not counted (a program context, a variable table, the
  // factory provider): it is named on its first appearance in the trace, "p1", "p2" and on, and
  // keeps that name while the Host lives, as it does. Its own run of ids leaves the counted
  // objects' ids as they would be without it.
  TraceValue PlainRef(const void* object);
  // A call value as the trace shows it.
  TraceValue Traced(const CallValue& value);
  // The id of a counted or named plain object; "" for one the Host has never named.
  std::string IdOf(const void* object) const;
  // Appends the count of each non-null counted argument to the event's counts.
  static void SeeCounts(CallEvent& event, std::initializer_list<const RefObject*> arguments) {
    for (const RefObject* argument : arguments) {
      if (argument) event.counts.push_back(argument->refCount);
    }
  }
  static TraceValue Text(const HostString& string) {
    return TraceValue::String(HostText::ViewOf(string));
  }
  const std::string& IdFor(const RefObject* object);

  Record* Find(const void* object) const;
  Audit TakeAudit();

  // The core's observer.
  void Made(RefObject* object, ObjectKind kind) override;
  void Held(const RefObject* object) override;
  void Call(const char* call, const RefObject* self,
            std::initializer_list<CallValue> arguments) override;
  void Returned(const CallValue& result) override;
  void Delivered(const CallValue& out) override;

  // The engine's observer.
  void Unref(RefObject* object) override;
  void ListCreated(ArgumentExpressionList* list) override;
  void ListRegistered(ArgumentExpressionList* list, const HostString& name,
                      INCObjectExpression* argument, bool result) override;
  void ListDestroyed(ArgumentExpressionList* list) override;

 private:
  Record& Register(RefObject* object, ObjectKind kind, bool tracked);
  void CountHostReference(const RefObject* object, int32_t change);
  void Destroy(Record& record);
  void Fault(const char* what, const Record& record);
  void FreeEverything() noexcept;

  Halvo::Tolv::Standin::RefObserver* previousObserver_ = nullptr;
  uint64_t nextSerial_ = 0;
  std::vector<std::unique_ptr<Record>> records_;  // in the order of their ids
  std::unordered_map<const void*, Record*> byAddress_;
  std::unordered_map<const void*, std::string> plainIds_;
  uint64_t nextPlain_ = 0;
  std::vector<Record*> graveyard_;
  // Destroy's release loop (as the core's, sim/core.h InnerNode): the destroyed nodes whose
  // operands it gives back, the next at the top; where a node destroyed during one of its steps
  // waits (after those destroyed before it in that step); whether it runs.
  Record* waiting_ = nullptr;
  Record** waitAt_ = &waiting_;
  bool releasing_ = false;
  std::vector<std::string> faults_;
  bool released_ = false;
};

}  // namespace Halvo::Sim::Detail
