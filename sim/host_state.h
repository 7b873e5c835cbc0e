// The simulated host's inner parts, shared by host.cpp (records, trace, audit) and objects.cpp (the
// concrete host objects). Not for users of the simulated host: they see sim.h only.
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

// The host class of a counted object, as the audit names it.
enum class ObjectKind : uint8_t {
  kValueFactory,
  kExpressionFactory,
  kArgumentTable,
  kValue,     // INCValue
  kObject,    // INCObject that is no value
  kNode,      // INCObjectExpression
  kVariable,  // NCVariable
  kList,      // ArgumentExpressionList, made by the plug-in
  kUnknown,   // met only as an argument; never made here
};
const char* KindName(ObjectKind kind) noexcept;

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
};

class State;

// Values: string, integer and real, read the way a scenario's values are.
class SimValue final : public INCValue {
 public:
  SimValue(State& host, ArgValue value) : host_(host), value_(std::move(value)) {}
  int32_t GetValueKind() override;
  int32_t GetInteger(int32_t& value) override;
  int32_t GetNumber(double& value) override;
  int32_t GetString(HostString& value) override;
  const ArgValue& Value() const noexcept { return value_; }

 private:
  State& host_;
  ArgValue value_;
};

// A host object that is no value.
class SimObject final : public INCObject {
 public:
  explicit SimObject(std::string label) : label_(std::move(label)) {}
  const std::string& Label() const noexcept { return label_; }

 private:
  std::string label_;
};

// An expression node. Its children (the constant's value, the operands, the call's list) are
// references that the node holds: host-held references.
class SimNode final : public INCObjectExpression {
 public:
  enum class Form : uint8_t { kConstant, kVariable, kUnary, kBinary, kCall };
  SimNode(State& host, Form shape) : host_(host), form(shape) {}
  int32_t GetExpressionKind() override;

  State& host_;
  Form form;
  int32_t op = 0;
  std::string name;
  SmartPointer<INCValue> value;
  SmartPointer<INCObjectExpression> left;
  SmartPointer<INCObjectExpression> right;
  SmartPointer<ArgumentExpressionList> list;
};

class SimTable final : public ArgumentTable {
 public:
  explicit SimTable(State& host) : host_(host) {}
  int32_t GetArgumentCount() override;
  bool GetArgument(int32_t index, SmartPointer<INCObject>* argument) override;

  std::vector<SmartPointer<INCObject>> slots;  // host-held; a null slot is a null argument

 private:
  State& host_;
};

class SimVariable final : public NCVariable {
 public:
  explicit SimVariable(State& host) : host_(host) {}
  int32_t GetVariableKind() override;
  void GetVariableValue(SmartPointer<INCValue>* value) override;

  SmartPointer<INCValue> value;  // host-held; null for a variable without a value

 private:
  State& host_;
};

class SimValueFactory final : public ValueFactory {
 public:
  explicit SimValueFactory(State& host) : host_(host) {}
  void CreateIntegerValue(int32_t value, SmartPointer<INCValue>& result) override;
  void CreateRealValue(double value, SmartPointer<INCValue>& result) override;
  void CreateStringValue(const HostString& value, SmartPointer<INCValue>& result) override;

 private:
  void Deliver(const char* call, TraceValue argument, ArgValue value,
               SmartPointer<INCValue>& result);
  State& host_;
};

class SimExpressionFactory final : public ExpressionFactory {
 public:
  explicit SimExpressionFactory(State& host) : host_(host) {}
  void CreateConstant(SmartPointer<INCValue> value,
                      SmartPointer<INCObjectExpression>& result) override;
  void CreateVariable(const HostString& name, SmartPointer<INCObjectExpression>& result) override;
  void CreateUnary(SmartPointer<INCObjectExpression> operand, int32_t op,
                   SmartPointer<INCObjectExpression>& result) override;
  void CreateBinary(SmartPointer<INCObjectExpression> left, SmartPointer<INCObjectExpression> right,
                    int32_t op, SmartPointer<INCObjectExpression>& result) override;
  void CreateCall(const HostString& name, SmartPointer<ArgumentExpressionList> arguments,
                  SmartPointer<INCObjectExpression>& result) override;

 private:
  State& host_;
};

class SimProvider final : public FactoryProvider {
 public:
  explicit SimProvider(State& host) : host_(host) {}
  SmartPointer<ValueFactory> GetValueFactory() override;
  SmartPointer<ExpressionFactory> GetExpressionFactory() override;

 private:
  State& host_;
};

class SimEnvironment final : public MethodEnvironment {
 public:
  SimEnvironment(State& host, INCObject* reference) : host_(host), reference_(reference) {}
  void* GetEnvironmentPointer() override;
  SmartPointer<INCObject> GetEnvironmentReference() override;

 private:
  State& host_;
  INCObject* reference_;  // a root of the Host
};

class SimVariableTable final : public VariableTable {
 public:
  SimVariableTable(State& host, const ChannelConfig& config) : host_(host), config_(config) {}
  int32_t GetVariableCount() override;
  int32_t SetTableMode(int32_t mode) override;
  bool SetTableSwitchA(bool on) override;
  bool SetTableSwitchB(bool on) override;
  int32_t FindVariable(const HostString& name, SmartPointer<NCVariable>* variable) override;

  std::vector<SimVariable*> variables;  // in the order of config.variables; roots of the Host

 private:
  State& host_;
  const ChannelConfig& config_;
};

class SimProgramContext final : public ProgramContext {
 public:
  SimProgramContext(State& host, const ChannelConfig& config)
      : table(host, config), host_(host), config_(config) {}
  int32_t GetProgramState() override;
  VariableTable* GetVariableTable() override;

  SimVariableTable table;

 private:
  State& host_;
  const ChannelConfig& config_;
};

// The channel and the block target declare partly different operations in the two host
// generations; SimChannel and SimTarget add each generation's own to the shared ones.
class SimChannelShared : public NCChannel {
 public:
  SimChannelShared(State& host, int32_t number, ChannelConfig config);
  ~SimChannelShared() override;
  IControllerState* GetControllerState() override;
  int32_t GetChannelNumber() override;
  int32_t GetAxisCount() override;
  int32_t GetAxisIndex(const HostString& name, int32_t& index) override;
  int32_t SetAxisValue(const HostString& name, double value, int32_t mode) override;
  int32_t IsToolAxisZ() override;
  int32_t GetToolNumber() override;
  int32_t GetToolLength(double& length) override;
  bool ResetTransformation(const HostString& name) override;
  bool SetTransformationState(const HostString& name, bool activate, bool suspend) override;
  bool SetTransformationComponent(const HostString& name, int32_t index, double value) override;
  ProgramContext* GetProgramContext() override;

  IControllerState* controllerState = nullptr;  // what SetControllerState gave

 protected:
  // The index of the axis in config_.axes, or -1.
  int FindAxis(std::string_view name) const noexcept;

  State& host_;
  int32_t number_;
  ChannelConfig config_;
  std::vector<double> axisValues_;  // what SetAxisValue last gave each axis
  std::unique_ptr<SimProgramContext> context_;
};

class SimTargetShared : public BlockTarget {
 public:
  explicit SimTargetShared(State& host) : host_(host) {}
  // Declared after the target's own operations, so it leaves their slots where they are.
  virtual ~SimTargetShared() = default;
  FactoryProvider* GetFactoryProvider() override;
  void SetBlockLabel(const HostString& label) override;
  void SetBlockDelete(int32_t level) override;
  void AddAssignment(SmartPointer<INCObjectExpression> parameter,
                     SmartPointer<INCObjectExpression> value) override;
  void AddCommand(const HostString& name, SmartPointer<ArgumentExpressionList> arguments,
                  bool flag) override;

 protected:
  State& host_;
};

std::unique_ptr<SimChannelShared> MakeChannel(State& host, int32_t number, ChannelConfig config);
std::unique_ptr<SimTargetShared> MakeTarget(State& host);

// Everything a Host owns, and the stand-in engine's reference observer.
class State : public Halvo::Tolv::Standin::RefObserver {
 public:
  State();
  ~State() override;

  // The trace. An operation records its call before it does anything that can throw, so a call
  // that ends in the host's exception is still in the trace (without its result). The event stays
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

  // Making counted objects. Each comes from the host allocator through the class-level
  // allocation; exhaustion is reported the host's way, by std::bad_alloc.
  template <class T, class... Args>
  T* Make(ObjectKind kind, Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    if (!object) throw std::bad_alloc();
    Register(object, kind, true);
    return object;
  }
  // A value or plain object for an argument, a variable or a method argument; null for Null.
  INCObject* MakeValueObject(const ArgValue& value);
  // The Host's own reference to an object that it keeps until it dies.
  void AddRoot(RefObject* object);
  // A host-side holder takes a reference: the slot is set and the reference counted as the host's.
  template <class T>
  void Hold(SmartPointer<T>& slot, T* object) {
    slot = object;
    CountHostReference(object, +1);
  }

  Record* Find(const void* object) const;
  Audit TakeAudit();

  // The observer.
  void Unref(RefObject* object) override;
  void ListCreated(ArgumentExpressionList* list) override;
  void ListRegistered(ArgumentExpressionList* list, const HostString& name,
                      INCObjectExpression* argument, bool result) override;
  void ListDestroyed(ArgumentExpressionList* list) override;

  SimValueFactory* valueFactory = nullptr;
  SimExpressionFactory* expressionFactory = nullptr;
  SimNode* marker = nullptr;
  std::unique_ptr<SimProvider> provider;
  std::unique_ptr<SimTargetShared> target;
  std::unique_ptr<SimEnvironment> environment;
  std::vector<std::unique_ptr<SimChannelShared>> channels;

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
  std::vector<std::string> faults_;
};

}  // namespace Halvo::Sim::Detail
