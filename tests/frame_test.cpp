// The message table and the error slot.
#include <gtest/gtest.h>

#include <string>

#include "frame/messages.h"
#include "dunmere_control.h"

namespace {

using Halvo::Tolv::HostString;
using Halvo::TolvStandard::FormatErrorMessage;
using Halvo::TolvStandard::ReportError;

// The length comes from Size(), so a NUL inside a message would stay in the result and show up in
// the comparison.
std::string Text(const HostString& s) {
  return std::string(s.CStr(), s.Size());
}

TEST(FormatErrorMessage, EveryCodeGivesItsText) {
  struct Case {
    int code;
    const char* argument;
    const char* text;
  };
  // Codes 1 to 9 have texts of their own; 0, 10 and -1 lie just outside on both sides and give the
  // fallback, which leaves out the argument. The codes with a null argument, 4 and 8, have texts
  // that quote nothing.
  const Case cases[] = {
      {1, "SetJointValue", "Wrong argument count in command."},
      {2, "SetJointValue", "An argument has the wrong type."},
      {3, "Q", "There is no registered axis with the name 'Q'."},
      {4, nullptr, "Internal error."},
      {5, "Foo", "Unknown command ('Foo') was encountered."},
      {6, "G1 X", "Parse error after reading 'G1 X'."},
      {7, "reset", "An unknown method ('reset') was encountered."},
      {8, nullptr, "A tool without a defined length was initialized."},
      {9, "T1", "Invalid transformation! There is no transformation by the name of 'T1'."},
      {0, "x", "Unknown TOLV Message."},
      {10, "x", "Unknown TOLV Message."},
      {-1, "x", "Unknown TOLV Message."},
      // A name with a percent sign is an argument, not part of the format.
      {5, "%s%d%n", "Unknown command ('%s%d%n') was encountered."},
      {6, "", "Parse error after reading ''."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(FormatErrorMessage(c.code, c.argument)), c.text) << "code " << c.code;
  }
}

TEST(FormatErrorMessage, ReleasesTheFormattedText) {
  int64_t before = Halvo::Tolv::Standin::LiveBlocks();
  {
    // The argument is long, so the finished message cannot fit in the string's own buffer. One
    // block more than before means that no working storage of the formatting is left while the
    // message lives.
    HostString message = FormatErrorMessage(9, "a transformation name well beyond fifteen");
    EXPECT_EQ(Halvo::Tolv::Standin::LiveBlocks(), before + 1);  // the string's own storage
  }
  EXPECT_EQ(Halvo::Tolv::Standin::LiveBlocks(), before);
}

TEST(ReportError, StoresZeroThenTheText) {
  // Both start values must be overwritten. The reported code 3 picks the text but is not stored:
  // the slot reads 0 afterwards.
  int32_t errorCode = 17;
  HostString errorMessage("(host)");
  ReportError(errorCode, errorMessage, 3, "W");
  EXPECT_EQ(errorCode, 0);
  EXPECT_EQ(Text(errorMessage), "There is no registered axis with the name 'W'.");
}

}  // namespace
