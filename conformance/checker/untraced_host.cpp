#include "checker/untraced_host.h"

#include <dunmere_control.h>

#include "checker/summary.h"

namespace Halvo::Conformance {

namespace {

// Far more than a run's blocks could release in error before the block check sees it.
constexpr int32_t kGuard = 1 << 20;

// A core that must outlive its machine stays reachable until the process ends: the plug-in may
// still release host objects into it, and a leak checker sees it held, not lost.
struct KeptCore {
  std::unique_ptr<Halvo::Sim::HostCore> core;
  KeptCore* next;
};
KeptCore* keptCores = nullptr;

void KeepUntilExit(std::unique_ptr<Halvo::Sim::HostCore>& core) {
  keptCores = new KeptCore{std::move(core), keptCores};
}

// The live blocks of the host allocator with the core's objects on free lists, which are blocks
// of the host's just the same: the count is the same wherever the core's objects live.
int64_t LiveBlocks() {
  return Halvo::Tolv::Standin::LiveBlocks() + Halvo::Sim::LiveFreeListObjects();
}

}  // namespace

CoreUntracedHost::CoreUntracedHost(Halvo::Sim::HostCore& core) : core_(core) {
  core_.Values()->refCount += kGuard;
  core_.Expressions()->refCount += kGuard;
}

int64_t CoreUntracedHost::HeldElsewhere(const Halvo::Tolv::RefObject* factory) const {
  return static_cast<int64_t>(factory->refCount) - 1 - kGuard;
}

std::vector<std::string> CoreUntracedHost::BlockDone() {
  std::vector<std::string> problems;
  const Halvo::Tolv::RefObject* factories[] = {core_.Values(), core_.Expressions()};
  const char* names[] = {"ValueFactory", "ExpressionFactory"};
  for (int i = 0; i < 2; ++i) {
    const int64_t held = HeldElsewhere(factories[i]);
    if (held < 0)
      problems.push_back(std::string("the plug-in released the ") + names[i] + " " +
                         Count(-held, "time", "times") + " more than it took it");
  }
  return problems;
}

std::vector<std::string> CoreUntracedHost::AfterUnload(bool& balanced) {
  std::vector<std::string> problems;
  Halvo::Tolv::RefObject* factories[] = {core_.Values(), core_.Expressions()};
  const char* names[] = {"ValueFactory", "ExpressionFactory"};
  balanced = true;
  for (int i = 0; i < 2; ++i) {
    const int64_t held = HeldElsewhere(factories[i]);
    if (held != 0) {
      balanced = false;
      problems.push_back("the plug-in holds " + Count(held, "reference", "references") +
                         " to the " + names[i] + " after it was unloaded");
    }
  }
  if (balanced) {
    for (Halvo::Tolv::RefObject* factory : factories) factory->refCount -= kGuard;
    const int64_t held = core_.RootReferencesHeldElsewhere();
    if (held != 0) {
      balanced = false;
      problems.push_back("the plug-in holds " + Count(held, "reference", "references") +
                         " to the host's objects after it was unloaded");
    }
  }
  return problems;
}

UntracedMachine::UntracedMachine(Plugin& plugin, Halvo::Sim::HostCore::Options options)
    : plugin_(plugin),
      liveBlocks_(LiveBlocks()),
      core_(std::make_unique<Halvo::Sim::HostCore>(options)),
      host_(*core_) {
  try {
    if (plugin_.createMachineObjects(&parser_, &commands_, &methods_) != 0) DestroyObjects();
  } catch (...) {
    // A host exception through the export: the run has no parser.
    parser_ = nullptr;
    commands_ = nullptr;
    methods_ = nullptr;
  }
}

UntracedMachine::~UntracedMachine() {
  if (ended_) return;
  DestroyObjects();
  // The plug-in is still loaded and may release host objects until the process ends: the core
  // stays.
  KeepUntilExit(core_);
}

void UntracedMachine::DestroyObjects() {
  delete methods_;
  delete commands_;
  delete parser_;
  methods_ = nullptr;
  commands_ = nullptr;
  parser_ = nullptr;
}

std::vector<std::string> UntracedMachine::End() {
  ended_ = true;
  DestroyObjects();
  std::vector<std::string> problems;
  if (!plugin_.Close()) {
    // Still in the process: what it keeps is released at exit, and the core must be there then.
    KeepUntilExit(core_);
    return problems;
  }
  bool balanced = false;
  problems = host_.AfterUnload(balanced);
  if (!balanced) {
    // Counts that do not balance would make the core release what is gone or is still held.
    KeepUntilExit(core_);
    return problems;
  }
  core_.reset();
  const int64_t live = LiveBlocks() - liveBlocks_;
  if (live != 0)
    problems.push_back("the host allocator holds " +
                       Count(live > 0 ? live : -live, "live block", "live blocks") +
                       (live > 0 ? " more" : " fewer") + " than before the machine was made");
  return problems;
}

}  // namespace Halvo::Conformance
