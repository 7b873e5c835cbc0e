// The block target operations that one host generation alone declares, as a base of program's
// target. The later host's target declares none beyond those of both generations.
#pragma once

#include <velbrook.h>

namespace Halvo::Conformance {

template <class Target>
class GenerationTarget : public Halvo::Tolv::BlockTarget {
 public:
  // The later host has no directive to hand on; no block of the later language reports one.
  static void ForwardDirective(Halvo::Tolv::BlockTarget&, const Halvo::Tolv::HostString&,
                               Halvo::Tolv::SmartPointer<Halvo::Tolv::ArgumentExpressionList>) {}

 protected:
  ~GenerationTarget() = default;
};

}  // namespace Halvo::Conformance
