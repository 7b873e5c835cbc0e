// A plug-in with one deliberate reference-count defect, for kestrin-host's own cases: its
// ParseBlock releases the value factory once more than it took. kestrin-host must show the audit
// fault and end with exit status 2. Everything else answers plainly and holds nothing.
#include <velbrook.h>

using namespace Halvo::Tolv;

namespace {

class FaultyParser final : public IProgramParser {
 public:
  int32_t ParseBlock(const HostString&, BlockTarget* target, int32_t&, HostString&) override {
    SmartPointer<ValueFactory> values = target->GetFactoryProvider()->GetValueFactory();
    values->unref();  // the defect: the SmartPointer releases the same reference again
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
