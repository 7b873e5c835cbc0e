/*
 * Renders the events of a run, either as JSON lines or as text for people. JsonReporter writes
 * each event straight away. PeopleReporter prints titles, calls and audits directly, but the tree
 * takes two steps: Tree turns it into infix while it is alive, and the next Operation prints that
 * text in place of the event's tree form. InfixForm builds the infix text during the host's walk,
 * and InfixTree falls back to the host's tree form when the walk meets something that infix cannot
 * show.
 */
#include "scenario/report.h"

#include <vector>

#include <expression_operators.h>

namespace Halvo::Conformance {

using Halvo::Sim::HostNode;
using Halvo::Sim::TraceValue;
namespace BinaryOperator = Halvo::Tolv::BinaryOperator;
namespace UnaryOperator = Halvo::Tolv::UnaryOperator;

namespace {

// The operator codes of the host's factories, named; an unknown code stays visible as a number.
std::string Operator(int32_t op, bool unary) {
  const std::string code = std::to_string(op);
  // An unknown unary code 7 becomes "op7 ", with a space to part it from its operand; the binary
  // form has a space on both sides.
  if (unary) return op == UnaryOperator::kNegate ? "-" : "op" + code + " ";
  switch (op) {
    case BinaryOperator::kAdd:
      return " + ";
    case BinaryOperator::kSubtract:
      return " - ";
    case BinaryOperator::kMultiply:
      return " * ";
    case BinaryOperator::kDivide:
      return " / ";
    default:
      return " op" + code + " ";
  }
}

// The infix form, written as the walk hands out the nodes. An operand that is itself a binary
// operation is bracketed, so the tree's shape stays plain. A call, or a constant whose value is
// unknown, has no infix form: then the whole tree is shown in the tree form.
class InfixForm final : public Halvo::Sim::TreeVisitor {
 public:
  std::string out;
  bool whole = true;

  // An absent operand has a place in infix even when unknown, so whole stays true here, unlike for
  // an unknown constant.
  void Absent(bool unknown) override { out += unknown ? "?" : "null"; }
  void Constant(const HostNode&, const Halvo::Sim::HostValueData* value, bool unknown) override {
    if (unknown) {
      whole = false;
    } else if (!value) {
      out += "null";
    } else {
      switch (value->kind) {
        case Halvo::Sim::ValueKind::kInteger:
          out += std::to_string(value->integer);
          break;
        case Halvo::Sim::ValueKind::kReal:
          out += Halvo::Sim::TraceDouble(value->real);
          break;
        case Halvo::Sim::ValueKind::kString:
          out += Halvo::Sim::QuoteTraceString(value->Text());
          break;
      }
    }
  }
  // A parameter name as itself; anything unusual in its quoted form.
  void Variable(const HostNode& node) override {
    // The quoted form always has its two quotes, so cutting one character from each end is in
    // range even for an empty name. A byte that needed an escape shows as a backslash, which the
    // test below rejects: R1 is written bare, while a name with a space or an operator sign keeps
    // its quotes.
    const std::string quoted = Halvo::Sim::QuoteTraceString(node.name);
    const std::string_view bare = std::string_view(quoted).substr(1, quoted.size() - 2);
    const bool plain = !bare.empty() && bare.find_first_of("\\ ()+-*/\"") == std::string_view::npos;
    out += plain ? std::string(bare) : quoted;
  }
  void Open(const HostNode& node) override {
    switch (node.kind) {
      case Halvo::Sim::ExpressionKind::kUnary:
        out += Operator(node.op, true);
        break;
      case Halvo::Sim::ExpressionKind::kBinary:
        // Tested before open_ is raised, and in Close after it is lowered, so both see the same
        // depth and the brackets pair up. In (R1 / R2) - 3.0 the outer operation sees 0 and gets
        // none, the inner one sees 1 and gets both.
        if (open_ > 0) out += '(';
        break;
      default:
        whole = false;
        break;
    }
    ++open_;
  }
  void Between(const HostNode& node, int32_t operand) override {
    if (node.kind == Halvo::Sim::ExpressionKind::kBinary && operand == 1)
      out += Operator(node.op, false);
  }
  void Close(const HostNode& node) override {
    --open_;
    if (node.kind == Halvo::Sim::ExpressionKind::kBinary && open_ > 0) out += ')';
  }

 private:
  int open_ = 0;  // the operations whose operands are being written
};

}  // namespace

std::string InfixTree(const Halvo::Sim::Host& host, const Halvo::Tolv::INCObjectExpression* root) {
  InfixForm form;
  host.WalkTree(root, form);
  // Whether infix suffices is known only after the full walk; text collected up to then is dropped
  // if it does not.
  return form.whole ? std::move(form.out) : host.Tree(root);
}

std::string Quote(std::string_view bytes) {
  return TraceValue::String(bytes).Compact();
}

std::string Plain(const Json& value, bool quoteStrings) {
  switch (value.type()) {
    case Json::value_t::string: {
      // Event strings hold one code point per host byte, so they are turned back into bytes before
      // quoting. Byte 0xE4, stored as U+00E4, takes two bytes in UTF-8 and would otherwise be
      // shown as two.
      std::string bytes;
      BytesOfString(value.get_ref<const std::string&>(), bytes, nullptr);
      return quoteStrings ? Quote(bytes) : bytes;
    }
    case Json::value_t::number_float:
      return Halvo::Sim::TraceDouble(value.get<double>());
    case Json::value_t::object:
      // Only an object whose sole member is "ref" shortens to its ID: {"ref": "o2"} becomes o2.
      if (value.size() == 1 && value.contains("ref")) return value["ref"].get<std::string>();
      return value.dump();
    case Json::value_t::array: {
      std::string text;
      for (const Json& element : value) {
        if (!text.empty()) text += ", ";
        // Elements are written without quotes: ["(host)", null, "ProgramParser"] gives (host),
        // null, ProgramParser.
        text += Plain(element, false);
      }
      return text;
    }
    default:
      return value.dump();
  }
}

void JsonReporter::Line(const Json& value) {
  std::string line = WriteLine(value);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out_);
}

void JsonReporter::Calls(const std::vector<Halvo::Sim::CallEvent>& calls) {
  for (const auto& call : calls) Line(CallJson(call));
}

void JsonReporter::Operation(const Json& event) {
  Line(event);
}

void JsonReporter::Audit(const Halvo::Sim::Audit& audit) {
  Line(AuditJson(audit));
}

void PeopleReporter::Begin(const std::string& title) {
  std::fprintf(out_, "> %s\n", title.c_str());
}

void PeopleReporter::Calls(const std::vector<Halvo::Sim::CallEvent>& calls) {
  for (const auto& call : calls) std::fprintf(out_, "  %s\n", call.Compact().c_str());
}

void PeopleReporter::Tree(const Halvo::Sim::Host& host,
                          const Halvo::Tolv::INCObjectExpression* root) {
  // Rendered now because ParseExpression releases the root before Finish calls Operation.
  infix_ = InfixTree(host, root);
}

void PeopleReporter::Operation(const Json& event) {
  std::string line = "  =";
  std::string tree;
  bool first = true;
  for (const auto& item : event.items()) {
    const std::string& key = item.key();
    if (key == "op" || key == "name") continue;  // both are in the title
    if (key == "tree") {
      // The event's own tree text is skipped in favour of the stored infix, which gets a line of
      // its own after the results.
      tree = std::move(infix_);
      continue;
    }
    line += first ? " " : ", ";
    first = false;
    // The result stands without its key, directly after the equals sign: ret 2 and errorCode 0
    // give "= 2, errorCode 0".
    if (key != "ret") line += key + " ";
    line += Plain(item.value());
  }
  std::fprintf(out_, "%s\n", line.c_str());
  if (!tree.empty()) std::fprintf(out_, "  tree %s\n", tree.c_str());
  // A moved-from string has no guaranteed content, so it is emptied explicitly before the next
  // operation.
  infix_.clear();
}

void PeopleReporter::Audit(const Halvo::Sim::Audit& audit) {
  if (audit.held.empty()) {
    std::fprintf(out_, "  held: nothing\n");
  } else {
    std::string line = "  held:";
    bool first = true;
    for (const auto& entry : audit.held) {
      line += first ? " " : ", ";
      first = false;
      line += entry.kind + " " + entry.id + " " + std::to_string(entry.count);
    }
    std::fprintf(out_, "%s\n", line.c_str());
  }
  for (const std::string& fault : audit.faults)
    std::fprintf(out_, "  AUDIT FAULT: %s\n", fault.c_str());
}

}  // namespace Halvo::Conformance
