#include "untraced_host.h"

namespace Halvo::Conformance {

std::vector<std::string> SimUntracedHost::BlockDone() {
  // The audit frees what the block's destroyed objects left; of it only the faults matter here.
  host_.ClearCalls();
  return host_.TakeAudit().faults;
}

std::vector<std::string> SimUntracedHost::Finish() {
  host_.ClearCalls();
  Halvo::Sim::Audit audit = host_.TakeAudit();
  std::vector<std::string> problems = std::move(audit.faults);
  // After a parse a correct plug-in holds one reference to each factory of that parse, nothing
  // else.
  for (const auto& held : audit.held) {
    bool factory = held.kind == "ValueFactory" || held.kind == "ExpressionFactory";
    if (factory && held.count == 1) continue;
    problems.push_back("the plug-in holds " + std::to_string(held.count) + " reference" +
                       (held.count == 1 ? "" : "s") + " to " + held.kind + " " + held.id +
                       " after the run");
  }
  return problems;
}

std::unique_ptr<UntracedHost> MakeUntracedHost(Halvo::Sim::Host& host) {
  return std::make_unique<SimUntracedHost>(host);
}

}  // namespace Halvo::Conformance
