// Placeholder until the parser lands: every text is refused.
#include "parser/program_parser.h"

namespace Halvo::TolvStandard {

int32_t ProgramParser::ParseBlock(const HostString&, BlockTarget*, int32_t&, HostString&) {
  return 2;
}

int32_t ProgramParser::ParseExpression(const HostString&, FactoryProvider*,
                                       SmartPointer<INCObjectExpression>&, int32_t&,
                                       HostString&) {
  return 2;
}

}  // namespace Halvo::TolvStandard
