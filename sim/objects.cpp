// The simulated host objects: every operation answers from the Host's machine model and records
// the call. Strings are read and written only through HostText, the host side's own string code.
#include <new>

#include "host_state.h"

namespace Halvo::Sim::Detail {

namespace {

// Answers of the operations that only report something back to the plug-in.
constexpr int32_t kDone = 0;
// Operations that fill an out parameter return this without writing to it, so the plug-in's
// variable keeps the value it had before the call and the event has no out.
constexpr int32_t kNotFound = 1;

// The controller state is the plug-in's object, not the host's: the trace names it by its class.
TraceValue Word(const void* pointer, const char* word) {
  // The pointer is only tested for null and never followed; the word stands in for an id.
  return pointer ? TraceValue::Text(word) : TraceValue::Null();
}

}  // namespace

// INCValue. Kinds as GetValueKind reports them: 1 string, 2 integer, 3 real.
int32_t SimValue::GetValueKind() {
  // Any kind other than string and integer is reported as 3. The value factory makes only
  // integers, reals and strings, and the channel's constructor makes no value for the null and
  // object kinds.
  int32_t kind = value_.kind == ArgValue::Kind::kString    ? 1
                 : value_.kind == ArgValue::Kind::kInteger ? 2
                                                           : 3;
  // Begin returns a reference into the vector of calls, so no second Begin may run until the last
  // field is set: growth of the vector could move the events and leave this reference dangling.
  CallEvent& event = host_.Begin("INCValue.GetValueKind");
  event.self = host_.IdFor(this);
  event.ret = TraceValue::Int(kind);
  return kind;
}

// Strict on the kind: a real is not converted even when it is whole. A value made from 2.0 gives
// kNotFound here and leaves the argument alone.
int32_t SimValue::GetInteger(int32_t& value) {
  CallEvent& event = host_.Begin("INCValue.GetInteger");
  event.self = host_.IdFor(this);
  int32_t result = kNotFound;
  if (value_.kind == ArgValue::Kind::kInteger) {
    value = value_.integer;
    event.out = TraceValue::Int(value);
    result = kDone;
  }
  event.ret = TraceValue::Int(result);
  return result;
}

// Wider than GetInteger, as it takes both numeric kinds. A string is not parsed: it gives
// kNotFound, whatever its text.
int32_t SimValue::GetNumber(double& value) {
  CallEvent& event = host_.Begin("INCValue.GetNumber");
  event.self = host_.IdFor(this);
  int32_t result = kNotFound;
  if (value_.kind == ArgValue::Kind::kReal || value_.kind == ArgValue::Kind::kInteger) {
    // The conditional's type is double, so an integer value of 5 is delivered, and traced, as 5.0.
    value = value_.kind == ArgValue::Kind::kReal ? value_.real : value_.integer;
    event.out = TraceValue::Double(value);
    result = kDone;
  }
  event.ret = TraceValue::Int(result);
  return result;
}

// Only a string value answers; numbers are not formatted as text. The plug-in's string is filled
// through HostText because its storage belongs to the host side's string code.
int32_t SimValue::GetString(HostString& value) {
  CallEvent& event = host_.Begin("INCValue.GetString");
  event.self = host_.IdFor(this);
  int32_t result = kNotFound;
  if (value_.kind == ArgValue::Kind::kString) {
    HostText::AssignTo(value, value_.text);
    event.out = TraceValue::String(value_.text);
    result = kDone;
  }
  event.ret = TraceValue::Int(result);
  return result;
}

// INCObjectExpression. Kinds: 0 constant, 1 variable, 2 unary, 3 binary, 4 call.
int32_t SimNode::GetExpressionKind() {
  // The enumerator's own number goes out to the plug-in, so the numbering of Form is part of the
  // interface: reordering the forms would change the kinds reported here.
  auto kind = static_cast<int32_t>(form);
  CallEvent& event = host_.Begin("INCObjectExpression.GetExpressionKind");
  event.self = host_.IdFor(this);
  event.ret = TraceValue::Int(kind);
  return kind;
}

// The count includes null slots, so it is the upper bound for the indices that GetArgument
// accepts. The event names no self: the trace does not tell which table was asked.
int32_t SimTable::GetArgumentCount() {
  auto count = static_cast<int32_t>(slots.size());
  CallEvent& event = host_.Begin("ArgumentTable.GetArgumentCount");
  event.ret = TraceValue::Int(count);
  return count;
}

// An index inside the table has an argument even when its slot is null; the out pointer is then
// left as it was.
bool SimTable::GetArgument(int32_t index, SmartPointer<INCObject>* argument) {
  // With three slots, 0 to 2 are inside, while -1 and 3 return false. If slot 1 is null, index 1
  // returns true with no out in the event, which is how the trace tells an empty slot from a
  // delivered argument.
  CallEvent& event = host_.Begin("ArgumentTable.GetArgument");
  event.args = {TraceValue::Int(index)};
  bool inside = index >= 0 && static_cast<std::size_t>(index) < slots.size();
  // A null out pointer is accepted: the call then only answers whether the index is inside.
  if (inside && argument) {
    if (INCObject* object = slots[static_cast<std::size_t>(index)].get()) {
      *argument = object;
      event.out = host_.RefValue(object);
    }
  }
  event.ret = TraceValue::Bool(inside);
  return inside;
}

// Each simulated variable reports kind 0, whatever the type of the value it holds.
int32_t SimVariable::GetVariableKind() {
  CallEvent& event = host_.Begin("NCVariable.GetVariableKind");
  event.self = host_.IdFor(this);
  event.ret = TraceValue::Int(0);
  return 0;
}

// There is no result code, so a variable without a value shows only by what is missing: the
// plug-in's pointer is left as it was and the event has no out. Variables configured with a null
// or object value are in this state.
void SimVariable::GetVariableValue(SmartPointer<INCValue>* result) {
  CallEvent& event = host_.Begin("NCVariable.GetVariableValue");
  event.self = host_.IdFor(this);
  if (result && value) {
    *result = value.get();
    event.out = host_.RefValue(value.get());
  }
}

// The common body of the three creators. The caller passes the value twice, once in the form the
// trace shows and once in the form the new object stores, and the two must agree.
void SimValueFactory::Deliver(const char* call, TraceValue argument, ArgValue value,
                              SmartPointer<INCValue>& result) {
  // The event is open while the object is made and assigned to the result, so nothing on that path
  // may record a call of its own.
  CallEvent& event = host_.Begin(call);
  event.args = {std::move(argument)};
  SimValue* made = host_.Make<SimValue>(ObjectKind::kValue, host_, std::move(value));
  result = made;
  event.out = host_.RefValue(made);
}

// Creating 7 gives a value whose GetValueKind is 2, whose GetInteger delivers 7 and whose
// GetNumber delivers 7.0.
void SimValueFactory::CreateIntegerValue(int32_t value, SmartPointer<INCValue>& result) {
  Deliver("ValueFactory.CreateIntegerValue", TraceValue::Int(value), ArgValue::Integer(value),
          result);
}

// The value stays real even when it is whole: one made from 2.0 reports kind 3 and is refused by
// GetInteger.
void SimValueFactory::CreateRealValue(double value, SmartPointer<INCValue>& result) {
  Deliver("ValueFactory.CreateRealValue", TraceValue::Double(value), ArgValue::Real(value), result);
}

// The view points into the plug-in's string, which need not outlive the call. The new value
// therefore gets a std::string copy.
void SimValueFactory::CreateStringValue(const HostString& value, SmartPointer<INCValue>& result) {
  std::string_view text = HostText::ViewOf(value);
  Deliver("ValueFactory.CreateStringValue", TraceValue::String(text),
          ArgValue::String(std::string(text)), result);
}

// Each node takes references of its own to its children; the by-value arguments are released by
// the plug-in's side of the call as usual.
void SimExpressionFactory::CreateConstant(SmartPointer<INCValue> value,
                                          SmartPointer<INCObjectExpression>& result) {
  // A null value is not refused: the node is still made and the event's list of counts stays
  // empty.
  CallEvent& event = host_.Begin("ExpressionFactory.CreateConstant");
  event.args = {host_.RefValue(value.get())};
  // The counts must be read before Hold. An argument that arrives with a count of 2 is traced as
  // 2; read after the node took its reference it would show 3, and the trace would mix the host's
  // references with those the plug-in brought.
  State::SeeCounts(event, {value.get()});
  SimNode* node = host_.Make<SimNode>(ObjectKind::kNode, host_, SimNode::Form::kConstant);
  host_.Hold(node->value, value.get());
  result = node;
  event.out = host_.RefValue(node);
}

// The name is not looked up in any variable table, so a node can be made for a variable that does
// not exist.
void SimExpressionFactory::CreateVariable(const HostString& name,
                                          SmartPointer<INCObjectExpression>& result) {
  CallEvent& event = host_.Begin("ExpressionFactory.CreateVariable");
  std::string_view text = HostText::ViewOf(name);
  event.args = {TraceValue::String(text)};
  SimNode* node = host_.Make<SimNode>(ObjectKind::kNode, host_, SimNode::Form::kVariable);
  node->name = text;
  result = node;
  event.out = host_.RefValue(node);
}

// The operator number is stored and traced as given, without a range check. The single operand
// goes into left, and right is not set.
void SimExpressionFactory::CreateUnary(SmartPointer<INCObjectExpression> operand, int32_t op,
                                       SmartPointer<INCObjectExpression>& result) {
  CallEvent& event = host_.Begin("ExpressionFactory.CreateUnary");
  event.args = {host_.RefValue(operand.get()), TraceValue::Int(op)};
  State::SeeCounts(event, {operand.get()});
  SimNode* node = host_.Make<SimNode>(ObjectKind::kNode, host_, SimNode::Form::kUnary);
  node->op = op;
  host_.Hold(node->left, operand.get());
  result = node;
  event.out = host_.RefValue(node);
}

void SimExpressionFactory::CreateBinary(SmartPointer<INCObjectExpression> left,
                                        SmartPointer<INCObjectExpression> right, int32_t op,
                                        SmartPointer<INCObjectExpression>& result) {
  CallEvent& event = host_.Begin("ExpressionFactory.CreateBinary");
  event.args = {host_.RefValue(left.get()), host_.RefValue(right.get()), TraceValue::Int(op)};
  // Null arguments are skipped, so the counts do not line up with the arguments by position: with
  // a null left operand, the only count is that of the right one. If both operands are the same
  // object its count is listed twice, and both entries are equal because neither Hold has run yet.
  State::SeeCounts(event, {left.get(), right.get()});
  SimNode* node = host_.Make<SimNode>(ObjectKind::kNode, host_, SimNode::Form::kBinary);
  node->op = op;
  // The node holds each side separately, so an object used as both operands is held twice.
  host_.Hold(node->left, left.get());
  host_.Hold(node->right, right.get());
  result = node;
  event.out = host_.RefValue(node);
}

// The node holds the list as a whole. The event shows the list's id and count but not its
// elements, and the name is not checked against any known function.
void SimExpressionFactory::CreateCall(const HostString& name,
                                      SmartPointer<ArgumentExpressionList> arguments,
                                      SmartPointer<INCObjectExpression>& result) {
  CallEvent& event = host_.Begin("ExpressionFactory.CreateCall");
  std::string_view text = HostText::ViewOf(name);
  event.args = {TraceValue::String(text), host_.RefValue(arguments.get())};
  State::SeeCounts(event, {arguments.get()});
  SimNode* node = host_.Make<SimNode>(ObjectKind::kNode, host_, SimNode::Form::kCall);
  node->name = text;
  host_.Hold(node->list, arguments.get());
  result = node;
  event.out = host_.RefValue(node);
}

// Nothing is made here: repeated calls hand out the Host's one value factory, so it keeps the same
// id through the trace.
SmartPointer<ValueFactory> SimProvider::GetValueFactory() {
  CallEvent& event = host_.Begin("FactoryProvider.GetValueFactory");
  event.ret = host_.RefValue(host_.valueFactory);
  return SmartPointer<ValueFactory>(host_.valueFactory);
}

// As with the value factory, each call hands out the same object under the same id.
SmartPointer<ExpressionFactory> SimProvider::GetExpressionFactory() {
  CallEvent& event = host_.Begin("FactoryProvider.GetExpressionFactory");
  event.ret = host_.RefValue(host_.expressionFactory);
  return SmartPointer<ExpressionFactory>(host_.expressionFactory);
}

// The pointer is the environment itself: something of the host's that the plug-in only passes on.
void* SimEnvironment::GetEnvironmentPointer() {
  CallEvent& event = host_.Begin("MethodEnvironment.GetEnvironmentPointer");
  // A fixed word is traced instead of the address, which could differ from run to run and make
  // equal runs compare as different.
  event.ret = TraceValue::Text("pointer");
  return this;
}

// The reference is a counted object, so unlike the raw pointer it is traced by its id.
SmartPointer<INCObject> SimEnvironment::GetEnvironmentReference() {
  CallEvent& event = host_.Begin("MethodEnvironment.GetEnvironmentReference");
  event.ret = host_.RefValue(reference_);
  return SmartPointer<INCObject>(reference_);
}

// The channel's constructor adds one variable for each configured entry, so this is also the
// number of configured variables.
int32_t SimVariableTable::GetVariableCount() {
  auto count = static_cast<int32_t>(variables.size());
  CallEvent& event = host_.Begin("VariableTable.GetVariableCount");
  event.ret = TraceValue::Int(count);
  return count;
}

// The mode is only recorded. It is not stored, has no effect on later lookups, and any number is
// answered with kDone.
int32_t SimVariableTable::SetTableMode(int32_t mode) {
  CallEvent& event = host_.Begin("VariableTable.SetTableMode");
  event.args = {TraceValue::Int(mode)};
  event.ret = TraceValue::Int(kDone);
  return kDone;
}

// Answers true for on and off alike and stores nothing; the trace is the only place where the
// setting shows.
bool SimVariableTable::SetTableSwitchA(bool on) {
  CallEvent& event = host_.Begin("VariableTable.SetTableSwitchA");
  event.args = {TraceValue::Bool(on)};
  event.ret = TraceValue::Bool(true);
  return true;
}

// Handled as switch A is: recorded under its own name, with no state behind it.
bool SimVariableTable::SetTableSwitchB(bool on) {
  CallEvent& event = host_.Begin("VariableTable.SetTableSwitchB");
  event.args = {TraceValue::Bool(on)};
  event.ret = TraceValue::Bool(true);
  return true;
}

int32_t SimVariableTable::FindVariable(const HostString& name, SmartPointer<NCVariable>* variable) {
  std::string_view text = HostText::ViewOf(name);
  CallEvent& event = host_.Begin("VariableTable.FindVariable");
  event.args = {TraceValue::String(text)};
  int32_t result = kNotFound;
  // The object and its name are found by the same index in two lists, so variables and
  // config_.variables must keep the same length and order; the channel's constructor builds them
  // that way. With names A, B, A the search for A stops at index 0, and the second A cannot be
  // reached by name.
  for (std::size_t i = 0; i < variables.size(); ++i) {
    if (config_.variables[i].first != text) continue;
    // The pointer may be null. The call then works as a test for existence and still returns kDone
    // for a known name.
    if (variable) {
      *variable = variables[i];
      event.out = host_.RefValue(variables[i]);
    }
    result = kDone;
    break;
  }
  event.ret = TraceValue::Int(result);
  return result;
}

// The program state is fixed at 0 and does not follow the calls made on the channel.
int32_t SimProgramContext::GetProgramState() {
  CallEvent& event = host_.Begin("ProgramContext.GetProgramState");
  event.ret = TraceValue::Int(0);
  return 0;
}

// The table is filled in either case; the configuration only decides whether the plug-in gets to
// see it.
VariableTable* SimProgramContext::GetVariableTable() {
  VariableTable* result = config_.variableTable ? &table : nullptr;
  CallEvent& event = host_.Begin("ProgramContext.GetVariableTable");
  event.ret = host_.PlainRef(result);
  return result;
}

// The later members read config_, not the parameter, which has been moved from by then. Members
// are initialized in the order of their declaration, so config_ must stay declared ahead of
// axisValues_ and context_. Each axis starts at 0.0.
SimChannelShared::SimChannelShared(State& host, int32_t number, ChannelConfig config)
    : host_(host),
      number_(number),
      config_(std::move(config)),
      axisValues_(config_.axes.size(), 0.0),
      context_(std::make_unique<SimProgramContext>(host, config_)) {
  // The channel's variables and their values live as long as the Host.
  for (const auto& [name, value] : config_.variables) {
    SimVariable* variable = host_.Make<SimVariable>(ObjectKind::kVariable, host_);
    // The root keeps the variable alive without any reference from the plug-in, which matters
    // because the table may be asked for it at any time.
    host_.AddRoot(variable);
    // Each entry adds exactly one variable, even one without a value, so that FindVariable can use
    // one index for both lists.
    context_->table.variables.push_back(variable);
    // Null and object kinds get no value object: the variable can be found by name, but
    // GetVariableValue delivers nothing for it.
    if (value.kind != ArgValue::Kind::kNull && value.kind != ArgValue::Kind::kObject)
      host_.Hold(variable->value,
                 static_cast<INCValue*>(host_.Make<SimValue>(ObjectKind::kValue, host_, value)));
  }
}

// Defined here, where SimProgramContext is a complete type, as the deletion of context_ requires.
SimChannelShared::~SimChannelShared() = default;

// Returns a position in config_.axes, which is also the place in axisValues_, or -1 for an unknown
// name. It is not the axis index that the plug-in sees. The comparison is exact, including case,
// and the first of two equal names wins.
int SimChannelShared::FindAxis(std::string_view name) const noexcept {
  for (std::size_t i = 0; i < config_.axes.size(); ++i)
    if (config_.axes[i].first == name) return static_cast<int>(i);
  return -1;
}

// A null result means that the configuration withholds the state, not that the plug-in failed to
// supply one.
IControllerState* SimChannelShared::GetControllerState() {
  IControllerState* result = config_.controllerState ? controllerState : nullptr;
  CallEvent& event = host_.Begin("NCChannel.GetControllerState");
  event.ret = Word(result, "ControllerState");
  return result;
}

int32_t SimChannelShared::GetChannelNumber() {
  CallEvent& event = host_.Begin("NCChannel.GetChannelNumber");
  event.ret = TraceValue::Int(number_);
  return number_;
}

int32_t SimChannelShared::GetAxisCount() {
  auto count = static_cast<int32_t>(config_.axes.size());
  CallEvent& event = host_.Begin("NCChannel.GetAxisCount");
  event.ret = TraceValue::Int(count);
  return count;
}

// Delivers the configured index, not the position in the list. With axes X at 0 and C at 5,
// FindAxis gives 1 for C and this call delivers 5.
int32_t SimChannelShared::GetAxisIndex(const HostString& name, int32_t& index) {
  std::string_view text = HostText::ViewOf(name);
  CallEvent& event = host_.Begin("NCChannel.GetAxisIndex");
  event.args = {TraceValue::String(text)};
  int axis = FindAxis(text);
  if (axis >= 0) {
    index = config_.axes[static_cast<std::size_t>(axis)].second;
    event.out = TraceValue::Int(index);
  }
  int32_t result = axis >= 0 ? kDone : kNotFound;
  event.ret = TraceValue::Int(result);
  return result;
}

// The value replaces the stored one whatever the mode, which is only traced. An unknown axis
// stores nothing and gives kNotFound, but the attempt is still in the trace.
int32_t SimChannelShared::SetAxisValue(const HostString& name, double value, int32_t mode) {
  std::string_view text = HostText::ViewOf(name);
  CallEvent& event = host_.Begin("NCChannel.SetAxisValue");
  event.args = {TraceValue::String(text), TraceValue::Double(value), TraceValue::Int(mode)};
  int axis = FindAxis(text);
  if (axis >= 0) axisValues_[static_cast<std::size_t>(axis)] = value;
  int32_t result = axis >= 0 ? kDone : kNotFound;
  event.ret = TraceValue::Int(result);
  return result;
}

int32_t SimChannelShared::IsToolAxisZ() {
  CallEvent& event = host_.Begin("NCChannel.IsToolAxisZ");
  event.ret = TraceValue::Int(config_.toolAxisZ);
  return config_.toolAxisZ;
}

// Fixed at 0, whether or not a tool length is configured.
int32_t SimChannelShared::GetToolNumber() {
  CallEvent& event = host_.Begin("NCChannel.GetToolNumber");
  event.ret = TraceValue::Int(0);
  return 0;
}

int32_t SimChannelShared::GetToolLength(double& length) {
  CallEvent& event = host_.Begin("NCChannel.GetToolLength");
  // An unset length differs from a length of zero: 0.0 is delivered with kDone, while an unset one
  // gives kNotFound and leaves the argument as it was.
  if (config_.toolLength) {
    length = *config_.toolLength;
    event.out = TraceValue::Double(length);
  }
  int32_t result = config_.toolLength ? kDone : kNotFound;
  event.ret = TraceValue::Int(result);
  return result;
}

// Succeeds for any name, even one that SetTransformationState would refuse, and keeps no state.
bool SimChannelShared::ResetTransformation(const HostString& name) {
  CallEvent& event = host_.Begin("NCChannel.ResetTransformation");
  event.args = {State::Text(name)};
  event.ret = TraceValue::Bool(true);
  return true;
}

// The result tells only whether the name is configured. Both flags are traced but not stored, so
// activating twice, or suspending what was never activated, gives the same answer. With no
// transformations configured it is false for any name.
bool SimChannelShared::SetTransformationState(const HostString& name, bool activate, bool suspend) {
  std::string_view text = HostText::ViewOf(name);
  CallEvent& event = host_.Begin("NCChannel.SetTransformationState");
  event.args = {TraceValue::String(text), TraceValue::Bool(activate), TraceValue::Bool(suspend)};
  bool known = false;
  for (const std::string& t : config_.transformations) known = known || t == text;
  event.ret = TraceValue::Bool(known);
  return known;
}

// Neither the name nor the index is checked, and the component is not kept.
bool SimChannelShared::SetTransformationComponent(const HostString& name, int32_t index,
                                                  double value) {
  CallEvent& event = host_.Begin("NCChannel.SetTransformationComponent");
  event.args = {State::Text(name), TraceValue::Int(index), TraceValue::Double(value)};
  event.ret = TraceValue::Bool(true);
  return true;
}

// The context is owned by the channel and is the same on each call. It has no count, so PlainRef
// names it: if the factory provider was the first plain object traced it is p1, and a context seen
// next becomes p2.
ProgramContext* SimChannelShared::GetProgramContext() {
  CallEvent& event = host_.Begin("NCChannel.GetProgramContext");
  event.ret = host_.PlainRef(context_.get());
  return context_.get();
}

// The provider belongs to the Host, and the plug-in gets a plain pointer with no reference to give
// back.
FactoryProvider* SimTargetShared::GetFactoryProvider() {
  CallEvent& event = host_.Begin("BlockTarget.GetFactoryProvider");
  event.ret = host_.PlainRef(host_.provider.get());
  return host_.provider.get();
}

void SimTargetShared::SetBlockLabel(const HostString& label) {
  CallEvent& event = host_.Begin("BlockTarget.SetBlockLabel");
  event.args = {State::Text(label)};
}

void SimTargetShared::SetBlockDelete(int32_t level) {
  CallEvent& event = host_.Begin("BlockTarget.SetBlockDelete");
  event.args = {TraceValue::Int(level)};
}

// The target takes no reference to either side. Once the arguments are released, the ids and
// counts in the event are all that remains of the assignment here.
void SimTargetShared::AddAssignment(SmartPointer<INCObjectExpression> parameter,
                                    SmartPointer<INCObjectExpression> value) {
  CallEvent& event = host_.Begin("BlockTarget.AddAssignment");
  event.args = {host_.RefValue(parameter.get()), host_.RefValue(value.get())};
  State::SeeCounts(event, {parameter.get(), value.get()});
}

// As with assignments, the list is not held after the call; its count is read while the argument
// still keeps it alive.
void SimTargetShared::AddCommand(const HostString& name,
                                 SmartPointer<ArgumentExpressionList> arguments, bool flag) {
  CallEvent& event = host_.Begin("BlockTarget.AddCommand");
  event.args = {State::Text(name), host_.RefValue(arguments.get()), TraceValue::Bool(flag)};
  State::SeeCounts(event, {arguments.get()});
}

// The operations that only one host generation declares.
namespace {

#if KESTRIN_EARLIER_HOST

// Both branches use the same class names, so the two functions at the end of the file need no
// condition of their own.
class SimChannel final : public SimChannelShared {
 public:
  using SimChannelShared::SimChannelShared;

  int32_t GetChannelMode() override {
    CallEvent& event = host_.Begin("NCChannel.GetChannelMode");
    event.ret = TraceValue::Int(0);
    return 0;
  }

  // The argument is traced but not compared with the configured tool axis object: the answer comes
  // from its own setting, so a test can choose it freely.
  int32_t CheckToolAxisObject(uint32_t toolAxisObject) override {
    CallEvent& event = host_.Begin("NCChannel.CheckToolAxisObject");
    event.args = {TraceValue::Int(toolAxisObject)};
    event.ret = TraceValue::Int(config_.checkToolAxisObject);
    return config_.checkToolAxisObject;
  }

  // Counts the same list that SetTransformationState searches.
  int32_t GetTransformationCount() override {
    auto count = static_cast<int32_t>(config_.transformations.size());
    CallEvent& event = host_.Begin("NCChannel.GetTransformationCount");
    event.ret = TraceValue::Int(count);
    return count;
  }

  uint32_t GetToolAxisObject() override {
    CallEvent& event = host_.Begin("NCChannel.GetToolAxisObject");
    event.ret = TraceValue::Int(config_.toolAxisObject);
    return config_.toolAxisObject;
  }
};

class SimTarget final : public SimTargetShared {
 public:
  using SimTargetShared::SimTargetShared;

  // Recorded like AddCommand but without a flag, and the list is likewise not held.
  void AddDirective(const HostString& name,
                    SmartPointer<ArgumentExpressionList> arguments) override {
    CallEvent& event = host_.Begin("BlockTarget.AddDirective");
    event.args = {State::Text(name), host_.RefValue(arguments.get())};
    State::SeeCounts(event, {arguments.get()});
  }
};

#else

class SimChannel final : public SimChannelShared {
 public:
  using SimChannelShared::SimChannelShared;

  // Reads back what SetAxisValue last stored for the axis, or 0.0 if nothing has been set. For an
  // unknown name the argument is left unchanged.
  int32_t GetAxisValue(const HostString& name, double& value) override {
    std::string_view text = HostText::ViewOf(name);
    CallEvent& event = host_.Begin("NCChannel.GetAxisValue");
    event.args = {TraceValue::String(text)};
    int axis = FindAxis(text);
    if (axis >= 0) {
      value = axisValues_[static_cast<std::size_t>(axis)];
      event.out = TraceValue::Double(value);
    }
    int32_t result = axis >= 0 ? kDone : kNotFound;
    event.ret = TraceValue::Int(result);
    return result;
  }

  // The feed is written on each call, so the plug-in never sees its own earlier value here: it
  // gets 0.0 with kDone.
  int32_t GetFeedRate(double& feed) override {
    CallEvent& event = host_.Begin("NCChannel.GetFeedRate");
    feed = 0.0;
    event.out = TraceValue::Double(feed);
    event.ret = TraceValue::Int(kDone);
    return kDone;
  }
};

// This generation adds no operations to the target, but the class must exist for MakeTarget to
// name it.
class SimTarget final : public SimTargetShared {
 public:
  using SimTargetShared::SimTargetShared;
};

#endif

}  // namespace

// Callers see only the shared base, so the rest of the host does not depend on which generation
// was built.
std::unique_ptr<SimChannelShared> MakeChannel(State& host, int32_t number, ChannelConfig config) {
  return std::make_unique<SimChannel>(host, number, std::move(config));
}

std::unique_ptr<SimTargetShared> MakeTarget(State& host) {
  return std::make_unique<SimTarget>(host);
}

}  // namespace Halvo::Sim::Detail
