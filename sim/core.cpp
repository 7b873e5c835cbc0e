// The host core's objects: every operation answers from the machine model and, through its
// CallScope, tells an installed observer of the call. Strings are read and written only through
// HostText, the host side's own string code.
#include "core.h"

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "host_text.h"
#include "velbrook_control.h"

namespace Halvo::Sim {

namespace {

using Halvo::Tolv::Standin::HostText;

}  // namespace

namespace Detail {

ObjectMemory objectMemory = ObjectMemory::kHostAllocator;
FreeLists freeLists;

bool FreeLists::Refill(std::size_t index) noexcept {
  constexpr std::size_t kBlocksPerChunk = 1024;
  const std::size_t blockSize = (index + 1) * kGrain;
  auto* chunk = static_cast<unsigned char*>(std::malloc(kGrain + blockSize * kBlocksPerChunk));
  if (!chunk) return false;
  Link* header = reinterpret_cast<Link*>(chunk);
  header->next = chunks_;
  chunks_ = header;
  chunk += kGrain;
  for (std::size_t i = 0; i < kBlocksPerChunk; ++i) Release(chunk + i * blockSize, blockSize);
  made_ += static_cast<int64_t>(kBlocksPerChunk);
  return true;
}

int64_t FreeLists::Live() const noexcept {
  int64_t free = 0;
  for (const Link* list : free_) {
    for (const Link* link = list; link; link = link->next) ++free;
  }
  return made_ - free + large_;
}

}  // namespace Detail

void SetObjectMemory(ObjectMemory memory) noexcept {
  Detail::objectMemory = memory;
}

int64_t LiveFreeListObjects() noexcept {
  return Detail::freeLists.Live();
}

const char* KindName(ObjectKind kind) noexcept {
  switch (kind) {
    case ObjectKind::kValueFactory:
      return "ValueFactory";
    case ObjectKind::kExpressionFactory:
      return "ExpressionFactory";
    case ObjectKind::kArgumentTable:
      return "ArgumentTable";
    case ObjectKind::kValue:
      return "INCValue";
    case ObjectKind::kObject:
      return "INCObject";
    case ObjectKind::kNode:
      return "INCObjectExpression";
    case ObjectKind::kVariable:
      return "NCVariable";
    case ObjectKind::kList:
      return "ArgumentExpressionList";
    case ObjectKind::kUnknown:
      break;
  }
  return "";
}

ArgValue ArgValue::String(std::string bytes) {
  ArgValue v;
  v.kind = Kind::kString;
  v.text = std::move(bytes);
  return v;
}

ArgValue ArgValue::Integer(int32_t i) {
  ArgValue v;
  v.kind = Kind::kInteger;
  v.integer = i;
  return v;
}

ArgValue ArgValue::Real(double d) {
  ArgValue v;
  v.kind = Kind::kReal;
  v.real = d;
  return v;
}

ArgValue ArgValue::Object(std::string label) {
  ArgValue v;
  v.kind = Kind::kObject;
  v.text = std::move(label);
  return v;
}

CallValue CallValue::String(const HostString& string) {
  return String(HostText::ViewOf(string));
}

namespace Detail {

void TellDelivered(HostObserver& observer, const CallValue& out) {
  observer.Delivered(out);
}

void TellReturned(HostObserver& observer, const CallValue& result) {
  observer.Returned(result);
}

}  // namespace Detail

namespace {

class Value final : public INCValue {
 public:
  static void* operator new(std::size_t size) noexcept { return CoreAllocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept { CoreRelease(block, size); }
  Value(HostCore& core, ValueKind kind, int32_t integer, double real) : core_(core) {
    data.kind = kind;
    data.integer = integer;
    data.real = real;
  }
  int32_t GetValueKind() override;
  int32_t GetInteger(int32_t& value) override;
  int32_t GetNumber(double& value) override;
  int32_t GetString(HostString& value) override;

  HostCore& core_;
  HostValueData data;
};

// INCValue. The kinds as ValueKind numbers them.
int32_t Value::GetValueKind() {
  CallScope call(core_.Observer(), "INCValue.GetValueKind", this);
  return call.Return(static_cast<int32_t>(data.kind));
}

int32_t Value::GetInteger(int32_t& out) {
  CallScope call(core_.Observer(), "INCValue.GetInteger", this);
  if (data.kind != ValueKind::kInteger) return call.Return(kNotFound);
  out = data.integer;
  call.Deliver(out);
  return call.Return(kDone);
}

int32_t Value::GetNumber(double& out) {
  CallScope call(core_.Observer(), "INCValue.GetNumber", this);
  if (data.kind != ValueKind::kReal && data.kind != ValueKind::kInteger)
    return call.Return(kNotFound);
  out = data.kind == ValueKind::kReal ? data.real : data.integer;
  call.Deliver(out);
  return call.Return(kDone);
}

int32_t Value::GetString(HostString& out) {
  CallScope call(core_.Observer(), "INCValue.GetString", this);
  if (data.kind != ValueKind::kString) return call.Return(kNotFound);
  HostText::AssignTo(out, data.Text());
  call.Deliver(data.Text());
  return call.Return(kDone);
}

// A counted object that no observer hears of (a core's with lean trees, or one that nothing
// traces): the same making as HostCore::Make, with no observer to tell.
template <class T, class... Args>
[[gnu::always_inline]] inline T* MakeLean(Args&&... args) {
  T* object = new T(std::forward<Args>(args)...);
  if (!object) throw std::bad_alloc();
  return object;
}

// The numbers of a core with lean trees: nobody will walk them or hear of their calls, so they
// keep only the kind and the number.
class NumberValue final : public INCValue {
 public:
  static void* operator new(std::size_t size) noexcept { return CoreAllocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept { CoreRelease(block, size); }
  NumberValue(ValueKind kind, int32_t integer, double real)
      : kind_(kind), integer_(integer), real_(real) {}
  int32_t GetValueKind() override { return static_cast<int32_t>(kind_); }
  int32_t GetInteger(int32_t& out) override {
    if (kind_ != ValueKind::kInteger) return kNotFound;
    out = integer_;
    return kDone;
  }
  int32_t GetNumber(double& out) override {
    out = kind_ == ValueKind::kReal ? real_ : integer_;
    return kDone;
  }
  int32_t GetString(HostString&) override { return kNotFound; }

 private:
  ValueKind kind_;
  int32_t integer_;
  double real_;
};

// Takes the reference out of a slot without releasing it: the slot is null again and the caller
// owns the reference. (The old pointer's life ends without its destructor, whose release is the
// caller's now.)
template <class T>
T* TakeReference(SmartPointer<T>& slot) noexcept {
  T* object = slot.get();
  new (&slot) SmartPointer<T>();
  return object;
}

// The expression nodes of a core with lean trees, one class for each kind. A core's options are
// fixed for its lifetime, so nobody will walk these nodes or hear of their calls: each keeps only
// what its kind needs and takes over the references that the factory call passes to it (HostNode,
// the walkable node, takes references of its own and tells the observer of each).
template <ExpressionKind kKind, class Base = INCObjectExpression>
class LeanNode : public Base {
 public:
  static void* operator new(std::size_t size) noexcept { return CoreAllocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept { CoreRelease(block, size); }
  using Base::Base;
  int32_t GetExpressionKind() final { return static_cast<int32_t>(kKind); }
};

// The nodes that hold a leaf only, with no depth below them, let it go with their own slots.
class ConstantNode final : public LeanNode<ExpressionKind::kConstant> {
 public:
  explicit ConstantNode(SmartPointer<INCValue>&& value) : value_(std::move(value)) {}

 private:
  SmartPointer<INCValue> value_;
};

class VariableNode final : public LeanNode<ExpressionKind::kVariable> {
 public:
  // The name's copy inlined whole: the compiler's own choice moves with the rest of this file.
  [[gnu::flatten]] explicit VariableNode(std::string_view name) : name_(name) {}

 private:
  std::string name_;
};

class UnaryNode final : public LeanNode<ExpressionKind::kUnary, InnerNode> {
 public:
  UnaryNode(SmartPointer<INCObjectExpression>&& operand, int32_t op)
      : LeanNode(op), operand_(std::move(operand)) {}
  ~UnaryNode() override {
    if (operand_) ReleaseOperands();
  }

 private:
  InnerNode* ReleaseUntilInner() noexcept override {
    return operand_ ? ReleaseExpression(TakeReference(operand_)) : nullptr;
  }

  SmartPointer<INCObjectExpression> operand_;
};

class BinaryNode final : public LeanNode<ExpressionKind::kBinary, InnerNode> {
 public:
  BinaryNode(SmartPointer<INCObjectExpression>&& left, SmartPointer<INCObjectExpression>&& right,
             int32_t op)
      : LeanNode(op), left_(std::move(left)), right_(std::move(right)) {}
  ~BinaryNode() override {
    if (left_ || right_) ReleaseOperands();
  }

 private:
  InnerNode* ReleaseUntilInner() noexcept override {
    if (right_) {
      if (InnerNode* inner = ReleaseExpression(TakeReference(right_))) return inner;
    }
    return left_ ? ReleaseExpression(TakeReference(left_)) : nullptr;
  }

  SmartPointer<INCObjectExpression> left_;
  SmartPointer<INCObjectExpression> right_;
};

class CallNode final : public LeanNode<ExpressionKind::kCall, InnerNode> {
 public:
  CallNode(std::string_view name, SmartPointer<ArgumentExpressionList>&& arguments)
      : name_(name), arguments_(std::move(arguments)) {}
  ~CallNode() override {
    if (arguments_) ReleaseOperands();
  }

 private:
  InnerNode* ReleaseUntilInner() noexcept override {
    if (arguments_) ReleaseList(TakeReference(arguments_));
    return nullptr;
  }

  std::string name_;
  SmartPointer<ArgumentExpressionList> arguments_;
};

// An expression as one of the core's nodes that hold operands, or null. Known by its exact class,
// the leaves first (they are most of what a release meets): a search of the class tree would cost
// more than the release itself. The classes of this file have internal linkage, so each has one
// type_info, the one that its vtable names, and the addresses tell them apart; HostNode's is
// compared as type_info compares.
inline InnerNode* AsInnerNode(RefObject* object) noexcept {
  const std::type_info* type = &typeid(*object);
  if (type == &typeid(ConstantNode) || type == &typeid(VariableNode)) return nullptr;
  if (type == &typeid(BinaryNode)) return static_cast<BinaryNode*>(object);
  if (type == &typeid(UnaryNode)) return static_cast<UnaryNode*>(object);
  if (type == &typeid(CallNode)) return static_cast<CallNode*>(object);
  if (*type == typeid(HostNode)) return static_cast<HostNode*>(object);
  return nullptr;
}

// The loop's link takes no room of its own: each node class is as large as its fields without it,
// and so stays in the free list of its size.
template <int kOperands>
struct OperationFields {
  const void* vtable;
  int32_t count;
  const void* operands[kOperands];
  int32_t op;
};
static_assert(sizeof(UnaryNode) == sizeof(OperationFields<1>));
static_assert(sizeof(BinaryNode) == sizeof(OperationFields<2>));
struct HostNodeFields {
  const void* vtable;
  int32_t count;
  const void* core;
  int32_t kind, op;
  std::string name;
  const void* slots[2];
};
static_assert(sizeof(HostNode) == sizeof(HostNodeFields));

// The release loop's work: the nodes whose operands it gives back, the next at the top, each
// waiting with the one last reference to it, which the loop releases once its operands are given
// back. The host counts with plain integers on one thread, so one loop runs at a time; a node of
// the core destroyed inside it (by a plug-in's own object that the loop released) hands its
// operands to the loop instead of starting another.
InnerNode* waiting = nullptr;
// Where a node that starts waiting during one step of the loop goes: after those that started
// during the same step, so that they are given back in the order in which they came.
InnerNode** waitAt = &waiting;
bool releasing = false;

}  // namespace

void InnerNode::Wait(InnerNode* node) noexcept {
  node->waiting_ = *waitAt;
  *waitAt = node;
  waitAt = &node->waiting_;
}

inline InnerNode* InnerNode::ReleaseExpression(RefObject* expression) noexcept {
  if (expression->refCount == 1) {
    if (InnerNode* inner = AsInnerNode(expression)) return inner;
  }
  expression->unref();
  return nullptr;
}

void InnerNode::ReleaseList(RefObject* object) noexcept {
  if (object->refCount == 1) {
    const auto* list = static_cast<const ArgumentExpressionList*>(object);
    for (int32_t i = 0; i < list->GetArgumentCount(); ++i) {
      INCObjectExpression* argument = list->GetArgumentExpression(i);
      InnerNode* inner = argument && argument->refCount == 1 ? AsInnerNode(argument) : nullptr;
      if (!inner) continue;
      inner->ref();
      Wait(inner);
    }
  }
  object->unref();
}

void InnerNode::ReleaseOperands() noexcept {
  if (releasing) {
    // Destroyed inside the loop (by a plug-in's own object that it released): what this node
    // holds waits for the loop.
    while (InnerNode* inner = ReleaseUntilInner()) Wait(inner);
    return;
  }
  // An installed reference observer does the counting (the simulated host, which frees its own
  // nodes with a loop of its own), so no count here says which release destroys: the slots' own
  // destructors give each reference to it.
  if (Halvo::Tolv::Standin::GetRefObserver()) return;
  // This node is the loop's first, already on its way out.
  releasing = true;
  Wait(this);
  while (waiting) {
    InnerNode* node = waiting;
    waitAt = &waiting;
    if (InnerNode* inner = node->ReleaseUntilInner()) {
      Wait(inner);
      continue;
    }
    if (waiting != node) continue;  // a list's expressions wait ahead of the node that held it
    waiting = node->waiting_;
    if (node != this) node->unref();  // its last reference: it goes with nothing left to give back
  }
  releasing = false;
}

HostNode::~HostNode() {
  // A constant holds a value only, with nothing below it: its slot lets it go, as the lean
  // constant's does, in the order that the loop would give it back.
  if (kind != ExpressionKind::kConstant && (first || second)) ReleaseOperands();
}

RefObject* HostNode::TakeOperand() noexcept {
  return second ? TakeReference(second) : TakeReference(first);
}

InnerNode* HostNode::ReleaseUntilInner() noexcept {
  if (second) {
    if (InnerNode* inner = ReleaseExpression(TakeReference(second))) return inner;
  }
  if (!first) return nullptr;
  switch (kind) {
    case ExpressionKind::kConstant:
      first = nullptr;  // a value, with nothing below it
      return nullptr;
    case ExpressionKind::kCall:
      ReleaseList(TakeReference(first));
      return nullptr;
    default:
      return ReleaseExpression(TakeReference(first));
  }
}

// INCObjectExpression. The kinds as ExpressionKind numbers them.
int32_t HostNode::GetExpressionKind() {
  CallScope call(core_->Observer(), "INCObjectExpression.GetExpressionKind", this);
  return call.Return(static_cast<int32_t>(kind));
}

int32_t HostTable::GetArgumentCount() {
  CallScope call(core_.Observer(), "ArgumentTable.GetArgumentCount", nullptr);
  return call.Return(static_cast<int32_t>(slots.size()));
}

// An index inside the table has an argument even when its slot is null; the out pointer is then
// left as it was.
bool HostTable::GetArgument(int32_t index, SmartPointer<INCObject>* argument) {
  CallScope call(core_.Observer(), "ArgumentTable.GetArgument", nullptr, index);
  const bool inside = index >= 0 && static_cast<std::size_t>(index) < slots.size();
  if (inside && argument) {
    if (INCObject* object = slots[static_cast<std::size_t>(index)].get()) {
      *argument = object;
      call.Deliver(object);
    }
  }
  return call.Return(inside);
}

int32_t HostVariable::GetVariableKind() {
  CallScope call(core_.Observer(), "NCVariable.GetVariableKind", this);
  return call.Return(int32_t{0});
}

void HostVariable::GetVariableValue(SmartPointer<INCValue>* result) {
  CallScope call(core_.Observer(), "NCVariable.GetVariableValue", this);
  if (result && value) {
    *result = value.get();
    call.Deliver(value.get());
  }
}

namespace {

// What the factories do on a core with walkable trees: each call told, each object made and each
// reference that a node holds heard of. Out of line, so that on a core with lean trees a factory
// call is a test and the making of a lean object.

[[gnu::noinline]] void WalkableNumber(HostCore& core, ValueKind kind, int32_t integer, double real,
                                      SmartPointer<INCValue>& result) {
  // Untraced, there is no call to tell and no making to hear of: the value alone, as a lean number
  // is made.
  if (!core.Observer()) {
    result = MakeLean<Value>(core, kind, integer, real);
    return;
  }
  const bool isInteger = kind == ValueKind::kInteger;
  CallScope call(core.Observer(),
                 isInteger ? "ValueFactory.CreateIntegerValue" : "ValueFactory.CreateRealValue",
                 nullptr, isInteger ? CallValue::Int(integer) : CallValue::Double(real));
  INCValue* made = core.MakeValue(kind, integer, real);
  result = made;
  call.Deliver(made);
}

// A node of one or two children, each a reference that the node holds; the call is told with
// the arguments that its kind takes.
template <class... Arguments>
[[gnu::noinline]] void WalkableNode(HostCore& core, const char* name, ExpressionKind kind,
                                    RefObject* first, RefObject* second, int32_t op,
                                    SmartPointer<INCObjectExpression>& result,
                                    const Arguments&... arguments) {
  // Untraced: the node and its references alone, with nothing to tell.
  if (!core.Observer()) {
    HostNode* node = MakeLean<HostNode>(core, kind);
    node->op = op;
    node->first = first;
    node->second = second;
    result = node;
    return;
  }
  CallScope call(core.Observer(), name, nullptr, arguments...);
  HostNode* node = core.Make<HostNode>(ObjectKind::kNode, core, kind);
  node->op = op;
  if (first) core.Hold(node->first, first);
  if (second) core.Hold(node->second, second);
  result = node;
  call.Deliver(node);
}

// A variable's or a call's node, which holds its name (and the call's list).
template <class... Arguments>
[[gnu::noinline]] void WalkableNamedNode(HostCore& core, const char* name, ExpressionKind kind,
                                         std::string_view text, ArgumentExpressionList* list,
                                         SmartPointer<INCObjectExpression>& result,
                                         const Arguments&... arguments) {
  CallScope call(core.Observer(), name, nullptr, arguments...);
  HostNode* node = core.Make<HostNode>(ObjectKind::kNode, core, kind);
  node->name = text;
  if (list) core.Hold<RefObject>(node->first, list);
  result = node;
  call.Deliver(node);
}

}  // namespace

void HostValueFactory::CreateIntegerValue(int32_t value, SmartPointer<INCValue>& result) {
  if (core_.LeanTrees()) {
    result = MakeLean<NumberValue>(ValueKind::kInteger, value, 0.0);
    return;
  }
  WalkableNumber(core_, ValueKind::kInteger, value, 0.0, result);
}

void HostValueFactory::CreateRealValue(double value, SmartPointer<INCValue>& result) {
  if (core_.LeanTrees()) {
    result = MakeLean<NumberValue>(ValueKind::kReal, 0, value);
    return;
  }
  WalkableNumber(core_, ValueKind::kReal, 0, value, result);
}

void HostValueFactory::CreateStringValue(const HostString& value, SmartPointer<INCValue>& result) {
  std::string_view text = HostText::ViewOf(value);
  CallScope call(core_.Observer(), "ValueFactory.CreateStringValue", nullptr, text);
  INCValue* made = core_.MakeValue(ValueKind::kString, 0, 0.0, text);
  result = made;
  call.Deliver(made);
}

// With walkable trees each node takes references of its own to its children, and the by-value
// arguments are released by the plug-in's side of the call as usual; with lean ones the node takes
// over the arguments' references.
void HostExpressionFactory::CreateConstant(SmartPointer<INCValue> value,
                                           SmartPointer<INCObjectExpression>& result) {
  if (core_.LeanTrees()) {
    result = MakeLean<ConstantNode>(std::move(value));
    return;
  }
  WalkableNode(core_, "ExpressionFactory.CreateConstant", ExpressionKind::kConstant, value.get(),
               nullptr, 0, result, value.get());
}

void HostExpressionFactory::CreateVariable(const HostString& name,
                                           SmartPointer<INCObjectExpression>& result) {
  std::string_view text = HostText::ViewOf(name);
  if (core_.LeanTrees()) {
    result = MakeLean<VariableNode>(text);
    return;
  }
  WalkableNamedNode(core_, "ExpressionFactory.CreateVariable", ExpressionKind::kVariable, text,
                    nullptr, result, text);
}

void HostExpressionFactory::CreateUnary(SmartPointer<INCObjectExpression> operand, int32_t op,
                                        SmartPointer<INCObjectExpression>& result) {
  if (core_.LeanTrees()) {
    result = MakeLean<UnaryNode>(std::move(operand), op);
    return;
  }
  WalkableNode(core_, "ExpressionFactory.CreateUnary", ExpressionKind::kUnary, operand.get(),
               nullptr, op, result, operand.get(), op);
}

void HostExpressionFactory::CreateBinary(SmartPointer<INCObjectExpression> left,
                                         SmartPointer<INCObjectExpression> right, int32_t op,
                                         SmartPointer<INCObjectExpression>& result) {
  if (core_.LeanTrees()) {
    result = MakeLean<BinaryNode>(std::move(left), std::move(right), op);
    return;
  }
  WalkableNode(core_, "ExpressionFactory.CreateBinary", ExpressionKind::kBinary, left.get(),
               right.get(), op, result, left.get(), right.get(), op);
}

void HostExpressionFactory::CreateCall(const HostString& name,
                                       SmartPointer<ArgumentExpressionList> arguments,
                                       SmartPointer<INCObjectExpression>& result) {
  std::string_view text = HostText::ViewOf(name);
  if (core_.LeanTrees()) {
    result = MakeLean<CallNode>(text, std::move(arguments));
    return;
  }
  WalkableNamedNode(core_, "ExpressionFactory.CreateCall", ExpressionKind::kCall, text,
                    arguments.get(), result, text, arguments.get());
}

SmartPointer<ValueFactory> HostProvider::GetValueFactory() {
  CallScope call(core_.Observer(), "FactoryProvider.GetValueFactory", nullptr);
  call.Returning(core_.Values());
  return SmartPointer<ValueFactory>(core_.Values());
}

SmartPointer<ExpressionFactory> HostProvider::GetExpressionFactory() {
  CallScope call(core_.Observer(), "FactoryProvider.GetExpressionFactory", nullptr);
  call.Returning(core_.Expressions());
  return SmartPointer<ExpressionFactory>(core_.Expressions());
}

// The pointer is the environment itself: something of the host's that the plug-in only passes on.
void* HostEnvironment::GetEnvironmentPointer() {
  CallScope call(core_.Observer(), "MethodEnvironment.GetEnvironmentPointer", nullptr);
  return call.Return(static_cast<void*>(this), RoleWord{this, "pointer"});
}

SmartPointer<INCObject> HostEnvironment::GetEnvironmentReference() {
  CallScope call(core_.Observer(), "MethodEnvironment.GetEnvironmentReference", nullptr);
  call.Returning(reference_);
  return SmartPointer<INCObject>(reference_);
}

int32_t HostVariableTable::GetVariableCount() {
  CallScope call(core_.Observer(), "VariableTable.GetVariableCount", nullptr);
  return call.Return(static_cast<int32_t>(variables.size()));
}

int32_t HostVariableTable::SetTableMode(int32_t mode) {
  CallScope call(core_.Observer(), "VariableTable.SetTableMode", nullptr, mode);
  return call.Return(kDone);
}

bool HostVariableTable::SetTableSwitchA(bool on) {
  CallScope call(core_.Observer(), "VariableTable.SetTableSwitchA", nullptr, on);
  return call.Return(true);
}

bool HostVariableTable::SetTableSwitchB(bool on) {
  CallScope call(core_.Observer(), "VariableTable.SetTableSwitchB", nullptr, on);
  return call.Return(true);
}

int32_t HostVariableTable::FindVariable(const HostString& name,
                                        SmartPointer<NCVariable>* variable) {
  std::string_view text = HostText::ViewOf(name);
  CallScope call(core_.Observer(), "VariableTable.FindVariable", nullptr, text);
  for (std::size_t i = 0; i < variables.size(); ++i) {
    if (config_.variables[i].first != text) continue;
    if (variable) {
      *variable = variables[i];
      call.Deliver(variables[i]);
    }
    return call.Return(kDone);
  }
  return call.Return(kNotFound);
}

int32_t HostProgramContext::GetProgramState() {
  CallScope call(core_.Observer(), "ProgramContext.GetProgramState", nullptr);
  return call.Return(int32_t{0});
}

VariableTable* HostProgramContext::GetVariableTable() {
  CallScope call(core_.Observer(), "ProgramContext.GetVariableTable", nullptr);
  VariableTable* result = config_.variableTable ? &table : nullptr;
  return call.Return(result, PlainObject{result});
}

HostChannelShared::HostChannelShared(HostCore& core, int32_t number, ChannelConfig config)
    : core_(core),
      number_(number),
      config_(std::move(config)),
      axisValues_(config_.axes.size(), 0.0),
      context_(std::make_unique<HostProgramContext>(core, config_)) {
  // The channel's variables and their values live as long as the core.
  for (const auto& [name, value] : config_.variables) {
    auto* variable = core_.Make<HostVariable>(ObjectKind::kVariable, core_);
    core_.AddRoot(variable);
    context_->table.variables.push_back(variable);
    if (value.kind != ArgValue::Kind::kNull && value.kind != ArgValue::Kind::kObject)
      core_.Hold(variable->value, static_cast<INCValue*>(core_.MakeValueObject(value)));
  }
}

HostChannelShared::~HostChannelShared() = default;

int HostChannelShared::FindAxis(std::string_view name) const noexcept {
  for (std::size_t i = 0; i < config_.axes.size(); ++i)
    if (config_.axes[i].first == name) return static_cast<int>(i);
  return -1;
}

IControllerState* HostChannelShared::GetControllerState() {
  CallScope call(core_.Observer(), "NCChannel.GetControllerState", nullptr);
  IControllerState* result = config_.controllerState ? controllerState : nullptr;
  // The controller state is the plug-in's object, not the host's: named by its class.
  return call.Return(result, RoleWord{result, "ControllerState"});
}

int32_t HostChannelShared::GetChannelNumber() {
  CallScope call(core_.Observer(), "NCChannel.GetChannelNumber", nullptr);
  return call.Return(number_);
}

int32_t HostChannelShared::GetAxisCount() {
  CallScope call(core_.Observer(), "NCChannel.GetAxisCount", nullptr);
  return call.Return(static_cast<int32_t>(config_.axes.size()));
}

int32_t HostChannelShared::GetAxisIndex(const HostString& name, int32_t& index) {
  std::string_view text = HostText::ViewOf(name);
  CallScope call(core_.Observer(), "NCChannel.GetAxisIndex", nullptr, text);
  const int axis = FindAxis(text);
  if (axis < 0) return call.Return(kNotFound);
  index = config_.axes[static_cast<std::size_t>(axis)].second;
  call.Deliver(index);
  return call.Return(kDone);
}

int32_t HostChannelShared::SetAxisValue(const HostString& name, double value, int32_t mode) {
  std::string_view text = HostText::ViewOf(name);
  CallScope call(core_.Observer(), "NCChannel.SetAxisValue", nullptr, text, value, mode);
  const int axis = FindAxis(text);
  if (axis < 0) return call.Return(kNotFound);
  axisValues_[static_cast<std::size_t>(axis)] = value;
  return call.Return(kDone);
}

int32_t HostChannelShared::IsToolAxisZ() {
  CallScope call(core_.Observer(), "NCChannel.IsToolAxisZ", nullptr);
  return call.Return(config_.toolAxisZ);
}

int32_t HostChannelShared::GetToolNumber() {
  CallScope call(core_.Observer(), "NCChannel.GetToolNumber", nullptr);
  return call.Return(int32_t{0});
}

int32_t HostChannelShared::GetToolLength(double& length) {
  CallScope call(core_.Observer(), "NCChannel.GetToolLength", nullptr);
  if (!config_.toolLength) return call.Return(kNotFound);
  length = *config_.toolLength;
  call.Deliver(length);
  return call.Return(kDone);
}

bool HostChannelShared::ResetTransformation(const HostString& name) {
  CallScope call(core_.Observer(), "NCChannel.ResetTransformation", nullptr, name);
  return call.Return(true);
}

bool HostChannelShared::SetTransformationState(const HostString& name, bool activate,
                                               bool suspend) {
  std::string_view text = HostText::ViewOf(name);
  CallScope call(core_.Observer(), "NCChannel.SetTransformationState", nullptr, text, activate,
                 suspend);
  bool known = false;
  for (const std::string& t : config_.transformations) known = known || t == text;
  return call.Return(known);
}

bool HostChannelShared::SetTransformationComponent(const HostString& name, int32_t index,
                                                   double value) {
  CallScope call(core_.Observer(), "NCChannel.SetTransformationComponent", nullptr, name, index,
                 value);
  return call.Return(true);
}

ProgramContext* HostChannelShared::GetProgramContext() {
  CallScope call(core_.Observer(), "NCChannel.GetProgramContext", nullptr);
  return call.Return(static_cast<ProgramContext*>(context_.get()), PlainObject{context_.get()});
}

// The calls that a parse makes of every block: without an observer each is a test (and its
// answer), the telling out of line.
FactoryProvider* HostTargetShared::GetFactoryProvider() {
  CallScope call(core_.Observer(), "BlockTarget.GetFactoryProvider", nullptr);
  FactoryProvider* provider = core_.Provider();
  return call.Return(provider, PlainObject{provider});
}

void HostTargetShared::SetBlockLabel(const HostString& label) {
  CallScope call(core_.Observer(), "BlockTarget.SetBlockLabel", nullptr, label);
}

void HostTargetShared::SetBlockDelete(int32_t level) {
  CallScope call(core_.Observer(), "BlockTarget.SetBlockDelete", nullptr, level);
}

void HostTargetShared::AddAssignment(SmartPointer<INCObjectExpression> parameter,
                                     SmartPointer<INCObjectExpression> value) {
  CallScope call(core_.Observer(), "BlockTarget.AddAssignment", nullptr, parameter.get(),
                 value.get());
}

void HostTargetShared::AddCommand(const HostString& name,
                                  SmartPointer<ArgumentExpressionList> arguments, bool flag) {
  CallScope call(core_.Observer(), "BlockTarget.AddCommand", nullptr, name, arguments.get(), flag);
}

HostCore::HostCore(Options options)
    : observer_(options.observer), lean_(options.trees == Options::Trees::kLean) {
  // Lean objects tell nothing: an observer would not hear of their calls.
  if (observer_ && lean_) throw std::invalid_argument("an observed host core needs walkable trees");
  try {
    valueFactory_ = Make<HostValueFactory>(ObjectKind::kValueFactory, *this);
    AddRoot(valueFactory_);
    expressionFactory_ = Make<HostExpressionFactory>(ObjectKind::kExpressionFactory, *this);
    AddRoot(expressionFactory_);
    provider_ = std::make_unique<HostProvider>(*this);
    target_ = MakeGenerationTarget(*this);
  } catch (...) {
    // An observer frees what it heard of; without one the core gives back its own.
    if (!observer_)
      for (RefObject* root : roots_) root->unref();
    throw;
  }
}

HostCore::~HostCore() {
  for (RefObject* root : roots_) root->unref();
}

MethodEnvironment* HostCore::Environment() {
  if (!environment_) {
    INCObject* reference = Make<HostObject>(ObjectKind::kObject, "environment");
    AddRoot(reference);
    environment_ = std::make_unique<HostEnvironment>(*this, reference);
  }
  return environment_.get();
}

NCChannel* HostCore::AddChannel(const ChannelConfig& config) {
  channels_.push_back(MakeGenerationChannel(*this, static_cast<int32_t>(channels_.size()), config));
  return channels_.back().get();
}

NCChannel* HostCore::Channel(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= channels_.size()) return nullptr;
  return channels_[static_cast<std::size_t>(index)].get();
}

void HostCore::SetControllerState(int channel, IControllerState* state) {
  if (channel < 0 || static_cast<std::size_t>(channel) >= channels_.size()) return;
  channels_[static_cast<std::size_t>(channel)]->controllerState = state;
}

INCObject* HostCore::MakeValueObject(const ArgValue& value) {
  switch (value.kind) {
    case ArgValue::Kind::kNull:
      break;
    case ArgValue::Kind::kObject:
      return Make<HostObject>(ObjectKind::kObject, value.text);
    case ArgValue::Kind::kString:
      return MakeValue(ValueKind::kString, 0, 0.0, value.text);
    case ArgValue::Kind::kInteger:
      return MakeValue(ValueKind::kInteger, value.integer, 0.0);
    case ArgValue::Kind::kReal:
      return MakeValue(ValueKind::kReal, 0, value.real);
  }
  return nullptr;
}

INCValue* HostCore::MakeValue(ValueKind kind, int32_t integer, double real, std::string_view text) {
  Value* made = Make<Value>(ObjectKind::kValue, *this, kind, integer, real);
  if (kind == ValueKind::kString) made->data.text = std::make_unique<std::string>(text);
  return made;
}

void HostCore::AddRoot(RefObject* object) {
  roots_.push_back(object);
  object->ref();
  if (observer_) observer_->Held(object);
}

SmartPointer<ArgumentTable> HostCore::MakeArgumentTable(const std::vector<ArgValue>& arguments) {
  auto* table = Make<HostTable>(ObjectKind::kArgumentTable, *this);
  AddRoot(table);
  table->slots.resize(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i)
    Hold(table->slots[i], MakeValueObject(arguments[i]));
  return SmartPointer<ArgumentTable>(table);
}

SmartPointer<INCObject> HostCore::MakeObject(const ArgValue& value) {
  INCObject* object = MakeValueObject(value);
  if (object) AddRoot(object);
  return SmartPointer<INCObject>(object);
}

SmartPointer<INCObjectExpression> HostCore::MakeMarkerNode() {
  if (!marker_) {
    marker_ = Make<HostNode>(ObjectKind::kNode, *this, ExpressionKind::kVariable);
    marker_->name = "(host)";
    AddRoot(marker_);
  }
  return SmartPointer<INCObjectExpression>(marker_);
}

int64_t HostCore::RootReferencesHeldElsewhere() const noexcept {
  int64_t held = 0;
  for (const RefObject* root : roots_) held += root->refCount - 1;
  return held;
}

// The value's class has internal linkage, so its type_info compares by address.
const HostValueData* AsHostValue(const RefObject* value) noexcept {
  return value && typeid(*value) == typeid(Value) ? &static_cast<const Value*>(value)->data
                                                  : nullptr;
}

void TreeWalk::Walk(const INCObjectExpression* root, TreeVisitor& visitor,
                    const TreeLookup& lookup) {
  steps_.clear();
  steps_.push_back({nullptr, root, 0});
  while (!steps_.empty()) {
    Step& top = steps_.back();
    if (!top.node) {
      const INCObjectExpression* expression = top.expression;
      steps_.pop_back();
      const HostNode* node = expression ? lookup.Node(expression) : nullptr;
      if (!node) {
        visitor.Absent(expression != nullptr);
        continue;
      }
      switch (node->kind) {
        case ExpressionKind::kConstant: {
          const INCValue* value = node->Value();
          const HostValueData* data = value ? lookup.Value(value) : nullptr;
          visitor.Constant(*node, data, value && !data);
          continue;
        }
        case ExpressionKind::kVariable:
          visitor.Variable(*node);
          continue;
        default:
          visitor.Open(*node);
          steps_.push_back({node, nullptr, 0});
          continue;
      }
    }
    const HostNode& node = *top.node;
    const ArgumentExpressionList* list = node.List();
    int32_t operands = 0;
    switch (node.kind) {
      case ExpressionKind::kUnary:
        operands = 1;
        break;
      case ExpressionKind::kBinary:
        operands = 2;
        break;
      default:
        operands = list ? list->GetArgumentCount() : 0;
        break;
    }
    if (top.next < operands) {
      const int32_t operand = top.next++;
      const INCObjectExpression* expression = list           ? list->GetArgumentExpression(operand)
                                              : operand == 0 ? node.Left()
                                                             : node.Right();
      visitor.Between(node, operand);
      steps_.push_back({nullptr, expression, 0});
      continue;
    }
    steps_.pop_back();
    visitor.Close(node);
  }
}

}  // namespace Halvo::Sim
