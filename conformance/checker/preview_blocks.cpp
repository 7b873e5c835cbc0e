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

void PreviewBlocks::Word(std::string_view name, const ArgumentExpressionList* arguments,
                         bool directive) {
  Preview::Item item;
  item.kind = directive ? Preview::Item::Kind::kDirective : Preview::Item::Kind::kWord;
  item.name = std::string(name);
  if (arguments) item.value = ValueOf(*arguments);
  block_.items.push_back(std::move(item));
}

void PreviewBlocks::Rejected(const std::string& file, const LineOutcome& line) {
  std::string diagnostic =
      FormatDiagnostic(file, line.number, line.column, line.text, line.message, line.note);
  if (!diagnostic.empty() && diagnostic.back() == '\n') diagnostic.pop_back();
  block_.accepted = false;
  block_.diagnostic = std::move(diagnostic);
  Run(line);
}

void PreviewBlocks::Run(const LineOutcome& line) {
  block_.line = line.number;
  block_.text = line.text;
  evaluator_->Run(block_);
  // The next block starts empty, in the room of this one's items and nodes.
  std::vector<Preview::Item> items = std::move(block_.items);
  std::vector<Preview::Node> nodes = std::move(block_.nodes);
  items.clear();
  nodes.clear();
  block_ = {};
  block_.items = std::move(items);
  block_.nodes = std::move(nodes);
}

int PreviewBlocks::NewNode(Preview::Node node) {
  block_.nodes.push_back(std::move(node));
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

// The plain form of a core node and its children, each after its operands and the left operand's
// nodes before the right one's. The tree is walked with a stack of its own, so its depth is
// bounded by memory alone. The nodes are alive only during the report (the core reuses their
// memory), so nothing is kept of them.
int PreviewBlocks::NodeOf(const INCObjectExpression* expression) {
  using Kind = Preview::Node::Kind;
  using Halvo::Sim::ExpressionKind;
  walk_.clear();
  made_.clear();
  walk_.push_back({expression, false});
  while (!walk_.empty()) {
    Walk& at = walk_.back();
    const Halvo::Sim::HostNode* node =
        at.expression ? Halvo::Sim::AsHostNode(at.expression) : nullptr;
    bool hasOperands =
        node && (node->kind == ExpressionKind::kUnary || node->kind == ExpressionKind::kBinary);
    if (hasOperands && !at.operandsDone) {
      at.operandsDone = true;
      // The right operand below the left one, so that the left one is walked first.
      if (node->kind == ExpressionKind::kBinary) walk_.push_back({node->Right(), false});
      walk_.push_back({node->Left(), false});
      continue;
    }
    walk_.pop_back();
    Preview::Node plain;
    if (node) {
      switch (node->kind) {
        case ExpressionKind::kConstant: {
          const Halvo::Sim::HostValueData* value =
              node->Value() ? Halvo::Sim::AsHostValue(node->Value()) : nullptr;
          if (value && value->kind == Halvo::Sim::ValueKind::kInteger) {
            plain.kind = Kind::kInteger;
            plain.number = static_cast<double>(value->integer);
          } else if (value && value->kind == Halvo::Sim::ValueKind::kReal) {
            plain.kind = Kind::kReal;
            plain.number = value->real;
          }
          break;
        }
        case ExpressionKind::kVariable:
          plain.kind = Kind::kVariable;
          plain.name = node->name;
          break;
        case ExpressionKind::kUnary:
          plain.kind = Kind::kUnary;
          plain.op = node->op;
          plain.left = made_.back();
          made_.pop_back();
          break;
        case ExpressionKind::kBinary:
          plain.kind = Kind::kBinary;
          plain.op = node->op;
          plain.right = made_.back();
          made_.pop_back();
          plain.left = made_.back();
          made_.pop_back();
          break;
        case ExpressionKind::kCall:
          break;
      }
    }
    made_.push_back(NewNode(std::move(plain)));
  }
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
