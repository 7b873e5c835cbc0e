// The minimal simulated host that the benchmarks drive the plug-in with: factories that make real,
// counted values and nodes, a block target that keeps nothing, and a channel for the commands.
// Nothing is traced and nothing is audited, so what a benchmark measures is the plug-in and the
// host's least possible work.
//
// Values and nodes come from free lists of the host's own heap, outside the host allocator's
// accounting: after the first block of a program the allocator's count grows only by what the
// plug-in itself allocates (and by the host strings it makes, when they outgrow their inline
// room).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <velbrook.h>

namespace Bench {

using Halvo::Tolv::ArgumentExpressionList;
using Halvo::Tolv::ArgumentTable;
using Halvo::Tolv::BlockTarget;
using Halvo::Tolv::ExpressionFactory;
using Halvo::Tolv::FactoryProvider;
using Halvo::Tolv::HostString;
using Halvo::Tolv::ICommandMapper;
using Halvo::Tolv::IControllerState;
using Halvo::Tolv::IMethodMapper;
using Halvo::Tolv::INCObject;
using Halvo::Tolv::INCObjectExpression;
using Halvo::Tolv::INCValue;
using Halvo::Tolv::IProgramParser;
using Halvo::Tolv::NCChannel;
using Halvo::Tolv::NCVariable;
using Halvo::Tolv::ProgramContext;
using Halvo::Tolv::SmartPointer;
using Halvo::Tolv::ValueFactory;
using Halvo::Tolv::VariableTable;

// The plug-in's machine objects, made once through its export as the host makes them.
struct PluginObjects {
  IProgramParser* parser = nullptr;
  ICommandMapper* commands = nullptr;
  IMethodMapper* methods = nullptr;
};
const PluginObjects& Plugin();

// How many calls of each kind the host received: the replay of a program's host calls is checked
// against the parse that recorded them.
struct CallCounts {
  int64_t integerValues = 0;
  int64_t realValues = 0;
  int64_t constants = 0;
  int64_t variables = 0;
  int64_t unaries = 0;
  int64_t binaries = 0;
  int64_t labels = 0;
  int64_t blockDeletes = 0;
  int64_t commands = 0;
  int64_t commandsWithList = 0;
  int64_t assignments = 0;

  bool operator==(const CallCounts& other) const;
  std::string Describe() const;
};

// The factories and the provider. One of each per process is enough; the target lends the
// provider.
class MinimalValueFactory final : public ValueFactory {
 public:
  void CreateIntegerValue(int32_t value, SmartPointer<INCValue>& result) override;
  void CreateRealValue(double value, SmartPointer<INCValue>& result) override;
  void CreateStringValue(const HostString& value, SmartPointer<INCValue>& result) override;
  CallCounts* counts = nullptr;
};

class MinimalExpressionFactory final : public ExpressionFactory {
 public:
  void CreateConstant(SmartPointer<INCValue> value,
                      SmartPointer<INCObjectExpression>& result) override;
  void CreateVariable(const HostString& name, SmartPointer<INCObjectExpression>& result) override;
  void CreateUnary(SmartPointer<INCObjectExpression> operand, int32_t op,
                   SmartPointer<INCObjectExpression>& result) override;
  void CreateBinary(SmartPointer<INCObjectExpression> left, SmartPointer<INCObjectExpression> right,
                    int32_t op, SmartPointer<INCObjectExpression>& result) override;
  void CreateCall(const HostString& name, SmartPointer<ArgumentExpressionList> arguments,
                  SmartPointer<INCObjectExpression>& result) override;
  CallCounts* counts = nullptr;
};

class MinimalProvider final : public FactoryProvider {
 public:
  // The factories that every call yields; both are counted objects that the provider holds.
  MinimalProvider(SmartPointer<ValueFactory> values, SmartPointer<ExpressionFactory> expressions);
  SmartPointer<ValueFactory> GetValueFactory() override { return values_; }
  SmartPointer<ExpressionFactory> GetExpressionFactory() override { return expressions_; }

 private:
  SmartPointer<ValueFactory> values_;
  SmartPointer<ExpressionFactory> expressions_;
};

// A block target that counts what it receives and keeps nothing: the arguments passed by value
// are released as the call returns.
class MinimalTarget final : public BlockTarget {
 public:
  explicit MinimalTarget(FactoryProvider* provider) : provider_(provider) {}
  FactoryProvider* GetFactoryProvider() override { return provider_; }
  void SetBlockLabel(const HostString& label) override;
  void SetBlockDelete(int32_t level) override;
  void AddAssignment(SmartPointer<INCObjectExpression> parameter,
                     SmartPointer<INCObjectExpression> value) override;
  void AddCommand(const HostString& name, SmartPointer<ArgumentExpressionList> arguments,
                  bool flag) override;
  CallCounts* counts = nullptr;

 private:
  FactoryProvider* provider_;
};

// The factories, provider and target of one benchmark, sharing one set of call counts.
struct MinimalHost {
  MinimalHost();
  MinimalHost(const MinimalHost&) = delete;
  MinimalHost& operator=(const MinimalHost&) = delete;

  CallCounts counts;
  SmartPointer<MinimalValueFactory> values;
  SmartPointer<MinimalExpressionFactory> expressions;
  MinimalProvider provider;
  MinimalTarget target;
};

// A real value for argument tables and variables.
SmartPointer<INCValue> MakeIntegerValue(int32_t value);
SmartPointer<INCValue> MakeRealValue(double value);
SmartPointer<INCValue> MakeStringValue(const char* value);

// An argument table over values made beforehand.
class MinimalArgumentTable final : public ArgumentTable {
 public:
  explicit MinimalArgumentTable(std::vector<SmartPointer<INCValue>> arguments);
  int32_t GetArgumentCount() override;
  bool GetArgument(int32_t index, SmartPointer<INCObject>* argument) override;

 private:
  std::vector<SmartPointer<INCValue>> arguments_;
};

// One channel with the axes X, Y, Z, W, one transformation "TOOL" and the variables #101 to #110:
// every operation answers at once from that model and changes nothing that the next call sees,
// so a command can run any number of times alike.
class MinimalChannel final : public NCChannel, ProgramContext, VariableTable {
 public:
  explicit MinimalChannel(IControllerState* state);

  int32_t GetChannelNumber() override { return 0; }
  IControllerState* GetControllerState() override { return state_; }
  int32_t GetAxisCount() override { return kAxisCount; }
  int32_t GetAxisIndex(const HostString& name, int32_t& index) override;
  int32_t GetAxisValue(const HostString& name, double& value) override;
  int32_t SetAxisValue(const HostString& name, double value, int32_t mode) override;
  int32_t IsToolAxisZ() override { return 0; }
  int32_t GetToolNumber() override { return 1; }
  int32_t GetToolLength(double& length) override;
  bool ResetTransformation(const HostString& name) override;
  bool SetTransformationState(const HostString& name, bool activate, bool suspend) override;
  bool SetTransformationComponent(const HostString& name, int32_t index, double value) override;
  int32_t GetFeedRate(double& feed) override;
  ProgramContext* GetProgramContext() override { return this; }

  int32_t GetProgramState() override { return 0; }
  VariableTable* GetVariableTable() override { return this; }

  int32_t GetVariableCount() override { return kVariableCount; }
  int32_t SetTableMode(int32_t) override { return 0; }
  bool SetTableSwitchA(bool) override { return true; }
  bool SetTableSwitchB(bool) override { return true; }
  int32_t FindVariable(const HostString& name, SmartPointer<NCVariable>* variable) override;

 private:
  static constexpr int32_t kAxisCount = 4;
  static constexpr int32_t kVariableCount = 10;
  IControllerState* state_;
  SmartPointer<NCVariable> variables_[kVariableCount];
};

}  // namespace Bench
