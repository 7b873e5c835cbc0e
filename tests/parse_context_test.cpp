// ReportParseError: the message quotes the text before inputPosition and touches nothing else.
#include <gtest/gtest.h>

#include <string>

#include "parser/parse_context.h"

namespace {

using Halvo::TolvStandard::ParseContext;
using Halvo::TolvStandard::ReportParseError;

TEST(ReportParseError, QuotesTheTextReadSoFar) {
  struct Case {
    std::string text;
    int32_t position;
    const char* message;
  };
  const Case cases[] = {
      {"G1 X", 0, "Parse error after reading ''."},
      {"G1 X", 4, "Parse error after reading 'G1 X'."},
      {"G1 X", 2, "Parse error after reading 'G1'."},
      {"50%s", 4, "Parse error after reading '50%s'."},
      // A NUL ends the quotation.
      {std::string("G\0X", 3), 3, "Parse error after reading 'G'."},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    ParseContext.inputText = text.data();
    ParseContext.inputLength = static_cast<int32_t>(text.size());
    ParseContext.inputPosition = c.position;
    ParseContext.errorCode = 17;
    EXPECT_EQ(ReportParseError("syntax error"), 0);
    EXPECT_STREQ(ParseContext.errorMessage.Get().CStr(), c.message);
    EXPECT_EQ(ParseContext.errorCode, 17);
    EXPECT_EQ(text, c.text);  // the text itself is as it was
  }
  ParseContext.inputText = nullptr;
  Halvo::TolvStandard::ReleaseParseContext();
  EXPECT_EQ(ParseContext.errorMessage.Get().Size(), 0u);
}

}  // namespace
