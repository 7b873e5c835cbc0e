// ParseExpression on any text: status 0 with a new result and the error slot untouched, or 2 with
// the result slot as the host left it, errorCode 0 and the parse-error message; afterwards the
// plug-in holds the two factories and at most the root that the parse stored (after success
// always, after a failure when a whole leading expression had been built). Each text is then
// parsed once more with one of its host allocations failing, as in fuzz_block: every input on the
// untraced host core, the inputs that Fuzz::Traced picks once more on the traced host, where the
// trees of the clean parses and the calls are compared as well.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "parser/parse_context.h"
#include "parser/program_parser.h"

namespace {

using Halvo::Tolv::INCObjectExpression;
using Halvo::Tolv::SmartPointer;

constexpr char kFactories[] = "ValueFactory o1 1, ExpressionFactory o2 1";

struct ExpressionRun {
  int32_t status = -1;
  std::string message;
  std::string tree;
  std::vector<std::string> calls;
  Fuzz::Attempt attempt;
};

// One parse with the host's marker node in the result slot, with the checks of its status, slots
// and text read; result is what the slot holds afterwards.
template <class Host>
ExpressionRun Parse(std::string_view bytes, Fuzz::Failure failure, Host& host,
                    SmartPointer<INCObjectExpression>& result) {
  ExpressionRun run;
  Halvo::TolvStandard::ProgramParser parser;
  Fuzz::HostText text(bytes);
  Fuzz::HostText message("(host)");
  int32_t errorCode = -1;
  const SmartPointer<INCObjectExpression> marker = host.MakeMarkerNode();
  result = marker;
  run.attempt = Fuzz::Try(failure, [&] {
    run.status =
        parser.ParseExpression(text.Get(), host.Provider(), result, errorCode, message.Get());
  });
  run.message = std::string(message.View());
  if (!run.attempt.threw && run.status == 0) {
    Fuzz::Expect(run.attempt.failed == 0, "success although an allocation failed");
    Fuzz::Expect(errorCode == -1 && run.message == "(host)", "slot after success", run.message);
    Fuzz::Expect(result && result.get() != marker.get(), "result after success");
  } else {
    Fuzz::Expect(run.attempt.threw || (run.status == 2 && errorCode == 0), "status",
                 std::to_string(run.status));
    Fuzz::Expect(result.get() == marker.get(), "result slot after failure");
  }
  if (!run.attempt.threw) Fuzz::ExpectTextRead(run.status, run.message, bytes);
  return run;
}

// On the core the root that a failed parse may keep is not seen until the parse context is
// released, where the live blocks show whether it went with it.
ExpressionRun ParseUntraced(std::string_view bytes, Fuzz::Failure failure) {
  Halvo::Sim::HostCore core;
  SmartPointer<INCObjectExpression> result;
  ExpressionRun run = Parse(bytes, failure, core, result);
  result = nullptr;
  Fuzz::ExpectCoreHolds(core, 1);
  Halvo::TolvStandard::ReleaseParseContext();
  Fuzz::ExpectCoreHolds(core, 0);
  return run;
}

ExpressionRun ParseTraced(std::string_view bytes, Fuzz::Failure failure) {
  Halvo::Sim::Host host;
  SmartPointer<INCObjectExpression> result;
  ExpressionRun run = Parse(bytes, failure, host, result);
  std::string root;
  if (!run.attempt.threw && run.status == 0) {
    root = host.IdOf(result.get());
    run.tree = host.Tree(result.get());
  }
  result = nullptr;
  run.calls = host.CallTexts();
  if (!root.empty()) {
    Fuzz::ExpectAudit(host, std::string(kFactories) + ", INCObjectExpression " + root + " 1");
  } else {
    // The one node that a failed parse may leave is the root of a whole leading expression.
    const Halvo::Sim::Audit audit = host.TakeAudit();
    Fuzz::Expect(audit.faults.empty(), "faults", audit.Compact());
    Fuzz::Expect(audit.held.size() == 2 ||
                     (audit.held.size() == 3 && audit.held[2].kind == "INCObjectExpression" &&
                      audit.held[2].count == 1),
                 "held after failure", audit.Compact());
    Fuzz::Expect(audit.Compact().rfind(kFactories, 0) == 0, "held after failure", audit.Compact());
  }
  Halvo::TolvStandard::ReleaseParseContext();
  Fuzz::ExpectAudit(host, "");
  return run;
}

bool Same(const ExpressionRun& a, const ExpressionRun& b) {
  return a.status == b.status && a.message == b.message && a.tree == b.tree && a.calls == b.calls;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Fuzz::CheckParseUnderFailure(bytes, ParseUntraced, Same);
  if (Fuzz::Traced(bytes)) Fuzz::CheckParseUnderFailure(bytes, ParseTraced, Same);
  return 0;
}
