// ParseExpression on any text: status 0 with a new result and the error slot untouched, or 2 with
// the result slot as the host left it, errorCode 0 and the parse-error message; afterwards the
// plug-in holds the two factories and, after success, the root it built.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "parser/parse_context.h"
#include "parser/program_parser.h"

namespace {

using Halvo::Tolv::INCObjectExpression;
using Halvo::Tolv::SmartPointer;

void ParseOnce(std::string_view bytes) {
  Halvo::Sim::Host host;
  Halvo::TolvStandard::ProgramParser parser;
  Halvo::Tolv::Standin::HostText text(bytes);
  Halvo::Tolv::Standin::HostText message("(host)");
  int32_t errorCode = -1;
  SmartPointer<INCObjectExpression> marker = host.MakeMarkerNode();
  SmartPointer<INCObjectExpression> result = marker;
  int32_t status =
      parser.ParseExpression(text.Get(), host.Provider(), result, errorCode, message.Get());
  std::string root;
  if (status == 0) {
    if (errorCode != -1 || message.View() != "(host)") Fuzz::Fail("slot after success", "");
    if (!result || result.get() == marker.get()) Fuzz::Fail("result after success", "");
    root = host.IdOf(result.get());
  } else if (status == 2) {
    std::string m = Fuzz::TextOf(message.Get());
    if (errorCode != 0 || m.rfind("Parse error after reading '", 0) != 0)
      Fuzz::Fail("slot after failure", m);
    if (result.get() != marker.get()) Fuzz::Fail("result slot after failure", "changed");
  } else {
    Fuzz::Fail("status", std::to_string(status));
  }
  result = nullptr;
  marker = nullptr;
  std::string expected = "ValueFactory o1 1, ExpressionFactory o2 1";
  if (!root.empty()) expected += ", INCObjectExpression " + root + " 1";
  Fuzz::ExpectAudit(host, expected);
  Halvo::TolvStandard::ReleaseParseContext();
  Fuzz::ExpectAudit(host, "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Fuzz::RunTwiceWithStableMemory([&] { ParseOnce(bytes); });
  return 0;
}
