// The page's record of a program, inflated back: per move its kind, tool, chord count and line, the
// points with a start only where a move does not go on from the last, and the source with every
// line in its place.
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "evaluate.h"
#include "hand_blocks.h"
#include "page.h"
#include "writers.h"

namespace {

namespace Preview = Halvo::Preview;
using Recorder = Preview::PageRecorder;

using Preview::Testing::BlockOf;

std::string Inflated(const std::string& deflated, uint64_t size) {
  std::string out(size, '\0');
  uLongf length = static_cast<uLongf>(size);
  int result = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                          reinterpret_cast<const Bytef*>(deflated.data()),
                          static_cast<uLong>(deflated.size()));
  EXPECT_EQ(result, Z_OK);
  out.resize(length);
  return out;
}

template <typename T>
std::vector<T> Values(Recorder& recorder, Recorder::Stream stream) {
  std::string bytes = Inflated(recorder.Finished(stream), recorder.In(stream));
  std::vector<T> values(bytes.size() / sizeof(T));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

struct Program {
  std::vector<std::pair<int64_t, std::string>> lines;
  Preview::Preview preview;
  Recorder recorder;
  void Run() {
    Preview::Evaluator evaluator(preview, &recorder);
    for (const auto& [n, text] : lines) evaluator.Run(BlockOf(n, text));
  }
};

TEST(PageData, MovesArcsInChordsToolsAndBreaksInThePath) {
  Program p;
  p.lines = {{1, "G0 X0 Y0 Z5"},
             {2, "T3 G1 Z-1 F100"},
             {3, "G2 X20 Y0 I10 J0"},  // a half circle: 180 degrees in 36 chords
             {4, "G53 X50"},           // not drawn, X unknown until its next absolute word
             {5, "G0 X10"},            // starts where X is unknown: skipped
             {6, "T4 G1 X30"},         // a break in the path: its start is written
             {7, "G28 X0"}};
  p.Run();
  Recorder& r = p.recorder;
  ASSERT_EQ(r.Moves(), 5);
  // The G28 rapid is marked a reference return.
  EXPECT_EQ(Values<uint8_t>(r, Recorder::kKinds),
            (std::vector<uint8_t>{128 + 0, 2, 2 + 4, 128 + 2, 8}));
  EXPECT_EQ(Values<uint8_t>(r, Recorder::kTools), (std::vector<uint8_t>{0, 1, 1, 2, 2}));
  EXPECT_EQ(Values<uint16_t>(r, Recorder::kCounts), (std::vector<uint16_t>{1, 1, 36, 1, 1}));
  EXPECT_EQ(Values<uint32_t>(r, Recorder::kLines), (std::vector<uint32_t>{1, 2, 3, 6, 7}));
  std::vector<float> points = Values<float>(r, Recorder::kPoints);
  ASSERT_EQ(points.size(), 3u * (2 + 1 + 36 + 2 + 1));
  // Every chord's end lies on the circle about X10 Y0, the arc's last at its end.
  for (int k = 0; k < 36; ++k) {
    const float* q = &points[3 * (3 + k)];
    EXPECT_NEAR(std::hypot(q[0] - 10.0, q[1]), 10.0, 1e-5) << k;
    EXPECT_FLOAT_EQ(q[2], -1.0f);
  }
  EXPECT_FLOAT_EQ(points[3 * 38], 20.0f);
  // The break: the start X10 (where G0 X10 left the tool, undrawn), X30, then G28's X0.
  EXPECT_EQ(std::vector<float>(points.end() - 9, points.end()),
            (std::vector<float>{10, 0, -1, 30, 0, -1, 0, 0, -1}));
}

TEST(PageData, TheSourceKeepsEveryLineInItsPlace) {
  Program p;
  std::string longLine(Recorder::kSourceLineBytes + 10, 'x');
  p.lines = {{1, "G0 X1"}, {2, "; a comment"}, {5, "G1 X2 F10"}, {6, longLine}, {7, ""}};
  p.Run();
  std::string source =
      Inflated(p.recorder.Finished(Recorder::kSource), p.recorder.In(Recorder::kSource));
  EXPECT_EQ(source, "G0 X1\n; a comment\n\n\nG1 X2 F10\n" +
                        longLine.substr(0, Recorder::kSourceLineBytes) + "\n\n");
}

// The page's data elements hold what was recorded, base64 of the deflated bytes, with their size.
TEST(PageData, ThePageCarriesEachStreamAndNoAddress) {
  Program p;
  p.lines = {{1, "G0 X1 Y2 Z3"}, {2, "G1 X4 F100"}};
  p.Run();
  std::string page = Preview::WriteHtml(p.preview, {&p.recorder, nullptr, {}});
  for (int i = 0; i < Recorder::kStreams; ++i) {
    auto stream = static_cast<Recorder::Stream>(i);
    std::string tag = "id=\"data-" + std::string(Recorder::NameOf(stream)) + "\" data-bytes=\"" +
                      std::to_string(p.recorder.In(stream)) + "\">";
    EXPECT_NE(page.find(tag), std::string::npos) << tag;
  }
  EXPECT_NE(page.find("\"stock\":null"), std::string::npos);
  std::size_t at = 0;
  while ((at = page.find("http", at)) != std::string::npos) {
    bool address = page.compare(at, 7, "http://") == 0 || page.compare(at, 8, "https://") == 0;
    EXPECT_TRUE(!address || page.compare(at, 28, "http://www.w3.org/1999/xhtml") == 0)
        << page.substr(at, 60);
    ++at;
  }
}

}  // namespace
