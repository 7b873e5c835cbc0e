// The library's version, readable without loading it: `strings libkestrin.so` shows the line
// "kestrin X.Y.Z". Nothing refers to the text; it is kept for that reader alone and adds no
// dynamic symbol.
#ifndef KESTRIN_VERSION
#error "the build defines KESTRIN_VERSION"
#endif

namespace Halvo::TolvStandard {
namespace {

[[gnu::used]] constexpr char kVersionText[] = "kestrin " KESTRIN_VERSION;

}  // namespace
}  // namespace Halvo::TolvStandard
