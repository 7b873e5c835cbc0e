#include "scenario/report.h"

#include <charconv>
#include <vector>

#include <expression_operators.h>

namespace Halvo::Conformance {

using Halvo::Sim::TraceValue;
namespace BinaryOperator = Halvo::Tolv::BinaryOperator;
namespace UnaryOperator = Halvo::Tolv::UnaryOperator;

namespace {

// Reads the tree form (Const(Int(10)), Const(Real(2.5)), Const(String("a")), Var("R1"),
// Unary(X,OP), Binary(L,R,OP), Call("F",[...]), null, ?) and writes it in infix. An operand that
// is itself an operation is bracketed, so the tree's shape stays plain. The depth of a tree is the
// input's to decide, so neither pass recurses: the first reads the nodes in prefix order with an
// explicit stack of the operations still open (an operator code stands after the operands, and
// is written between them), the second writes them with another.
class InfixWriter {
 public:
  explicit InfixWriter(std::string_view tree) : tree_(tree) {}

  // The infix form, or the tree form unchanged when it holds something unexpected.
  std::string Write() {
    if (!Read() || at_ != tree_.size()) return std::string(tree_);
    std::string out;
    // The operations whose operands are being written, and how many of them are written.
    struct Open {
      const Item* item;
      int written;
    };
    std::vector<Open> open;
    for (const Item& item : items_) {
      const bool operand = !open.empty();
      switch (item.kind) {
        case Item::Kind::kUnary:
          out += Operator(item.text, true);
          open.push_back({&item, 0});
          continue;
        case Item::Kind::kBinary:
          if (operand) out += '(';
          open.push_back({&item, 0});
          continue;
        case Item::Kind::kLeaf:
          out += item.text;
          break;
      }
      // An operand written: the operations that it completes are closed.
      while (!open.empty()) {
        Open& last = open.back();
        if (last.item->kind == Item::Kind::kBinary && last.written++ == 0) {
          out += Operator(last.item->text, false);
          break;
        }
        const bool bracketed = last.item->kind == Item::Kind::kBinary && open.size() > 1;
        open.pop_back();
        if (bracketed) out += ')';
      }
    }
    return out;
  }

 private:
  // A node in prefix order: a leaf with its infix text, or an operation with its operator code.
  struct Item {
    enum class Kind : uint8_t { kLeaf, kUnary, kBinary };
    Kind kind;
    std::string_view text;
  };

  bool Eat(std::string_view word) {
    if (tree_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // A quoted string of the tree form, kept as written (with its quotes and escapes).
  bool Quoted(std::string_view& text) {
    if (at_ >= tree_.size() || tree_[at_] != '"') return false;
    std::size_t start = at_++;
    while (at_ < tree_.size() && tree_[at_] != '"') at_ += tree_[at_] == '\\' ? 2 : 1;
    if (at_ >= tree_.size()) return false;
    text = tree_.substr(start, ++at_ - start);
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

  // A leaf at at_, read into text; false for anything else.
  bool Leaf(std::string_view& text) {
    if (Eat("null")) {
      text = "null";
      return true;
    }
    if (Eat("?")) {
      text = "?";
      return true;
    }
    if (Eat("Var(")) {
      std::string_view name;
      if (!Quoted(name) || !Eat(")")) return false;
      // A parameter name as itself; anything unusual in its quoted form.
      std::string_view bare = name.substr(1, name.size() - 2);
      bool plain = !bare.empty() && bare.find_first_of("\\ ()+-*/\"") == std::string_view::npos;
      text = plain ? bare : name;
      return true;
    }
    if (Eat("Const(")) {
      if (Eat("Int(") || Eat("Real(")) {
        text = Atom();
        return Eat(")") && Eat(")");
      }
      if (Eat("String(")) return Quoted(text) && Eat(")") && Eat(")");
      if (Eat("null)")) {
        text = "null";
        return true;
      }
    }
    return false;  // a call or anything else: the tree form is shown as it is
  }

  // The nodes of the tree form into items_, in prefix order.
  bool Read() {
    // The operations still open, by their place in items_, and whether an operation's first
    // operand (of a binary one) is still to come.
    struct Pending {
      std::size_t item;
      bool first;
    };
    std::vector<Pending> open;
    while (true) {
      // A node starts here.
      const bool binary = Eat("Binary(");
      if (binary || Eat("Unary(")) {
        open.push_back({items_.size(), binary});
        items_.push_back({binary ? Item::Kind::kBinary : Item::Kind::kUnary, {}});
        continue;
      }
      std::string_view text;
      if (!Leaf(text)) return false;
      items_.push_back({Item::Kind::kLeaf, text});
      // A node ended here: the operations that it completes are read to their ends.
      while (true) {
        if (open.empty()) return true;
        if (!Eat(",")) return false;
        if (open.back().first) {
          open.back().first = false;
          break;  // the second operand comes next
        }
        items_[open.back().item].text = Atom();
        if (!Eat(")")) return false;
        open.pop_back();
      }
    }
  }

  std::string_view tree_;
  std::size_t at_ = 0;
  std::vector<Item> items_;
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

void PeopleReporter::Operation(const Json& event) {
  std::string line = "  =";
  std::string tree;
  bool first = true;
  for (const auto& item : event.items()) {
    const std::string& key = item.key();
    if (key == "op" || key == "name") continue;  // both are in the title
    if (key == "tree") {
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
