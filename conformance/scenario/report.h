// Where the events of a run go: JSON lines for programs, a compact readable form for people.
// The runner builds every operation event once, as JSON; the people's form is rendered from it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "scenario/json_lines.h"
#include "sim.h"

namespace Halvo::Conformance {

class Reporter {
 public:
  virtual ~Reporter() = default;
  // An operation is about to run; the title names it and its input (for people only).
  virtual void Begin(const std::string& title) = 0;
  // The calls that the plug-in made into host objects during the operation, in order.
  virtual void Calls(const std::vector<Halvo::Sim::CallEvent>& calls) = 0;
  // The expression tree of the operation about to be reported, while it is alive: the event
  // holds it in the tree form, the people's form walks it itself.
  virtual void Tree(const Halvo::Sim::Host&, const Halvo::Tolv::INCObjectExpression*) {}
  // The operation event, {"op": ...}.
  virtual void Operation(const Json& event) = 0;
  virtual void Audit(const Halvo::Sim::Audit& audit) = 0;
};

// One JSON object a line: call events, the operation event, the audit event.
class JsonReporter final : public Reporter {
 public:
  explicit JsonReporter(std::FILE* out) : out_(out) {}
  void Begin(const std::string&) override {}
  void Calls(const std::vector<Halvo::Sim::CallEvent>& calls) override;
  void Operation(const Json& event) override;
  void Audit(const Halvo::Sim::Audit& audit) override;

 private:
  void Line(const Json& value);
  std::FILE* out_;
};

// > ParseBlock "G1 X"
//   BlockTarget.AddCommand("G1", null, true)
//   = 2, errorCode 0, errorMessage "Parse error after reading 'G1 X'."
//   held: ValueFactory o2 1, ExpressionFactory o3 1
class PeopleReporter final : public Reporter {
 public:
  explicit PeopleReporter(std::FILE* out) : out_(out) {}
  void Begin(const std::string& title) override;
  void Calls(const std::vector<Halvo::Sim::CallEvent>& calls) override;
  // Written in infix (InfixTree) after the event's line.
  void Tree(const Halvo::Sim::Host& host, const Halvo::Tolv::INCObjectExpression* root) override;
  void Operation(const Json& event) override;
  void Audit(const Halvo::Sim::Audit& audit) override;

 private:
  std::FILE* out_;
  std::string infix_;  // of the tree that the next event holds
};

// A host string for people: in double quotes, with C-style escapes for bytes outside 0x20-0x7E.
std::string Quote(std::string_view bytes);
// A JSON value of an event for people: strings quoted (or plain where quoting adds nothing),
// refs as their ID, doubles as the trace writes them.
std::string Plain(const Json& value, bool quoteStrings = true);
// An expression tree, Binary(Binary(Var("R1"),Var("R2"),3),Const(Real(3.0)),1) in the tree form,
// written in infix for people: (R1 / R2) - 3.0; as the records of the host know it. A tree with
// a call, or with a constant whose value is unknown, is written in the tree form.
std::string InfixTree(const Halvo::Sim::Host& host, const Halvo::Tolv::INCObjectExpression* root);

}  // namespace Halvo::Conformance
