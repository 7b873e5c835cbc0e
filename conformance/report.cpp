/*
 * Writes what a run reported to out_, either as one JSON value per line for tools or as indented
 * text for people. The JSON side passes its values through WriteLine. The text side flattens
 * values with Plain, which turns JSON strings back into the bytes they stand for. An expression
 * tree then goes to InfixWriter, a recursive reader that moves one position through the tree text
 * and rebuilds it as infix; when any part does not fit, the tree text is printed unchanged.
 */
#include "report.h"

#include <charconv>

#include <expression_operators.h>

namespace Halvo::Conformance {

using Halvo::Sim::TraceValue;
namespace BinaryOperator = Halvo::Tolv::BinaryOperator;
namespace UnaryOperator = Halvo::Tolv::UnaryOperator;

namespace {

// Reads the tree form (Const(Int(10)), Const(Real(2.5)), Const(String("a")), Var("R1"),
// Unary(X,OP), Binary(L,R,OP), Call("F",[...]), null, ?) and writes it in infix. An operand that
// is itself an operation is bracketed, so the tree's shape stays plain.
class InfixWriter {
 public:
  // Only a view is kept, so the tree text must outlive the writer.
  explicit InfixWriter(std::string_view tree) : tree_(tree) {}

  // The infix form, or the tree form unchanged when it holds something unexpected.
  std::string Write() {
    std::string out;
    // Text left over after a complete node counts as unexpected too. The half-written out is then
    // dropped, so the two forms never mix.
    if (!Node(out, false) || at_ != tree_.size()) return std::string(tree_);
    return out;
  }

 private:
  bool Eat(std::string_view word) {
    if (tree_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // A quoted string of the tree form, kept as written (with its quotes and escapes).
  bool Quoted(std::string& out) {
    if (at_ >= tree_.size() || tree_[at_] != '"') return false;
    std::size_t start = at_++;
    while (at_ < tree_.size() && tree_[at_] != '"') at_ += tree_[at_] == '\\' ? 2 : 1;
    // A backslash as the last character has moved at_ one past the end, where the substr in Eat
    // would throw. A false from here must therefore end the whole read, as it does in Node.
    if (at_ >= tree_.size()) return false;
    out += tree_.substr(start, ++at_ - start);
    return true;
  }

  // Up to the next ',' or ')': a number.
  std::string_view Atom() {
    std::size_t start = at_;
    while (at_ < tree_.size() && tree_[at_] != ',' && tree_[at_] != ')') ++at_;
    return tree_.substr(start, at_ - start);
  }

  // The operator codes of the host's factories, named; an unknown code stays visible as a number.
  static std::string Operator(std::string_view code, bool unary) {
    // from_chars leaves op untouched when code does not start with a number, so it stays -1.
    int op = -1;
    std::from_chars(code.data(), code.data() + code.size(), op);
    if (unary) return op == UnaryOperator::kNegate ? "-" : "op" + std::string(code) + " ";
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
        return " op" + std::string(code) + " ";
    }
  }

  // operand says that the node sits under another operation; only a binary node acts on it, by
  // adding brackets. Precedence is not weighed: a sum inside a product gives (R1 + 2) * 3, and a
  // product inside a sum gives R1 + (2 * 3). A false may leave out partly written.
  bool Node(std::string& out, bool operand) {
    if (Eat("null")) {
      out += "null";
      return true;
    }
    if (Eat("?")) {
      out += "?";
      return true;
    }
    if (Eat("Var(")) {
      std::string name;
      if (!Quoted(name) || !Eat(")")) return false;
      // A parameter name as itself; anything unusual in its quoted form.
      std::string_view bare = std::string_view(name).substr(1, name.size() - 2);
      bool plain = !bare.empty() && bare.find_first_of("\\ ()+-*/\"") == std::string_view::npos;
      out += plain ? std::string(bare) : name;
      return true;
    }
    if (Eat("Const(")) {
      if (Eat("Int(") || Eat("Real(")) {
        out += Atom();
        // The first bracket closes Int( or Real(, the second closes Const(.
        return Eat(")") && Eat(")");
      }
      if (Eat("String(")) return Quoted(out) && Eat(")") && Eat(")");
      if (Eat("null)")) {
        out += "null";
        return true;
      }
      return false;
    }
    if (Eat("Unary(")) {
      std::string inner;
      if (!Node(inner, true) || !Eat(",")) return false;
      std::string_view code = Atom();
      if (!Eat(")")) return false;
      // inner was read as an operand, so a negated sum comes out as -(R1 + 2).
      out += Operator(code, true) + inner;
      return true;
    }
    if (Eat("Binary(")) {
      std::string left, right;
      if (!Node(left, true) || !Eat(",") || !Node(right, true) || !Eat(",")) return false;
      std::string_view code = Atom();
      if (!Eat(")")) return false;
      std::string text = left + Operator(code, false) + right;
      out += operand ? "(" + text + ")" : text;
      return true;
    }
    return false;  // a call or anything else: the tree form is shown as it is
  }

  std::string_view tree_;
  std::size_t at_ = 0;
};

}  // namespace

std::string InfixTree(std::string_view tree) {
  return InfixWriter(tree).Write();
}

std::string Quote(std::string_view bytes) {
  return TraceValue::String(bytes).Compact();
}

std::string Plain(const Json& value, bool quoteStrings) {
  switch (value.type()) {
    case Json::value_t::string: {
      std::string bytes;
      // Undoes the mapping of StringJson, which stores each byte as one code point: U+00E9 comes
      // back as the single byte 0xE9.
      BytesOfString(value.get_ref<const std::string&>(), bytes, nullptr);
      return quoteStrings ? Quote(bytes) : bytes;
    }
    case Json::value_t::number_float:
      return Halvo::Sim::TraceDouble(value.get<double>());
    case Json::value_t::object:
      if (value.size() == 1 && value.contains("ref")) return value["ref"].get<std::string>();
      return value.dump();
    case Json::value_t::array: {
      std::string text;
      for (const Json& element : value) {
        if (!text.empty()) text += ", ";
        // Nested arrays lose their brackets, so [1,[2,3]] becomes 1, 2, 3. Strings inside an array
        // stay unquoted whatever quoteStrings says.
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

// The ret value is printed without its key: an event with only op, name and a ret of 1 becomes "
// = 1". The tree is held back for a line of its own after the other fields.
void PeopleReporter::Operation(const Json& event) {
  std::string line = "  =";
  std::string tree;
  bool first = true;
  for (const auto& item : event.items()) {
    const std::string& key = item.key();
    if (key == "op" || key == "name") continue;  // both are in the title
    if (key == "tree") {
      // No quotes may be added here, since InfixWriter expects the first character to begin a
      // node.
      tree = InfixTree(Plain(item.value(), false));
      continue;
    }
    line += first ? " " : ", ";
    first = false;
    if (key != "ret") line += key + " ";
    line += Plain(item.value());
  }
  std::fprintf(out_, "%s\n", line.c_str());
  if (!tree.empty()) std::fprintf(out_, "  tree %s\n", tree.c_str());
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
