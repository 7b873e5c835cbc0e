#include "checker/preview_blocks.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <core.h>
#include <host_text.h>
#include <text_forms.h>

#include "checker/diagnostics.h"
#include "checker/summary.h"

namespace Halvo::Conformance {

namespace {

using Halvo::Tolv::Standin::HostText;
namespace Preview = Halvo::Preview;

}  // namespace

void PreviewBlocks::Start(Preview::Evaluator& evaluator) {
  evaluator_ = &evaluator;
  block_ = {};
}

void PreviewBlocks::Assignment(const INCObjectExpression* parameter,
                               const INCObjectExpression* value) {
  Preview::Item item;
  item.kind = Preview::Item::Kind::kAssignment;
  item.parameter = NodeOf(parameter);
  item.value = NodeOf(value);
  block_.items.push_back(std::move(item));
}

// Made in place, in the room of the block before: the nodes go to their own list, so the item
// stays where it is while its value is made.
void PreviewBlocks::Word(std::string_view name, const ArgumentExpressionList* arguments,
                         bool directive) {
  Preview::Item& item = block_.items.emplace_back();
  item.kind = directive ? Preview::Item::Kind::kDirective : Preview::Item::Kind::kWord;
  // A word's name is a letter or a code of a few digits, within the string's own room: a
  // character at a time stays inline, where a copy would go through the library's general one.
  for (char c : name) item.name.push_back(c);
  if (arguments) item.value = ValueOf(*arguments);
}

void PreviewBlocks::Rejected(const std::string& file, const LineOutcome& line) {
  // Written in the room of the diagnostic of the block before.
  std::string& diagnostic = block_.diagnostic;
  AppendDiagnostic(diagnostic, file, line.number, line.column, line.text, line.message, line.note);
  if (!diagnostic.empty() && diagnostic.back() == '\n') diagnostic.pop_back();
  block_.accepted = false;
  Run(line);
}

void PreviewBlocks::Run(const LineOutcome& line) {
  block_.line = line.number;
  block_.text = line.text;
  evaluator_->Run(block_);
  block_.Clear();  // the next block starts empty, in the room of this one
}

int PreviewBlocks::NewNode(Preview::Node node) {
  block_.nodes.push_back(std::move(node));
  return static_cast<int>(block_.nodes.size()) - 1;
}

// The plain form of a constant, made in place: its number, or an unknown node for a string or for
// what is no value of the core (null).
int PreviewBlocks::NewConstant(const Halvo::Sim::HostValueData* value) {
  Preview::Node& plain = block_.nodes.emplace_back();
  if (value && value->kind == Halvo::Sim::ValueKind::kInteger) {
    plain.kind = Preview::Node::Kind::kInteger;
    plain.number = static_cast<double>(value->integer);
  } else if (value && value->kind == Halvo::Sim::ValueKind::kReal) {
    plain.kind = Preview::Node::Kind::kReal;
    plain.number = value->real;
  }
  return static_cast<int>(block_.nodes.size()) - 1;
}

// The node of the last argument named "Value" of a word's list.
int PreviewBlocks::ValueOf(const ArgumentExpressionList& arguments) {
  const INCObjectExpression* value = nullptr;
  bool found = false;
  for (int32_t i = 0; i < arguments.GetArgumentCount(); ++i) {
    if (HostText::ViewOf(arguments.GetArgumentName(i)) == "Value") {
      value = arguments.GetArgumentExpression(i);
      found = true;
    }
  }
  return found ? NodeOf(value) : NewNode({});
}

// The plain form of a core node and its children, made as the core's tree walk hands them out:
// each after its operands, the left operand's nodes before the right one's. A call is one node
// that the evaluator does not know, its arguments passed over; so is a constant of a string, and
// anything that is no node of the core.
class PreviewBlocks::NodeMaker final : public Halvo::Sim::TreeVisitor {
 public:
  explicit NodeMaker(PreviewBlocks& blocks) : blocks_(blocks) {}

  void Absent(bool) override { Leaf({}); }
  void Constant(const Halvo::Sim::HostNode&, const Halvo::Sim::HostValueData* value,
                bool) override {
    if (calls_ == 0) blocks_.made_.push_back(blocks_.NewConstant(value));
  }
  void Variable(const Halvo::Sim::HostNode& node) override {
    Preview::Node plain;
    plain.kind = Preview::Node::Kind::kVariable;
    plain.name = node.name;
    Leaf(std::move(plain));
  }
  void Open(const Halvo::Sim::HostNode& node) override {
    if (calls_ > 0 || node.kind == Halvo::Sim::ExpressionKind::kCall) ++calls_;
  }
  void Between(const Halvo::Sim::HostNode&, int32_t) override {}
  void Close(const Halvo::Sim::HostNode& node) override {
    std::vector<int>& made = blocks_.made_;
    if (calls_ > 0) {
      if (--calls_ == 0) made.push_back(blocks_.NewNode({}));
      return;
    }
    Preview::Node plain;
    plain.op = node.op;
    if (node.kind == Halvo::Sim::ExpressionKind::kBinary) {
      plain.kind = Preview::Node::Kind::kBinary;
      plain.right = made.back();
      made.pop_back();
    } else {
      plain.kind = Preview::Node::Kind::kUnary;
    }
    plain.left = made.back();
    made.pop_back();
    made.push_back(blocks_.NewNode(std::move(plain)));
  }

 private:
  void Leaf(Preview::Node plain) {
    if (calls_ == 0) blocks_.made_.push_back(blocks_.NewNode(std::move(plain)));
  }

  PreviewBlocks& blocks_;
  int calls_ = 0;  // the calls open around the walk's place: their arguments are passed over
};

// The nodes are alive only during the report (the core reuses their memory), so nothing is kept
// of them.
int PreviewBlocks::NodeOf(const INCObjectExpression* expression) {
  // A constant, what most words hold, is a leaf that the walk would hand out alone: made here
  // from its value as the walk's visitor makes it.
  if (const Halvo::Sim::HostNode* node = Halvo::Sim::AsHostNode(expression);
      node && node->kind == Halvo::Sim::ExpressionKind::kConstant) {
    const Halvo::Tolv::INCValue* value = node->Value();
    return NewConstant(value ? Halvo::Sim::AsHostValue(value) : nullptr);
  }
  made_.clear();
  NodeMaker maker(*this);
  walk_.Walk(expression, maker);
  return made_.back();
}

PreviewTeller::PreviewTeller(const std::string& file) : file_(Halvo::Sim::Escaped(file)) {}

void PreviewTeller::Warned(const Preview::Warning& warning) {
  for (Kind& kind : kinds_) {
    if (kind.kind == warning.kind) {
      ++kind.count;
      return;
    }
  }
  kinds_.push_back({warning.kind, warning.line, 1});
  std::fflush(stdout);
  std::fprintf(stderr, "%s:%lld: warning: %s\n", file_.c_str(),
               static_cast<long long>(warning.line), Halvo::Sim::Escaped(warning.message).c_str());
}

void PreviewTeller::Refused(const Preview::Rejected& rejected) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", rejected.diagnostic.c_str());
}

void PreviewTeller::Tell(const Preview::Preview& preview) {
  const Preview::Summary& s = preview.summary;
  std::fflush(stdout);
  for (const Kind& kind : kinds_)
    if (kind.count > 1)
      std::fprintf(stderr, "%s: %s: %s, the first at line %lld (--json lists each)\n",
                   file_.c_str(), Halvo::Sim::Escaped(kind.kind).c_str(),
                   Count(kind.count, "warning", "warnings").c_str(),
                   static_cast<long long>(kind.firstLine));
  std::fflush(stderr);
  std::printf(
      "%s: %s, %lld accepted, %lld rejected; %s, %lld rapid; feed length %.3f, rapid "
      "length %.3f, feed time %.2f min; %s\n",
      file_.c_str(), Count(s.blocks, "block", "blocks").c_str(), static_cast<long long>(s.accepted),
      static_cast<long long>(s.rejected), Count(s.feedMoves, "feed move", "feed moves").c_str(),
      static_cast<long long>(s.rapidMoves), s.feedLength, s.rapidLength, s.feedMinutes,
      Count(s.warnings, "warning", "warnings").c_str());
}

}  // namespace Halvo::Conformance
