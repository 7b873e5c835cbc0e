// The places where the two host generations' behaviour differs, in one table: every difference in
// the plug-in's C++ code reads one of these values (an `if constexpr`, or a value passed on), and
// a grep for Generation:: lists them all. The other differences stand in named places of their
// own: the grammars' rules behind the @EARLIER_ONLY@ and @LATER_ONLY@ marks (parser/grammar.cmake),
// the declarations in host/later/ and host/earlier/, and the earlier host string's operations in
// frame/earlier/.
#pragma once

#include <cstdint>

#ifndef KESTRIN_EARLIER_HOST
#error "KESTRIN_EARLIER_HOST must be defined by the build (0: later host, 1: earlier host)"
#endif

namespace Halvo::TolvStandard::Generation {

inline constexpr bool kEarlier = KESTRIN_EARLIER_HOST != 0;

// The flags that SetTransformationState receives to suspend and to activate a transformation.
struct TransformationFlags {
  bool activate;
  bool suspend;
};
inline constexpr TransformationFlags kSuspend =
    kEarlier ? TransformationFlags{false, false} : TransformationFlags{false, true};
inline constexpr TransformationFlags kActivate =
    kEarlier ? TransformationFlags{true, true} : TransformationFlags{true, false};

// The mode that ConfigureVariableTable sets.
inline constexpr int32_t kVariableTableMode = kEarlier ? 2 : 1;

// The earlier host reports every failed command or method as "Internal error.", replacing what
// the command or method left in the error slot.
inline constexpr bool kFailedCallIsInternalError = kEarlier;

// The earlier host's SetJointValue asks the channel to check its tool axis object first.
inline constexpr bool kSetJointValueChecksToolAxis = kEarlier;

// Characters, NUL included, of the buffer into which SetOriginDisplacement writes the number of a
// variable name: the later host's bounded routine into five characters, the C runtime's bounded
// routine into eight in the earlier one.
inline constexpr int kVariableNumberBuffer = kEarlier ? 8 : 5;

// The later host's dunmere has a bounded formatting routine, through which SetOriginDisplacement
// writes that number; the earlier one has none, and the C runtime's bounded formatting stands in.
inline constexpr bool kHostFormatsBounded = !kEarlier;

// The earlier scanners know the keywords "##LANGUAGE" and "AC", and its block grammar the language
// directive; a block there may not end with a line end after a line.
inline constexpr bool kLanguageDirective = kEarlier;

}  // namespace Halvo::TolvStandard::Generation
