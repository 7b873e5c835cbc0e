// ParseBlock on any text: status 0 with the error slot untouched, or 2 with errorCode 0 and the
// parse-error message; afterwards the plug-in holds the two factories of the parse and nothing
// else, and nothing at all once the parse context is released. Each text is then parsed once more
// with one of its host allocations failing, alone or with every later one: the parse fails with the
// parse-error message or lets the host's std::bad_alloc pass, and a clean parse after it gives the
// result of the first. Every input runs so on the untraced host core, under its cheap audit; the
// inputs that Fuzz::Traced picks run so once more on the traced host, where the failed parse must
// also have made only the calls of the clean parse up to that point, and a clean parse after it
// exactly the calls of the first.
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

// One parse into the target, with the checks of its status, slot and text read.
template <class Target>
BlockRun Parse(std::string_view bytes, Fuzz::Failure failure, Target* target) {
  BlockRun run;
  Halvo::TolvStandard::ProgramParser parser;
  Fuzz::HostText text(bytes);
  Fuzz::HostText message("(host)");
  int32_t errorCode = -1;
  run.attempt = Fuzz::Try(failure, [&] {
    run.status = parser.ParseBlock(text.Get(), target, errorCode, message.Get());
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
  return run;
}

BlockRun ParseUntraced(std::string_view bytes, Fuzz::Failure failure) {
  Halvo::Sim::HostCore core;
  BlockRun run = Parse(bytes, failure, core.Target());
  Fuzz::ExpectCoreHolds(core, 1);
  Halvo::TolvStandard::ReleaseParseContext();
  Fuzz::ExpectCoreHolds(core, 0);
  return run;
}

BlockRun ParseTraced(std::string_view bytes, Fuzz::Failure failure) {
  Halvo::Sim::Host host;
  BlockRun run = Parse(bytes, failure, host.Target());
  run.calls = host.CallTexts();
  Fuzz::ExpectAudit(host, "ValueFactory o1 1, ExpressionFactory o2 1");
  Halvo::TolvStandard::ReleaseParseContext();
  Fuzz::ExpectAudit(host, "");
  return run;
}

bool Same(const BlockRun& a, const BlockRun& b) {
  return a.status == b.status && a.message == b.message && a.calls == b.calls;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Fuzz::CheckParseUnderFailure(bytes, ParseUntraced, Same);
  if (Fuzz::Traced(bytes)) Fuzz::CheckParseUnderFailure(bytes, ParseTraced, Same);
  return 0;
}
