// The simulated host: the trace's compact forms, the reference-count audit, and host objects that
// answer from their machine model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "dunmere_control.h"
#include "scenario/report.h"
#include "sim.h"

namespace {

using Halvo::Sim::ArgValue;
using Halvo::Sim::Audit;
using Halvo::Sim::CallEvent;
using Halvo::Sim::ChannelConfig;
using Halvo::Sim::Host;
using Halvo::Sim::TraceDouble;
using Halvo::Sim::TraceValue;
using Halvo::Tolv::ArgumentExpressionList;
using Halvo::Tolv::ArgumentTable;
using Halvo::Tolv::ExpressionFactory;
using Halvo::Tolv::HostString;
using Halvo::Tolv::INCObject;
using Halvo::Tolv::INCObjectExpression;
using Halvo::Tolv::INCValue;
using Halvo::Tolv::NCVariable;
using Halvo::Tolv::SmartPointer;
using Halvo::Tolv::ValueFactory;
using Halvo::Tolv::Standin::LiveBlocks;

using Texts = std::vector<std::string>;

// Built from pointer and size, so a NUL inside the host string would be kept and compared instead
// of ending the text.
std::string Text(const HostString& s) {
  return std::string(s.CStr(), s.Size());
}

// Compact() must keep the kinds of value apart in a trace line: a double shows a point or an
// exponent where an integer has neither, a string is quoted and escaped, and an object's id stands
// bare.
TEST(TraceForms, ValuesAndDoubles) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    TraceValue value;
    const char* compact;
  };
  // Infinity is written as 1e999, a number too large for a double, which reads back as infinity.
  // The string case passes its length, 15, so that the NUL at its end counts as a character; it
  // comes out as \x00, and the bytes 0x7f and 0xff take the same two-digit hex form.
  const Case cases[] = {
      {TraceValue::Null(), "null"},
      {TraceValue::Bool(false), "false"},
      {TraceValue::Int(-2147483648LL), "-2147483648"},
      {TraceValue::Double(10.0), "10.0"},
      {TraceValue::Double(-0.5), "-0.5"},
      {TraceValue::Double(-0.0), "-0.0"},
      {TraceValue::Double(1e300), "1e+300"},
      {TraceValue::Double(0.1), "0.1"},
      {TraceValue::Double(123456789012.0), "123456789012.0"},
      {TraceValue::Double(inf), "1e999"},
      {TraceValue::Double(-inf), "-1e999"},
      {TraceValue::Double(std::nan("")), "nan"},
      {TraceValue::String(std::string("G1 \"a\\b\"\n\t\r\x01\x7f\xff\0", 15)),
       R"("G1 \"a\\b\"\n\t\r\x01\x7f\xff\x00")"},
      {TraceValue::Ref("o7"), "o7"},
      {TraceValue::Text("pointer"), "\"pointer\""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.Compact(), c.compact);

  // The shortest text that reads back as the same double.
  for (double d : {0.1 + 0.2, 1.0 / 3.0, 5e-324, std::numeric_limits<double>::max(), -1e-7}) {
    // 0.1 + 0.2 needs all 17 digits, 0.30000000000000004, to read back as itself. The second check
    // takes a point or an exponent, because 5e-324 has an exponent and no point.
    std::string text = TraceDouble(d);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), d) << text;
    EXPECT_NE(text.find_first_of(".e"), std::string::npos) << text;
  }
}

TEST(TraceForms, CallsAndAudits) {
  // Builds one event and gives its line. The parts left empty are left out: self goes in brackets
  // after the class name, ret after " = " and out after " -> ", so a call with both a result and
  // an output shows them in that order.
  auto call = [](const char* name, std::optional<std::string> self, std::vector<TraceValue> args,
                 std::optional<TraceValue> ret, std::optional<TraceValue> out) {
    CallEvent e;
    e.call = name;
    e.self = std::move(self);
    e.args = std::move(args);
    e.ret = std::move(ret);
    e.out = std::move(out);
    return e.Compact();
  };
  EXPECT_EQ(call("BlockTarget.AddCommand", {},
                 {TraceValue::String("G1"), TraceValue::Null(), TraceValue::Bool(true)}, {}, {}),
            R"(BlockTarget.AddCommand("G1", null, true))");
  EXPECT_EQ(call("ValueFactory.CreateRealValue", {}, {TraceValue::Double(3.0)}, {},
                 TraceValue::Ref("o7")),
            "ValueFactory.CreateRealValue(3.0) -> o7");
  EXPECT_EQ(call("ArgumentExpressionList.RegisterMapArgument", "o4",
                 {TraceValue::String("Value"), TraceValue::Ref("o6")}, TraceValue::Bool(true), {}),
            R"(ArgumentExpressionList[o4].RegisterMapArgument("Value", o6) = true)");
  EXPECT_EQ(call("INCValue.GetString", "o5", {}, TraceValue::Int(0), TraceValue::String("X")),
            R"(INCValue[o5].GetString() = 0 -> "X")");

  Audit audit;
  EXPECT_EQ(audit.Compact(), "");
  EXPECT_TRUE(audit.HoldsNothing());
  // The entries are put in out of order on purpose: the text sorts them by the number in the id,
  // so o2 comes before o10, which a plain comparison of the id texts would turn round.
  audit.held = {
      {"o10", "INCObjectExpression", 1}, {"o2", "ExpressionFactory", 1}, {"o1", "ValueFactory", 1}};
  EXPECT_EQ(audit.Compact(),
            "ValueFactory o1 1, ExpressionFactory o2 1, INCObjectExpression o10 1");
  // Faults follow the held objects after a semicolon and keep the order they were added in; with
  // nothing held, as below, the semicolon goes too.
  audit.faults = {"count below zero: INCValue o3", "release of a borrowed object: ValueFactory o1"};
  EXPECT_EQ(audit.Compact(),
            "ValueFactory o1 1, ExpressionFactory o2 1, INCObjectExpression o10 1; "
            "count below zero: INCValue o3, release of a borrowed object: ValueFactory o1");
  audit.held.clear();
  EXPECT_EQ(audit.Compact(),
            "count below zero: INCValue o3, release of a borrowed object: ValueFactory o1");
}

// The factories are o1 and o2 in every Host; what a test makes gets the ids after them.
TEST(Audit, HeldIsWhatTheCallerKeepsBeyondTheHost) {
  Host host;
  // The host's own references to its two factories are not counted, so a fresh host reports
  // nothing. From here on each SmartPointer of the test adds one to what is held.
  EXPECT_TRUE(host.TakeAudit().HoldsNothing());
  SmartPointer<ValueFactory> values = host.Provider()->GetValueFactory();
  SmartPointer<ExpressionFactory> expressions = host.Provider()->GetExpressionFactory();
  EXPECT_EQ(host.TakeAudit().Compact(), "ValueFactory o1 1, ExpressionFactory o2 1");

  // A constant holds its value: only the node is the caller's.
  SmartPointer<INCValue> value;
  values->CreateIntegerValue(10, value);
  SmartPointer<INCObjectExpression> node;
  expressions->CreateConstant(value, node);
  // The value o3 now has one reference left, the node's. The audit therefore lists the node o4 and
  // not o3, since what a held object holds is not the caller's.
  value = nullptr;
  values = nullptr;
  EXPECT_EQ(host.TakeAudit().Compact(), "ExpressionFactory o2 1, INCObjectExpression o4 1");
  expressions = nullptr;

  // Releasing the node destroys it and its value; their memory waits for the audit.
  int64_t before = LiveBlocks();
  node = nullptr;
  EXPECT_EQ(LiveBlocks(), before);
  EXPECT_TRUE(host.TakeAudit().HoldsNothing());
  // TakeAudit is what gives the memory back: two blocks, the node and its value. Anything that
  // compares LiveBlocks after a release must take the audit first.
  EXPECT_EQ(LiveBlocks(), before - 2);
}

// A faulty plug-in's release of a destroyed object. The sanitizers' own check of the call is off
// here: the audit is what must see it.
__attribute__((no_sanitize("vptr"))) void ReleaseDead(Halvo::Tolv::RefObject* object) {
  object->unref();
}

// Each case has a Host of its own, so the numbering starts again and the first object a case makes
// is o3. The expected text gives the count relative to what the host itself holds, which is how a
// count can be -1.
TEST(Audit, FindsEachMisuseOfReferences) {
  struct Case {
    const char* name;
    std::function<void(Host&)> misuse;
    const char* audit;
  };
  // A value from the factory with no reference left: destroyed, in the graveyard until the audit.
  struct Dead {
    Halvo::Tolv::RefObject* object;
    int32_t* count;  // a use of the dead object: its count changes
  };
  // The raw pointers are read while the value still has its reference; the local SmartPointer then
  // drops the last one on return. The caller gets addresses of a destroyed object whose memory
  // stays readable until the audit, so they must be used before TakeAudit.
  auto destroyedValue = [](Host& host) {
    SmartPointer<INCValue> value;
    host.Provider()->GetValueFactory()->CreateIntegerValue(1, value);
    return Dead{value.get(), &value->refCount};
  };
  const Case cases[] = {
      {"count below zero",
       [](Host&) {
         // A new list starts with a count of zero, since no SmartPointer has taken it yet, and one
         // unref brings it to -1.
         auto* list = new ArgumentExpressionList;
         list->unref();
       },
       "ArgumentExpressionList o3 -1; count below zero: ArgumentExpressionList o3"},
      {"release of a destroyed object",
       [&](Host& host) { ReleaseDead(destroyedValue(host).object); },
       "release of a destroyed object: INCValue o3"},
      {"use of a destroyed object", [&](Host& host) { ++*destroyedValue(host).count; },
       "use of a destroyed object: INCValue o3"},
      {"release of a borrowed object",
       [](Host& host) { host.Provider()->GetValueFactory().get()->unref(); },
       "ValueFactory o1 -1; release of a borrowed object: ValueFactory o1"},
      {"release of a borrowed argument",
       [](Host& host) {
         SmartPointer<INCObject> argument;
         // The value then has two references, the table's and the pointer's. The unref leaves one
         // and the pointer's destructor none, which is one fewer than the table is owed: hence -1.
         host.MakeArgumentTable({ArgValue::Integer(1)})->GetArgument(0, &argument);
         argument.get()->unref();  // then the pointer's own release goes below the table's
       },
       "INCValue o4 -1; release of a borrowed object: INCValue o4"},
  };
  // Taken before any Host exists and compared after each has gone, so a block that a misuse leaves
  // behind shows up under the name of its case.
  int64_t start = LiveBlocks();
  for (const Case& c : cases) {
    {
      Host host;
      c.misuse(host);
      EXPECT_EQ(host.TakeAudit().Compact(), c.audit) << c.name;
      // Taking the audit hands its faults over: a second one starts with an empty list, so one
      // misuse is not counted twice.
      EXPECT_TRUE(host.TakeAudit().faults.empty()) << c.name << ": reported once";
    }
    EXPECT_EQ(LiveBlocks(), start) << c.name;
  }
}

// The order in which a release destroys a tree: each node before what it holds, a binary node's
// right operand before its left, a list's entries in order, a shared leaf with its last holder. A
// use of each object after its destruction shows the order: the audit reports the uses in it.
TEST(Audit, DestroysATreeAsNestedDestructorsWould) {
  Host host;
  // A plain pointer is enough here: the host keeps its own reference to each factory, so both
  // outlive the temporary SmartPointers. The audit at the end then has no factory held by the test
  // to report.
  ValueFactory* values = host.Provider()->GetValueFactory().get();
  ExpressionFactory* expressions = host.Provider()->GetExpressionFactory().get();
  std::vector<int32_t*> counts;
  // Notes where an object's count lives and passes the object on, so it can wrap an argument in
  // place. The compiler may evaluate two wrapped arguments in either order; that does not matter,
  // because the report follows the order of destruction and not the order of use.
  auto made = [&counts](auto& object) {
    counts.push_back(&object->refCount);
    return object;
  };
  SmartPointer<INCValue> one;
  SmartPointer<INCObjectExpression> constant, r1, negated, product, r2, difference, other;
  values->CreateRealValue(1.0, one);                                      // o3
  expressions->CreateConstant(made(one), constant);                       // o4
  expressions->CreateVariable(HostString("R1"), r1);                      // o5
  expressions->CreateUnary(made(r1), 0, negated);                         // o6
  expressions->CreateBinary(made(constant), made(negated), 2, product);   // o7
  expressions->CreateVariable(HostString("R2"), r2);                      // o8
  expressions->CreateBinary(made(r2), made(product), 1, difference);      // o9
  SmartPointer<ArgumentExpressionList> list(new ArgumentExpressionList);  // o10
  // The first entry is R2 - 1.0 * -R1, with unary code 0 for negation and binary codes 1 and 2 for
  // minus and times. The second entry is another negation over the same R1 node.
  list->RegisterMapArgument(HostString("Value"), made(difference));
  expressions->CreateUnary(r1, 0, other);  // o11: R1 is shared
  list->RegisterMapArgument(HostString("Other"), made(other));
  made(list);
  // The test's own references go first, so that the list alone keeps the tree alive and its
  // release sets off the whole destruction at once.
  one = nullptr;
  constant = r1 = negated = product = r2 = difference = other = nullptr;
  list = nullptr;
  // These writes go to destroyed objects, which is possible because their memory is kept until the
  // audit on the next line. That audit must therefore come after them.
  for (int32_t* count : counts) ++*count;
  // The list o10 goes first, then its first entry o9. The right side of o9 is followed to its end:
  // o7, its right operand o6, its left operand o4 and the value o3. Then comes the left operand
  // o8. R1, o5, outlives o6 because the second entry o11 still holds it, and so it goes last.
  EXPECT_EQ(host.TakeAudit().Compact(),
            "use of a destroyed object: ArgumentExpressionList o10, "
            "use of a destroyed object: INCObjectExpression o9, "
            "use of a destroyed object: INCObjectExpression o7, "
            "use of a destroyed object: INCObjectExpression o6, "
            "use of a destroyed object: INCObjectExpression o4, "
            "use of a destroyed object: INCValue o3, "
            "use of a destroyed object: INCObjectExpression o8, "
            "use of a destroyed object: INCObjectExpression o11, "
            "use of a destroyed object: INCObjectExpression o5");
}

// Every object here gets one reference too many that is never given back: a factory, a list, a
// table with its arguments and a marker node. The Host's destructor must free them by its own
// record of what exists, not by their counts.
TEST(Audit, HostFreesEverythingWhateverTheCounts) {
  int64_t start = LiveBlocks();
  {
    Host host;
    host.Provider()->GetValueFactory().get()->ref();
    (new ArgumentExpressionList)->ref();
    host.MakeArgumentTable({ArgValue::String("a text longer than fifteen"), ArgValue::Null()})
        .get()
        ->ref();
    host.MakeMarkerNode().get()->ref();
  }
  EXPECT_EQ(LiveBlocks(), start);
}

TEST(Audit, HostAllocationFailureIsTheHostsException) {
  Host host;
  SmartPointer<ValueFactory> values = host.Provider()->GetValueFactory();
  SmartPointer<INCValue> value;
  // The argument says which of the coming allocations fails, here the next one. The factory is
  // fetched before this, so that the failure falls in CreateRealValue.
  Halvo::Tolv::Standin::FailAllocation(1);
  EXPECT_THROW(values->CreateRealValue(1.5, value), std::bad_alloc);
  // Cleared at once, so that the checks below and later tests allocate normally.
  Halvo::Tolv::Standin::ClearAllocationFailures();
  EXPECT_EQ(value.get(), nullptr);
  values = nullptr;
  // The call is in the trace although it threw, and without an arrow since it made nothing. The
  // filter goes by the class that is called: FactoryProvider.GetValueFactory() was traced too and
  // is not in the answer.
  EXPECT_EQ(host.CallTexts("ValueFactory"), Texts{"ValueFactory.CreateRealValue(1.5)"});
  EXPECT_TRUE(host.TakeAudit().HoldsNothing());
}

TEST(Trace, FactoriesListAndTarget) {
  Host host;
  {
    SmartPointer<ValueFactory> values = host.Provider()->GetValueFactory();
    SmartPointer<ExpressionFactory> expressions = host.Provider()->GetExpressionFactory();
    SmartPointer<INCObjectExpression> variable, constant, product, negated;
    SmartPointer<INCValue> value;
    expressions->CreateVariable(HostString("R1"), variable);
    values->CreateRealValue(2.0, value);
    expressions->CreateConstant(value, constant);
    expressions->CreateBinary(variable, constant, 2, product);
    expressions->CreateUnary(product, 0, negated);
    EXPECT_EQ(host.Tree(negated.get()), R"(Unary(Binary(Var("R1"),Const(Real(2.0)),2),0))");

    SmartPointer<ArgumentExpressionList> list(new ArgumentExpressionList);
    list->RegisterMapArgument(HostString("Value"), negated);
    // The name is taken already, so this registration is refused: the trace below shows false for
    // it and true for the first.
    list->RegisterMapArgument(HostString("Value"), constant);
    host.Target()->AddCommand(HostString("X"), list, true);
    host.Target()->AddCommand(HostString("G1"), nullptr, true);
  }
  // Read after the inner scope has closed, so that every SmartPointer is released and the audit
  // below can find nothing held. Releases themselves leave no line in the trace.
  EXPECT_EQ(host.CallTexts(),
            (Texts{
                "FactoryProvider.GetValueFactory() = o1",
                "FactoryProvider.GetExpressionFactory() = o2",
                R"(ExpressionFactory.CreateVariable("R1") -> o3)",
                "ValueFactory.CreateRealValue(2.0) -> o4",
                "ExpressionFactory.CreateConstant(o4) -> o5",
                "ExpressionFactory.CreateBinary(o3, o5, 2) -> o6",
                "ExpressionFactory.CreateUnary(o6, 0) -> o7",
                "ArgumentExpressionList.Create() = o8",
                R"(ArgumentExpressionList[o8].RegisterMapArgument("Value", o7) = true)",
                R"(ArgumentExpressionList[o8].RegisterMapArgument("Value", o5) = false)",
                R"(BlockTarget.AddCommand("X", o8, true))",
                R"(BlockTarget.AddCommand("G1", null, true))",
            }));
  EXPECT_TRUE(host.TakeAudit().HoldsNothing());

  // The marker is the host's and its making is not traced.
  host.ClearCalls();
  SmartPointer<INCObjectExpression> marker = host.MakeMarkerNode();
  EXPECT_EQ(host.Tree(marker.get()), R"x(Var("(host)"))x");
  EXPECT_EQ(host.KindOf(marker.get()), "INCObjectExpression");
  EXPECT_TRUE(host.CallTexts().empty());
  marker = nullptr;
  EXPECT_TRUE(host.TakeAudit().HoldsNothing());
}

TEST(Trace, TreeForms) {
  Host host;
  ValueFactory* values = host.Provider()->GetValueFactory().get();
  ExpressionFactory* expressions = host.Provider()->GetExpressionFactory().get();
  SmartPointer<INCValue> ten, text;
  values->CreateIntegerValue(10, ten);
  values->CreateStringValue(HostString("a\"\n"), text);
  SmartPointer<INCObjectExpression> left, right, sum;
  expressions->CreateConstant(ten, left);
  expressions->CreateConstant(text, right);
  expressions->CreateBinary(left, right, 0, sum);
  EXPECT_EQ(host.Tree(sum.get()), R"(Binary(Const(Int(10)),Const(String("a\"\n")),0))");
  EXPECT_EQ(host.Tree(nullptr), "null");
  // Ids go by creation: the two values are o3 and o4, their constants o5 and o6, and the sum o7.
  // An address that is no object of the trace has the empty id.
  EXPECT_EQ(host.IdOf(sum.get()), "o7");
  EXPECT_EQ(host.IdOf(&host), "");
}

// The sanitizer tree's frames are larger and its allocations slower: deep enough there to overflow
// the stack of any walk that recursed, and the normal trees' depth elsewhere.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kDeep = 50'000;
#else
constexpr int kDeep = 200'000;
#endif

// A tree of kDeep operations, each level one of three shapes over the one below (negation, the
// chain on the left, the chain on the right), printed in the tree form and in infix for people
// (the expected texts are put together from each level's opening and closing), then released
// through the audit's counting: every node destroyed, every block given back.
TEST(Trace, ATreeOfAnyDepthIsPrintedAndFreed) {
  Host host;
  const int64_t start = LiveBlocks();
  ValueFactory* values = host.Provider()->GetValueFactory().get();
  ExpressionFactory* expressions = host.Provider()->GetExpressionFactory().get();
  SmartPointer<INCValue> two;
  values->CreateRealValue(2.0, two);
  SmartPointer<INCObjectExpression> chain, r1, constant;
  expressions->CreateVariable(HostString("R0"), chain);
  expressions->CreateVariable(HostString("R1"), r1);
  expressions->CreateConstant(two, constant);
  std::vector<const char*> treeOpen, treeClose, infixOpen, infixClose;
  // Level 0 is the innermost. The first three levels give -R0, then (-R0 * 2.0), then (R1 - (-R0 *
  // 2.0)). Both values of kDeep leave the root at a level of the second shape, so the whole infix
  // text ends in " * 2.0" without a bracket.
  for (int level = 0; level < kDeep; ++level) {
    SmartPointer<INCObjectExpression> next;
    const bool top = level == kDeep - 1;  // the root is no operand: not bracketed
    switch (level % 3) {
      case 0:
        expressions->CreateUnary(chain, 0, next);
        treeOpen.push_back("Unary(");
        treeClose.push_back(",0)");
        infixOpen.push_back("-");
        infixClose.push_back("");
        break;
      case 1:
        expressions->CreateBinary(chain, constant, 2, next);
        treeOpen.push_back("Binary(");
        treeClose.push_back(",Const(Real(2.0)),2)");
        infixOpen.push_back(top ? "" : "(");
        infixClose.push_back(top ? " * 2.0" : " * 2.0)");
        break;
      default:
        expressions->CreateBinary(r1, chain, 1, next);
        treeOpen.push_back("Binary(Var(\"R1\"),");
        treeClose.push_back(",1)");
        infixOpen.push_back(top ? "R1 - " : "(R1 - ");
        infixClose.push_back(top ? "" : ")");
        break;
    }
    // The new node holds the one below it, so moving the pointer up drops a reference without
    // destroying anything.
    chain = next;
    // Every level adds a call to the trace; clearing it now and then keeps the record from growing
    // with the depth.
    if (level % 10'000 == 0) host.ClearCalls();
  }
  // The outermost level was pushed last, so the openings are read backwards and the closings
  // forwards, with the leaf between them. It is a loop, so the expected text does not depend on
  // the stack either.
  auto join = [](const std::vector<const char*>& open, const char* leaf,
                 const std::vector<const char*>& close) {
    std::string text;
    for (auto it = open.rbegin(); it != open.rend(); ++it) text += *it;
    text += leaf;
    for (const char* part : close) text += part;
    return text;
  };
  const std::string tree = host.Tree(chain.get());
  // Compared inside EXPECT_TRUE with a short excerpt, because EXPECT_EQ would print both texts,
  // millions of characters long, on a failure.
  EXPECT_TRUE(tree == join(treeOpen, "Var(\"R0\")", treeClose)) << tree.substr(0, 200);
  const std::string infix = Halvo::Conformance::InfixTree(host, chain.get());
  EXPECT_TRUE(infix == join(infixOpen, "R0", infixClose)) << infix.substr(0, 200);

  host.ClearCalls();
  two = nullptr;
  r1 = nullptr;
  constant = nullptr;
  // The last reference to the root goes here, after the shared leaves' own pointers, so the whole
  // chain is destroyed in one release. A destructor that recursed would need a stack as deep as
  // the tree.
  chain = nullptr;
  EXPECT_TRUE(host.TakeAudit().HoldsNothing());
  EXPECT_EQ(LiveBlocks(), start);
}

TEST(Trace, ValuesAndArgumentTable) {
  Host host;
  SmartPointer<ArgumentTable> table =
      host.MakeArgumentTable({ArgValue::String("X"), ArgValue::Real(2.5), ArgValue::Integer(-3),
                              ArgValue::Object("args"), ArgValue::Null()});
  struct Case {
    int32_t index;
    const char* string;   // what GetString leaves in a string holding "keep"
    const char* number;   // GetNumber's result and value, or its result alone
    const char* integer;  // likewise for GetInteger
  };
  // The getters return 0 for an answer and 1 for a refusal, and a refused GetString leaves the
  // text as it was. An integer also answers as a number, -3 as -3.0, but a real does not answer as
  // an integer.
  const Case values[] = {
      {0, "0 X", "1", "1"},
      {1, "1 keep", "0 2.5", "1"},
      {2, "1 keep", "0 -3.0", "0 -3"},
  };
  for (const Case& c : values) {
    SmartPointer<INCObject> argument;
    ASSERT_TRUE(table->GetArgument(c.index, &argument));
    auto* value = dynamic_cast<INCValue*>(argument.get());
    ASSERT_NE(value, nullptr);
    HostString text("keep");
    double number = 0.0;
    int32_t integer = 0;
    int32_t r = value->GetString(text);
    EXPECT_EQ(std::to_string(r) + " " + Text(text), c.string);
    r = value->GetNumber(number);
    EXPECT_EQ(r == 0 ? "0 " + TraceDouble(number) : std::to_string(r), c.number);
    r = value->GetInteger(integer);
    EXPECT_EQ(r == 0 ? "0 " + std::to_string(integer) : std::to_string(r), c.integer);
  }
  SmartPointer<INCObject> argument;
  EXPECT_TRUE(table->GetArgument(3, &argument));
  EXPECT_EQ(dynamic_cast<INCValue*>(argument.get()), nullptr);
  EXPECT_EQ(host.KindOf(argument.get()), "INCObject");
  argument = nullptr;
  // A null argument is still an argument: the call returns true with an empty pointer, so a caller
  // has to check both. False is for an index outside the table, as the next two calls show.
  EXPECT_TRUE(table->GetArgument(4, &argument));
  EXPECT_EQ(argument.get(), nullptr);
  EXPECT_FALSE(table->GetArgument(5, &argument));
  EXPECT_FALSE(table->GetArgument(-1, &argument));

  Texts calls = host.CallTexts();
  // Three arguments with four calls each, GetArgument and the three getters, make 12; the four
  // GetArgument calls after them make 16. That puts argument 4 at index 13.
  ASSERT_EQ(calls.size(), 16u);
  EXPECT_EQ(calls[0], "ArgumentTable.GetArgument(0) = true -> o4");
  EXPECT_EQ(calls[1], R"(INCValue[o4].GetString() = 0 -> "X")");
  EXPECT_EQ(calls[2], "INCValue[o4].GetNumber() = 1");
  EXPECT_EQ(calls[4], "ArgumentTable.GetArgument(1) = true -> o5");
  EXPECT_EQ(calls[6], "INCValue[o5].GetNumber() = 0 -> 2.5");
  EXPECT_EQ(calls[13], "ArgumentTable.GetArgument(4) = true");
  EXPECT_EQ(calls[14], "ArgumentTable.GetArgument(5) = false");
  EXPECT_EQ(host.TakeAudit().Compact(), "ArgumentTable o3 1");
}

// What GetControllerState hands out; the channel never looks into it.
struct NoState final : Halvo::Tolv::IControllerState {
  IControllerState* CreateState() override { return nullptr; }
  int32_t ConfigureVariableTable(Halvo::Tolv::NCChannel*) override { return 2; }
};

TEST(Channel, AnswersFromItsConfig) {
  Host host;
  ChannelConfig config;
  config.transformations = {"T1"};
  config.toolLength = 12.5;
  config.toolAxisZ = 1;
  config.controllerState = false;
  config.variables = {{"#101", ArgValue::Real(1.5)}, {"#102", ArgValue::Null()}};
  config.toolAxisObject = 7;
  config.checkToolAxisObject = 3;
  Halvo::Tolv::NCChannel* channel = host.AddChannel(config);
  ChannelConfig plain;
  plain.variableTable = false;
  Halvo::Tolv::NCChannel* other = host.AddChannel(plain);
  EXPECT_EQ(host.Channel(1), other);
  EXPECT_EQ(host.Channel(2), nullptr);
  NoState noState;
  Halvo::Tolv::IControllerState* state = &noState;
  // Channel 0 is given the state as well, but its config says it has none, so GetControllerState
  // must answer null there and the state on channel 1.
  host.SetControllerState(0, state);
  host.SetControllerState(1, state);

  int32_t index = -1;
  double length = 0.0;
  EXPECT_EQ(channel->SetAxisValue(HostString("X"), 10.5, 2), 0);
  EXPECT_EQ(channel->SetAxisValue(HostString("Q"), 1.0, 2), 1);
  EXPECT_EQ(channel->GetAxisIndex(HostString("Z"), index), 0);
  EXPECT_EQ(index, 2);
  // Axis names are matched by case: "Z" has index 2 while "x" is unknown, which gives 1.
  EXPECT_EQ(channel->GetAxisIndex(HostString("x"), index), 1);
  EXPECT_EQ(channel->IsToolAxisZ(), 1);
  EXPECT_EQ(channel->GetToolLength(length), 0);
  EXPECT_EQ(length, 12.5);
  EXPECT_EQ(other->GetToolLength(length), 1);
  EXPECT_TRUE(channel->SetTransformationState(HostString("T1"), false, true));
  EXPECT_FALSE(channel->SetTransformationState(HostString("T2"), true, false));
  EXPECT_EQ(channel->GetControllerState(), nullptr);
  EXPECT_EQ(other->GetControllerState(), state);
  // This is the first plain object that the trace shows, so the second channel's context is p1 and
  // the first channel's is p2. The missing table is traced as null and uses up no number.
  EXPECT_EQ(other->GetProgramContext()->GetVariableTable(), nullptr);

  Halvo::Tolv::VariableTable* variables = channel->GetProgramContext()->GetVariableTable();
  ASSERT_NE(variables, nullptr);
  SmartPointer<NCVariable> variable;
  SmartPointer<INCValue> value;
  EXPECT_EQ(variables->FindVariable(HostString("#103"), &variable), 1);
  EXPECT_EQ(variables->FindVariable(HostString("#101"), &variable), 0);
  variable->GetVariableValue(&value);
  EXPECT_EQ(value->GetNumber(length), 0);
  EXPECT_EQ(variables->FindVariable(HostString("#102"), &variable), 0);
  // Emptied first, so that what the pointer holds after the call cannot be the value of #101. A
  // variable configured as null is found, with result 0, yet has no value object.
  value = nullptr;
  variable->GetVariableValue(&value);
  EXPECT_EQ(value.get(), nullptr);
  // Only the earlier host's channel declares the tool axis object's operations: the call is
  // made through a generic lambda, so that the later tree never instantiates it.
  [](auto* earlierChannel) {
    if constexpr (Halvo::Sim::kEarlierHost) {
      EXPECT_EQ(earlierChannel->CheckToolAxisObject(earlierChannel->GetToolAxisObject()), 3);
    }
  }(channel);
  variable = nullptr;

  Texts expected = {
      R"(NCChannel.SetAxisValue("X", 10.5, 2) = 0)",
      R"(NCChannel.SetAxisValue("Q", 1.0, 2) = 1)",
      R"(NCChannel.GetAxisIndex("Z") = 0 -> 2)",
      R"(NCChannel.GetAxisIndex("x") = 1)",
      "NCChannel.IsToolAxisZ() = 1",
      "NCChannel.GetToolLength() = 0 -> 12.5",
      "NCChannel.GetToolLength() = 1",
      R"(NCChannel.SetTransformationState("T1", false, true) = true)",
      R"(NCChannel.SetTransformationState("T2", true, false) = false)",
      "NCChannel.GetControllerState() = null",
      R"(NCChannel.GetControllerState() = "ControllerState")",
      // The plain objects are named when the trace first shows them, each channel's its own.
      "NCChannel.GetProgramContext() = p1",
      "ProgramContext.GetVariableTable() = null",
      "NCChannel.GetProgramContext() = p2",
      "ProgramContext.GetVariableTable() = p3",
      R"(VariableTable.FindVariable("#103") = 1)",
      R"(VariableTable.FindVariable("#101") = 0 -> o3)",
      "NCVariable[o3].GetVariableValue() -> o4",
      "INCValue[o4].GetNumber() = 0 -> 1.5",
      R"(VariableTable.FindVariable("#102") = 0 -> o5)",
      "NCVariable[o5].GetVariableValue()",
  };
  // The inner call gives the argument of the outer one, so its line comes first: 7 goes in and the
  // configured answer 3 comes out.
  if constexpr (Halvo::Sim::kEarlierHost) {
    expected.push_back("NCChannel.GetToolAxisObject() = 7");
    expected.push_back("NCChannel.CheckToolAxisObject(7) = 3");
  }
  EXPECT_EQ(host.CallTexts(), expected);
  EXPECT_EQ(host.IdOf(variables), "p3");
  EXPECT_EQ(host.IdOf(host.Provider()), "");
  EXPECT_TRUE(host.TakeAudit().HoldsNothing());
}

TEST(Channel, MethodEnvironment) {
  Host host;
  Halvo::Tolv::MethodEnvironment* environment = host.Environment();
  EXPECT_NE(environment->GetEnvironmentPointer(), nullptr);
  SmartPointer<INCObject> reference = environment->GetEnvironmentReference();
  EXPECT_EQ(host.KindOf(reference.get()), "INCObject");
  EXPECT_EQ(host.CallTexts(), (Texts{R"(MethodEnvironment.GetEnvironmentPointer() = "pointer")",
                                     "MethodEnvironment.GetEnvironmentReference() = o3"}));
  // The reference is still held by the test at this point and so counts as the caller's; the plain
  // pointer from GetEnvironmentPointer adds nothing.
  EXPECT_EQ(host.TakeAudit().Compact(), "INCObject o3 1");
}

}  // namespace
