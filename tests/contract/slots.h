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
//
// The rows where the two generations' hosts differ stand in <generation>/generation_slots.h, which
// the build finds by the tree's generation name; the rows here hold for both. Each table below
// joins the two into one: kSlots, kRightAfter and kOrders are what the checks read.
#pragma once

#include <array>
#include <cstddef>

namespace Contract {

struct Slot {
  const char* object;
  const char* operation;
  int slot;
};

// `operation` is declared right after `before`.
struct RightAfter {
  const char* object;
  const char* before;
  const char* operation;
};

// The operations that the plug-in calls, in the relative order in which the object declares them
// (others may stand between them).
struct Order {
  const char* object;
  const char* operations[12];  // up to the first null
};

}  // namespace Contract

// kEarlier, kGenerationSlots, kGenerationRightAfter and kGenerationOrders of this tree's
// generation.
#include "generation_slots.h"

namespace Contract {

template <class T, std::size_t N>
constexpr std::array<T, N> ToArray(const T (&rows)[N]) {
  std::array<T, N> array{};
  for (std::size_t i = 0; i < N; ++i) array[i] = rows[i];
  return array;
}

template <class T, std::size_t N, std::size_t M>
constexpr std::array<T, N + M> Join(const std::array<T, N>& first, const std::array<T, M>& second) {
  std::array<T, N + M> joined{};
  for (std::size_t i = 0; i < N; ++i) joined[i] = first[i];
  for (std::size_t i = 0; i < M; ++i) joined[N + i] = second[i];
  return joined;
}

// Objects with a virtual destructor have it at slots 0 and 1. The channel's operations and the
// block target's after AddAssignment are the generation's.
inline constexpr Slot kCommonSlots[] = {
    // No virtual destructor: the plug-in never destroys a target.
    {"BlockTarget", "GetFactoryProvider", 0},
    {"BlockTarget", "SetBlockLabel", 1},
    {"BlockTarget", "SetBlockDelete", 2},
    {"BlockTarget", "AddAssignment", 3},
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
inline constexpr auto kSlots = Join(ToArray(kGenerationSlots), ToArray(kCommonSlots));

// The constraints of the host contract.

// The object's first virtual operation (slot 0: nothing, not even a destructor, before it).
struct First {
  const char* object;
  const char* operation;
};
inline constexpr First kFirst[] = {{"BlockTarget", "GetFactoryProvider"}};

// The neighbours that the host contract fixes.
inline constexpr RightAfter kCommonRightAfter[] = {
    {"NCChannel", "SetAxisValue", "IsToolAxisZ"},
    {"NCChannel", "ResetTransformation", "SetTransformationState"},
    {"MethodEnvironment", "GetEnvironmentPointer", "GetEnvironmentReference"},
    {"FactoryProvider", "GetValueFactory", "GetExpressionFactory"},
    {"ExpressionFactory", "CreateUnary", "CreateBinary"},
};
inline constexpr auto kRightAfter = Join(ToArray(kCommonRightAfter), kGenerationRightAfter);

// The relative order of the operations that the plug-in calls; the channel's and the block
// target's are the generation's.
inline constexpr Order kCommonOrders[] = {
    {"VariableTable", {"SetTableMode", "SetTableSwitchA", "SetTableSwitchB", "FindVariable"}},
    {"INCValue", {"GetInteger", "GetNumber", "GetString"}},
    {"ValueFactory", {"CreateIntegerValue", "CreateRealValue"}},
    {"ExpressionFactory", {"CreateConstant", "CreateVariable", "CreateUnary", "CreateBinary"}},
};
inline constexpr auto kOrders = Join(ToArray(kGenerationOrders), ToArray(kCommonOrders));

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
