// The scenario reader on any bytes, and the run of what it accepts. A file it refuses gets one
// line for people: not empty, printable ASCII only (every byte of the file that it quotes is
// escaped). A file it accepts has a channel at least, and runs as kestrin-host runs it: the
// machine objects, the channels, then the steps (the first kMostSteps), on the simulated host with
// the plug-in's exports linked in. The run may stop where a step needs an object that the plug-in
// did not give (a HostProblem, with its message), but no operation finds an audit fault, and once
// the plug-in's objects are gone and its parse context released, it holds nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <text_forms.h>

#include "exports/exports.h"
#include "fuzz/fuzz_support.h"
#include "scenario/machine.h"
#include "parser/parse_context.h"
#include "io/plugin.h"
#include "scenario/scenario.h"

namespace {

namespace Conformance = Halvo::Conformance;

// Steps beyond these add nothing that the first do not reach, and cost time.
constexpr std::size_t kMostSteps = 64;

// Keeps the last audit for the message of a fault; reports nothing.
class QuietReporter final : public Conformance::Reporter {
 public:
  void Begin(const std::string&) override {}
  void Calls(const std::vector<Halvo::Sim::CallEvent>&) override {}
  void Operation(const Conformance::Json& event) override { operation_ = event.dump(); }
  void Audit(const Halvo::Sim::Audit& audit) override { audit_ = audit.Compact(); }
  std::string Last() const { return operation_ + " then " + audit_; }

 private:
  std::string operation_, audit_;
};

bool Printable(const std::string& text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

void Run(const Conformance::Scenario& scenario) {
  Conformance::Plugin plugin;
  plugin.createMachineObjects = &CreateMachineObjects;
  plugin.createChannelObjects = &CreateChannelObjects;
  auto host = std::make_unique<Halvo::Sim::Host>();
  QuietReporter reporter;
  {
    Conformance::Machine machine(plugin, *host, reporter);
    auto expect = [&](Conformance::Status status) {
      Fuzz::Expect(status != Conformance::kFault, "an audit fault in the run", reporter.Last());
    };
    try {
      expect(machine.CreateMachineObjects());
      for (const auto& channel : scenario.channels) expect(machine.AddChannel(channel));
      for (std::size_t i = 0; i < scenario.steps.size() && i < kMostSteps; ++i)
        expect(machine.Run(scenario.steps[i]));
    } catch (const Conformance::HostProblem& problem) {
      Fuzz::Expect(*problem.what() != '\0', "a host problem without a message");
    }
  }
  Halvo::TolvStandard::ReleaseParseContext();
  const Halvo::Sim::Audit last = host->TakeAudit();
  Fuzz::Expect(last.HoldsNothing(), "the plug-in holds host objects after the run", last.Compact());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Conformance::Scenario scenario;
  std::string error;
  if (!Conformance::ReadScenario(bytes, scenario, error)) {
    Fuzz::Expect(!error.empty(), "a refused scenario without a message");
    Fuzz::Expect(Printable(error), "a message with raw bytes", Halvo::Sim::Escaped(error));
    return 0;
  }
  Fuzz::Expect(!scenario.channels.empty(), "an accepted scenario without a channel");
  Run(scenario);
  return 0;
}
