// The slots of the host objects' virtual operations, written out as numbers of their own: this
// table is not derived from the declarations in host/, so a check against it can see them wrong.
// A slot is an index into the object's table of virtual functions; a virtual destructor takes two
// (the complete and the deleting destructor).
//
// Two kinds of facts are kept here. The positions that the host contract fixes (a first virtual
// operation, an operation right after another, the relative order of an object's operations, the
// interfaces that the plug-in implements: the destructor first, then their operations in order)
// are the constraints below. Everything else is the position that our declarations chose, which
// the contract leaves free; the numbers in kSlots honour the constraints, and the checks hold both
// the declarations and the built library to the numbers.
#pragma once

namespace Contract {

#ifndef KESTRIN_EARLIER_HOST
#error "KESTRIN_EARLIER_HOST must be defined by the build"
#endif
inline constexpr bool kEarlier = KESTRIN_EARLIER_HOST != 0;

struct Slot {
  const char* object;
  const char* operation;
  int slot;
};

// Objects with a virtual destructor have it at slots 0 and 1.
inline constexpr Slot kSlots[] = {
#if KESTRIN_EARLIER_HOST
    {"NCChannel", "GetControllerState", 2},
    {"NCChannel", "GetChannelNumber", 3},
    {"NCChannel", "GetChannelMode", 4},
    {"NCChannel", "CheckToolAxisObject", 5},
    {"NCChannel", "GetAxisCount", 6},
    {"NCChannel", "GetAxisIndex", 7},
    {"NCChannel", "SetAxisValue", 8},
    {"NCChannel", "IsToolAxisZ", 9},
    {"NCChannel", "GetToolLength", 10},
    {"NCChannel", "GetToolNumber", 11},
    {"NCChannel", "ResetTransformation", 12},
    {"NCChannel", "SetTransformationState", 13},
    {"NCChannel", "GetTransformationCount", 14},
    {"NCChannel", "SetTransformationComponent", 15},
    {"NCChannel", "GetToolAxisObject", 16},
    {"NCChannel", "GetProgramContext", 17},
#else
    {"NCChannel", "GetChannelNumber", 2},
    {"NCChannel", "GetControllerState", 3},
    {"NCChannel", "GetAxisCount", 4},
    {"NCChannel", "GetAxisIndex", 5},
    {"NCChannel", "GetAxisValue", 6},
    {"NCChannel", "SetAxisValue", 7},
    {"NCChannel", "IsToolAxisZ", 8},
    {"NCChannel", "GetToolNumber", 9},
    {"NCChannel", "GetToolLength", 10},
    {"NCChannel", "ResetTransformation", 11},
    {"NCChannel", "SetTransformationState", 12},
    {"NCChannel", "SetTransformationComponent", 13},
    {"NCChannel", "GetFeedRate", 14},
    {"NCChannel", "GetProgramContext", 15},
#endif
    // No virtual destructor: the plug-in never destroys a target.
    {"BlockTarget", "GetFactoryProvider", 0},
    {"BlockTarget", "SetBlockLabel", 1},
    {"BlockTarget", "SetBlockDelete", 2},
    {"BlockTarget", "AddAssignment", 3},
#if KESTRIN_EARLIER_HOST
    {"BlockTarget", "AddDirective", 4},
    {"BlockTarget", "AddCommand", 5},
#else
    {"BlockTarget", "AddCommand", 4},
#endif
    {"ProgramContext", "GetProgramState", 2},
    {"ProgramContext", "GetVariableTable", 3},
    {"VariableTable", "GetVariableCount", 2},
    {"VariableTable", "SetTableMode", 3},
    {"VariableTable", "SetTableSwitchA", 4},
    {"VariableTable", "SetTableSwitchB", 5},
    {"VariableTable", "FindVariable", 6},
    {"NCVariable", "GetVariableKind", 2},
    {"NCVariable", "GetVariableValue", 3},
    {"INCValue", "GetValueKind", 2},
    {"INCValue", "GetInteger", 3},
    {"INCValue", "GetNumber", 4},
    {"INCValue", "GetString", 5},
    {"INCObjectExpression", "GetExpressionKind", 2},
    {"ArgumentTable", "GetArgumentCount", 2},
    {"ArgumentTable", "GetArgument", 3},
    {"MethodEnvironment", "GetEnvironmentPointer", 2},
    {"MethodEnvironment", "GetEnvironmentReference", 3},
    {"FactoryProvider", "GetValueFactory", 2},
    {"FactoryProvider", "GetExpressionFactory", 3},
    {"ValueFactory", "CreateIntegerValue", 2},
    {"ValueFactory", "CreateRealValue", 3},
    {"ValueFactory", "CreateStringValue", 4},
    {"ExpressionFactory", "CreateConstant", 2},
    {"ExpressionFactory", "CreateVariable", 3},
    {"ExpressionFactory", "CreateUnary", 4},
    {"ExpressionFactory", "CreateBinary", 5},
    {"ExpressionFactory", "CreateCall", 6},
    // The interfaces that the plug-in implements.
    {"IProgramParser", "ParseBlock", 2},
    {"IProgramParser", "ParseExpression", 3},
    {"ICommandMapper", "ExecuteCommand", 2},
    {"IMethodMapper", "HasMethod", 2},
    {"IMethodMapper", "QueryMethod", 3},
    {"IMethodMapper", "ExecuteMethod", 4},
    {"IControllerState", "CreateState", 2},
    {"IControllerState", "ConfigureVariableTable", 3},
};

// The constraints of the host contract.

// The object's first virtual operation (slot 0: nothing, not even a destructor, before it).
struct First {
  const char* object;
  const char* operation;
};
inline constexpr First kFirst[] = {{"BlockTarget", "GetFactoryProvider"}};

// `operation` is declared right after `before`.
struct RightAfter {
  const char* object;
  const char* before;
  const char* operation;
};
inline constexpr RightAfter kRightAfter[] = {
    {"NCChannel", "SetAxisValue", "IsToolAxisZ"},
    {"NCChannel", "ResetTransformation", "SetTransformationState"},
    {"MethodEnvironment", "GetEnvironmentPointer", "GetEnvironmentReference"},
    {"FactoryProvider", "GetValueFactory", "GetExpressionFactory"},
    {"ExpressionFactory", "CreateUnary", "CreateBinary"},
#if KESTRIN_EARLIER_HOST
    {"BlockTarget", "AddDirective", "AddCommand"},
#endif
};

// The operations that the plug-in calls, in the relative order in which the object declares them
// (others may stand between them).
struct Order {
  const char* object;
  const char* operations[12];  // up to the first null
};
inline constexpr Order kOrders[] = {
#if KESTRIN_EARLIER_HOST
    {"NCChannel",
     {"GetControllerState", "CheckToolAxisObject", "GetAxisIndex", "SetAxisValue", "IsToolAxisZ",
      "GetToolLength", "ResetTransformation", "SetTransformationState",
      "SetTransformationComponent", "GetToolAxisObject", "GetProgramContext"}},
    {"BlockTarget",
     {"GetFactoryProvider", "SetBlockLabel", "SetBlockDelete", "AddAssignment", "AddDirective",
      "AddCommand"}},
#else
    {"NCChannel",
     {"GetControllerState", "GetAxisIndex", "SetAxisValue", "IsToolAxisZ", "GetToolLength",
      "ResetTransformation", "SetTransformationState", "SetTransformationComponent",
      "GetProgramContext"}},
    {"BlockTarget",
     {"GetFactoryProvider", "SetBlockLabel", "SetBlockDelete", "AddAssignment", "AddCommand"}},
#endif
    {"VariableTable", {"SetTableMode", "SetTableSwitchA", "SetTableSwitchB", "FindVariable"}},
    {"INCValue", {"GetInteger", "GetNumber", "GetString"}},
    {"ValueFactory", {"CreateIntegerValue", "CreateRealValue"}},
    {"ExpressionFactory", {"CreateConstant", "CreateVariable", "CreateUnary", "CreateBinary"}},
};

// The interfaces that the plug-in implements: the virtual destructor first (slots 0 and 1), then
// exactly these operations from slot 2 on.
struct Implemented {
  const char* object;
  const char* operations[4];  // up to the first null
};
inline constexpr Implemented kImplemented[] = {
    {"IProgramParser", {"ParseBlock", "ParseExpression"}},
    {"ICommandMapper", {"ExecuteCommand"}},
    {"IMethodMapper", {"HasMethod", "QueryMethod", "ExecuteMethod"}},
    {"IControllerState", {"CreateState", "ConfigureVariableTable"}},
};

// The slot of an operation in kSlots, or -1.
inline int SlotOf(const char* object, const char* operation) {
  auto same = [](const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
  };
  for (const Slot& s : kSlots) {
    if (same(s.object, object) && same(s.operation, operation)) return s.slot;
  }
  return -1;
}

}  // namespace Contract
