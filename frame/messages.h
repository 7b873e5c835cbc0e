// The plug-in's message table, FormatErrorMessage, and the error slot that ends every host-facing
// operation that can fail with a message.
#pragma once

#include <cstdint>

#include <velbrook.h>

namespace Halvo::TolvStandard {

using Halvo::Tolv::HostString;

// Message codes: they select a text and never reach the host as a number.
enum MessageCode : int32_t {
  kWrongArgumentCount = 1,
  kWrongArgumentType = 2,
  kUnknownAxis = 3,
  kInternalError = 4,
  kUnknownCommand = 5,
  kParseErrorAfter = 6,
  kUnknownMethod = 7,
  kToolWithoutLength = 8,
  kUnknownTransformation = 9,
};

// A new HostString with the text of the code, its placeholders filled printf-style from the
// extra arguments (a C string for every %s). A code outside 1 to 9 gives "Unknown TOLV Message.".
HostString FormatErrorMessage(int32_t code, ...);

// Reports a failure into an error slot: first 0 into errorCode, then the formatted text into
// errorMessage. On success a caller touches neither.
void ReportError(int32_t& errorCode, HostString& errorMessage, int32_t code, ...);

}  // namespace Halvo::TolvStandard
