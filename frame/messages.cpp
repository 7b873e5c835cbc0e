/*
 * Turns a message code and its printf-style arguments into a HostString. Both public functions
 * gather their variable arguments and hand them to FormatWith, which picks the text by position,
 * has the host format it and returns a copy.
 */
#include "frame/messages.h"

#include <cstdarg>

namespace Halvo::TolvStandard {

namespace {

struct ErrorMessage {
  int32_t code;
  const char* text;
};

// Indexed by code - 1; the code stored in an entry is not searched.
constexpr ErrorMessage ErrorMessageTable[] = {
    {1, "Wrong argument count in command."},
    {2, "An argument has the wrong type."},
    {3, "There is no registered axis with the name '%s'."},
    {4, "Internal error."},
    {5, "Unknown command ('%s') was encountered."},
    {6, "Parse error after reading '%s'."},
    {7, "An unknown method ('%s') was encountered."},
    {8, "A tool without a defined length was initialized."},
    {9, "Invalid transformation! There is no transformation by the name of '%s'."},
};
constexpr int32_t kMessageCount = sizeof ErrorMessageTable / sizeof ErrorMessageTable[0];

// The host's formatted text, released as soon as it has been copied, also when the copy throws.
class FormattedText {
 public:
  FormattedText(const char* format, va_list arguments)
      : text_(Halvo::Tolv::HostFormat(format, arguments)) {}
  ~FormattedText() { Halvo::Tolv::HostReleaseFormatted(text_); }
  // A copy would hold the same pointer, and the host's text would be released twice.
  FormattedText(const FormattedText&) = delete;
  FormattedText& operator=(const FormattedText&) = delete;
  const char* get() const { return text_; }

 private:
  char* text_;
};

HostString FormatWith(int32_t code, va_list arguments) {
  // Checked before indexing: code 9 reads entry 8, while 0 or 10 gets the fixed text and leaves
  // the arguments unread.
  if (code < 1 || code > kMessageCount) return HostString("Unknown TOLV Message.");
  FormattedText text(ErrorMessageTable[code - 1].text, arguments);
  return HostString(text.get());
}

}  // namespace

HostString FormatErrorMessage(int32_t code, ...) {
  va_list arguments;
  va_start(arguments, code);
  // Its destructor runs va_end after the result is built, and also when building it throws.
  struct End {
    va_list& a;
    ~End() { va_end(a); }
  } end{arguments};
  return FormatWith(code, arguments);
}

void ReportError(int32_t& errorCode, HostString& errorMessage, int32_t code, ...) {
  // Set before formatting, so if that throws, the slot holds 0 and still its earlier message.
  errorCode = 0;
  va_list arguments;
  va_start(arguments, code);
  struct End {
    va_list& a;
    ~End() { va_end(a); }
  } end{arguments};
  errorMessage = FormatWith(code, arguments);
}

}  // namespace Halvo::TolvStandard
