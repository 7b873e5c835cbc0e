// Pages of the preview for the browser test that kestrin-host cannot make yet: programs of blocks
// built by hand, with a Stock filled by hand in each of its shapes, and a lathe program's layout.
//
//   preview-page-fixture DIR
//
// writes DIR/stock-top.html (a pocket 20 x 10, 2 deep, its path and a heightmap with the pocket
// cut), DIR/stock-cylinder.html (a cylinder of radius 10 about X from X0 to X30, a groove of
// radius 8 from X10 to X20) and DIR/lathe.html (a lathe program in radii: X10 from Z0 to Z-20, a
// turned profile of radius 10 there and 6 beyond it, to Z-30).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "evaluate.h"
#include "hand_blocks.h"
#include "page.h"
#include "stock.h"
#include "writers.h"

namespace {

namespace Preview = Halvo::Preview;

using Preview::Testing::BlockOf;

bool WritePage(const std::string& path, const std::vector<std::string>& program,
               const Preview::Stock& stock, bool lathe) {
  Preview::Preview preview;
  preview.file = path.substr(path.rfind('/') + 1);
  Preview::PageRecorder recorder;
  Preview::Evaluator evaluator(preview, &recorder);
  for (std::size_t i = 0; i < program.size(); ++i)
    evaluator.Run(BlockOf(static_cast<int64_t>(i + 1), program[i]));
  // What the summary will say of a lathe program once the evaluator tells one.
  preview.summary.lathe = lathe;
  std::ofstream out(path, std::ios::binary);
  out << Preview::WriteHtml(preview, {&recorder, &stock, stock.tool});
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: preview-page-fixture DIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  bool written = true;

  // A pocket: its outline at Z-2, and the heights of a 40 x 20 grid of 1 mm from X-10 Y-5.
  Preview::Stock top;
  top.shape = Preview::Stock::Shape::kTop;
  top.tool = {3.0, false};
  top.cols = 40;
  top.rows = 20;
  top.x0 = -10.0;
  top.y0 = -5.0;
  top.cell = 1.0;
  top.top = 0.0;
  top.bottom = -2.0;
  for (int row = 0; row < top.rows; ++row)
    for (int col = 0; col < top.cols; ++col) {
      double x = top.x0 + (col + 0.5) * top.cell, y = top.y0 + (row + 0.5) * top.cell;
      top.heights.push_back(x > 0 && x < 20 && y > 0 && y < 10 ? -2.0f : 0.0f);
    }
  written &= WritePage(dir + "/stock-top.html",
                       {"G0 X0 Y0 Z5", "G1 Z-2 F100", "X20", "Y10", "X0", "Y0", "G0 Z5", "M30"},
                       top, false);

  // A cylinder about X with a groove, 30 columns of 1 mm by 36 rows of 10 degrees.
  Preview::Stock cylinder;
  cylinder.shape = Preview::Stock::Shape::kCylinder;
  cylinder.tool = {6.0, true};
  cylinder.cols = 30;
  cylinder.rows = 36;
  cylinder.cell = 1.0;
  cylinder.top = 10.0;
  cylinder.bottom = 8.0;
  for (int row = 0; row < cylinder.rows; ++row)
    for (int col = 0; col < cylinder.cols; ++col)
      cylinder.heights.push_back(col >= 10 && col < 20 ? 8.0f : 10.0f);
  written &= WritePage(dir + "/stock-cylinder.html",
                       {"G0 X10 Y0 Z12", "G1 Z8 F100", "A360", "X20", "A0", "G0 Z12", "M30"},
                       cylinder, false);

  // A turned part: radius 10 from Z0 to Z-20, 6 from there to Z-30, in 30 cells of 1 mm.
  Preview::Stock turned;
  turned.shape = Preview::Stock::Shape::kLathe;
  turned.cols = 30;
  turned.rows = 1;
  turned.x0 = -30.0;
  turned.cell = 1.0;
  turned.top = 12.0;
  turned.bottom = 6.0;
  for (int col = 0; col < turned.cols; ++col) turned.heights.push_back(col < 10 ? 6.0f : 10.0f);
  written &= WritePage(
      dir + "/lathe.html",
      {"G18 G0 X12 Z2", "G1 X10 F100", "Z-20", "X6", "Z-30", "G0 X12", "Z2", "M30"}, turned, true);
  if (!written) {
    std::cerr << "preview-page-fixture: cannot write the pages in " << dir << "\n";
    return 2;
  }
  return 0;
}
