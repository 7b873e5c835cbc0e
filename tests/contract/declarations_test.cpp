// The host declarations in host/ against the slot table: every virtual operation of every host
// object stands in the slot that the table gives, the table honours the host contract's fixed
// positions, and only the objects that the table says have one declare a virtual destructor. The
// slots of the declarations are read from the declarations themselves, through the Itanium
// representation of a pointer to a virtual member function (1 + the byte offset in the table).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <velbrook.h>

#include "slots.h"

namespace {

using namespace Halvo::Tolv;

template <class Class, class Function>
int DeclaredSlot(Function Class::*member) {
  struct Representation {
    std::uintptr_t pointer;
    std::ptrdiff_t adjustment;
  };
  static_assert(sizeof(member) == sizeof(Representation));
  Representation representation;
  std::memcpy(&representation, &member, sizeof representation);
  if ((representation.pointer & 1) == 0) return -1;  // not virtual
  return static_cast<int>((representation.pointer - 1) / sizeof(void*));
}

struct Declared {
  std::string object;
  std::string operation;
  int slot;
  bool virtualDestructor;
};

// DECLARED_AS reads Operation of Class under the host object's name Object.
#define DECLARED_AS(Object, Class, Operation)                                                 \
  Declared {                                                                                  \
    Object, #Operation, DeclaredSlot(&Class::Operation), std::has_virtual_destructor_v<Class> \
  }
#define DECLARED(Class, Operation) DECLARED_AS(#Class, Class, Operation)

// The virtual operations that one generation's host alone declares. The channel and the target
// come in as template parameters, so that the other generation's branch, naming operations that
// this host does not declare, is discarded without being looked up.
template <class Channel, class Target>
std::vector<Declared> GenerationDeclarations() {
  if constexpr (Contract::kEarlier) {
    return {
        DECLARED_AS("NCChannel", Channel, GetChannelMode),
        DECLARED_AS("NCChannel", Channel, CheckToolAxisObject),
        DECLARED_AS("NCChannel", Channel, GetTransformationCount),
        DECLARED_AS("NCChannel", Channel, GetToolAxisObject),
        DECLARED_AS("BlockTarget", Target, AddDirective),
    };
  } else {
    return {
        DECLARED_AS("NCChannel", Channel, GetAxisValue),
        DECLARED_AS("NCChannel", Channel, GetFeedRate),
    };
  }
}

// Every virtual operation that host/ declares for the objects of the slot table.
std::vector<Declared> Declarations() {
  std::vector<Declared> declarations = {
      DECLARED(NCChannel, GetControllerState),
      DECLARED(NCChannel, GetChannelNumber),
      DECLARED(NCChannel, GetAxisCount),
      DECLARED(NCChannel, GetAxisIndex),
      DECLARED(NCChannel, SetAxisValue),
      DECLARED(NCChannel, IsToolAxisZ),
      DECLARED(NCChannel, GetToolNumber),
      DECLARED(NCChannel, GetToolLength),
      DECLARED(NCChannel, ResetTransformation),
      DECLARED(NCChannel, SetTransformationState),
      DECLARED(NCChannel, SetTransformationComponent),
      DECLARED(NCChannel, GetProgramContext),
      DECLARED(BlockTarget, GetFactoryProvider),
      DECLARED(BlockTarget, SetBlockLabel),
      DECLARED(BlockTarget, SetBlockDelete),
      DECLARED(BlockTarget, AddAssignment),
      DECLARED(BlockTarget, AddCommand),
      DECLARED(ProgramContext, GetProgramState),
      DECLARED(ProgramContext, GetVariableTable),
      DECLARED(VariableTable, GetVariableCount),
      DECLARED(VariableTable, SetTableMode),
      DECLARED(VariableTable, SetTableSwitchA),
      DECLARED(VariableTable, SetTableSwitchB),
      DECLARED(VariableTable, FindVariable),
      DECLARED(NCVariable, GetVariableKind),
      DECLARED(NCVariable, GetVariableValue),
      DECLARED(INCValue, GetValueKind),
      DECLARED(INCValue, GetInteger),
      DECLARED(INCValue, GetNumber),
      DECLARED(INCValue, GetString),
      DECLARED(INCObjectExpression, GetExpressionKind),
      DECLARED(ArgumentTable, GetArgumentCount),
      DECLARED(ArgumentTable, GetArgument),
      DECLARED(MethodEnvironment, GetEnvironmentPointer),
      DECLARED(MethodEnvironment, GetEnvironmentReference),
      DECLARED(FactoryProvider, GetValueFactory),
      DECLARED(FactoryProvider, GetExpressionFactory),
      DECLARED(ValueFactory, CreateIntegerValue),
      DECLARED(ValueFactory, CreateRealValue),
      DECLARED(ValueFactory, CreateStringValue),
      DECLARED(ExpressionFactory, CreateConstant),
      DECLARED(ExpressionFactory, CreateVariable),
      DECLARED(ExpressionFactory, CreateUnary),
      DECLARED(ExpressionFactory, CreateBinary),
      DECLARED(ExpressionFactory, CreateCall),
      DECLARED(IProgramParser, ParseBlock),
      DECLARED(IProgramParser, ParseExpression),
      DECLARED(ICommandMapper, ExecuteCommand),
      DECLARED(IMethodMapper, HasMethod),
      DECLARED(IMethodMapper, QueryMethod),
      DECLARED(IMethodMapper, ExecuteMethod),
      DECLARED(IControllerState, CreateState),
      DECLARED(IControllerState, ConfigureVariableTable),
  };
  const std::vector<Declared> generation = GenerationDeclarations<NCChannel, BlockTarget>();
  declarations.insert(declarations.end(), generation.begin(), generation.end());
  return declarations;
}

bool HasTableDestructor(const std::string& object) {
  for (const Contract::First& first : Contract::kFirst) {
    if (object == first.object) return false;
  }
  return true;
}

TEST(SlotTable, HonoursTheFixedPositions) {
  using Contract::SlotOf;
  for (const Contract::First& f : Contract::kFirst) {
    EXPECT_EQ(SlotOf(f.object, f.operation), 0) << f.object << "." << f.operation;
  }
  for (const Contract::RightAfter& r : Contract::kRightAfter) {
    const int before = SlotOf(r.object, r.before);
    ASSERT_GE(before, 0) << r.object << "." << r.before;
    EXPECT_EQ(SlotOf(r.object, r.operation), before + 1) << r.object << "." << r.operation;
  }
  for (const Contract::Order& order : Contract::kOrders) {
    int previous = -1;
    for (const char* operation : order.operations) {
      if (!operation) break;
      const int slot = SlotOf(order.object, operation);
      EXPECT_GT(slot, previous) << order.object << "." << operation;
      previous = slot;
    }
  }
  for (const Contract::Implemented& implemented : Contract::kImplemented) {
    int slot = 2;  // after the virtual destructor's two
    int count = 0;
    for (const char* operation : implemented.operations) {
      if (!operation) break;
      EXPECT_EQ(SlotOf(implemented.object, operation), slot++)
          << implemented.object << "." << operation;
      ++count;
    }
    int inTable = 0;
    for (const Contract::Slot& s : Contract::kSlots) {
      inTable += std::string(s.object) == implemented.object;
    }
    EXPECT_EQ(inTable, count) << implemented.object;
  }
}

TEST(SlotTable, HoldsTheDeclarations) {
  const std::vector<Declared> declarations = Declarations();
  for (const Declared& d : declarations) {
    EXPECT_EQ(d.slot, Contract::SlotOf(d.object.c_str(), d.operation.c_str()))
        << d.object << "." << d.operation << " is declared at another slot";
    EXPECT_EQ(d.virtualDestructor, HasTableDestructor(d.object)) << d.object;
    // With a virtual destructor, it comes first and takes slots 0 and 1.
    if (d.virtualDestructor) {
      EXPECT_GE(d.slot, 2) << d.object << "." << d.operation;
    }
  }
  for (const Contract::Slot& s : Contract::kSlots) {
    bool declared = false;
    for (const Declared& d : declarations) {
      declared = declared || (d.object == s.object && d.operation == s.operation);
    }
    EXPECT_TRUE(declared) << s.object << "." << s.operation << " is not declared";
  }
}

}  // namespace
