// The built library against a probe host that shares no declaration with it. The probe's host
// objects are plain records whose first word points at a table of functions, laid out from the
// slot table (slots.h) alone; every slot that the table names records the operation it stands for,
// every other slot records a misdirected call. The probe opens the library by its file,
// KESTRIN_PLUGIN (the tree's build/<tree>/libkestrin.so, or, built as probe_installed in
// tests/install/, the tree's installation), drives a block, an expression and a command through
// it, and checks that each call arrived at the operation meant, with the reference counts that
// the host contract implies.
//
// A misdirected call may hand the library something it cannot use, so each drive runs in a child
// process that writes every record to a pipe as it is made: a crash there fails the test with the
// calls that led to it, instead of ending the test program.
#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host_text.h"
#include "slots.h"

namespace {

using Halvo::Tolv::HostString;
using Halvo::Tolv::Standin::HostText;

// The records go to the parent through this pipe, one line each.
int recordPipe = -1;

void Record(const std::string& line) {
  const std::string text = line + "\n";
  if (write(recordPipe, text.data(), text.size()) < 0) _exit(3);
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string Text(const HostString* string) {
  return std::string(HostText::ViewOf(*string));
}

// The probe's host objects. Counted ones have the host's counted layout: the table pointer, then
// the 32-bit count that the library raises in place.
using Entry = void (*)();
constexpr int kRoom = 24;  // slots per table; the named ones and traps beyond them

enum Kind {
  kTarget,
  kProvider,
  kValueFactory,
  kExpressionFactory,
  kValue,
  kNode,
  kChannel,
  kTable
};
constexpr const char* kKindNames[] = {"BlockTarget",       "FactoryProvider", "ValueFactory",
                                      "ExpressionFactory", "INCValue",        "INCObjectExpression",
                                      "NCChannel",         "ArgumentTable"};
constexpr int kKinds = sizeof kKindNames / sizeof kKindNames[0];

struct Object {
  const Entry* table;
  int32_t count;
  Kind kind;
  bool destroyed;
  std::string text;  // a value's string or a node's form
  double number;
  Object* children[2];
};

// The layout of one table: the offset to the top and the type information precede the slots.
struct Table {
  Entry header[2];
  Entry slots[kRoom];
};
Table tables[kKinds];

std::vector<Object*> made;  // everything the probe made; the child never frees any of it

Object* Make(Kind kind, std::string text = {}, double number = 0.0) {
  auto* object = new Object{tables[kind].slots, 1, kind, false, std::move(text), number, {}};
  made.push_back(object);
  return object;
}

// A reference handed to the library through an out-parameter or a returned counted pointer.
Object* Lend(Object* object) {
  ++object->count;
  return object;
}

void Release(Object* object) {
  if (object && --object->count == 0) {
    object->destroyed = true;
    Release(object->children[0]);
    Release(object->children[1]);
  }
}

// What a counted pointer returned by value looks like to the calling convention: one pointer in a
// class that is not trivially copyable, so it travels through the hidden result pointer.
struct Returned {
  explicit Returned(Object* o) : object(o) {}
  Returned(const Returned& other) : object(other.object) {}
  ~Returned() {}
  Object* object;
};

template <Kind K, int S>
void Trap() {
  Record(std::string(kKindNames[K]) + ".slot" + std::to_string(S) + " (no operation there)");
}

template <Kind K, int... S>
void FillTraps(std::integer_sequence<int, S...>) {
  ((tables[K].slots[S] = &Trap<K, S>), ...);
}

template <class Function>
void Put(Kind kind, const char* operation, Function function) {
  const int slot = Contract::SlotOf(kKindNames[kind], operation);
  if (slot < 0 || slot >= kRoom) {
    Record(std::string("no slot for ") + kKindNames[kind] + "." + operation);
    return;
  }
  tables[kind].slots[slot] = reinterpret_cast<Entry>(function);
}

// The destructors of the counted objects: slot 0 the complete one, slot 1 the deleting one, which
// the host's unref calls when the count reaches zero.
void CompleteDestructor(Object* self) {
  Record(std::string("~") + kKindNames[self->kind] + " (complete)");
}
void DeletingDestructor(Object* self) {
  self->destroyed = true;
  Release(self->children[0]);
  Release(self->children[1]);
}

// The probe's operations, with the signatures of the calling convention: the object first, a
// counted pointer passed by value as the address of the caller's copy, out-parameters as
// addresses.
Object* provider = nullptr;
Object* valueFactory = nullptr;
Object* expressionFactory = nullptr;
void* controllerState = nullptr;

void* TargetGetFactoryProvider(Object*) {
  Record("BlockTarget.GetFactoryProvider");
  return provider;
}
void TargetSetBlockLabel(Object*, const HostString* label) {
  Record("BlockTarget.SetBlockLabel(" + Text(label) + ")");
}
void TargetSetBlockDelete(Object*, int32_t level) {
  Record("BlockTarget.SetBlockDelete(" + std::to_string(level) + ")");
}
void TargetAddAssignment(Object*, Object* const* parameter, Object* const* value) {
  Record("BlockTarget.AddAssignment(" + (*parameter)->text + " [" +
         std::to_string((*parameter)->count) + "], " + (*value)->text + " [" +
         std::to_string((*value)->count) + "])");
}
// The list is the host engine's own object; its count stands right after its table pointer too.
void TargetAddCommand(Object*, const HostString* name, Object* const* list, bool flag) {
  Record("BlockTarget.AddCommand(" + Text(name) + ", " +
         (*list ? "list [" + std::to_string((*list)->count) + "]" : std::string("null")) + ", " +
         (flag ? "true" : "false") + ")");
}
void TargetAddDirective(Object*, const HostString* name, Object* const* list) {
  Record("BlockTarget.AddDirective(" + Text(name) + ", " + (*list ? "list" : "null") + ")");
}

Returned ProviderGetValueFactory(Object*) {
  Record("FactoryProvider.GetValueFactory");
  return Returned(Lend(valueFactory));
}
Returned ProviderGetExpressionFactory(Object*) {
  Record("FactoryProvider.GetExpressionFactory");
  return Returned(Lend(expressionFactory));
}

void Deliver(Object** result, Object* delivered) {
  *result = delivered;  // the library set the slot to null before the call
}
void CreateIntegerValue(Object*, int32_t value, Object** result) {
  Record("ValueFactory.CreateIntegerValue(" + std::to_string(value) + ")");
  Deliver(result, Make(kValue, "", value));
}
void CreateRealValue(Object*, double value, Object** result) {
  Record("ValueFactory.CreateRealValue(" + Number(value) + ")");
  Deliver(result, Make(kValue, "", value));
}

Object* Node(std::string form, Object* first, Object* second = nullptr) {
  Object* node = Make(kNode, std::move(form));
  node->children[0] = first ? Lend(first) : nullptr;
  node->children[1] = second ? Lend(second) : nullptr;
  return node;
}
void CreateConstant(Object*, Object* const* value, Object** result) {
  Record("ExpressionFactory.CreateConstant(" + Number((*value)->number) + " [" +
         std::to_string((*value)->count) + "])");
  Deliver(result, Node(Number((*value)->number), *value));
}
void CreateVariable(Object*, const HostString* name, Object** result) {
  Record("ExpressionFactory.CreateVariable(" + Text(name) + ")");
  Deliver(result, Node(Text(name), nullptr));
}
void CreateUnary(Object*, Object* const* operand, int32_t op, Object** result) {
  Record("ExpressionFactory.CreateUnary(" + (*operand)->text + " [" +
         std::to_string((*operand)->count) + "], " + std::to_string(op) + ")");
  Deliver(result, Node("-" + (*operand)->text, *operand));
}
void CreateBinary(Object*, Object* const* left, Object* const* right, int32_t op, Object** result) {
  Record("ExpressionFactory.CreateBinary(" + (*left)->text + " [" + std::to_string((*left)->count) +
         "], " + (*right)->text + " [" + std::to_string((*right)->count) + "], " +
         std::to_string(op) + ")");
  Deliver(result,
          Node("(" + (*left)->text + " op" + std::to_string(op) + " " + (*right)->text + ")", *left,
               *right));
}

int32_t ValueGetString(Object* self, HostString* value) {
  Record("INCValue.GetString");
  if (self->text.empty()) return 1;
  HostText::AssignTo(*value, self->text);
  return 0;
}
int32_t ValueGetNumber(Object* self, double* value) {
  Record("INCValue.GetNumber");
  if (!self->text.empty()) return 1;
  *value = self->number;
  return 0;
}

// The argument table: its arguments are the node children.
bool TableGetArgument(Object* self, int32_t index, Object** argument) {
  Record("ArgumentTable.GetArgument(" + std::to_string(index) + ")");
  if (index < 0 || index > 1 || !self->children[index]) return false;
  *argument = Lend(self->children[index]);
  return true;
}

void* ChannelGetControllerState(Object*) {
  Record("NCChannel.GetControllerState");
  return controllerState;
}
int32_t ChannelSetAxisValue(Object*, const HostString* name, double value, int32_t mode) {
  Record("NCChannel.SetAxisValue(" + Text(name) + ", " + Number(value) + ", " +
         std::to_string(mode) + ")");
  return 0;
}
int32_t ChannelIsToolAxisZ(Object*) {
  Record("NCChannel.IsToolAxisZ");
  return 0;
}

// The type information of the probe's objects: each a class derived from the host class it stands
// for, as a real host's would be, so that the library's dynamic cast from INCObject finds a value
// (and a sanitizer's check of the dynamic type holds). The host's own is taken from the host
// engine where it defines it, and made here under its name where it does not.
constexpr const char* kHostTypeNames[] = {
    "N5Halvo4Tolv11BlockTargetE",  "N5Halvo4Tolv15FactoryProviderE",
    "N5Halvo4Tolv12ValueFactoryE", "N5Halvo4Tolv17ExpressionFactoryE",
    "N5Halvo4Tolv8INCValueE",      "N5Halvo4Tolv19INCObjectExpressionE",
    "N5Halvo4Tolv9NCChannelE",     "N5Halvo4Tolv13ArgumentTableE"};
std::string probeTypeNames[kKinds];

void GiveTypes(void* library) {
  for (int k = 0; k < kKinds; ++k) {
    const std::string symbol = std::string("_ZTI") + kHostTypeNames[k];
    const auto* host = static_cast<const abi::__class_type_info*>(dlsym(library, symbol.c_str()));
    if (!host) host = new abi::__class_type_info(kHostTypeNames[k]);
    if (k == kValue && !dlsym(library, symbol.c_str())) Record("no type information of INCValue");
    probeTypeNames[k] =
        "N5Probe" + std::to_string(std::strlen(kKindNames[k])) + kKindNames[k] + "E";
    const void* type = new abi::__si_class_type_info(probeTypeNames[k].c_str(), host);
    std::memcpy(&tables[k].header[1], &type, sizeof type);
  }
}

void LayOutTables(void* library) {
  for (int k = 0; k < kKinds; ++k) tables[k] = Table{};
  FillTraps<kTarget>(std::make_integer_sequence<int, kRoom>());
  FillTraps<kProvider>(std::make_integer_sequence<int, kRoom>());
  FillTraps<kValueFactory>(std::make_integer_sequence<int, kRoom>());
  FillTraps<kExpressionFactory>(std::make_integer_sequence<int, kRoom>());
  FillTraps<kValue>(std::make_integer_sequence<int, kRoom>());
  FillTraps<kNode>(std::make_integer_sequence<int, kRoom>());
  FillTraps<kChannel>(std::make_integer_sequence<int, kRoom>());
  FillTraps<kTable>(std::make_integer_sequence<int, kRoom>());
  // Every object but the target has a virtual destructor at slots 0 and 1.
  for (int k = 0; k < kKinds; ++k) {
    if (k == kTarget) continue;
    tables[k].slots[0] = reinterpret_cast<Entry>(&CompleteDestructor);
    tables[k].slots[1] = reinterpret_cast<Entry>(&DeletingDestructor);
  }
  Put(kTarget, "GetFactoryProvider", &TargetGetFactoryProvider);
  Put(kTarget, "SetBlockLabel", &TargetSetBlockLabel);
  Put(kTarget, "SetBlockDelete", &TargetSetBlockDelete);
  Put(kTarget, "AddAssignment", &TargetAddAssignment);
  Put(kTarget, "AddCommand", &TargetAddCommand);
  if (Contract::kEarlier) Put(kTarget, "AddDirective", &TargetAddDirective);
  Put(kProvider, "GetValueFactory", &ProviderGetValueFactory);
  Put(kProvider, "GetExpressionFactory", &ProviderGetExpressionFactory);
  Put(kValueFactory, "CreateIntegerValue", &CreateIntegerValue);
  Put(kValueFactory, "CreateRealValue", &CreateRealValue);
  Put(kExpressionFactory, "CreateConstant", &CreateConstant);
  Put(kExpressionFactory, "CreateVariable", &CreateVariable);
  Put(kExpressionFactory, "CreateUnary", &CreateUnary);
  Put(kExpressionFactory, "CreateBinary", &CreateBinary);
  Put(kValue, "GetString", &ValueGetString);
  Put(kValue, "GetNumber", &ValueGetNumber);
  Put(kTable, "GetArgument", &TableGetArgument);
  Put(kChannel, "GetControllerState", &ChannelGetControllerState);
  Put(kChannel, "SetAxisValue", &ChannelSetAxisValue);
  Put(kChannel, "IsToolAxisZ", &ChannelIsToolAxisZ);

  GiveTypes(library);
}

// The library's objects are reached the same way: their first word points at their table, and the
// slot table says where each operation stands.
template <class Function>
Function Operation(void* object, const char* interface, const char* operation) {
  const int slot = Contract::SlotOf(interface, operation);
  const Entry* table = *static_cast<const Entry* const*>(object);
  return reinterpret_cast<Function>(table[slot]);
}

void Destroy(void* object) {
  // The deleting destructor, slot 1 of every interface that the library implements.
  const Entry* table = *static_cast<const Entry* const*>(object);
  reinterpret_cast<void (*)(void*)>(table[1])(object);
}

using ParseBlockFunction = int32_t (*)(void*, const HostString*, Object*, int32_t*, HostString*);
using ParseExpressionFunction = int32_t (*)(void*, const HostString*, Object*, Object**, int32_t*,
                                            HostString*);
using ExecuteCommandFunction = int32_t (*)(void*, const HostString*, Object* const*, Object*,
                                           int32_t*, HostString*);

// One drive of the library, in this process (the child).
void Drive() {
  void* library = dlopen(KESTRIN_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    Record(std::string("dlopen: ") + dlerror());
    return;
  }
  LayOutTables(library);
  provider = Make(kProvider);
  valueFactory = Make(kValueFactory);
  expressionFactory = Make(kExpressionFactory);
  Object* target = Make(kTarget);
  Object* channel = Make(kChannel);

  using CreateMachine = int (*)(void**, void**, void**);
  using CreateChannel = int (*)(void**);
  auto createMachine = reinterpret_cast<CreateMachine>(dlsym(library, "CreateMachineObjects"));
  auto createChannel = reinterpret_cast<CreateChannel>(dlsym(library, "CreateChannelObjects"));
  void* parser = nullptr;
  void* commands = nullptr;
  void* methods = nullptr;
  Record("CreateMachineObjects = " + std::to_string(createMachine(&parser, &commands, &methods)));
  Record("CreateChannelObjects = " + std::to_string(createChannel(&controllerState)));

  int32_t errorCode = -1;
  HostText errorMessage("(host)");
  const HostText block("/N10 G1 X=R1+2 R2=-3");
  auto parseBlock = Operation<ParseBlockFunction>(parser, "IProgramParser", "ParseBlock");
  Record("ParseBlock = " +
         std::to_string(parseBlock(parser, &block.Get(), target, &errorCode, &errorMessage.Get())));
  if (Contract::kEarlier) {
    const HostText directive("##LANGUAGE AC");
    Record("ParseBlock = " + std::to_string(parseBlock(parser, &directive.Get(), target, &errorCode,
                                                       &errorMessage.Get())));
  }

  const HostText expression("R1*-2");
  Object* result = nullptr;
  auto parseExpression =
      Operation<ParseExpressionFunction>(parser, "IProgramParser", "ParseExpression");
  Record("ParseExpression = " +
         std::to_string(parseExpression(parser, &expression.Get(), provider, &result, &errorCode,
                                        &errorMessage.Get())));
  Record("result " + (result ? result->text + " [" + std::to_string(result->count) + "]"
                             : std::string("null")));
  Release(result);

  // SetJointValue X 10.5: the argument table is passed by value, as the address of the caller's
  // counted copy, which the caller releases after the call.
  Object* arguments = Make(kTable);
  arguments->children[0] = Make(kValue, "X");
  arguments->children[1] = Make(kValue, "", 10.5);
  Object* argumentsCopy = Lend(arguments);
  const HostText name("SetJointValue");
  auto execute = Operation<ExecuteCommandFunction>(commands, "ICommandMapper", "ExecuteCommand");
  Record("ExecuteCommand = " + std::to_string(execute(commands, &name.Get(), &argumentsCopy,
                                                      channel, &errorCode, &errorMessage.Get())));
  Release(argumentsCopy);
  Release(arguments);

  Destroy(parser);
  Destroy(commands);
  Destroy(methods);
  Destroy(controllerState);
  // Unloading releases what the parse context held: the factories' references and the last
  // expression result. Everything the library was lent is back then.
  dlclose(library);
  std::string held;
  for (const Object* object : made) {
    // The probe's own reference to its factories, provider, target and channel remains.
    const bool lent = object->kind == kValue || object->kind == kNode || object->kind == kTable;
    const int expected = lent ? 0 : 1;
    if (object->count != expected) {
      held += std::string(" ") + kKindNames[object->kind] + " " + object->text + " [" +
              std::to_string(object->count) + "]";
    }
  }
  Record("held after unload:" + (held.empty() ? std::string(" nothing") : held));
}

// Runs the drive in a child and returns its records, with how the child ended when it did not
// end normally.
std::vector<std::string> RunInChild() {
  int fds[2];
  if (pipe(fds) != 0) return {"pipe failed"};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    recordPipe = fds[1];
    Drive();
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, buffer + n);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::vector<std::string> records;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    records.push_back(text.substr(start, end - start));
  }
  if (WIFSIGNALED(status))
    records.push_back("child ended by signal " + std::to_string(WTERMSIG(status)));
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    records.push_back("child exited with " + std::to_string(WEXITSTATUS(status)));
  }
  return records;
}

TEST(Probe, EveryCallArrivesAtTheOperationMeant) {
  std::vector<std::string> expected = {
      "CreateMachineObjects = 0",
      "CreateChannelObjects = 0",
      "BlockTarget.GetFactoryProvider",
      "FactoryProvider.GetValueFactory",
      "FactoryProvider.GetExpressionFactory",
      "BlockTarget.SetBlockDelete(-1)",
      "BlockTarget.SetBlockLabel(N10)",
      "ValueFactory.CreateIntegerValue(10)",
      "ExpressionFactory.CreateConstant(10 [2])",
      "BlockTarget.AddCommand(N, list [2], true)",
      "BlockTarget.AddCommand(G1, null, true)",
      "ExpressionFactory.CreateVariable(R1)",
      "ValueFactory.CreateRealValue(2)",
      "ExpressionFactory.CreateConstant(2 [2])",
      "ExpressionFactory.CreateBinary(R1 [2], 2 [2], 0)",
      "BlockTarget.AddCommand(X, list [2], true)",
      "ExpressionFactory.CreateVariable(R2)",
      "ValueFactory.CreateRealValue(3)",
      "ExpressionFactory.CreateConstant(3 [2])",
      "ExpressionFactory.CreateUnary(3 [2], 0)",
      "BlockTarget.AddAssignment(R2 [2], -3 [2])",
      "ParseBlock = 0",
  };
  if (Contract::kEarlier) {
    for (const char* line : {"BlockTarget.GetFactoryProvider", "FactoryProvider.GetValueFactory",
                             "FactoryProvider.GetExpressionFactory",
                             "BlockTarget.AddDirective(Language_AC, null)", "ParseBlock = 0"}) {
      expected.push_back(line);
    }
  }
  for (const char* line : {
           "FactoryProvider.GetValueFactory",
           "FactoryProvider.GetExpressionFactory",
           "ExpressionFactory.CreateVariable(R1)",
           "ValueFactory.CreateRealValue(2)",
           "ExpressionFactory.CreateConstant(2 [2])",
           "ExpressionFactory.CreateUnary(2 [2], 0)",
           "ExpressionFactory.CreateBinary(R1 [2], -2 [2], 2)",
           "ParseExpression = 0",
           "result (R1 op2 -2) [2]",
           "ArgumentTable.GetArgument(0)",
           "INCValue.GetString",
           "ArgumentTable.GetArgument(1)",
           "INCValue.GetNumber",
       }) {
    expected.push_back(line);
  }
  if (Contract::kEarlier) expected.push_back("NCChannel.IsToolAxisZ");
  for (const char* line : {"NCChannel.SetAxisValue(X, 10.5, 2)", "NCChannel.GetControllerState",
                           "ExecuteCommand = 0", "held after unload: nothing"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(RunInChild(), expected);
}

}  // namespace
