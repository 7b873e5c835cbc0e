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

namespace NameDigits {

// "00" to "99": the digits of a number are written two at a time, from the right.
inline constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// 10^n for n of 1 to 9, where a magnitude of n + 1 digits begins; entry 0 is 0, so that every
// magnitude whose bit width suggests no more than one digit has one.
inline constexpr uint32_t kFrom[] = {0u,      10u,      100u,      1000u,      10000u,
                                     100000u, 1000000u, 10000000u, 100000000u, 1000000000u};

}  // namespace NameDigits

// Writes prefix and the decimal digits of number ("%d") with a NUL into buffer; returns the
// length. kNameRoom holds any prefix of up to four characters. Inline: every caller passes a
// constant prefix, whose copy then takes no loop.
inline constexpr int kNameRoom = 16;
inline uint32_t FormatName(char (&buffer)[kNameRoom], const char* prefix, int32_t number) {
  uint32_t length = 0;
  while (prefix[length] != '\0') {
    buffer[length] = prefix[length];
    ++length;
  }
  // An unsigned magnitude, so that the int minimum is written too.
  uint32_t magnitude =
      number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
  if (number < 0) buffer[length++] = '-';
  // The count of digits without a loop: a magnitude of b bits has floor(b * log10(2)) digits or
  // one more (1233 / 4096 is log10(2) closely enough for 32 bits), and one comparison says which.
  const uint32_t bits = 32u - static_cast<uint32_t>(__builtin_clz(magnitude | 1u));
  const uint32_t fewer = (bits * 1233u) >> 12;
  const uint32_t digits = fewer + (magnitude >= NameDigits::kFrom[fewer] ? 1u : 0u);
  length += digits;
  buffer[length] = '\0';
  char* end = buffer + length;
  while (magnitude >= 100) {
    const uint32_t pair = magnitude % 100;
    magnitude /= 100;
    end -= 2;
    end[0] = NameDigits::kPairs[2 * pair];
    end[1] = NameDigits::kPairs[2 * pair + 1];
  }
  if (magnitude >= 10) {
    end[-2] = NameDigits::kPairs[2 * magnitude];
    end[-1] = NameDigits::kPairs[2 * magnitude + 1];
  } else {
    end[-1] = static_cast<char>('0' + magnitude);
  }
  return length;
}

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
