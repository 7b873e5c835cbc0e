// The block target operations that one host generation alone declares, as a base of program's
// target. The earlier host's target declares AddDirective, which reports the language directive;
// the target handles it in its Directive.
#pragma once

#include <utility>

#include <velbrook.h>

namespace Halvo::Conformance {

template <class Target>
class GenerationTarget : public Halvo::Tolv::BlockTarget {
 public:
  void AddDirective(
      const Halvo::Tolv::HostString& name,
      Halvo::Tolv::SmartPointer<Halvo::Tolv::ArgumentExpressionList> arguments) override {
    static_cast<Target*>(this)->Directive(name, std::move(arguments));
  }
  // Hands the directive on to another target (the traced host's).
  static void ForwardDirective(
      Halvo::Tolv::BlockTarget& target, const Halvo::Tolv::HostString& name,
      Halvo::Tolv::SmartPointer<Halvo::Tolv::ArgumentExpressionList> arguments) {
    target.AddDirective(name, std::move(arguments));
  }

 protected:
  ~GenerationTarget() = default;
};

}  // namespace Halvo::Conformance
