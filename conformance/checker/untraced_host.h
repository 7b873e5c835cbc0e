// The untraced host under `kestrin-host program` and `preview`: the one place that says which host
// model the default (untraced) run stands on. It is the host core (sim/core.h) with no observer,
// no audit, and no simulated host in the process, so that a release costs the plug-in no lookup:
// program's core makes lean trees; preview's is made with walkable ones
// (HostCore::Options::Walkable()), so that the trees that the plug-in builds can be read back.
// The references and the allocator's live blocks are judged once, at the end of the run, after
// the plug-in is unloaded; after each block only the factories' counts are looked at.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <core.h>

#include "io/plugin.h"
#include "checker/program.h"

namespace Halvo::Conformance {

// The core's factories are the only host objects that the plug-in keeps from one block to the
// next. Each carries a guard of references of the host's own, so that a plug-in that releases a
// factory more often than it took it is seen after the block (its count below the guard) and
// cannot destroy it under the core.
class CoreUntracedHost final : public UntracedHost {
 public:
  // Borrows the core for its lifetime and puts the guards on its factories.
  explicit CoreUntracedHost(Halvo::Sim::HostCore& core);
  FactoryProvider* Provider() override { return core_.Provider(); }
  // A factory released more often than taken.
  std::vector<std::string> BlockDone() override;
  // Once the plug-in is unloaded: any reference to a factory that is still held or was released
  // too often. When the counts balance, takes the guards off and sets balanced: the core may then
  // be destroyed.
  std::vector<std::string> AfterUnload(bool& balanced);

 private:
  // The references to each factory beyond the core's own and the guard.
  int64_t HeldElsewhere(const Halvo::Tolv::RefObject* factory) const;

  Halvo::Sim::HostCore& core_;
};

// The plug-in's machine objects on an untraced host core, for one run: made through the export on
// construction, destroyed through their virtual destructors by End.
class UntracedMachine {
 public:
  // Borrows the plug-in; notes the host allocator's live blocks before anything is made. The core
  // is made with the options given: lean trees for program, walkable ones for preview (no
  // observer: the run is untraced).
  explicit UntracedMachine(Plugin& plugin,
                           Halvo::Sim::HostCore::Options options = Halvo::Sim::HostCore::Options());
  ~UntracedMachine();
  UntracedMachine(const UntracedMachine&) = delete;
  UntracedMachine& operator=(const UntracedMachine&) = delete;

  // Null when CreateMachineObjects gave none.
  IProgramParser* Parser() const { return parser_; }
  UntracedHost& Host() { return host_; }

  // The end of the run, once everything that the run made on the host side is gone: destroys
  // the machine objects, unloads the plug-in (which frees what its parse state keeps), then
  // checks that nothing holds a reference to the core's objects any more and, with the core
  // destroyed, that the host allocator holds as many live blocks as before the machine was made.
  // What is wrong; empty when nothing is.
  std::vector<std::string> End();

 private:
  void DestroyObjects();

  Plugin& plugin_;
  int64_t liveBlocks_;
  std::unique_ptr<Halvo::Sim::HostCore> core_;
  CoreUntracedHost host_;
  IProgramParser* parser_ = nullptr;
  Halvo::Tolv::ICommandMapper* commands_ = nullptr;
  Halvo::Tolv::IMethodMapper* methods_ = nullptr;
  bool ended_ = false;
};

}  // namespace Halvo::Conformance
