/*
 * Turns a parse into a flat list of host calls and plays that list back into a host core without
 * the parser. While a parse runs on an observed core, the recorder hears factory and target calls
 * by name and appends tape entries, with objects replaced by slot numbers that start again at 0 in
 * each block. The player moves references through arrays indexed by those slots, in tape order. A
 * separate counter tallies the same named calls so that two runs can be compared. The recorder and
 * the player must agree on what the fields of each kind of entry mean.
 */
#include "bench_host.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "exports/exports.h"

namespace Bench {

namespace {

// Compares the text and not the pointers, since the name heard need not share an address with the
// literal here.
bool Is(const char* call, const char* name) {
  return std::strcmp(call, name) == 0;
}

}  // namespace

// Made on the first call and shared by all later ones; a local static is initialized once even
// with several threads. A non-zero return from the export aborts the process, so no caller gets
// objects from a failed creation.
const PluginObjects& Plugin() {
  static const PluginObjects objects = [] {
    PluginObjects made;
    if (CreateMachineObjects(&made.parser, &made.commands, &made.methods) != 0) std::abort();
    return made;
  }();
  return objects;
}

ChannelConfig BenchChannel() {
  ChannelConfig config;
  config.axes = {{"X", 0}, {"Y", 1}, {"Z", 2}, {"W", 3}};
  config.transformations = {"TOOL"};
  config.toolLength = 12.5;
  // i = 1 gives #101 the value 0.5, and i = 10 gives #110 the value 5.0.
  for (int i = 1; i <= 10; ++i)
    config.variables.emplace_back("#" + std::to_string(100 + i), ArgValue::Real(0.5 * i));
  return config;
}

// Covers every field of CallCounts. A counter added there must be added here too, or two runs that
// differ only in it compare equal.
bool CallCounts::operator==(const CallCounts& o) const {
  return integerValues == o.integerValues && realValues == o.realValues &&
         constants == o.constants && variables == o.variables && unaries == o.unaries &&
         binaries == o.binaries && labels == o.labels && blockDeletes == o.blockDeletes &&
         commands == o.commands && commandsWithList == o.commandsWithList &&
         assignments == o.assignments;
}

// Commands with a list are already part of the command count, so they stand in brackets after it
// and are not a further item to add up.
std::string CallCounts::Describe() const {
  return "integer values " + std::to_string(integerValues) + ", real values " +
         std::to_string(realValues) + ", constants " + std::to_string(constants) + ", variables " +
         std::to_string(variables) + ", unary " + std::to_string(unaries) + ", binary " +
         std::to_string(binaries) + ", labels " + std::to_string(labels) + ", block deletes " +
         std::to_string(blockDeletes) + ", commands " + std::to_string(commands) + " (" +
         std::to_string(commandsWithList) + " with a list), assignments " +
         std::to_string(assignments);
}

// Picks the counter by the call's full name; a name that matches no branch leaves the counts as
// they were.
void CallCounter::Call(const char* call, const RefObject*,
                       std::initializer_list<CallValue> arguments) {
  if (Is(call, "ValueFactory.CreateIntegerValue")) {
    ++counts.integerValues;
  } else if (Is(call, "ValueFactory.CreateRealValue")) {
    ++counts.realValues;
  } else if (Is(call, "ExpressionFactory.CreateConstant")) {
    ++counts.constants;
  } else if (Is(call, "ExpressionFactory.CreateVariable")) {
    ++counts.variables;
  } else if (Is(call, "ExpressionFactory.CreateUnary")) {
    ++counts.unaries;
  } else if (Is(call, "ExpressionFactory.CreateBinary")) {
    ++counts.binaries;
  } else if (Is(call, "BlockTarget.SetBlockLabel")) {
    ++counts.labels;
  } else if (Is(call, "BlockTarget.SetBlockDelete")) {
    ++counts.blockDeletes;
  } else if (Is(call, "BlockTarget.AddAssignment")) {
    ++counts.assignments;
  } else if (Is(call, "BlockTarget.AddCommand")) {
    ++counts.commands;
    // The list is the second argument, and it counts only when passed as a reference.
    if (arguments.begin()[1].kind == CallValue::Kind::kRef) ++counts.commandsWithList;
  }
}

namespace {

// The recording observer: every factory and target call written to the tape. Objects are known
// by their slot in the current block; a slot whose object has died may be given again.
class Recorder final : public HostObserver {
 public:
  explicit Recorder(HostTape& tape) : tape_(tape) {}

  // The maps and counts restart here while the tape's maxima stay. Blocks that make 3 and then 5
  // values leave valueSlots at 5, enough for both in the player.
  void BeginBlock(TapeCall::Kind kind = TapeCall::kBeginBlock) {
    values_.clear();
    nodes_.clear();
    valueCount_ = 0;
    nodeCount_ = 0;
    Add(kind);
  }
  // The counts let the player clear a rejected block: after 2 values and 3 nodes, first = 2 and
  // second = 3, so it empties value slots 0 to 1 and node slots 0 to 2.
  void EndBlock(bool rejected, TapeCall::Kind kind = TapeCall::kEndBlock) {
    TapeCall& call = Add(kind);
    call.flag = rejected;
    call.first = valueCount_;
    call.second = nodeCount_;
  }
  void EndExpression(bool rejected, const INCObjectExpression* root) {
    // A rejected expression's root is not looked up, because Find throws on a pointer without a
    // slot. The player does not read the result in that case.
    const int32_t slot = rejected ? 0 : Find(nodes_, CallValue::Ref(root));
    EndBlock(rejected, TapeCall::kEndExpression);
    tape_.calls.back().result = slot;
  }

  void Made(RefObject*, ObjectKind) override {}
  void Held(const RefObject*) override {}
  void Returned(const CallValue&) override {}
  void Call(const char* name, const RefObject* self,
            std::initializer_list<CallValue> arguments) override;
  // The result of the factory call just recorded.
  void Delivered(const CallValue& out) override {
    // A delivery with no factory call waiting is ignored, and the reset below lets each factory
    // call take one result at most.
    if (pending_ < 0) return;
    TapeCall& call = tape_.calls[static_cast<std::size_t>(pending_)];
    pending_ = -1;
    // Values and nodes are numbered apart, so slot 0 can be in use in both; the kind of call
    // decides which numbering applies.
    const bool value = call.kind == TapeCall::kIntegerValue || call.kind == TapeCall::kRealValue;
    call.result = value ? NewSlot(values_, valueCount_, tape_.valueSlots, out.object)
                        : NewSlot(nodes_, nodeCount_, tape_.nodeSlots, out.object);
  }

 private:
  using Slots = std::unordered_map<const void*, int32_t>;

  // The reference points into the vector and holds only until the next Add, whose push_back may
  // move the entries.
  TapeCall& Add(TapeCall::Kind kind) {
    TapeCall call{};
    call.kind = kind;
    tape_.calls.push_back(call);
    return tape_.calls.back();
  }
  TapeCall& AddFactoryCall(TapeCall::Kind kind) {
    // The position of the entry about to be appended, kept as an index because a pointer could
    // dangle when the vector grows.
    pending_ = static_cast<int64_t>(tape_.calls.size());
    return Add(kind);
  }
  void SetName(TapeCall& call, std::string_view name) {
    // The index is the size before the append. A repeated name gets a new entry each time.
    call.name = static_cast<uint32_t>(tape_.names.size());
    tape_.names.emplace_back(name.data(), static_cast<uint32_t>(name.size()));
  }
  // An address met before in the block is overwritten, so lookups find the newest object there.
  // The first object gets slot 0 and raises most to at least 1: most is a number of slots, not the
  // highest index.
  static int32_t NewSlot(Slots& slots, int32_t& count, int32_t& most, const void* object) {
    slots[object] = count;
    if (count + 1 > most) most = count + 1;
    return count++;
  }
  static int32_t Find(const Slots& slots, const CallValue& value) {
    auto found = slots.find(value.object);
    if (found == slots.end()) throw std::runtime_error("the plug-in passed an object of no slot");
    return found->second;
  }

  HostTape& tape_;
  Slots values_;
  Slots nodes_;
  int32_t valueCount_ = 0;
  int32_t nodeCount_ = 0;
  int64_t pending_ = -1;
};

// Operands are looked up before their entry is added, so when Find throws, the tape has no
// half-filled call. Names that match no branch add nothing.
void Recorder::Call(const char* name, const RefObject*,
                    std::initializer_list<CallValue> arguments) {
  const CallValue* a = arguments.begin();
  if (Is(name, "ValueFactory.CreateIntegerValue")) {
    AddFactoryCall(TapeCall::kIntegerValue).integer = static_cast<int32_t>(a[0].integer);
  } else if (Is(name, "ValueFactory.CreateRealValue")) {
    AddFactoryCall(TapeCall::kRealValue).number = a[0].number;
  } else if (Is(name, "ExpressionFactory.CreateConstant")) {
    const int32_t slot = Find(values_, a[0]);
    AddFactoryCall(TapeCall::kConstant).first = slot;
  } else if (Is(name, "ExpressionFactory.CreateVariable")) {
    SetName(AddFactoryCall(TapeCall::kVariable), a[0].text);
  } else if (Is(name, "ExpressionFactory.CreateUnary")) {
    const int32_t slot = Find(nodes_, a[0]);
    TapeCall& call = AddFactoryCall(TapeCall::kUnary);
    call.first = slot;
    call.integer = static_cast<int32_t>(a[1].integer);
  } else if (Is(name, "ExpressionFactory.CreateBinary")) {
    // With nodes 0 and 1 as the only ones so far, the entry gets those two as first and second,
    // and Delivered then gives it result 2.
    const int32_t left = Find(nodes_, a[0]);
    const int32_t right = Find(nodes_, a[1]);
    TapeCall& call = AddFactoryCall(TapeCall::kBinary);
    call.first = left;
    call.second = right;
    call.integer = static_cast<int32_t>(a[2].integer);
  } else if (Is(name, "ValueFactory.CreateStringValue")) {
    // The tape has no kind for this call, so recording stops here instead of producing a replay
    // that silently leaves it out.
    throw std::runtime_error("the grammars make no string values");
  } else if (Is(name, "ExpressionFactory.CreateCall")) {
    throw std::runtime_error("the grammars make no calls");
  } else if (Is(name, "BlockTarget.SetBlockLabel")) {
    SetName(Add(TapeCall::kBlockLabel), a[0].text);
  } else if (Is(name, "BlockTarget.SetBlockDelete")) {
    Add(TapeCall::kBlockDelete).integer = static_cast<int32_t>(a[0].integer);
  } else if (Is(name, "BlockTarget.AddAssignment")) {
    const int32_t parameter = Find(nodes_, a[0]);
    const int32_t value = Find(nodes_, a[1]);
    TapeCall& call = Add(TapeCall::kAssignment);
    call.first = parameter;
    call.second = value;
  } else if (Is(name, "BlockTarget.AddCommand")) {
    const auto* list =
        static_cast<const ArgumentExpressionList*>(static_cast<const RefObject*>(a[1].object));
    // Stays 0 without a list. As 0 is also a real slot, the player tells the two cases apart by
    // the entry's kind.
    int32_t registered = 0;
    if (list) {
      // The player can rebuild only a list with a single argument of this name, so another shape
      // ends the recording.
      if (list->GetArgumentCount() != 1 ||
          std::string_view(list->GetArgumentName(0).CStr()) != "Value") {
        throw std::runtime_error("an argument list other than one \"Value\"");
      }
      registered = Find(nodes_, CallValue::Ref(list->GetArgumentExpression(0)));
      ++tape_.argumentLists;
    }
    TapeCall& call = Add(list ? TapeCall::kValueCommand : TapeCall::kCommand);
    SetName(call, a[0].text);
    call.flag = a[2].boolean;
    call.first = registered;
  }
}

}  // namespace

HostTape RecordHostCalls(IProgramParser& parser, const std::vector<HostString>& lines) {
  HostTape tape;
  Recorder recorder(tape);
  // Declared after the tape and the recorder and so destroyed before them: the observer lives as
  // long as the host that reports to it.
  HostCore host(HostCore::Options::Observed(recorder));
  for (const HostString& line : lines) {
    int32_t errorCode = -1;
    HostString message;
    // Every call heard during the parse falls between the begin and end entries. A rejected line
    // stays on the tape with the calls made before it failed.
    recorder.BeginBlock();
    const int32_t status = parser.ParseBlock(line, host.Target(), errorCode, message);
    recorder.EndBlock(status != 0);
    ++tape.blocks;
    if (status != 0) ++tape.rejected;
  }
  return tape;
}

HostTape RecordExpressionHostCalls(IProgramParser& parser, const std::vector<HostString>& texts) {
  HostTape tape;
  Recorder recorder(tape);
  HostCore host(HostCore::Options::Observed(recorder));
  for (const HostString& text : texts) {
    SmartPointer<INCObjectExpression> result;
    int32_t errorCode = -1;
    HostString message;
    recorder.BeginBlock(TapeCall::kBeginExpression);
    const int32_t status =
        parser.ParseExpression(text, host.Provider(), result, errorCode, message);
    // The result still holds the root at this point, so its address still belongs to the node that
    // was recorded.
    recorder.EndExpression(status != 0, result.get());
    ++tape.blocks;
    if (status != 0) ++tape.rejected;
  }
  return tape;
}

// Only references are kept, so the tape and the host must outlive the player. The arrays fit the
// largest block and are reused by all, so Play never grows them.
TapePlayer::TapePlayer(const HostTape& tape, HostCore& host)
    : tape_(tape),
      host_(host),
      values_(static_cast<std::size_t>(tape.valueSlots)),
      nodes_(static_cast<std::size_t>(tape.nodeSlots)) {}

// Each object is consumed once: its reference goes with the call that takes it.
void TapePlayer::Play() {
  static const HostString kValueName("Value");
  BlockTarget& target = *host_.Target();
  const HostString* names = tape_.names.data();
  // Relies on the recorded order: operands were filled by earlier entries, and a result slot was
  // new when recorded, so it is never one of its own call's operands.
  for (const TapeCall& call : tape_.calls) {
    switch (call.kind) {
      case TapeCall::kBeginBlock: {
        FactoryProvider* provider = target.GetFactoryProvider();
        heldValues_ = provider->GetValueFactory();
        heldExpressions_ = provider->GetExpressionFactory();
        break;
      }
      case TapeCall::kBeginExpression: {
        FactoryProvider* provider = host_.Provider();
        heldValues_ = provider->GetValueFactory();
        heldExpressions_ = provider->GetExpressionFactory();
        // Drops the previous expression's root; it stays null if this expression turns out
        // rejected.
        heldRoot_ = nullptr;
        break;
      }
      case TapeCall::kEndExpression:
        if (!call.flag) {
          // The plug-in keeps the root and the caller gets a counted copy, released after.
          heldRoot_ = std::move(nodes_[call.result]);
          const SmartPointer<INCObjectExpression> result = heldRoot_;
          break;
        }
        // Only a rejected expression gets here, so the flag tested below is true and its slots are
        // cleared.
        [[fallthrough]];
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
      case TapeCall::kValueCommand: {
        // The braces end the list's life here: this reference is dropped after AddCommand and
        // before the next entry.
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
