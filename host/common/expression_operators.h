// The operator codes that the host's ExpressionFactory takes: CreateBinary's and CreateUnary's
// `op` argument. Named here once, for the plug-in's grammars and for host-side programs that
// print or check expression trees.
#pragma once

#include <cstdint>

namespace Halvo::Tolv {

namespace BinaryOperator {
inline constexpr int32_t kAdd = 0;
inline constexpr int32_t kSubtract = 1;
inline constexpr int32_t kMultiply = 2;
inline constexpr int32_t kDivide = 3;
}  // namespace BinaryOperator

namespace UnaryOperator {
inline constexpr int32_t kNegate = 0;
}  // namespace UnaryOperator

}  // namespace Halvo::Tolv
