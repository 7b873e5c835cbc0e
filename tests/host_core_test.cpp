// The untraced host core: the kinds that its values and nodes report (written here as the host
// contract's numbers, not taken from the core's names), and a parse on it with nothing traced,
// seen through an observer of the words, that leaves no reference and no host block behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core.h"
#include "dunmere_control.h"
#include "parser/parse_context.h"
#include "parser/program_parser.h"

namespace {

using Halvo::Sim::ArgValue;
using Halvo::Sim::AsHostNode;
using Halvo::Sim::CallValue;
using Halvo::Sim::HostCore;
using Halvo::Sim::HostNode;
using Halvo::Sim::HostObserver;
using Halvo::Sim::ObjectKind;
using Halvo::Tolv::HostString;
using Halvo::Tolv::INCObject;
using Halvo::Tolv::INCObjectExpression;
using Halvo::Tolv::INCValue;
using Halvo::Tolv::RefObject;
using Halvo::Tolv::SmartPointer;
using Halvo::Tolv::Standin::LiveBlocks;

TEST(HostCore, ValueKindsAreTheContractsNumbers) {
  HostCore core;
  const struct {
    ArgValue value;
    int32_t kind;
  } rows[] = {
      {ArgValue::String("a"), 1},
      {ArgValue::Integer(7), 2},
      {ArgValue::Real(2.5), 3},
  };
  for (const auto& row : rows) {
    SmartPointer<INCObject> object = core.MakeObject(row.value);
    auto* value = dynamic_cast<INCValue*>(object.get());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetValueKind(), row.kind) << row.value.text << row.value.integer;
  }
}

TEST(HostCore, ExpressionKindsAreTheContractsNumbers) {
  HostCore core;
  SmartPointer<INCValue> value;
  core.Values()->CreateIntegerValue(1, value);
  SmartPointer<INCObjectExpression> constant, variable, unary, binary, call;
  core.Expressions()->CreateConstant(value, constant);
  core.Expressions()->CreateVariable(HostString("R1"), variable);
  core.Expressions()->CreateUnary(constant, 0, unary);
  core.Expressions()->CreateBinary(constant, variable, 1, binary);
  core.Expressions()->CreateCall(HostString("f"), nullptr, call);
  EXPECT_EQ(constant->GetExpressionKind(), 0);
  EXPECT_EQ(variable->GetExpressionKind(), 1);
  EXPECT_EQ(unary->GetExpressionKind(), 2);
  EXPECT_EQ(binary->GetExpressionKind(), 3);
  EXPECT_EQ(call->GetExpressionKind(), 4);
}

// The words of a block as an observer sees them, each argument node walked as the core made it.
class Words final : public HostObserver {
 public:
  std::vector<std::string> words;

  void Made(RefObject*, ObjectKind) override {}
  void Held(const RefObject*) override {}
  void Returned(const CallValue&) override {}
  void Delivered(const CallValue&) override {}
  void Call(const char* call, const RefObject*,
            std::initializer_list<CallValue> arguments) override {
    const std::string name = call;
    const CallValue* a = arguments.begin();
    if (name == "BlockTarget.AddCommand") {
      std::string word(a[0].text);
      if (const auto* list =
              static_cast<const Halvo::Tolv::ArgumentExpressionList*>(a[1].Counted()))
        word += "=" + Shape(AsHostNode(list->GetArgumentExpression(0)));
      words.push_back(word);
    } else if (name == "BlockTarget.AddAssignment") {
      words.push_back(Shape(AsHostNode(a[0].Counted())) + "=" + Shape(AsHostNode(a[1].Counted())));
    }
  }

 private:
  static std::string Shape(const HostNode* node) {
    if (!node) return "?";
    switch (node->kind) {
      case Halvo::Sim::ExpressionKind::kConstant:
        return "c";
      case Halvo::Sim::ExpressionKind::kVariable:
        return node->name;
      case Halvo::Sim::ExpressionKind::kBinary:
        return "(" + Shape(AsHostNode(node->Left())) + std::to_string(node->op) +
               Shape(AsHostNode(node->Right())) + ")";
      default:
        return "?";
    }
  }
};

// Every hook an observer hears, in order: Call by its name, M (made), H (held), D (delivered),
// R (returned).
class Hooks final : public HostObserver {
 public:
  std::string heard;

  void Made(RefObject*, ObjectKind) override { heard += " M"; }
  void Held(const RefObject*) override { heard += " H"; }
  void Call(const char* call, const RefObject*, std::initializer_list<CallValue>) override {
    heard += std::string(heard.empty() ? "" : " ") + call;
  }
  void Returned(const CallValue&) override { heard += " R"; }
  void Delivered(const CallValue&) override { heard += " D"; }
};

// Whatever an operation gives, its Call comes first, what it makes and holds inside the call, its
// out-value before its result; an operation with nothing to give is its Call alone.
TEST(HostCore, AnObserverHearsEachCallInTheProtocolsOrder) {
  Hooks hooks;
  HostCore core(HostCore::Options::Observed(hooks));
  Halvo::Sim::ChannelConfig config;
  config.variables = {{"#1", ArgValue::Integer(4)}};
  Halvo::Tolv::NCChannel* channel = core.AddChannel(config);
  SmartPointer<INCValue> integer, text;
  core.Values()->CreateIntegerValue(7, integer);
  core.Values()->CreateStringValue(HostString("a"), text);
  SmartPointer<Halvo::Tolv::NCVariable> variable;
  channel->GetProgramContext()->GetVariableTable()->FindVariable(HostString("#1"), &variable);
  hooks.heard.clear();
  const struct {
    std::function<void()> operation;
    const char* heard;
  } rows[] = {
      {[&] {
         int32_t i;
         integer->GetInteger(i);
       },
       "INCValue.GetInteger D R"},
      {[&] {
         int32_t i;
         text->GetInteger(i);
       },
       "INCValue.GetInteger R"},
      {[&] {
         SmartPointer<INCValue> v;
         core.Values()->CreateRealValue(1.5, v);
       },
       "ValueFactory.CreateRealValue M D"},
      {[&] {
         SmartPointer<INCObjectExpression> n;
         core.Expressions()->CreateConstant(integer, n);
       },
       "ExpressionFactory.CreateConstant M H D"},
      {[&] {
         SmartPointer<INCValue> v;
         variable->GetVariableValue(&v);
       },
       "NCVariable.GetVariableValue D"},
      {[&] {
         double d;
         channel->GetToolLength(d);
       },
       "NCChannel.GetToolLength R"},
      {[&] { core.Target()->SetBlockDelete(1); }, "BlockTarget.SetBlockDelete"},
  };
  for (const auto& row : rows) {
    row.operation();
    EXPECT_EQ(hooks.heard, row.heard);
    hooks.heard.clear();
  }
}

// Lean objects tell nothing, so an observer of a core with lean trees would miss their calls.
TEST(HostCore, AnObserverNeedsWalkableTrees) {
  Hooks hooks;
  HostCore::Options options;
  options.observer = &hooks;
  EXPECT_THROW(HostCore core(options), std::invalid_argument);
}

// The two kinds of tree a core makes: the leanest numbers and nodes, and those that can be read
// back (with no observer: what the options decide, nothing else). Both must answer alike.
const HostCore::Options kBothTrees[] = {HostCore::Options(), HostCore::Options::Walkable()};

TEST(HostCore, NumbersAnswerAlikeInLeanAndWalkableTrees) {
  for (const HostCore::Options& options : kBothTrees) {
    HostCore core(options);
    SmartPointer<INCValue> integer, real;
    core.Values()->CreateIntegerValue(7, integer);
    core.Values()->CreateRealValue(2.5, real);
    int32_t i = 0;
    double d = 0.0;
    HostString text("unchanged");
    EXPECT_EQ(integer->GetValueKind(), 2);
    EXPECT_EQ(integer->GetInteger(i), 0);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(integer->GetNumber(d), 0);
    EXPECT_EQ(d, 7.0);
    EXPECT_EQ(integer->GetString(text), 1);
    EXPECT_EQ(real->GetValueKind(), 3);
    i = 0;
    EXPECT_EQ(real->GetInteger(i), 1);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(real->GetNumber(d), 0);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(real->GetString(text), 1);
    EXPECT_STREQ(text.CStr(), "unchanged");
    // A node holds its children as long as it lives, whichever way it took them.
    SmartPointer<INCObjectExpression> constant, variable, sum;
    core.Expressions()->CreateConstant(real, constant);
    core.Expressions()->CreateVariable(HostString("R1"), variable);
    core.Expressions()->CreateBinary(constant, variable, 0, sum);
    EXPECT_EQ(real->refCount, 2);
    EXPECT_EQ(constant->refCount, 2);
    constant = nullptr;
    variable = nullptr;
    EXPECT_EQ(real->refCount, 2);
    sum = nullptr;
    EXPECT_EQ(real->refCount, 1);
  }
}

// Reading a tree back knows the walkable core's nodes and values by their exact type: the lean
// core's, a host object that is no value, the plug-in's own node and null are none of them.
TEST(HostCore, OnlyTheWalkableCoresNodesAndValuesAreReadBack) {
  class OwnNode final : public INCObjectExpression {
   public:
    int32_t GetExpressionKind() override { return 0; }
  };
  HostCore walkable(HostCore::Options::Walkable());
  HostCore lean;
  SmartPointer<INCValue> walkableValue, leanValue;
  SmartPointer<INCObjectExpression> walkableNode, leanNode;
  walkable.Values()->CreateRealValue(2.5, walkableValue);
  walkable.Expressions()->CreateConstant(walkableValue, walkableNode);
  lean.Values()->CreateRealValue(2.5, leanValue);
  lean.Expressions()->CreateConstant(leanValue, leanNode);
  SmartPointer<INCObject> object = walkable.MakeObject(ArgValue::Object("o"));
  SmartPointer<INCObjectExpression> own(new OwnNode);
  const struct {
    const char* what;
    const RefObject* object;
    bool node, value;
  } rows[] = {
      {"walkable node", walkableNode.get(), true, false},
      {"walkable value", walkableValue.get(), false, true},
      {"lean node", leanNode.get(), false, false},
      {"lean value", leanValue.get(), false, false},
      {"host object", object.get(), false, false},
      {"plug-in's node", own.get(), false, false},
      {"null", nullptr, false, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(AsHostNode(row.object) != nullptr, row.node) << row.what;
    EXPECT_EQ(Halvo::Sim::AsHostValue(row.object) != nullptr, row.value) << row.what;
  }
  ASSERT_NE(AsHostNode(walkableNode.get()), nullptr);
  EXPECT_EQ(AsHostNode(walkableNode.get())->Value(), walkableValue.get());
  EXPECT_EQ(Halvo::Sim::AsHostValue(walkableValue.get())->real, 2.5);
}

// The sanitizer tree's frames are larger and its allocations slower: deep enough there to overflow
// the stack of any release that recursed, and the normal trees' depth elsewhere.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kChainNodes = 200'000;
#else
constexpr int kChainNodes = 1'000'000;
#endif

// A chain of kChainNodes nodes through the factories, released by its root alone: every level
// shape that holds another node (negation, the chain on the left or on the right of a shared
// leaf), and above them a long run of calls, each with a list that holds the call below;
// in lean and in walkable trees. Nothing may be left: the shared leaves keep only the test's
// references, the allocator its blocks before.
TEST(HostCore, ReleasesAChainOfAnyDepthInLeanAndWalkableTrees) {
  for (const HostCore::Options& options : kBothTrees) {
    SCOPED_TRACE(options.trees == HostCore::Options::Trees::kLean ? "lean" : "walkable");
    HostCore core(options);
    const int64_t blocksBefore = LiveBlocks();
    SmartPointer<INCValue> one;
    core.Values()->CreateIntegerValue(1, one);
    SmartPointer<INCObjectExpression> leaf, chain;
    core.Expressions()->CreateVariable(HostString("R1"), leaf);
    core.Expressions()->CreateConstant(one, chain);
    int32_t leafHolders = 1;  // the test
    for (int nodes = 2; nodes < kChainNodes; ++nodes) {
      SmartPointer<INCObjectExpression> next;
      if (nodes > kChainNodes / 5 * 4) {
        SmartPointer<Halvo::Tolv::ArgumentExpressionList> list(
            new Halvo::Tolv::ArgumentExpressionList);
        list->RegisterMapArgument(HostString("Value"), chain);
        core.Expressions()->CreateCall(HostString("f"), list, next);
      } else if (nodes % 3 == 0) {
        core.Expressions()->CreateUnary(chain, 0, next);
      } else {
        if (nodes % 3 == 1) {
          core.Expressions()->CreateBinary(chain, leaf, 0, next);
        } else {
          core.Expressions()->CreateBinary(leaf, chain, 1, next);
        }
        ++leafHolders;
      }
      chain = next;
    }
    EXPECT_EQ(leaf->refCount, leafHolders);
    chain = nullptr;
    EXPECT_EQ(leaf->refCount, 1);
    EXPECT_EQ(one->refCount, 1);
    leaf = nullptr;
    one = nullptr;
    EXPECT_EQ(LiveBlocks(), blocksBefore);
  }
}

// The parse runs twice: the first makes the scanner buffers and stack room that the plug-in keeps
// for the process.
TEST(HostCore, AnUntracedParseLeavesNothingBehind) {
  const HostString block("G1 X=R1+2 R2=R3");
  Halvo::TolvStandard::ProgramParser parser;
  int32_t errorCode = -1;
  {
    HostCore core;
    HostString message;
    ASSERT_EQ(parser.ParseBlock(block, core.Target(), errorCode, message), 0);
    Halvo::TolvStandard::ReleaseParseContext();
  }
  const int64_t blocksBefore = LiveBlocks();
  {
    Words words;
    HostCore core(HostCore::Options::Observed(words));
    HostString message;
    ASSERT_EQ(parser.ParseBlock(block, core.Target(), errorCode, message), 0);
    EXPECT_EQ(words.words, (std::vector<std::string>{"G1", "X=(R10c)", "R2=R3"}));
    EXPECT_GT(core.RootReferencesHeldElsewhere(), 0);  // the parse context's factories
    Halvo::TolvStandard::ReleaseParseContext();
    EXPECT_EQ(core.RootReferencesHeldElsewhere(), 0);
  }
  EXPECT_EQ(LiveBlocks(), blocksBefore);
}

}  // namespace
