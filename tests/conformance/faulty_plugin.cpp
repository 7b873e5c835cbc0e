// Plug-ins with one deliberate defect each, for kestrin-host's own cases: each shows one of the
// host's checks at work, and only that one. The build makes one library per defect from this
// source, naming the defect in KESTRIN_PLUGIN_DEFECT (tests/conformance/conformance_tests.cmake).
// Everything else answers plainly and holds nothing: the machine objects come from the host
// allocator through the interfaces' class-level allocation and go back when the host destroys
// them, and a block that is not rejected by the defect is accepted with no words.
#include <pthread.h>

#include <velbrook.h>

using namespace Halvo::Tolv;

namespace {

enum class Defect {
  // Each ParseBlock releases the value factory once more than it took it: the audit after the
  // block sees the count below the host's.
  kReleasedTwice,
  // The first ParseBlock allocates one block through the host allocator and nothing ever frees
  // it: only the count of the allocator's live blocks at the end of the run sees it.
  kLeakedBlock,
  // The first ParseBlock takes a reference to the value factory and keeps it where no destructor
  // releases it, so that the reference outlives the plug-in: a parse may hold the factories, so
  // only the check of the references after unloading sees it.
  kKeptReference,
  // Every ParseBlock rejects its block with a message that quotes nothing, so the host cannot
  // tell where reading stopped.
  kUnquotedMessage,
  // The first ParseBlock makes a value through the value factory and keeps a reference to it that
  // nothing releases: no factory or root is held, so only the count of the host's live blocks
  // at the end of the run sees it, wherever the host keeps its objects.
  kLeakedValue,
};

constexpr Defect kDefect = Defect::KESTRIN_PLUGIN_DEFECT;

// Plain pointers, which the plug-in's unloading runs no destructor for.
void* leakedBlock = nullptr;
ValueFactory* keptFactory = nullptr;
INCValue* leakedValue = nullptr;

// The leaked block stays reachable through a thread key of the process, which outlives the
// plug-in: leak checkers (ASan's, valgrind's), which would end the run with a status of their
// own, see it held, and what the case sees is the host allocator's count alone.
void KeepReachable(void* block) {
  pthread_key_t key;
  if (pthread_key_create(&key, nullptr) == 0) pthread_setspecific(key, block);
}

class FaultyParser final : public IProgramParser {
 public:
  int32_t ParseBlock(const HostString&, BlockTarget* target, int32_t& errorCode,
                     HostString& errorMessage) override {
    if constexpr (kDefect == Defect::kReleasedTwice) {
      SmartPointer<ValueFactory> values = target->GetFactoryProvider()->GetValueFactory();
      values->unref();  // the SmartPointer releases the same reference again
    } else if constexpr (kDefect == Defect::kLeakedBlock) {
      if (!leakedBlock) {
        leakedBlock = HostAllocate(16);
        KeepReachable(leakedBlock);
      }
    } else if constexpr (kDefect == Defect::kLeakedValue) {
      if (!leakedValue) {
        SmartPointer<INCValue> value;
        target->GetFactoryProvider()->GetValueFactory()->CreateIntegerValue(7, value);
        leakedValue = value.get();
        if (leakedValue) {
          leakedValue->ref();
          KeepReachable(leakedValue);
        }
      }
    } else if constexpr (kDefect == Defect::kKeptReference) {
      if (!keptFactory) {
        SmartPointer<ValueFactory> values = target->GetFactoryProvider()->GetValueFactory();
        keptFactory = values.get();
        if (keptFactory) keptFactory->ref();
      }
    } else {
      errorCode = 0;
      errorMessage = "Parse error.";
      return 2;
    }
    return 0;
  }
  int32_t ParseExpression(const HostString&, FactoryProvider*, SmartPointer<INCObjectExpression>&,
                          int32_t&, HostString&) override {
    return 2;
  }
};

class PlainCommands final : public ICommandMapper {
 public:
  int32_t ExecuteCommand(const HostString&, SmartPointer<ArgumentTable>, NCChannel*, int32_t&,
                         HostString&) override {
    return 3;
  }
};

class PlainMethods final : public IMethodMapper {
 public:
  bool HasMethod(const HostString&) override { return false; }
  bool QueryMethod(const HostString&, int32_t, void*) override { return false; }
  int32_t ExecuteMethod(const HostString&, SmartPointer<INCObject>, MethodEnvironment*,
                        SmartPointer<INCObject>*, int32_t&, HostString&) override {
    return 2;
  }
};

class PlainState final : public IControllerState {
 public:
  IControllerState* CreateState() override { return new PlainState; }
  int32_t ConfigureVariableTable(NCChannel*) override { return 2; }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int CreateMachineObjects(
    IProgramParser** parser, ICommandMapper** commands, IMethodMapper** methods) {
  if (!parser || !commands || !methods) return 2;
  *parser = new FaultyParser;
  *commands = new PlainCommands;
  *methods = new PlainMethods;
  return *parser && *commands && *methods ? 0 : 4;
}

extern "C" __attribute__((visibility("default"))) int CreateChannelObjects(
    IControllerState** state) {
  if (!state) return 2;
  *state = new PlainState;
  return *state ? 0 : 4;
}
