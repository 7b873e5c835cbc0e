/*
 * Runs one plug-in through its host interfaces, one operation at a time, and reports what each
 * did. An operation first looks up the object it needs, throwing HostProblem if there is none,
 * then announces itself with Begin, presets its out-parameters, calls the plug-in inside Guarded
 * and builds a JSON event. Finish closes it by reporting the host calls, the event and the audit,
 * in that order, and turns the outcome into a Status. Parser, commands and methods come from the
 * first CreateMachineObjects, channels from AddChannel, so both must run before the steps that use
 * them. Objects received go into the owned lists, which the destructor empties.
 */
#include "scenario/machine.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <optional>
#include <typeinfo>
#include <utility>

#include "allocation_failures.h"
#include "host_text.h"

namespace Halvo::Conformance {

namespace {

using Halvo::Sim::ArgValue;
using Halvo::Tolv::INCObject;
using Halvo::Tolv::INCObjectExpression;
using Halvo::Tolv::SmartPointer;
using Halvo::Tolv::Standin::HostText;

// The host's own marks for the export out-parameters: addresses that no plug-in object can have.
// They are compared, never dereferenced.
char markers[4];
template <class T>
T* Marker(int index) {
  // Each index gives a different address: 0 to 2 stand for the parser, command and method slots of
  // CreateMachineObjects, 3 for the controller state. A slot that still compares equal to its own
  // marker after the call was not written.
  return reinterpret_cast<T*>(&markers[index]);
}

// The error slot as the host presets it before every operation that has one.
struct ErrorSlot {
  // A value that the plug-in leaves alone stays visible in the event: errorCode -1 and
  // errorMessage "(host)" mean that neither was written.
  int32_t code = -1;
  HostText message{"(host)"};

  void AddTo(Json& event) const {
    event["errorCode"] = code;
    event["errorMessage"] = StringJson(message.View());
  }
};

// Runs one call into the plug-in. An exception that the plug-in lets through (a host exception
// that passed through it) is the operation's outcome: its text, or nothing.
template <class Call>
std::optional<std::string> Guarded(Call&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    // The text is copied here because the exception object ends with its handler.
    return std::string(e.what());
  } catch (...) {
    // The outcome must hold some text even when nothing is known about the exception, since an
    // empty optional means that the call returned normally.
    return std::string("an exception of unknown type");
  }
  return std::nullopt;
}

// An operation that ended by an exception has no result: the event shows the exception instead.
void AddOutcome(Json& event, const std::optional<std::string>& exception, Json result) {
  // The test is whether there is an exception, not whether its text is empty: an exception with an
  // empty text still replaces "ret".
  if (exception)
    event["exception"] = StringJson(*exception);
  else
    event["ret"] = std::move(result);
}

std::string ArgText(const ArgValue& value) {
  switch (value.kind) {
    case ArgValue::Kind::kNull:
      return "null";
    case ArgValue::Kind::kString:
      return Quote(value.text);
    case ArgValue::Kind::kInteger:
      return std::to_string(value.integer);
    case ArgValue::Kind::kReal:
      return Halvo::Sim::TraceDouble(value.real);
    case ArgValue::Kind::kObject:
      return "object " + Quote(value.text);
  }
  // Reached only by a kind outside the enumerators above; it keeps the title printable.
  return "?";
}

// " with allocations 1, 3 failing, out-parameter 0 null" for an export step, or nothing.
std::string ExportOptions(const ExportCall& call) {
  std::string text;
  if (!call.failAllocations.empty()) {
    text += call.failAllocations.size() == 1 ? " with allocation " : " with allocations ";
    for (std::size_t i = 0; i < call.failAllocations.size(); ++i)
      text += (i ? ", " : "") + std::to_string(call.failAllocations[i]);
    text += " failing";
  }
  // A negative nullOut means that no out-parameter is null. The joining word depends on what came
  // before: nullOut 2 alone gives " with out-parameter 2 null", after failing allocations it
  // continues with a comma.
  if (call.nullOut >= 0)
    text += (text.empty() ? " with" : ",") + std::string(" out-parameter ") +
            std::to_string(call.nullOut) + " null";
  return text;
}

std::string OnChannel(int channel) {
  return " on channel " + std::to_string(channel);
}

// The class of an object that the plug-in handed out, as its run-time type names it, without
// its namespace ("ProgramParser"): the host reports what it received, not what it asked for.
template <class Interface>
Json ClassOf(Interface* object) {
  // typeid looks at the dynamic type only through a reference to a living polymorphic object, so
  // the pointer must be neither null nor a marker; ObjectEntry and CreateState check before they
  // call.
  const char* mangled = typeid(*object).name();
  int status = 0;
  // The demangler allocates its result with malloc, hence the free below, after the text has been
  // copied into name. On failure it returns null, which free accepts, and the mangled name is used
  // instead.
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && readable ? readable : mangled;
  std::free(readable);
  std::size_t colon = name.rfind("::");
  // Cuts after the last "::": for "N::ProgramParser" colon is 1 and the name starts at 3. A name
  // without a namespace is kept whole.
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

// An entry of an export's "objects": "(host)" while the out-parameter holds the host's marker
// number INDEX (or was the null pointer that the step passed), null, or the class of what was
// stored.
template <class Interface>
Json ObjectEntry(Interface* stored, int index, bool passedNull) {
  // This test comes before ClassOf because a marker points to no object. With passedNull the
  // plug-in never saw the slot's address, so the slot says nothing about it.
  if (passedNull || stored == Marker<Interface>(index)) return "(host)";
  if (!stored) return nullptr;
  return ClassOf(stored);
}

}  // namespace

Machine::Machine(Plugin& plugin, Halvo::Sim::Host& host, Reporter& reporter)
    : plugin_(plugin), host_(host), reporter_(reporter) {}

// The lists are the sole owners. parser_, commands_, methods_ and the state of each channel point
// to entries of these lists and must not be deleted on their own.
Machine::~Machine() {
  for (IControllerState* state : ownedStates_) delete state;
  for (IMethodMapper* methods : ownedMethods_) delete methods;
  for (ICommandMapper* commands : ownedCommands_) delete commands;
  for (IProgramParser* parser : ownedParsers_) delete parser;
}

Status Machine::Finish(Json event, bool failed) {
  // The calls are cleared once reported, so that the next operation shows only its own. The audit
  // is taken last, so an operation must have dropped its own references to host objects before it
  // gets here, or they would be counted as the plug-in's.
  reporter_.Calls(host_.Calls());
  host_.ClearCalls();
  reporter_.Operation(event);
  Halvo::Sim::Audit audit = host_.TakeAudit();
  reporter_.Audit(audit);
  // A fault outranks the operation's own outcome: result 0 with one audit fault gives kFault, not
  // kSucceeded.
  if (!audit.faults.empty()) return kFault;
  return failed ? kFailed : kSucceeded;
}

// Throws instead of returning null, and is called before Begin, so an operation that cannot run
// leaves no title behind. Commands and Methods work the same way.
IProgramParser* Machine::Parser() {
  if (!parser_)
    throw HostProblem("the machine has no ProgramParser: CreateMachineObjects gave none");
  return parser_;
}

ICommandMapper* Machine::Commands() {
  if (!commands_)
    throw HostProblem("the machine has no CommandMapper: CreateMachineObjects gave none");
  return commands_;
}

IMethodMapper* Machine::Methods() {
  if (!methods_)
    throw HostProblem("the machine has no MethodMapper: CreateMachineObjects gave none");
  return methods_;
}

Machine::Channel& Machine::ChannelAt(int index) {
  // Channels are numbered from 0 in the order of AddChannel: with two of them, 0 and 1 pass, -1
  // and 2 throw. The negative test must precede the cast to an unsigned type. The reference
  // returned is good only until the next AddChannel, which may move the vector's elements.
  if (index < 0 || index >= static_cast<int>(channels_.size()))
    throw HostProblem("the machine has no channel " + std::to_string(index));
  return channels_[static_cast<std::size_t>(index)];
}

IControllerState* Machine::StateOf(int index) {
  Channel& channel = ChannelAt(index);
  if (!channel.state)
    throw HostProblem("channel " + std::to_string(index) +
                      " has no controller state: CreateChannelObjects gave none");
  return channel.state;
}

Status Machine::CreateMachineObjects(const ExportCall& call) {
  reporter_.Begin("CreateMachineObjects" + ExportOptions(call));
  // Preset to markers rather than null, so that a slot left untouched can be told from one in
  // which the plug-in stored null.
  IProgramParser* parser = Marker<IProgramParser>(0);
  ICommandMapper* commands = Marker<ICommandMapper>(1);
  IMethodMapper* methods = Marker<IMethodMapper>(2);
  int status = 0;
  std::optional<std::string> exception;
  {
    // Lives only in this block, so it is gone before the host builds its event below.
    Halvo::Tolv::Standin::AllocationFailures failures(call.failAllocations);
    exception = Guarded([&] {
      status = plugin_.createMachineObjects(call.nullOut == 0 ? nullptr : &parser,
                                            call.nullOut == 1 ? nullptr : &commands,
                                            call.nullOut == 2 ? nullptr : &methods);
    });
  }

  // Must be computed while the markers are still in place: the lines below turn them into null,
  // and an untouched slot would then be reported as null instead of "(host)".
  Json objects = Json::array({ObjectEntry(parser, 0, call.nullOut == 0),
                              ObjectEntry(commands, 1, call.nullOut == 1),
                              ObjectEntry(methods, 2, call.nullOut == 2)});
  if (parser == Marker<IProgramParser>(0)) parser = nullptr;
  if (commands == Marker<ICommandMapper>(1)) commands = nullptr;
  if (methods == Marker<IMethodMapper>(2)) methods = nullptr;
  // Kept whatever the status or exception says: an object stored before the call failed still has
  // to be destroyed.
  if (parser) ownedParsers_.push_back(parser);
  if (commands) ownedCommands_.push_back(commands);
  if (methods) ownedMethods_.push_back(methods);
  // The first call decides for good, even if it failed. If it gave no parser, parser_ stays null
  // and Parser throws, although a later call may have handed one out.
  if (!machineMade_) {
    machineMade_ = true;
    parser_ = parser;
    commands_ = commands;
    methods_ = methods;
  }

  Json event{{"op", "CreateMachineObjects"}};
  AddOutcome(event, exception, status);
  event["objects"] = std::move(objects);
  return Finish(std::move(event), exception || status != 0);
}

Status Machine::AddChannel(const Halvo::Sim::ChannelConfig& config) {
  int index = static_cast<int>(channels_.size());
  // The channel is entered before the export runs and stays if that gives no state. Commands can
  // still use it then, while StateOf throws for it.
  channels_.push_back({host_.AddChannel(config), nullptr});
  reporter_.Begin("CreateChannelObjects for channel " + std::to_string(index));
  IControllerState* state = Marker<IControllerState>(3);
  int status = 0;
  std::optional<std::string> exception =
      Guarded([&] { status = plugin_.createChannelObjects(&state); });
  Json event{{"op", "CreateChannelObjects"}};
  AddOutcome(event, exception, status);
  event["objects"] = Json::array({ObjectEntry(state, 3, false)});
  if (state == Marker<IControllerState>(3)) state = nullptr;
  if (state) {
    ownedStates_.push_back(state);
    channels_.back().state = state;
    // The same index names the channel here and in the host, so both must number their channels
    // alike.
    host_.SetControllerState(index, state);
  }
  return Finish(std::move(event), exception || status != 0);
}

// Tests the export only: the state it gives is kept for destruction but belongs to no channel,
// unlike the one from AddChannel.
Status Machine::CreateChannelObjects(const ExportCall& call) {
  reporter_.Begin("CreateChannelObjects" + ExportOptions(call));
  IControllerState* state = Marker<IControllerState>(3);
  int status = 0;
  std::optional<std::string> exception;
  {
    Halvo::Tolv::Standin::AllocationFailures failures(call.failAllocations);
    exception = Guarded(
        [&] { status = plugin_.createChannelObjects(call.nullOut == 0 ? nullptr : &state); });
  }
  Json event{{"op", "CreateChannelObjects"}};
  AddOutcome(event, exception, status);
  event["objects"] = Json::array({ObjectEntry(state, 3, call.nullOut == 0)});
  // Neither the marker nor null may enter the list, because the destructor deletes its entries.
  if (state != Marker<IControllerState>(3) && state) ownedStates_.push_back(state);
  return Finish(std::move(event), exception || status != 0);
}

Status Machine::ParseBlock(std::string_view text, Halvo::Tolv::BlockTarget* target) {
  IProgramParser* parser = Parser();
  reporter_.Begin("ParseBlock " + Quote(text));
  HostText block(text);
  ErrorSlot slot;
  int32_t result = 0;
  std::optional<std::string> exception = Guarded([&] {
    result = parser->ParseBlock(block.Get(), target ? target : host_.Target(), slot.code,
                                slot.message.Get());
  });
  // What LastResult and LastErrorMessage return. After an exception they are -1 and the
  // exception's text, while the event still shows the error slot as the plug-in left it.
  lastResult_ = exception ? -1 : result;
  lastMessage_ = exception ? *exception : std::string(slot.message.View());
  Json event{{"op", "ParseBlock"}};
  AddOutcome(event, exception, result);
  slot.AddTo(event);
  return Finish(std::move(event), exception || result != 0);
}

Status Machine::ParseExpression(std::string_view text) {
  IProgramParser* parser = Parser();
  reporter_.Begin("ParseExpression " + Quote(text));
  HostText expression(text);
  ErrorSlot slot;
  // The slot starts with a real host node, not a bare marker address, because it is a smart
  // pointer that manages what it holds. If the plug-in leaves it alone, the event shows that node.
  SmartPointer<INCObjectExpression> root = host_.MakeMarkerNode();
  int32_t result = 0;
  std::optional<std::string> exception = Guarded([&] {
    result = parser->ParseExpression(expression.Get(), host_.Provider(), root, slot.code,
                                     slot.message.Get());
  });
  lastResult_ = exception ? -1 : result;
  lastMessage_ = exception ? *exception : std::string(slot.message.View());
  Json event{{"op", "ParseExpression"}};
  AddOutcome(event, exception, result);
  slot.AddTo(event);
  // The ID, the tree form and the reporter's own rendering all need the living root, so they come
  // before it is released below.
  event["result"] = root ? RefJson(host_.IdOf(root.get())) : Json(nullptr);
  event["tree"] = root ? StringJson(host_.Tree(root.get())) : Json(nullptr);
  reporter_.Tree(host_, root.get());
  root = nullptr;  // the slot's reference is the host's; the audit counts only the plug-in's
  return Finish(std::move(event), exception || result != 0);
}

Status Machine::ExecuteCommand(int channel, std::string_view name,
                               const std::vector<ArgValue>& arguments) {
  ICommandMapper* commands = Commands();
  // Only the channel itself is needed, not its controller state, so ChannelAt is used and not
  // StateOf.
  Halvo::Tolv::NCChannel* target = ChannelAt(channel).channel;
  std::string title = "ExecuteCommand " + Quote(name) + " (";
  for (std::size_t i = 0; i < arguments.size(); ++i)
    title += (i ? ", " : "") + ArgText(arguments[i]);
  reporter_.Begin(title + ")" + OnChannel(channel));
  HostText command(name);
  ErrorSlot slot;
  SmartPointer<Halvo::Tolv::ArgumentTable> table = host_.MakeArgumentTable(arguments);
  int32_t result = 0;
  std::optional<std::string> exception = Guarded([&] {
    result = commands->ExecuteCommand(command.Get(), std::move(table), target, slot.code,
                                      slot.message.Get());
  });
  // Drops the reference if the call did not take it, so that the audit in Finish does not count
  // it.
  table = nullptr;
  lastResult_ = exception ? -1 : result;
  lastMessage_ = exception ? *exception : std::string(slot.message.View());
  Json event{{"op", "ExecuteCommand"}, {"name", StringJson(name)}};
  AddOutcome(event, exception, result);
  slot.AddTo(event);
  return Finish(std::move(event), exception || result != 0);
}

Status Machine::ExecuteMethod(std::string_view name, const ArgValue& arguments,
                              const ArgValue& resultSlot) {
  IMethodMapper* methods = Methods();
  reporter_.Begin("ExecuteMethod " + Quote(name) + " (args " + ArgText(arguments) +
                  ", result slot " + ArgText(resultSlot) + ")");
  HostText method(name);
  ErrorSlot slot;
  SmartPointer<INCObject> passed = host_.MakeObject(arguments);
  // The scenario chooses what the result slot holds beforehand. The plug-in gets the slot's
  // address and may replace the content; the event reports whatever is there afterwards, or null.
  SmartPointer<INCObject> resultHolder = host_.MakeObject(resultSlot);
  int32_t result = 0;
  std::optional<std::string> exception = Guarded([&] {
    result = methods->ExecuteMethod(method.Get(), std::move(passed), host_.Environment(),
                                    &resultHolder, slot.code, slot.message.Get());
  });
  passed = nullptr;
  lastResult_ = exception ? -1 : result;
  lastMessage_ = exception ? *exception : std::string(slot.message.View());
  Json event{{"op", "ExecuteMethod"}, {"name", StringJson(name)}};
  AddOutcome(event, exception, result);
  slot.AddTo(event);
  event["resultSlot"] = resultHolder ? RefJson(host_.IdOf(resultHolder.get())) : Json(nullptr);
  resultHolder = nullptr;  // the slot's reference is the host's
  return Finish(std::move(event), exception || result != 0);
}

Status Machine::HasMethod(std::string_view name) {
  IMethodMapper* methods = Methods();
  reporter_.Begin("HasMethod " + Quote(name));
  HostText method(name);
  bool result = false;
  std::optional<std::string> exception =
      Guarded([&] { result = methods->HasMethod(method.Get()); });
  Json event{{"op", "HasMethod"}, {"name", StringJson(name)}};
  AddOutcome(event, exception, result);
  // False is a normal answer, so only an exception counts as failure; QueryMethod follows the same
  // rule. Neither has an error slot, so LastResult keeps the value of an earlier operation.
  return Finish(std::move(event), exception.has_value());
}

Status Machine::QueryMethod() {
  IMethodMapper* methods = Methods();
  reporter_.Begin("QueryMethod");
  // The plug-in reads none of the three arguments.
  HostText method;
  bool result = false;
  std::optional<std::string> exception =
      Guarded([&] { result = methods->QueryMethod(method.Get(), 0, nullptr); });
  Json event{{"op", "QueryMethod"}};
  AddOutcome(event, exception, result);
  return Finish(std::move(event), exception.has_value());
}

Status Machine::ConfigureVariableTable(int channel) {
  IControllerState* state = StateOf(channel);
  Halvo::Tolv::NCChannel* target = ChannelAt(channel).channel;
  reporter_.Begin("ConfigureVariableTable" + OnChannel(channel));
  int32_t result = 0;
  std::optional<std::string> exception =
      Guarded([&] { result = state->ConfigureVariableTable(target); });
  Json event{{"op", "ConfigureVariableTable"}};
  AddOutcome(event, exception, result);
  return Finish(std::move(event), exception || result != 0);
}

Status Machine::CreateState(int channel) {
  IControllerState* state = StateOf(channel);
  reporter_.Begin("CreateState" + OnChannel(channel));
  IControllerState* made = nullptr;
  std::optional<std::string> exception = Guarded([&] { made = state->CreateState(); });
  // Owned like any other state, but the channel keeps the one it had: later steps on it do not use
  // this one.
  if (made) ownedStates_.push_back(made);
  Json event{{"op", "CreateState"}};
  AddOutcome(event, exception, made ? ClassOf(made) : Json(nullptr));
  // After an exception made is still null, since the assignment never took place. A null returned
  // without an exception is a failure too.
  return Finish(std::move(event), exception || !made);
}

// Steps never add channels; the caller must have done so with AddChannel before a step names one.
Status Machine::Run(const Step& step) {
  switch (step.kind) {
    case Step::Kind::kCommand:
      return ExecuteCommand(step.channel, step.name, step.args);
    case Step::Kind::kMethod:
      return ExecuteMethod(step.name, step.methodArgs, step.resultSlot);
    case Step::Kind::kHasMethod:
      return HasMethod(step.name);
    case Step::Kind::kQueryMethod:
      return QueryMethod();
    case Step::Kind::kConfigureVariableTable:
      return ConfigureVariableTable(step.channel);
    case Step::Kind::kCreateState:
      return CreateState(step.channel);
    case Step::Kind::kBlock:
      return ParseBlock(step.text);
    case Step::Kind::kExpr:
      return ParseExpression(step.text);
    case Step::Kind::kCreateMachineObjects:
      return CreateMachineObjects(step.exportCall);
    case Step::Kind::kCreateChannelObjects:
      return CreateChannelObjects(step.exportCall);
  }
  return kSucceeded;
}

}  // namespace Halvo::Conformance
