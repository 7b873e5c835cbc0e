// The parsers' stacks beyond the driver's own arrays: the room into which the LR driver's state
// and value stacks (lr_driver.h) grow during one parse, and the node stack that holds the
// references of the value stacks' node entries. Shared by both grammars; one parse runs at a time,
// and the room it grows is given back when it ends.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include <velbrook.h>

#include "parser/tokens.h"

namespace Halvo::TolvStandard {

using Halvo::Tolv::INCObjectExpression;
using Halvo::Tolv::SmartPointer;

// The entries of the driver's own arrays, in which every parse starts, and the most that its
// stacks grow to (GrowParseStacks).
inline constexpr int32_t kInitialStackRoom = 200;
inline constexpr int32_t kStackLimit = 10000;

// Each node entry of a parser's value stack holds one reference to its node. The references
// themselves live here, in the order of those entries, so that a parse ended by a host exception
// can release them. Nodes are always consumed from the top. The room grows together with the
// driver's stacks, so a push never allocates.
class NodeStack {
 public:
  NodeStack() noexcept = default;
  ~NodeStack();
  NodeStack(const NodeStack&) = delete;
  NodeStack& operator=(const NodeStack&) = delete;

  // Takes over the reference held by `node`; the node itself is the new value-stack entry.
  // The slots above the top are always empty (Pop and ReleaseAll leave them so), so the reference
  // is moved into the slot by construction, with no old reference to test for and release.
  INCObjectExpression* Push(SmartPointer<INCObjectExpression>&& node) noexcept {
    assert(count_ < room_ && !slots_[count_]);
    INCObjectExpression* const object = node.get();
    new (&slots_[count_]) SmartPointer<INCObjectExpression>(std::move(node));
    ++count_;
    return object;
  }
  // Hands out the reference of the value-stack entry `node`, which is the top one.
  SmartPointer<INCObjectExpression> Pop(INCObjectExpression* node) noexcept {
    assert(count_ > 0 && slots_[count_ - 1].get() == node);
    static_cast<void>(node);
    return std::move(slots_[--count_]);
  }
  // Releases every reference still held, top first.
  void ReleaseAll() {
    while (count_ > 0) slots_[--count_] = nullptr;
  }
  // Room for `room` entries; false when the host allocator has none (nothing changes then).
  bool Reserve(int32_t room) noexcept;
  // Releases every reference still held and gives grown room back to the host allocator. A parse
  // that ended with no reference held and never grew its stacks only tests for that.
  void ReleaseRoom() {
    ReleaseAll();
    if (slots_ != initial_) ReleaseGrownRoom();
  }

  int32_t Count() const noexcept { return count_; }
  // The room has grown beyond the initial slots.
  bool Grown() const noexcept { return slots_ != initial_; }

 private:
  void ReleaseGrownRoom();

  SmartPointer<INCObjectExpression>* slots_ = initial_;
  int32_t count_ = 0;
  int32_t room_ = kInitialStackRoom;
  SmartPointer<INCObjectExpression> initial_[kInitialStackRoom];
};

// Moves a parser's state and value stacks, `used` entries of them, into new room for `room`
// entries from the host allocator, which the running parse keeps until it ends. The node stack
// grows with them. False when the allocator has no room; the stacks are then as they were.
bool RelocateParseStacks(void** states, std::size_t stateSize, SemanticValue** values,
                         std::ptrdiff_t used, int32_t room) noexcept;

// The end of every parse, however it ended: the node stack's references are released and all
// grown room goes back to the host allocator; the next parse starts in the driver's own arrays.
void ReleaseParseStacks() noexcept;

// How the parsers' stacks grow, where bison's yacc.c has yyoverflow. Every parse starts in the
// driver's own arrays of kInitialStackRoom entries; after a push that fills them the driver calls
// this, which doubles their room, never beyond kStackLimit. False (the parse then ends as for
// YYNOMEM) when they are full at the limit or no room is to be had.
template <class State, class Size>
bool GrowParseStacks(State** states, SemanticValue** values, std::ptrdiff_t used,
                     Size* room) noexcept {
  if (*room >= kStackLimit) return false;
  const int32_t grown = *room < kStackLimit / 2 ? static_cast<int32_t>(*room) * 2 : kStackLimit;
  void* moved = *states;
  if (!RelocateParseStacks(&moved, sizeof(State), values, used, grown)) return false;
  *states = static_cast<State*>(moved);
  *room = grown;
  return true;
}

}  // namespace Halvo::TolvStandard
