#include "parser/parse_stack.h"

#include <cassert>
#include <cstring>
#include <new>
#include <utility>

#include "frame/host_memory.h"
#include "parser/parse_context.h"

namespace Halvo::TolvStandard {

namespace {

// The room of one state entry, whatever the width of the driver's state numbers: the host sees
// the same growth for every grammar.
constexpr std::size_t kStateSize = sizeof(int);

// The grown room of the running parse's state and value stacks; given back when the parse ends.
struct ParseStackRoom {
  unsigned char* states = nullptr;
  SemanticValue* values = nullptr;
};
ParseStackRoom stackRoom;

using NodeReference = SmartPointer<INCObjectExpression>;

}  // namespace

NodeStack::~NodeStack() {
  ReleaseRoom();
}

void NodeStack::ReleaseGrownRoom() {
  for (int32_t i = 0; i < room_; ++i) slots_[i].~NodeReference();
  ReleaseBlock(slots_);
  slots_ = initial_;
  room_ = kInitialStackRoom;
}

bool NodeStack::Reserve(int32_t room) noexcept {
  if (room <= room_) return true;
  NodeReference* grown = AllocateBlock<NodeReference>(static_cast<std::size_t>(room));
  if (!grown) return false;
  for (int32_t i = 0; i < count_; ++i) new (&grown[i]) NodeReference(std::move(slots_[i]));
  for (int32_t i = count_; i < room; ++i) new (&grown[i]) NodeReference();
  if (slots_ != initial_) {
    for (int32_t i = 0; i < room_; ++i) slots_[i].~NodeReference();
    ReleaseBlock(slots_);
  }
  slots_ = grown;
  room_ = room;
  return true;
}

bool RelocateParseStacks(void** states, std::size_t stateSize, SemanticValue** values,
                         std::ptrdiff_t used, int32_t room) noexcept {
  assert(stateSize <= kStateSize);
  // The node stack first: when it cannot grow, the driver's stacks stay where they are.
  if (!ParseContext.nodes.Reserve(room)) return false;
  const std::size_t stateBytes = static_cast<std::size_t>(used) * stateSize;
  const std::size_t valueBytes = static_cast<std::size_t>(used) * sizeof(SemanticValue);
  ParseStackRoom& kept = stackRoom;
  auto* grownStates = AllocateBlock<unsigned char>(static_cast<std::size_t>(room) * kStateSize);
  auto* grownValues = AllocateBlock<SemanticValue>(static_cast<std::size_t>(room));
  if (!grownStates || !grownValues) {
    ReleaseBlock(grownStates);
    ReleaseBlock(grownValues);
    return false;
  }
  std::memcpy(grownStates, *states, stateBytes);
  std::memcpy(grownValues, *values, valueBytes);
  ReleaseBlock(kept.states);
  ReleaseBlock(kept.values);
  kept.states = grownStates;
  kept.values = grownValues;
  *states = kept.states;
  *values = kept.values;
  return true;
}

namespace {

// What ReleaseParseStacks does where there is anything to do.
[[gnu::noinline]] void ReleaseHeldParseStacks() noexcept {
  ParseContext.nodes.ReleaseRoom();
  if (stackRoom.states == nullptr && stackRoom.values == nullptr) return;
  ReleaseBlock(stackRoom.states);
  ReleaseBlock(stackRoom.values);
  stackRoom = ParseStackRoom{};
}

}  // namespace

void ReleaseParseStacks() noexcept {
  // Most parses end with no reference held and never grow their stacks: they end with these
  // tests, and no call into the host allocator. The grown room holds both stacks or neither, and
  // the node stack's room grows first (RelocateParseStacks), so a node stack that has not grown
  // means that the stacks have not either; the front end skips the call on that test alone.
  const NodeStack& nodes = ParseContext.nodes;
  assert(nodes.Grown() || stackRoom.states == nullptr);
  if (nodes.Count() == 0 && !nodes.Grown() && stackRoom.states == nullptr) return;
  ReleaseHeldParseStacks();
}

}  // namespace Halvo::TolvStandard
