// The node-building helpers that both grammars' actions call: every number, parameter and
// operator of an expression becomes a host node through the parse context's factories.
//
// Each Make… leaves the new node's one reference on the node stack and returns the node as the
// rule's value-stack entry; the nodes passed in are value-stack entries whose references the
// helper consumes (they are always the top ones, the last passed on top). A consumed reference is
// moved off the node stack before the host is called, which gets a counted copy of the node (it
// sees a count of 2); the helper releases its reference after the call, or once when a host
// exception passes through.
#pragma once

#include <cstdint>

#include <velbrook.h>

#include "frame/first_use.h"

namespace Halvo::TolvStandard {

using Halvo::Tolv::HostString;
using Halvo::Tolv::INCObjectExpression;

// CreateIntegerValue(value), then CreateConstant with that host value.
INCObjectExpression* MakeIntegerConstant(int32_t value);
// CreateRealValue(value), then CreateConstant with that host value.
INCObjectExpression* MakeRealConstant(double value);
// CreateVariable with the name "R" and the number.
INCObjectExpression* MakeVariable(int32_t number);
// CreateUnary(operand, op); op 0 is negation.
INCObjectExpression* MakeUnary(INCObjectExpression* operand, int32_t op);
// CreateBinary(left, right, op); op 0 +, 1 -, 2 *, 3 /.
INCObjectExpression* MakeBinary(INCObjectExpression* left, INCObjectExpression* right, int32_t op);
// A node passed on unchanged: its reference moves to the rule's value.
inline INCObjectExpression* ForwardNode(INCObjectExpression* node) {
  return node;
}
// Releases the reference of a value-stack entry that the parser abandons after an error.
void DropNode(INCObjectExpression* node);

// Writes prefix and the decimal digits of number ("%d") with a NUL into buffer; returns the
// length. kNameRoom holds any prefix of up to four characters.
inline constexpr int kNameRoom = 16;
uint32_t FormatName(char (&buffer)[kNameRoom], const char* prefix, int32_t number);

// The names prefix + "%d" of the numbers 0 to kCachedNames - 1 ("G1", "M3", "R7"), each made on
// first use and kept: the names that programs use over and over are not made again for every
// word. A name holds a few characters, so the host string keeps them inline and the cache holds
// no host allocation. Nothing is made at load: the cache itself is a constant.
class NameCache {
 public:
  static constexpr int32_t kCachedNames = 100;
  constexpr explicit NameCache(const char* prefix) noexcept : prefix_(prefix) {}
  NameCache(const NameCache&) = delete;
  NameCache& operator=(const NameCache&) = delete;

  // The name of the number, or null for a number outside the cache; borrowed, valid for as long
  // as the library is loaded.
  const HostString* Find(int32_t number) {
    if (number < 0 || number >= kCachedNames) return nullptr;
    FirstUse<HostString>& name = names_[number];
    if (!name.Built()) Make(name, number);
    return &name.Get();
  }

 private:
  void Make(FirstUse<HostString>& name, int32_t number);
  const char* prefix_;
  FirstUse<HostString> names_[kCachedNames];
};

}  // namespace Halvo::TolvStandard
