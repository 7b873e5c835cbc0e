// ParseBlock on any text: status 0 with the error slot untouched, or 2 with errorCode 0 and the
// parse-error message; afterwards the plug-in holds the two factories of the parse and nothing
// else, and nothing at all once the parse context is released.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "parser/parse_context.h"
#include "parser/program_parser.h"

namespace {

void ParseOnce(std::string_view bytes) {
  Halvo::Sim::Host host;
  Halvo::TolvStandard::ProgramParser parser;
  Halvo::Tolv::Standin::HostText text(bytes);
  Halvo::Tolv::Standin::HostText message("(host)");
  int32_t errorCode = -1;
  int32_t status = parser.ParseBlock(text.Get(), host.Target(), errorCode, message.Get());
  if (status == 0) {
    if (errorCode != -1 || message.View() != "(host)") Fuzz::Fail("slot after success", "");
  } else if (status == 2) {
    std::string m = Fuzz::TextOf(message.Get());
    if (errorCode != 0 || m.rfind("Parse error after reading '", 0) != 0)
      Fuzz::Fail("slot after failure", m);
  } else {
    Fuzz::Fail("status", std::to_string(status));
  }
  Fuzz::ExpectAudit(host, "ValueFactory o1 1, ExpressionFactory o2 1");
  Halvo::TolvStandard::ReleaseParseContext();
  Fuzz::ExpectAudit(host, "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Fuzz::RunTwiceWithStableMemory([&] { ParseOnce(bytes); });
  return 0;
}
