// The untraced host under `kestrin-host program`: the one place that says which host model the
// default (untraced) run stands on. Today it is the simulated host of sim/, whose trace and audit
// are emptied after every block and never shown; the references are judged once, at the end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "program.h"
#include "sim.h"

namespace Halvo::Conformance {

class SimUntracedHost final : public UntracedHost {
 public:
  // Borrows the host for its lifetime.
  explicit SimUntracedHost(Halvo::Sim::Host& host) : host_(host) {}
  FactoryProvider* Provider() override { return host_.Provider(); }
  std::vector<std::string> BlockDone() override;
  std::vector<std::string> Finish() override;

 private:
  Halvo::Sim::Host& host_;
};

// The untraced host of a run. It must outlive the plug-in's unloading: the plug-in keeps
// references to the factories of its last parse until then.
std::unique_ptr<UntracedHost> MakeUntracedHost(Halvo::Sim::Host& host);

}  // namespace Halvo::Conformance
