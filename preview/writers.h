// The three outputs of a preview: the picture (SVG), one page with the picture and the summary
// table (HTML), and JSON lines for tools and tests.
#pragma once

#include <cstdio>
#include <string>

#include "evaluate.h"

namespace Halvo::Preview {

// Size of the whole picture in SVG user units, which are CSS pixels on a page.
constexpr int kPictureWidth = 1200;
constexpr int kPictureHeight = 780;

// A self-contained SVG: the XY view large, XZ and YZ beside it, feed moves solid, rapid moves
// dashed, each view with its axes' ranges and a scale bar. Each view's group carries its mapping
// from program units to picture pixels: data-scale S and data-origin "OX OY", so that a point
// (u, v) of the view is drawn at (OX + S u, OY - S v).
std::string WriteSvg(const Preview& preview);
// One page: the SVG at its top-left corner, then the summary, the codes and tools used, every
// warning and every rejected line, each linking to a listing of the lines that they name.
std::string WriteHtml(const Preview& preview);
// One JSON object a line: {"move": KIND, ...}, {"warning": KIND, ...}, {"rejected": LINE, ...} in
// the order of their lines, then {"summary": {...}}.
void WriteJsonLines(const Preview& preview, std::FILE* out);

}  // namespace Halvo::Preview
