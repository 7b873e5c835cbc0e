// The host-facing front end of both languages: ProgramParser implements the host's IProgramParser.
#pragma once

#include <velbrook.h>

namespace Halvo::TolvStandard {

using Halvo::Tolv::BlockTarget;
using Halvo::Tolv::FactoryProvider;
using Halvo::Tolv::HostString;
using Halvo::Tolv::INCObjectExpression;
using Halvo::Tolv::SmartPointer;

// No data of its own: everything a parse leaves behind lives in the process-wide parse context.
class ProgramParser final : public Halvo::Tolv::IProgramParser {
 public:
  int32_t ParseBlock(const HostString& text, BlockTarget* target, int32_t& errorCode,
                     HostString& errorMessage) override;
  int32_t ParseExpression(const HostString& text, FactoryProvider* provider,
                          SmartPointer<INCObjectExpression>& result, int32_t& errorCode,
                          HostString& errorMessage) override;
};

}  // namespace Halvo::TolvStandard
