// The page's scripts and style, made into the library by the build (preview/page/embed.cmake):
// three.js and its orbit controls from Debian's libjs-three with their licence notice, and the
// page's own script and style from preview/page/. Each is NUL-terminated (bytes, UTF-8 text); Size
// leaves the NUL out.
#pragma once

#include <cstddef>

namespace Halvo::Preview::PageAssets {

extern const unsigned char kThreeLicence[];  // the notice that goes with three.js
extern const std::size_t kThreeLicenceSize;
extern const unsigned char kThree[];
extern const std::size_t kThreeSize;
extern const unsigned char kOrbitControls[];
extern const std::size_t kOrbitControlsSize;
extern const unsigned char kPageScript[];
extern const std::size_t kPageScriptSize;
extern const unsigned char kPageStyle[];
extern const std::size_t kPageStyleSize;

}  // namespace Halvo::Preview::PageAssets
