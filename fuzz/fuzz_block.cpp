// ParseBlock on any text: status 0 with the error slot untouched, or 2 with errorCode 0 and the
// parse-error message; afterwards the plug-in holds the two factories of the parse and nothing
// else, and nothing at all once the parse context is released. Each text is then parsed once more
// with one of its host allocations failing, alone or with every later one: the parse fails with the
// parse-error message or lets the host's std::bad_alloc pass, having made only the calls of the
// clean parse up to that point, and a clean parse after it makes exactly the calls of the first.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "parser/parse_context.h"
#include "parser/program_parser.h"

namespace {

struct BlockRun {
  int32_t status = -1;
  std::string message;
  std::vector<std::string> calls;
  Fuzz::Attempt attempt;
};

BlockRun ParseOnce(std::string_view bytes, Fuzz::Failure failure) {
  BlockRun run;
  Halvo::Sim::Host host;
  Halvo::TolvStandard::ProgramParser parser;
  Fuzz::HostText text(bytes);
  Fuzz::HostText message("(host)");
  int32_t errorCode = -1;
  run.attempt = Fuzz::Try(failure, [&] {
    run.status = parser.ParseBlock(text.Get(), host.Target(), errorCode, message.Get());
  });
  run.message = std::string(message.View());
  if (!run.attempt.threw) {
    if (run.status == 0) {
      Fuzz::Expect(run.attempt.failed == 0, "success although an allocation failed");
      Fuzz::Expect(errorCode == -1 && run.message == "(host)", "slot after success", run.message);
    } else {
      Fuzz::Expect(run.status == 2 && errorCode == 0, "status", std::to_string(run.status));
    }
    Fuzz::ExpectTextRead(run.status, run.message, bytes);
  }
  run.calls = host.CallTexts();
  Fuzz::ExpectAudit(host, "ValueFactory o1 1, ExpressionFactory o2 1");
  Halvo::TolvStandard::ReleaseParseContext();
  Fuzz::ExpectAudit(host, "");
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Fuzz::CheckParseUnderFailure(bytes, ParseOnce, [](const BlockRun& a, const BlockRun& b) {
    return a.status == b.status && a.message == b.message && a.calls == b.calls;
  });
  return 0;
}
