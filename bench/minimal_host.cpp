/*
 * Implements the host side of the plug-in interfaces with as little work per call as it can. A
 * parser reaches the factories through the target's provider; each factory call, except those for
 * strings and calls, bumps a shared counter and returns a new reference-counted object, while the
 * target just counts. Numbers and expression nodes draw their memory from one free list per class,
 * shared by all hosts in the process and used without a lock, so calls belong on one thread. The
 * argument table and the channel stand apart from the counters and serve fixed data to commands.
 */
#include "minimal_host.h"

#include "frame/exports.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace Bench {

namespace {

// Blocks of one size from the host's own heap, kept on a free list once released: a host that
// makes millions of small objects does not go to malloc for each. Never given back.
template <std::size_t kSize>
class FreeList {
 public:
  // Last in, first out: the block released most recently is handed out next. The list is refilled
  // when empty, so the 1025th object alive at once brings a second chunk.
  void* Take() {
    if (!free_) Refill();
    Link* block = free_;
    free_ = block->next;
    return block;
  }
  // Overwrites the start of the block with the link, so the object in it must already be
  // destroyed; operator delete runs after the destructor and meets this.
  void Give(void* block) noexcept {
    Link* link = static_cast<Link*>(block);
    link->next = free_;
    free_ = link;
  }

 private:
  // The same bytes hold the link while a block is free and the object while it is in use. The
  // alignment rounds the size up: where max_align_t needs 16 bytes, a 40-byte object takes a
  // 48-byte block.
  union Link {
    Link* next;
    alignas(std::max_align_t) unsigned char bytes[kSize];
  };
  static constexpr int kBlocksPerChunk = 1024;
  // Runs with an empty list, so the first block given ends the chain with a null link. The last
  // one given, chunk[1023], is the first that Take returns. When malloc fails, the exception
  // leaves the list as it was.
  void Refill() {
    auto* chunk = static_cast<Link*>(std::malloc(sizeof(Link) * kBlocksPerChunk));
    if (!chunk) throw std::bad_alloc();
    for (int i = 0; i < kBlocksPerChunk; ++i) Give(&chunk[i]);
  }
  Link* free_ = nullptr;
};

template <class T>
FreeList<sizeof(T)>& PoolOf() {
  // One pool per class, even for two classes of equal size. FreeList has no destructor of its own,
  // so objects released while the process exits can still hand their blocks back.
  static FreeList<sizeof(T)> pool;
  return pool;
}

// Class-level allocation from the pool; the deleting destructor that RefObject::unref reaches
// brings each object back to its own class's pool.
template <class T>
struct Pooled {
  // The size can be ignored because the classes that use this are final: a request is always for
  // sizeof(T). T is still incomplete when it names this base, so sizeof(T) may appear in function
  // bodies but not in a member's type.
  static void* operator new(std::size_t size) {
    static_cast<void>(size);
    return PoolOf<T>().Take();
  }
  static void operator delete(void* block) noexcept { PoolOf<T>().Give(block); }
};

// An integer or a real value.
class NumberValue final : public INCValue, public Pooled<NumberValue> {
 public:
  using Pooled<NumberValue>::operator new;
  using Pooled<NumberValue>::operator delete;
  // These numbers are what GetValueKind answers; StringValue answers 3, so a new kind of number
  // needs another value.
  enum Kind : int32_t { kInteger = 1, kReal = 2 };

  static SmartPointer<INCValue> Integer(int32_t i) { return new NumberValue(kInteger, i, 0.0); }
  static SmartPointer<INCValue> Real(double d) { return new NumberValue(kReal, 0, d); }

  int32_t GetValueKind() override { return kind_; }
  // A real value is refused with status 1 and leaves the caller's variable untouched; it is not
  // rounded.
  int32_t GetInteger(int32_t& value) override {
    if (kind_ != kInteger) return 1;
    value = integer_;
    return 0;
  }
  // Succeeds for both kinds, widening an integer: 7 is read as 7.0.
  int32_t GetNumber(double& value) override {
    value = kind_ == kInteger ? integer_ : real_;
    return 0;
  }
  int32_t GetString(HostString&) override { return 1; }

 private:
  NumberValue(Kind kind, int32_t i, double d) : kind_(kind), integer_(i), real_(d) {}
  Kind kind_;
  int32_t integer_;
  double real_;
};

// Not derived from Pooled, so string values do not use the free lists above.
class StringValue final : public INCValue {
 public:
  explicit StringValue(const HostString& s) : string_(s) {}
  int32_t GetValueKind() override { return 3; }
  int32_t GetInteger(int32_t&) override { return 1; }
  int32_t GetNumber(double&) override { return 1; }
  int32_t GetString(HostString& value) override {
    value = string_;
    return 0;
  }

 private:
  HostString string_;
};

// The nodes of a tree, one class for each kind: a constant holds its value, a variable its name,
// an operator node its operands, a call its name and arguments; a node's references are released
// with it.
template <class Self, int32_t kKind>
class PooledNode : public INCObjectExpression, public Pooled<Self> {
 public:
  using Pooled<Self>::operator new;
  using Pooled<Self>::operator delete;
  int32_t GetExpressionKind() override { return kKind; }
};

// The number given to PooledNode is the node's answer to GetExpressionKind; the five classes from
// here on use 1 to 5, each its own.
class ConstantNode final : public PooledNode<ConstantNode, 1> {
 public:
  explicit ConstantNode(SmartPointer<INCValue>&& value) : value_(std::move(value)) {}

 private:
  SmartPointer<INCValue> value_;
};

class VariableNode final : public PooledNode<VariableNode, 2> {
 public:
  explicit VariableNode(const HostString& name) : name_(name) {}

 private:
  HostString name_;
};

class UnaryNode final : public PooledNode<UnaryNode, 3> {
 public:
  UnaryNode(SmartPointer<INCObjectExpression>&& operand, int32_t op)
      : operand_(std::move(operand)), op_(op) {}

 private:
  SmartPointer<INCObjectExpression> operand_;
  int32_t op_;
};

class BinaryNode final : public PooledNode<BinaryNode, 4> {
 public:
  BinaryNode(SmartPointer<INCObjectExpression>&& left, SmartPointer<INCObjectExpression>&& right,
             int32_t op)
      : left_(std::move(left)), right_(std::move(right)), op_(op) {}

 private:
  SmartPointer<INCObjectExpression> left_;
  SmartPointer<INCObjectExpression> right_;
  int32_t op_;
};

class CallNode final : public PooledNode<CallNode, 5> {
 public:
  CallNode(const HostString& name, SmartPointer<ArgumentExpressionList>&& arguments)
      : name_(name), arguments_(std::move(arguments)) {}

 private:
  HostString name_;
  SmartPointer<ArgumentExpressionList> arguments_;
};

// Hands out the same value object on each read instead of making a new one, so reading a variable
// takes no block from a pool.
class Variable final : public NCVariable {
 public:
  explicit Variable(SmartPointer<INCValue> value) : value_(std::move(value)) {}
  int32_t GetVariableKind() override { return 1; }
  void GetVariableValue(SmartPointer<INCValue>* value) override { *value = value_; }

 private:
  SmartPointer<INCValue> value_;
};

// Borrows the characters of the string, so the view must not outlive it or be used after it
// changes.
std::string_view View(const HostString& s) {
  return {s.CStr(), s.Size()};
}

}  // namespace

const PluginObjects& Plugin() {
  // The lambda runs on the first call alone. A failure ends the process, so callers can use the
  // objects without checking a status.
  static const PluginObjects objects = [] {
    PluginObjects made;
    if (CreateMachineObjects(&made.parser, &made.commands, &made.methods) != 0) std::abort();
    return made;
  }();
  return objects;
}

// A new counter has to be added here and in Describe; left out here, two runs that differ in it
// would compare equal.
bool CallCounts::operator==(const CallCounts& o) const {
  return integerValues == o.integerValues && realValues == o.realValues &&
         constants == o.constants && variables == o.variables && unaries == o.unaries &&
         binaries == o.binaries && labels == o.labels && blockDeletes == o.blockDeletes &&
         commands == o.commands && commandsWithList == o.commandsWithList &&
         assignments == o.assignments;
}

// The commands with a list are part of all commands, hence the brackets: 5 commands, 3 of them
// with arguments, read "commands 5 (3 with a list)".
std::string CallCounts::Describe() const {
  return "integer values " + std::to_string(integerValues) + ", real values " +
         std::to_string(realValues) + ", constants " + std::to_string(constants) + ", variables " +
         std::to_string(variables) + ", unary " + std::to_string(unaries) + ", binary " +
         std::to_string(binaries) + ", labels " + std::to_string(labels) + ", block deletes " +
         std::to_string(blockDeletes) + ", commands " + std::to_string(commands) + " (" +
         std::to_string(commandsWithList) + " with a list), assignments " +
         std::to_string(assignments);
}

// The counter is reached without a null check, so counts must be set before the first call;
// MinimalHost does this in its constructor.
void MinimalValueFactory::CreateIntegerValue(int32_t value, SmartPointer<INCValue>& result) {
  ++counts->integerValues;
  result = NumberValue::Integer(value);
}

void MinimalValueFactory::CreateRealValue(double value, SmartPointer<INCValue>& result) {
  ++counts->realValues;
  result = NumberValue::Real(value);
}

// Strings have no counter, so a comparison of CallCounts does not show a difference in them.
void MinimalValueFactory::CreateStringValue(const HostString& value,
                                            SmartPointer<INCValue>& result) {
  result = new StringValue(value);
}

void MinimalExpressionFactory::CreateConstant(SmartPointer<INCValue> value,
                                              SmartPointer<INCObjectExpression>& result) {
  ++counts->constants;
  result = new ConstantNode(std::move(value));
}

void MinimalExpressionFactory::CreateVariable(const HostString& name,
                                              SmartPointer<INCObjectExpression>& result) {
  ++counts->variables;
  result = new VariableNode(name);
}

void MinimalExpressionFactory::CreateUnary(SmartPointer<INCObjectExpression> operand, int32_t op,
                                           SmartPointer<INCObjectExpression>& result) {
  ++counts->unaries;
  result = new UnaryNode(std::move(operand), op);
}

void MinimalExpressionFactory::CreateBinary(SmartPointer<INCObjectExpression> left,
                                            SmartPointer<INCObjectExpression> right, int32_t op,
                                            SmartPointer<INCObjectExpression>& result) {
  ++counts->binaries;
  result = new BinaryNode(std::move(left), std::move(right), op);
}

// Like string values, call nodes are made without being counted.
void MinimalExpressionFactory::CreateCall(const HostString& name,
                                          SmartPointer<ArgumentExpressionList> arguments,
                                          SmartPointer<INCObjectExpression>& result) {
  result = new CallNode(name, std::move(arguments));
}

MinimalProvider::MinimalProvider(SmartPointer<ValueFactory> values,
                                 SmartPointer<ExpressionFactory> expressions)
    : values_(std::move(values)), expressions_(std::move(expressions)) {}

void MinimalTarget::SetBlockLabel(const HostString&) {
  ++counts->labels;
}

void MinimalTarget::SetBlockDelete(int32_t) {
  ++counts->blockDeletes;
}

void MinimalTarget::AddAssignment(SmartPointer<INCObjectExpression>,
                                  SmartPointer<INCObjectExpression>) {
  ++counts->assignments;
}

void MinimalTarget::AddCommand(const HostString&, SmartPointer<ArgumentExpressionList> arguments,
                               bool) {
  ++counts->commands;
  // A command without arguments may come with a null list; it counts as a command but not as one
  // with a list.
  if (arguments) ++counts->commandsWithList;
}

// Members are built in the order of their declaration, so the factories exist before the provider
// takes them and the provider before the target takes its address. The factories and the target
// point into this object, which is why it cannot be copied and why no factory may be called after
// the host is gone.
MinimalHost::MinimalHost()
    : values(new MinimalValueFactory),
      expressions(new MinimalExpressionFactory),
      provider(values, expressions),
      target(&provider) {
  values->counts = &counts;
  expressions->counts = &counts;
  target.counts = &counts;
}

// This and the next two functions bypass the factories, so values prepared for a benchmark do not
// show up in the call counts.
SmartPointer<INCValue> MakeIntegerValue(int32_t value) {
  return NumberValue::Integer(value);
}
SmartPointer<INCValue> MakeRealValue(double value) {
  return NumberValue::Real(value);
}
SmartPointer<INCValue> MakeStringValue(const char* value) {
  return new StringValue(HostString(value));
}

MinimalArgumentTable::MinimalArgumentTable(std::vector<SmartPointer<INCValue>> arguments)
    : arguments_(std::move(arguments)) {}

int32_t MinimalArgumentTable::GetArgumentCount() {
  return static_cast<int32_t>(arguments_.size());
}

bool MinimalArgumentTable::GetArgument(int32_t index, SmartPointer<INCObject>* argument) {
  // With three arguments, 0 to 2 are valid; -1 and 3 return false and leave the output as it was.
  if (index < 0 || index >= GetArgumentCount()) return false;
  *argument = arguments_[static_cast<std::size_t>(index)];
  return true;
}

namespace {
// The position is the axis index, X being 0 and W 3. GetAxisIndex reads kAxisCount entries, so the
// list and that constant must change together.
constexpr const char* kAxisNames[] = {"X", "Y", "Z", "W"};
}  // namespace

// Slot i holds 0.5 * (i + 1): "#101" reads 0.5 and "#110" reads 5.0. The state pointer is just
// stored and handed back, so the caller keeps its object alive.
MinimalChannel::MinimalChannel(IControllerState* state) : state_(state) {
  for (int32_t i = 0; i < kVariableCount; ++i) {
    variables_[i] = new Variable(MakeRealValue(0.5 * (i + 1)));
  }
}

int32_t MinimalChannel::GetAxisIndex(const HostString& name, int32_t& index) {
  for (int32_t i = 0; i < kAxisCount; ++i) {
    // The match is exact and case-sensitive: "x" finds nothing, returns 1 and leaves index unset.
    if (View(name) == kAxisNames[i]) {
      index = i;
      return 0;
    }
  }
  return 1;
}

// Each known axis stands at 0.0; an unknown name fails before value is written.
int32_t MinimalChannel::GetAxisValue(const HostString& name, double& value) {
  int32_t index = 0;
  if (GetAxisIndex(name, index) != 0) return 1;
  value = 0.0;
  return 0;
}

// Checks the name and drops the value, so a later GetAxisValue still gives 0.0.
int32_t MinimalChannel::SetAxisValue(const HostString& name, double, int32_t) {
  int32_t index = 0;
  return GetAxisIndex(name, index);
}

int32_t MinimalChannel::GetToolLength(double& length) {
  length = 12.5;
  return 0;
}

// As in the two functions below, the name alone decides the result; no state is stored.
bool MinimalChannel::ResetTransformation(const HostString& name) {
  return View(name) == "TOOL";
}

bool MinimalChannel::SetTransformationState(const HostString& name, bool, bool) {
  return View(name) == "TOOL";
}

bool MinimalChannel::SetTransformationComponent(const HostString& name, int32_t, double) {
  return View(name) == "TOOL";
}

int32_t MinimalChannel::GetFeedRate(double& feed) {
  feed = 1000.0;
  return 0;
}

// The variables "#101" to "#110".
int32_t MinimalChannel::FindVariable(const HostString& name, SmartPointer<NCVariable>* variable) {
  const std::string_view text = View(name);
  if (text.size() != 4 || text[0] != '#' || text[1] != '1') return 1;
  // The two last digits give a number counted from 1: "#107" becomes 7, hence slot 6 with the
  // value 3.5.
  const int number = (text[2] - '0') * 10 + (text[3] - '0');
  // Turns away "#100", which gives 0, and "#111", which gives 11, before the number is used as an
  // index.
  if (number < 1 || number > kVariableCount) return 1;
  *variable = variables_[number - 1];
  return 0;
}

}  // namespace Bench
