/*
 * Turns the host calls of a parse into a flat list and plays that list back with no parser. While
 * recording, the factories forward the calls they support to a MinimalHost, so that the parser
 * gets real objects, and note them; the target only notes. Objects appear on the tape as slot
 * numbers counted from 0 in each block, so the player needs just two arrays, sized for the largest
 * block. Recording has to be complete before a player is made, because the player takes those
 * sizes once and keeps a reference to the tape.
 */
#include "host_tape.h"

#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace Bench {

namespace {

// The recording host: the minimal host's objects, with every call written to the tape. Objects
// are known by their slot in the current block; a slot whose object has died may be given again.
class Recorder {
 public:
  explicit Recorder(HostTape& tape) : tape_(tape) {}

  // Forgets the addresses of the previous block, so that a pointer kept from it cannot resolve to
  // a slot of this one. The maxima in the tape stay, as they span all blocks.
  void BeginBlock() {
    values_.clear();
    nodes_.clear();
    valueCount_ = 0;
    nodeCount_ = 0;
    Add(TapeCall::kBeginBlock);
  }
  // Must run before the next BeginBlock, which resets the counts stored here. A rejected block
  // that made 2 values and 3 nodes stores 2 and 3, and the player then clears value slots 0 to 1
  // and node slots 0 to 2.
  void EndBlock(bool rejected) {
    TapeCall& call = Add(TapeCall::kEndBlock);
    call.flag = rejected;
    call.first = valueCount_;
    call.second = nodeCount_;
  }

  // Slots only count up within a block. If a new object gets the address of a dead one, the
  // assignment replaces the old entry, so an address stands for its newest object. The third value
  // of a block gets slot 2 and raises valueSlots to at least 3.
  int32_t NewValue(const INCValue* value) {
    values_[value] = valueCount_;
    if (valueCount_ + 1 > tape_.valueSlots) tape_.valueSlots = valueCount_ + 1;
    return valueCount_++;
  }
  int32_t NewNode(const INCObjectExpression* node) {
    nodes_[node] = nodeCount_;
    if (nodeCount_ + 1 > tape_.nodeSlots) tape_.nodeSlots = nodeCount_ + 1;
    return nodeCount_++;
  }
  int32_t ValueSlot(const INCValue* value) const { return Find(values_, value); }
  int32_t NodeSlot(const INCObjectExpression* node) const { return Find(nodes_, node); }

  // The reference points into the vector and holds only until the next Add, which may move the
  // calls. Callers therefore fill in one call completely before they add another.
  TapeCall& Add(TapeCall::Kind kind) {
    TapeCall call{};
    call.kind = kind;
    tape_.calls.push_back(call);
    return tape_.calls.back();
  }
  void SetName(TapeCall& call, const HostString& name) {
    // The index is the size before the push. Equal names are not merged: a name used twice takes
    // two entries.
    call.name = static_cast<uint32_t>(tape_.names.size());
    tape_.names.push_back(name);
  }

  HostTape& tape_;

 private:
  template <class Map, class Key>
  static int32_t Find(const Map& map, Key key) {
    auto found = map.find(key);
    // An address not registered in this block ends the recording, since a call without a slot
    // could not be replayed.
    if (found == map.end()) throw std::runtime_error("the plug-in passed an object of no slot");
    return found->second;
  }
  std::unordered_map<const INCValue*, int32_t> values_;
  std::unordered_map<const INCObjectExpression*, int32_t> nodes_;
  int32_t valueCount_ = 0;
  int32_t nodeCount_ = 0;
};

// The real factory runs first in these methods, because the slot is registered under the address
// of the object it returns.
class RecordingValueFactory final : public ValueFactory {
 public:
  RecordingValueFactory(Recorder& recorder, ValueFactory& made)
      : recorder_(recorder), made_(made) {}
  void CreateIntegerValue(int32_t value, SmartPointer<INCValue>& result) override {
    made_.CreateIntegerValue(value, result);
    TapeCall& call = recorder_.Add(TapeCall::kIntegerValue);
    call.integer = value;
    call.result = recorder_.NewValue(result.get());
  }
  void CreateRealValue(double value, SmartPointer<INCValue>& result) override {
    made_.CreateRealValue(value, result);
    TapeCall& call = recorder_.Add(TapeCall::kRealValue);
    call.number = value;
    call.result = recorder_.NewValue(result.get());
  }
  void CreateStringValue(const HostString&, SmartPointer<INCValue>&) override {
    // The tape has no kind for a string value, so such a call throws instead of leaving a gap in
    // the replay.
    throw std::runtime_error("the grammars make no string values");
  }

 private:
  Recorder& recorder_;
  ValueFactory& made_;
};

class RecordingExpressionFactory final : public ExpressionFactory {
 public:
  RecordingExpressionFactory(Recorder& recorder, ExpressionFactory& made)
      : recorder_(recorder), made_(made) {}
  void CreateConstant(SmartPointer<INCValue> value,
                      SmartPointer<INCObjectExpression>& result) override {
    // The slot is looked up before the call below takes the reference over; afterwards the pointer
    // can no longer be relied on to name its object.
    const int32_t slot = recorder_.ValueSlot(value.get());
    made_.CreateConstant(std::move(value), result);
    TapeCall& call = recorder_.Add(TapeCall::kConstant);
    call.first = slot;
    call.result = recorder_.NewNode(result.get());
  }
  void CreateVariable(const HostString& name, SmartPointer<INCObjectExpression>& result) override {
    made_.CreateVariable(name, result);
    TapeCall& call = recorder_.Add(TapeCall::kVariable);
    recorder_.SetName(call, name);
    call.result = recorder_.NewNode(result.get());
  }
  void CreateUnary(SmartPointer<INCObjectExpression> operand, int32_t op,
                   SmartPointer<INCObjectExpression>& result) override {
    const int32_t slot = recorder_.NodeSlot(operand.get());
    made_.CreateUnary(std::move(operand), op, result);
    TapeCall& call = recorder_.Add(TapeCall::kUnary);
    call.first = slot;
    call.integer = op;
    call.result = recorder_.NewNode(result.get());
  }
  void CreateBinary(SmartPointer<INCObjectExpression> left, SmartPointer<INCObjectExpression> right,
                    int32_t op, SmartPointer<INCObjectExpression>& result) override {
    // For two constants in nodes 0 and 1, the tape gets first 0, second 1 and result 2. The order
    // of the operands is kept, as it matters for an operator such as subtraction.
    const int32_t leftSlot = recorder_.NodeSlot(left.get());
    const int32_t rightSlot = recorder_.NodeSlot(right.get());
    made_.CreateBinary(std::move(left), std::move(right), op, result);
    TapeCall& call = recorder_.Add(TapeCall::kBinary);
    call.first = leftSlot;
    call.second = rightSlot;
    call.integer = op;
    call.result = recorder_.NewNode(result.get());
  }
  void CreateCall(const HostString&, SmartPointer<ArgumentExpressionList>,
                  SmartPointer<INCObjectExpression>&) override {
    throw std::runtime_error("the grammars make no calls");
  }

 private:
  Recorder& recorder_;
  ExpressionFactory& made_;
};

// Nothing is passed on to the target of the MinimalHost: while recording, the references handed
// over here simply end with the parameters.
class RecordingTarget final : public BlockTarget {
 public:
  RecordingTarget(Recorder& recorder, FactoryProvider* provider)
      : recorder_(recorder), provider_(provider) {}
  // Not noted on the tape, because the player makes this call itself at kBeginBlock.
  FactoryProvider* GetFactoryProvider() override { return provider_; }
  void SetBlockLabel(const HostString& label) override {
    TapeCall& call = recorder_.Add(TapeCall::kBlockLabel);
    recorder_.SetName(call, label);
  }
  void SetBlockDelete(int32_t level) override {
    TapeCall& call = recorder_.Add(TapeCall::kBlockDelete);
    call.integer = level;
  }
  void AddAssignment(SmartPointer<INCObjectExpression> parameter,
                     SmartPointer<INCObjectExpression> value) override {
    TapeCall& call = recorder_.Add(TapeCall::kAssignment);
    call.first = recorder_.NodeSlot(parameter.get());
    call.second = recorder_.NodeSlot(value.get());
  }
  void AddCommand(const HostString& name, SmartPointer<ArgumentExpressionList> arguments,
                  bool flag) override {
    // The presence of a list, not its content, selects the kind; the player passes a null list for
    // kCommand.
    TapeCall& call = recorder_.Add(arguments ? TapeCall::kValueCommand : TapeCall::kCommand);
    recorder_.SetName(call, name);
    call.flag = flag;
    if (arguments) {
      // A TapeCall has room for one argument node and none for its name, so only this shape can be
      // replayed, and the player supplies "Value" as a constant.
      if (arguments->GetArgumentCount() != 1 ||
          std::string_view(arguments->GetArgumentName(0).CStr()) != "Value") {
        throw std::runtime_error("an argument list other than one \"Value\"");
      }
      call.first = recorder_.NodeSlot(arguments->GetArgumentExpression(0));
      ++recorder_.tape_.argumentLists;
    }
  }

 private:
  Recorder& recorder_;
  FactoryProvider* provider_;
};

}  // namespace

HostTape RecordHostCalls(Halvo::Tolv::IProgramParser& parser,
                         const std::vector<HostString>& lines) {
  // The order of these locals matters: the recorder refers to the tape, and the factories refer to
  // the recorder and to the objects of made, so what is referred to is declared first and
  // destroyed last.
  HostTape tape;
  Recorder recorder(tape);
  MinimalHost made;
  SmartPointer<ValueFactory> values(new RecordingValueFactory(recorder, *made.values));
  SmartPointer<ExpressionFactory> expressions(
      new RecordingExpressionFactory(recorder, *made.expressions));
  MinimalProvider provider(values, expressions);
  RecordingTarget target(recorder, &provider);
  for (const HostString& line : lines) {
    int32_t errorCode = -1;
    HostString message;
    recorder.BeginBlock();
    const int32_t status = parser.ParseBlock(line, &target, errorCode, message);
    // A rejected block stays on the tape with the calls it made before the parser gave up, so its
    // host work is replayed too.
    recorder.EndBlock(status != 0);
    ++tape.blocks;
    if (status != 0) ++tape.rejected;
  }
  return tape;
}

TapePlayer::TapePlayer(const HostTape& tape, MinimalHost& host)
    : tape_(tape),
      host_(host),
      values_(static_cast<std::size_t>(tape.valueSlots)),
      nodes_(static_cast<std::size_t>(tape.nodeSlots)) {}

// Each object is consumed once: its reference goes with the call that takes it.
void TapePlayer::Play() {
  // Built on the first Play only, so later passes do not pay for making the string.
  static const HostString kValueName("Value");
  BlockTarget& target = host_.target;
  const HostString* names = tape_.names.data();
  for (const TapeCall& call : tape_.calls) {
    switch (call.kind) {
      case TapeCall::kBeginBlock: {
        FactoryProvider* provider = target.GetFactoryProvider();
        // Assigning here lets go of the factories held from the block before, so taking and
        // releasing them is part of the replayed work.
        heldValues_ = provider->GetValueFactory();
        heldExpressions_ = provider->GetExpressionFactory();
        break;
      }
      case TapeCall::kEndBlock:
        if (call.flag) {
          // What the rejected block left on the parse stack; an accepted one consumed it all.
          for (int32_t i = 0; i < call.first; ++i) values_[i] = nullptr;
          for (int32_t i = 0; i < call.second; ++i) nodes_[i] = nullptr;
        }
        break;
      case TapeCall::kIntegerValue:
        heldValues_->CreateIntegerValue(call.integer, values_[call.result]);
        break;
      case TapeCall::kRealValue:
        heldValues_->CreateRealValue(call.number, values_[call.result]);
        break;
      case TapeCall::kConstant:
        heldExpressions_->CreateConstant(std::move(values_[call.first]), nodes_[call.result]);
        break;
      case TapeCall::kVariable:
        heldExpressions_->CreateVariable(names[call.name], nodes_[call.result]);
        break;
      case TapeCall::kUnary:
        // Operand and result are never the same slot, since the result was numbered after its
        // operand: a unary on node 0 writes node 1.
        heldExpressions_->CreateUnary(std::move(nodes_[call.first]), call.integer,
                                      nodes_[call.result]);
        break;
      case TapeCall::kBinary:
        heldExpressions_->CreateBinary(std::move(nodes_[call.first]),
                                       std::move(nodes_[call.second]), call.integer,
                                       nodes_[call.result]);
        break;
      case TapeCall::kBlockLabel:
        target.SetBlockLabel(names[call.name]);
        break;
      case TapeCall::kBlockDelete:
        target.SetBlockDelete(call.integer);
        break;
      case TapeCall::kCommand:
        target.AddCommand(names[call.name], nullptr, call.flag);
        break;
      // The braces end the list's life inside this case, so creating, filling and releasing it all
      // fall within the replay of this one command.
      case TapeCall::kValueCommand: {
        const SmartPointer<ArgumentExpressionList> list(new ArgumentExpressionList);
        list->RegisterMapArgument(kValueName, std::move(nodes_[call.first]));
        target.AddCommand(names[call.name], list, call.flag);
        break;
      }
      case TapeCall::kAssignment:
        target.AddAssignment(std::move(nodes_[call.first]), std::move(nodes_[call.second]));
        break;
    }
  }
}

}  // namespace Bench
