// The host core: the concrete host objects that the plug-in is driven with (values, expression
// nodes, argument tables, the block target, the factory provider and its factories, the channel
// with its program context and variable table, the method environment), answering from a small
// configurable machine model. What a core is, it is told once, at construction (CoreOptions): the
// trees that the plug-in builds lean (the leanest numbers and nodes, which nobody reads back: the
// benchmarks and `kestrin-host program`) or walkable (nodes and values that AsHostNode and
// AsHostValue read back: the preview, the simulated host); and an observer, for tracing only. The
// core itself traces nothing and audits nothing; an observer hears of every object made, every
// reference that a host-side holder takes and every call into a host object, each call through
// one CallScope, which keeps the protocol's order. The simulated host (sim.h) is such an observer.
//
// Ownership: a HostCore owns the plain objects it lends (channels, the block target, the factory
// provider, the method environment) and keeps one reference of its own to each of its roots (the
// factories, the channels' variables, the argument tables and objects it makes for the plug-in),
// released when it dies. Counted objects die through their counts, as the engine counts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include <velbrook.h>

namespace Halvo::Sim {

using Halvo::Tolv::ArgumentExpressionList;
using Halvo::Tolv::ArgumentTable;
using Halvo::Tolv::BlockTarget;
using Halvo::Tolv::ExpressionFactory;
using Halvo::Tolv::FactoryProvider;
using Halvo::Tolv::HostString;
using Halvo::Tolv::IControllerState;
using Halvo::Tolv::INCObject;
using Halvo::Tolv::INCObjectExpression;
using Halvo::Tolv::INCValue;
using Halvo::Tolv::MethodEnvironment;
using Halvo::Tolv::NCChannel;
using Halvo::Tolv::NCVariable;
using Halvo::Tolv::ProgramContext;
using Halvo::Tolv::RefObject;
using Halvo::Tolv::SmartPointer;
using Halvo::Tolv::ValueFactory;
using Halvo::Tolv::VariableTable;

// The host generation that this build's host model stands for, from the build's one compile
// definition: the host side's behaviour forks on it with `if constexpr`, as the library's does on
// Generation::kEarlier. Operations that only one generation declares, which no `if constexpr` can
// declare, live in sim/<generation>/generation_objects.cpp.
inline constexpr bool kEarlierHost = KESTRIN_EARLIER_HOST != 0;

// Answers of the channel operations that only report something back to the plug-in.
inline constexpr int32_t kDone = 0;
inline constexpr int32_t kNotFound = 1;

// The kinds of a value as INCValue::GetValueKind reports them.
enum class ValueKind : int32_t { kString = 1, kInteger = 2, kReal = 3 };

// The kinds of an expression node as INCObjectExpression::GetExpressionKind reports them.
enum class ExpressionKind : int32_t {
  kConstant = 0,
  kVariable = 1,
  kUnary = 2,
  kBinary = 3,
  kCall = 4
};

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
  kUnknown,   // met only as an argument; never made by the host
};
const char* KindName(ObjectKind kind) noexcept;

// A value for an argument table, a variable or a method argument.
struct ArgValue {
  enum class Kind { kNull, kString, kInteger, kReal, kObject };
  Kind kind = Kind::kNull;
  std::string text;  // the string's bytes, or the object's label
  int32_t integer = 0;
  double real = 0.0;

  static ArgValue Null() { return {}; }
  static ArgValue String(std::string bytes);
  static ArgValue Integer(int32_t i);
  static ArgValue Real(double d);
  // A host object that is not an INCValue.
  static ArgValue Object(std::string label);
};

// The machine model of one channel; the defaults are those of a scenario file's channel.
struct ChannelConfig {
  std::vector<std::pair<std::string, int32_t>> axes{{"X", 0}, {"Y", 1}, {"Z", 2}};
  std::vector<std::string> transformations;
  std::optional<double> toolLength;
  int32_t toolAxisZ = 0;
  bool controllerState = true;  // false: GetControllerState yields null
  bool variableTable = true;    // false: GetVariableTable yields null
  std::vector<std::pair<std::string, ArgValue>> variables;
  uint32_t toolAxisObject = 0;      // earlier generation: what GetToolAxisObject returns
  int32_t checkToolAxisObject = 0;  // earlier generation: what CheckToolAxisObject returns
};

// Where the core's counted objects live, for the whole process. kHostAllocator: the host
// allocator, through RefObject's class-level allocation (exhaustion fails the making, and the
// allocator's accounting sees them). kFreeLists: free lists of the process heap, outside the host
// allocator's accounting, so that the allocator counts only what the plug-in allocates. Chosen
// once, before the first object is made; the simulated host needs kHostAllocator.
enum class ObjectMemory { kHostAllocator, kFreeLists };
void SetObjectMemory(ObjectMemory memory) noexcept;
// The counted objects that the free lists have handed out and not taken back (0 under
// kHostAllocator, where the host allocator's live blocks count them): with the allocator's count,
// what an end-of-run audit compares, whichever memory the objects live in.
int64_t LiveFreeListObjects() noexcept;

// The kinds of a value of a call: kText is a fixed word for an object shown by its role
// ("ControllerState", "pointer"); kRef a host object, counted or plain.
enum class CallValueKind : uint8_t { kNull, kBool, kInt, kDouble, kString, kRef, kText };

// A value of a call into a host object (an argument, a result, an out-value), one record in two
// forms: as an observer hears it (CallValue: its bytes a view, valid during the hook only; a
// reference the object itself) and as the trace keeps it (TraceValue, sim.h: its bytes its own; a
// reference the object's id).
template <class Self, class Text>
struct CallValueRecord {
  using Kind = CallValueKind;
  Kind kind = Kind::kNull;
  bool boolean = false;
  int64_t integer = 0;
  double number = 0.0;
  Text text;  // the bytes of a string; the word of a kText; the id of a kept kRef

  static Self Null() { return Self(); }
  static Self Bool(bool b) {
    Self v;
    v.kind = Kind::kBool;
    v.boolean = b;
    return v;
  }
  static Self Int(int64_t i) {
    Self v;
    v.kind = Kind::kInt;
    v.integer = i;
    return v;
  }
  static Self Double(double d) {
    Self v;
    v.kind = Kind::kDouble;
    v.number = d;
    return v;
  }
  static Self String(std::string_view bytes) {
    Self v;
    v.kind = Kind::kString;
    v.text = Text(bytes);
    return v;
  }
};

// A value of a call as an observer hears it.
struct CallValue : CallValueRecord<CallValue, std::string_view> {
  const void* object = nullptr;  // the object of a kRef
  bool counted = false;          // a kRef's object is counted (a RefObject), not plain

  // The counted object of a kRef, else null.
  const RefObject* Counted() const noexcept {
    return kind == Kind::kRef && counted ? static_cast<const RefObject*>(object) : nullptr;
  }

  using CallValueRecord::String;
  static CallValue String(const HostString& string);
  // Null for a null pointer.
  static CallValue Ref(const RefObject* object) { return Object(object, true); }
  // A program context, a variable table, a provider; Null for a null pointer.
  static CallValue Plain(const void* object) { return Object(object, false); }
  // A fixed word for an object shown by its role; Null when the pointer is null.
  static CallValue Word(const void* pointer, const char* word) {
    CallValue v;
    if (!pointer) return v;
    v.kind = Kind::kText;
    v.text = word;
    return v;
  }

 private:
  static CallValue Object(const void* object, bool counted) {
    CallValue v;
    if (!object) return v;
    v.kind = Kind::kRef;
    v.object = object;
    v.counted = counted;
    return v;
  }
};

// What the core tells while installed. Every call into a host object is Call, then Delivered as
// the operation fills its out-parameter and Returned with its result (CallScope keeps the order);
// Call comes before anything that can throw, so a call ended by the host's exception has its Call
// only. Nothing else calls Call before the operation's Delivered or Returned.
class HostObserver {
 public:
  virtual ~HostObserver() = default;
  // A counted object made by the core, before it is handed out or held.
  virtual void Made(RefObject* object, ObjectKind kind) = 0;
  // A host-side holder (the core's roots, a node's children, a table's slots, a variable's
  // value) took a reference to the object.
  virtual void Held(const RefObject* object) = 0;
  // A call "Object.Operation" with its in-arguments in declaration order; self is given for
  // INCValue, NCVariable and ArgumentExpressionList only.
  virtual void Call(const char* call, const RefObject* self,
                    std::initializer_list<CallValue> arguments) = 0;
  virtual void Returned(const CallValue& result) = 0;
  virtual void Delivered(const CallValue& out) = 0;
};

// A host object shown in a call as a plain one (a program context, a variable table, the
// provider), and one shown by its role ("ControllerState", "pointer"); both null for a null
// pointer.
struct PlainObject {
  const void* pointer;
};
struct RoleWord {
  const void* pointer;
  const char* word;
};

// What each kind of argument, result or out-value is as an observer sees it.
inline CallValue AsCallValue(const CallValue& value) {
  return value;
}
inline CallValue AsCallValue(bool b) {
  return CallValue::Bool(b);
}
inline CallValue AsCallValue(int32_t i) {
  return CallValue::Int(i);
}
inline CallValue AsCallValue(uint32_t i) {
  return CallValue::Int(i);
}
inline CallValue AsCallValue(int64_t i) {
  return CallValue::Int(i);
}
inline CallValue AsCallValue(double d) {
  return CallValue::Double(d);
}
inline CallValue AsCallValue(std::string_view bytes) {
  return CallValue::String(bytes);
}
inline CallValue AsCallValue(const HostString& string) {
  return CallValue::String(string);
}
inline CallValue AsCallValue(const RefObject* object) {
  return CallValue::Ref(object);
}
inline CallValue AsCallValue(PlainObject object) {
  return CallValue::Plain(object.pointer);
}
inline CallValue AsCallValue(RoleWord role) {
  return CallValue::Word(role.pointer, role.word);
}

namespace Detail {

// The telling itself, out of line: on a core without an observer a call stays a test and its
// answer. Numbers and pointers go to it by value, so that the operation keeps them in registers.
template <class T>
using Passed = std::conditional_t<std::is_scalar_v<T>, T, const T&>;
template <class... Arguments>
[[gnu::noinline]] void TellCall(HostObserver& observer, const char* call, const RefObject* self,
                                Passed<Arguments>... arguments) {
  observer.Call(call, self, {AsCallValue(arguments)...});
}
[[gnu::noinline]] void TellDelivered(HostObserver& observer, const CallValue& out);
[[gnu::noinline]] void TellReturned(HostObserver& observer, const CallValue& result);

}  // namespace Detail

// One call into a host object, told to the observer (when there is one) in the protocol's order:
// Call as the scope opens, before the operation does anything that can throw; Deliver for what it
// stores in its out-parameter; Return with its result, the call's last word. Every operation of
// the core goes through one; the values are made into CallValues only when an observer hears them.
class CallScope {
 public:
  // self is given for INCValue, NCVariable and ArgumentExpressionList only.
  template <class... Arguments>
  [[gnu::always_inline]] CallScope(HostObserver* observer, const char* call, const RefObject* self,
                                   const Arguments&... arguments)
      : observer_(observer) {
    if (__builtin_expect(observer_ != nullptr, 0))
      Detail::TellCall<Arguments...>(*observer_, call, self, arguments...);
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  template <class Out>
  [[gnu::always_inline]] void Deliver(const Out& out) {
    if (__builtin_expect(observer_ != nullptr, 0))
      Detail::TellDelivered(*observer_, AsCallValue(out));
  }
  // The result, told as itself or as shown.
  template <class Result>
  [[gnu::always_inline]] Result Return(Result result) {
    if (__builtin_expect(observer_ != nullptr, 0))
      Detail::TellReturned(*observer_, AsCallValue(result));
    return result;
  }
  template <class Result, class Shown>
  [[gnu::always_inline]] Result Return(Result result, const Shown& shown) {
    Returning(shown);
    return result;
  }
  // The result as shown, for an operation that makes its result as it returns it (a counted
  // reference, which a pass through Return would copy).
  template <class Shown>
  [[gnu::always_inline]] void Returning(const Shown& shown) {
    if (__builtin_expect(observer_ != nullptr, 0))
      Detail::TellReturned(*observer_, AsCallValue(shown));
  }

 private:
  HostObserver* observer_;
};

// How a core is made, for its whole life.
struct CoreOptions {
  enum class Trees : uint8_t {
    // The leanest numbers and nodes, one class for each kind, that take over the references
    // passed to the factories and that nobody walks or hears of: the untraced runs.
    kLean,
    // Nodes (HostNode) and values that AsHostNode and AsHostValue read back after the block,
    // each node with references of its own to its children, every call into them told.
    kWalkable,
  };
  Trees trees = Trees::kLean;
  // The tracing: hears of every object made, every host-held reference and every call. Only with
  // walkable trees (lean objects tell nothing).
  HostObserver* observer = nullptr;

  static CoreOptions Walkable() { return {Trees::kWalkable, nullptr}; }
  static CoreOptions Observed(HostObserver& observer) { return {Trees::kWalkable, &observer}; }
};

class HostCore;

namespace Detail {

extern ObjectMemory objectMemory;

// Blocks of the process heap in size classes of 16 bytes, kept on a free list once released: a
// host that makes millions of small objects does not go to malloc for each. Never given back.
// What is handed out and not given back can be counted, as the host allocator counts its live
// blocks, without a count on the way of every object: the blocks made less those on the lists.
class FreeLists {
 public:
  void* Take(std::size_t size) noexcept {
    const std::size_t index = IndexOf(size);
    if (index >= kClasses) return TakeLarge(size);
    if (!free_[index] && !Refill(index)) return nullptr;
    Link* block = free_[index];
    free_[index] = block->next;
    return block;
  }
  void Give(void* block, std::size_t size) noexcept {
    if (IndexOf(size) >= kClasses) --large_;
    Release(block, size);
  }
  // The blocks handed out and not given back: a walk of every list.
  int64_t Live() const noexcept;

 private:
  struct Link {
    Link* next;
  };
  static constexpr std::size_t kGrain = 16;
  static constexpr std::size_t kClasses = 16;  // objects up to 256 bytes
  static std::size_t IndexOf(std::size_t size) noexcept { return (size + kGrain - 1) / kGrain - 1; }
  void Release(void* block, std::size_t size) noexcept {
    const std::size_t index = IndexOf(size);
    if (index >= kClasses) {
      std::free(block);
      return;
    }
    Link* link = static_cast<Link*>(block);
    link->next = free_[index];
    free_[index] = link;
  }
  void* TakeLarge(std::size_t size) noexcept {
    void* block = std::malloc(size);
    if (block) ++large_;
    return block;
  }
  bool Refill(std::size_t index) noexcept;
  Link* free_[kClasses] = {};
  // The chunks, each linked to the one before through its first kGrain bytes: they live as long
  // as the process, and a leak checker sees them held from here, not lost.
  Link* chunks_ = nullptr;
  int64_t made_ = 0;   // the blocks of every chunk
  int64_t large_ = 0;  // the blocks from malloc, beyond the size classes, not given back
};
extern FreeLists freeLists;

}  // namespace Detail

// The class-level allocation of the core's counted objects, from where SetObjectMemory says; the
// sized release finds the free list of the object's size. Each class declares its own pair (no
// common base: the plug-in's casts between the interfaces stay short walks of single
// inheritance).
inline void* CoreAllocate(std::size_t size) noexcept {
  if (Detail::objectMemory == ObjectMemory::kFreeLists) return Detail::freeLists.Take(size);
  return RefObject::operator new(size);
}
inline void CoreRelease(void* block, std::size_t size) noexcept {
  if (Detail::objectMemory == ObjectMemory::kFreeLists) {
    Detail::freeLists.Give(block, size);
    return;
  }
  RefObject::operator delete(block);
}

// What a value that the core made holds: string, integer or real, read the way a scenario's
// values are (the numbers that the factories of a core with lean trees make hold less). The
// value class itself is the core's own (core.cpp), of internal linkage, so that the plug-in's casts
// from INCObject to INCValue match its run-time type without comparing type names.
struct HostValueData {
  ValueKind kind = ValueKind::kInteger;
  int32_t integer = 0;
  double real = 0.0;
  // A string value's bytes; apart, so that the numbers that a parse makes by the thousand stay
  // small.
  std::unique_ptr<std::string> text;

  std::string_view Text() const noexcept { return text ? std::string_view(*text) : ""; }
};

// A host object that is no value.
class HostObject final : public INCObject {
 public:
  static void* operator new(std::size_t size) noexcept { return CoreAllocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept { CoreRelease(block, size); }
  explicit HostObject(std::string name) : label(std::move(name)) {}
  std::string label;
};

// An expression node of the core that holds other host objects: the observed HostNode, and the
// unary, binary and call nodes of a core with lean trees. A tree's depth is the input's to
// decide, so no node gives back what it holds by nested destructor calls: a node's destructor
// hands its operands to one release loop (ReleaseOperands), which takes over the operands of an
// operand that is itself such a node and about to lose its last reference, gives them back, and
// releases that node after them. Any depth is freed in constant stack, and the core's memory comes
// back in the order of nested destructors. The loop's work is linked through the nodes themselves,
// so freeing allocates nothing.
class InnerNode : public INCObjectExpression {
 protected:
  InnerNode() noexcept : waiting_(nullptr) {}
  explicit InnerNode(int32_t op) noexcept : op_(op) {}
  explicit InnerNode(HostCore* core) noexcept : core_(core) {}
  // Each node class's destructor calls it while the node still holds something.
  void ReleaseOperands() noexcept;
  // Gives back what the node still holds, in the order of its slots' own destructors, up to an
  // expression that is itself an InnerNode with its last reference there: that one it takes out
  // and returns (the reference is the caller's now), for the loop to give back what it holds
  // first. Null once the node holds nothing more.
  virtual InnerNode* ReleaseUntilInner() noexcept = 0;
  // An expression reference taken out of a slot: released, or returned as the InnerNode whose last
  // reference it is.
  static InnerNode* ReleaseExpression(RefObject* expression) noexcept;
  // A list reference taken out of a slot: when it is the list's last, each InnerNode whose last
  // reference the list holds waits for the loop with a reference of the loop's own, so that the
  // list's destructor only lowers its count; then the list is released.
  static void ReleaseList(RefObject* list) noexcept;

  // While the node lives, a word that its class keeps here: the operator code of a node of a core
  // with lean trees (kept as a host keeps it, never read back), the core of a HostNode. Once
  // its last reference is going, the release loop's link to the next node that waits there. So the
  // loop costs no room: every node stays in the free list of its size.
  union {
    int32_t op_;
    HostCore* core_;
    InnerNode* waiting_;
  };

 private:
  static void Wait(InnerNode* node) noexcept;
};

// An expression node of a core with walkable trees. Its children (the constant's value, the
// operands, the call's list) are references that the node holds: host-held references, in two
// slots that each kind uses as the accessors say. A core with lean trees makes leaner nodes of its
// own, one class for each kind, that nobody walks.
class HostNode final : public InnerNode {
 public:
  static void* operator new(std::size_t size) noexcept { return CoreAllocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept { CoreRelease(block, size); }
  HostNode(HostCore& core, ExpressionKind nodeKind) : InnerNode(&core), kind(nodeKind) {}
  ~HostNode() override;
  int32_t GetExpressionKind() override;
  // The next reference that the node holds, the right operand before the first slot, taken out for
  // a caller that releases it; null once none is left. For a host that does the counting itself.
  RefObject* TakeOperand() noexcept;

  INCValue* Value() const noexcept {
    return kind == ExpressionKind::kConstant ? static_cast<INCValue*>(first.get()) : nullptr;
  }
  // A unary node's operand, a binary node's left operand.
  INCObjectExpression* Left() const noexcept {
    return kind == ExpressionKind::kUnary || kind == ExpressionKind::kBinary
               ? static_cast<INCObjectExpression*>(first.get())
               : nullptr;
  }
  INCObjectExpression* Right() const noexcept {
    return kind == ExpressionKind::kBinary ? static_cast<INCObjectExpression*>(second.get())
                                           : nullptr;
  }
  ArgumentExpressionList* List() const noexcept {
    return kind == ExpressionKind::kCall ? static_cast<ArgumentExpressionList*>(first.get())
                                         : nullptr;
  }

  ExpressionKind kind;
  int32_t op = 0;
  std::string name;                // a variable's or a call's
  SmartPointer<RefObject> first;   // the value, the (left) operand or the list
  SmartPointer<RefObject> second;  // the right operand

 private:
  InnerNode* ReleaseUntilInner() noexcept override;
};

class HostTable final : public ArgumentTable {
 public:
  static void* operator new(std::size_t size) noexcept { return CoreAllocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept { CoreRelease(block, size); }
  explicit HostTable(HostCore& core) : core_(core) {}
  int32_t GetArgumentCount() override;
  bool GetArgument(int32_t index, SmartPointer<INCObject>* argument) override;

  std::vector<SmartPointer<INCObject>> slots;  // host-held; a null slot is a null argument

 private:
  HostCore& core_;
};

class HostVariable final : public NCVariable {
 public:
  static void* operator new(std::size_t size) noexcept { return CoreAllocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept { CoreRelease(block, size); }
  explicit HostVariable(HostCore& core) : core_(core) {}
  int32_t GetVariableKind() override;
  void GetVariableValue(SmartPointer<INCValue>* value) override;

  SmartPointer<INCValue> value;  // host-held; null for a variable without a value

 private:
  HostCore& core_;
};

class HostValueFactory final : public ValueFactory {
 public:
  static void* operator new(std::size_t size) noexcept { return CoreAllocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept { CoreRelease(block, size); }
  explicit HostValueFactory(HostCore& core) : core_(core) {}
  void CreateIntegerValue(int32_t value, SmartPointer<INCValue>& result) override;
  void CreateRealValue(double value, SmartPointer<INCValue>& result) override;
  void CreateStringValue(const HostString& value, SmartPointer<INCValue>& result) override;

 private:
  HostCore& core_;
};

class HostExpressionFactory final : public ExpressionFactory {
 public:
  static void* operator new(std::size_t size) noexcept { return CoreAllocate(size); }
  static void operator delete(void* block, std::size_t size) noexcept { CoreRelease(block, size); }
  explicit HostExpressionFactory(HostCore& core) : core_(core) {}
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
  HostCore& core_;
};

class HostProvider final : public FactoryProvider {
 public:
  explicit HostProvider(HostCore& core) : core_(core) {}
  SmartPointer<ValueFactory> GetValueFactory() override;
  SmartPointer<ExpressionFactory> GetExpressionFactory() override;

 private:
  HostCore& core_;
};

class HostEnvironment final : public MethodEnvironment {
 public:
  HostEnvironment(HostCore& core, INCObject* reference) : core_(core), reference_(reference) {}
  void* GetEnvironmentPointer() override;
  SmartPointer<INCObject> GetEnvironmentReference() override;

 private:
  HostCore& core_;
  INCObject* reference_;  // a root of the core
};

class HostVariableTable final : public VariableTable {
 public:
  HostVariableTable(HostCore& core, const ChannelConfig& config) : core_(core), config_(config) {}
  int32_t GetVariableCount() override;
  int32_t SetTableMode(int32_t mode) override;
  bool SetTableSwitchA(bool on) override;
  bool SetTableSwitchB(bool on) override;
  int32_t FindVariable(const HostString& name, SmartPointer<NCVariable>* variable) override;

  std::vector<HostVariable*> variables;  // in the order of config.variables; roots of the core

 private:
  HostCore& core_;
  const ChannelConfig& config_;
};

class HostProgramContext final : public ProgramContext {
 public:
  HostProgramContext(HostCore& core, const ChannelConfig& config)
      : table(core, config), core_(core), config_(config) {}
  int32_t GetProgramState() override;
  VariableTable* GetVariableTable() override;

  HostVariableTable table;

 private:
  HostCore& core_;
  const ChannelConfig& config_;
};

// The channel and the block target declare partly different operations in the two host
// generations; core.cpp adds each generation's own to the shared ones.
class HostChannelShared : public NCChannel {
 public:
  HostChannelShared(HostCore& core, int32_t number, ChannelConfig config);
  ~HostChannelShared() override;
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

  HostCore& core_;
  int32_t number_;
  ChannelConfig config_;
  std::vector<double> axisValues_;  // what SetAxisValue last gave each axis
  std::unique_ptr<HostProgramContext> context_;
};

// Keeps nothing of what a block reports: the arguments passed by value are released as each call
// returns. An observer sees the words.
class HostTargetShared : public BlockTarget {
 public:
  explicit HostTargetShared(HostCore& core) : core_(core) {}
  // Declared after the target's own operations, so it leaves their slots where they are.
  virtual ~HostTargetShared() = default;
  FactoryProvider* GetFactoryProvider() override;
  void SetBlockLabel(const HostString& label) override;
  void SetBlockDelete(int32_t level) override;
  void AddAssignment(SmartPointer<INCObjectExpression> parameter,
                     SmartPointer<INCObjectExpression> value) override;
  void AddCommand(const HostString& name, SmartPointer<ArgumentExpressionList> arguments,
                  bool flag) override;

 protected:
  HostCore& core_;
};

// The block target and the channel of this tree's host generation, with the operations that it
// alone declares: sim/<generation>/generation_objects.cpp, which the build takes by the tree's
// generation name.
std::unique_ptr<HostTargetShared> MakeGenerationTarget(HostCore& core);
std::unique_ptr<HostChannelShared> MakeGenerationChannel(HostCore& core, int32_t index,
                                                         const ChannelConfig& config);

// One machine's host objects.
class HostCore {
 public:
  using Options = CoreOptions;
  // The options hold for the core's lifetime; its observer, when given, hears of the factories
  // as they are made. An observer with lean trees is refused (std::invalid_argument).
  explicit HostCore(Options options = {});
  // Releases the core's own references (unless AbandonObjects) and destroys its plain objects.
  ~HostCore();
  HostCore(const HostCore&) = delete;
  HostCore& operator=(const HostCore&) = delete;

  HostObserver* Observer() const noexcept { return observer_; }
  // The trees are lean: the core makes the leanest numbers and nodes, and has no observer.
  bool LeanTrees() const noexcept { return lean_; }

  // Objects lent to the plug-in as plain pointers.
  // Its GetFactoryProvider yields Provider().
  BlockTarget* Target() noexcept { return target_.get(); }
  // Yields the core's one ValueFactory and one ExpressionFactory.
  FactoryProvider* Provider() noexcept { return provider_.get(); }
  MethodEnvironment* Environment();
  NCChannel* AddChannel(const ChannelConfig& config = {});
  NCChannel* Channel(int index);
  int ChannelCount() const noexcept { return static_cast<int>(channels_.size()); }
  // What GetControllerState of a channel yields (while its config's controllerState is true).
  void SetControllerState(int channel, IControllerState* state);

  // Counted objects made for the plug-in; the core keeps a reference of its own to each.
  SmartPointer<ArgumentTable> MakeArgumentTable(const std::vector<ArgValue>& arguments);
  SmartPointer<INCObject> MakeObject(const ArgValue& value);  // null for ArgValue::Null()
  // The marker node Var("(host)") that a host puts into a result slot; one per core, made on the
  // first call, with no call of its own.
  SmartPointer<INCObjectExpression> MakeMarkerNode();

  HostValueFactory* Values() const noexcept { return valueFactory_; }
  HostExpressionFactory* Expressions() const noexcept { return expressionFactory_; }

  // Making counted objects from the core's memory; a failed making throws std::bad_alloc, the
  // host's report of exhaustion.
  template <class T, class... Args>
  T* Make(ObjectKind kind, Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    if (!object) throw std::bad_alloc();
    if (observer_) observer_->Made(object, kind);
    return object;
  }
  // A value or plain object for an argument, a variable or a method argument; null for Null.
  INCObject* MakeValueObject(const ArgValue& value);
  // A value as a factory makes it; text only for a string.
  INCValue* MakeValue(ValueKind kind, int32_t integer, double real, std::string_view text = {});
  // The core's own reference to an object that it keeps until it dies.
  void AddRoot(RefObject* object);
  // A host-side holder takes a reference.
  template <class T>
  void Hold(SmartPointer<T>& slot, T* object) {
    slot = object;
    if (observer_ && object) observer_->Held(object);
  }

  // The references to the core's roots beyond its own: what others (the plug-in) still hold of
  // them. 0 once the plug-in has let go of everything it was lent, its parse context included.
  int64_t RootReferencesHeldElsewhere() const noexcept;

  // The observer takes over every counted object the core made (the simulated host frees them
  // itself, whatever their counts): the core then releases nothing when it dies.
  void AbandonObjects() noexcept { roots_.clear(); }

 private:
  HostObserver* observer_;
  bool lean_;
  HostValueFactory* valueFactory_ = nullptr;
  HostExpressionFactory* expressionFactory_ = nullptr;
  HostNode* marker_ = nullptr;
  std::vector<RefObject*> roots_;
  std::unique_ptr<HostProvider> provider_;
  std::unique_ptr<HostTargetShared> target_;
  std::unique_ptr<HostEnvironment> environment_;
  std::vector<std::unique_ptr<HostChannelShared>> channels_;
};

// The node or value behind a pointer to an object that the core made, for walking a tree; null
// for anything else (checked by run-time type), the numbers and nodes of a core with lean trees
// included. Both classes are final, so the exact run-time type says what a dynamic_cast would,
// without a search of the class tree.
inline const HostNode* AsHostNode(const RefObject* node) noexcept {
  return node && typeid(*node) == typeid(HostNode) ? static_cast<const HostNode*>(node) : nullptr;
}
const HostValueData* AsHostValue(const RefObject* value) noexcept;

// How a walk knows the core's nodes and values behind the pointers in a tree: by run-time type
// (AsHostNode, AsHostValue) unless told otherwise; the simulated host knows them by its records,
// which also know a destroyed one. Null for anything that is not one.
class TreeLookup {
 public:
  virtual ~TreeLookup() = default;
  virtual const HostNode* Node(const RefObject* node) const { return AsHostNode(node); }
  virtual const HostValueData* Value(const RefObject* value) const { return AsHostValue(value); }
};

// What a walk of a tree hands out, in the tree's order: each leaf; each operation (unary, binary,
// call) opened before its operands, with Between before each operand (the argument's index of a
// call, 0 for the first), and closed after them.
class TreeVisitor {
 public:
  virtual ~TreeVisitor() = default;
  // No node (null), or a pointer to something that is no node of the core (unknown).
  virtual void Absent(bool unknown) = 0;
  // value: null when the constant holds none, or when what it holds is no value of the core
  // (unknown).
  virtual void Constant(const HostNode& node, const HostValueData* value, bool unknown) = 0;
  virtual void Variable(const HostNode& node) = 0;
  virtual void Open(const HostNode& node) = 0;
  virtual void Between(const HostNode& node, int32_t operand) = 0;
  virtual void Close(const HostNode& node) = 0;
};

// The one walk of the core's expression trees, for every form that shows or reads one back: the
// trace's tree form, the people's infix form, the preview's blocks. Its stack is its own (the
// depth of a tree is the input's to decide) and kept from walk to walk for its room.
class TreeWalk {
 public:
  void Walk(const INCObjectExpression* root, TreeVisitor& visitor, const TreeLookup& lookup);
  void Walk(const INCObjectExpression* root, TreeVisitor& visitor) {
    Walk(root, visitor, TreeLookup());
  }

 private:
  // An expression still to visit (node null), or an open operation and its next operand.
  struct Step {
    const HostNode* node;
    const INCObjectExpression* expression;
    int32_t next;
  };
  std::vector<Step> steps_;
};

}  // namespace Halvo::Sim
