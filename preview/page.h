// What the interactive page keeps of a program: every move in compact binary form and the
// program's source text, each deflated as it comes, so that what is kept is the page's data and
// nothing more. The page inflates them in the browser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "evaluate.h"
#include "stock.h"

namespace Halvo::Preview {

// One growing zlib stream (RFC 1950, as the browser's DecompressionStream("deflate") reads).
class DeflateStream {
 public:
  DeflateStream();
  ~DeflateStream();
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  void Write(const void* bytes, std::size_t size);
  // Ends the stream (once) and gives what it made.
  const std::string& Finish();
  uint64_t In() const { return in_; }

 private:
  void Pump(int flush);

  struct State;
  State* state_;
  std::string out_;
  std::string buffer_;  // input gathered before it is handed to zlib in larger pieces
  uint64_t in_ = 0;
  bool finished_ = false;
};

// The moves as the page draws them. Per move, in the order made:
//   kinds   uint8: bits 0-1 0 rapid, 1 travel (a feed with the spindle off), 2 feed; bit 2 an arc;
//           bit 3 a reference return (G28, G30); bit 4 the part turned (A, B, C); bit 7 the move
//           does not start where the last one ended, and its start is among the points
//   tools   uint8: 1 + its index in Summary::tools (0: before any T; 255: that one or later)
//   counts  uint16 little-endian: how many points draw it after its start (arcs and turned moves
//           cut into chords of at most kChordDegrees)
//   lines   uint32 little-endian: its line (capped at 2^32 - 1)
//   points  float32 X Y Z in the machine's byte order (little-endian on every host built for): the
//   start (bit 7 only), then the counts points
// and the source: each line's text (its first kSourceLineBytes bytes) and an LF, line 1 first; a
// line that never came (a gap in the numbers) is an empty one.
class PageRecorder final : public Events {
 public:
  static constexpr double kChordDegrees = 5.0;
  static constexpr std::size_t kSourceLineBytes = 4000;

  void Moved(const Move& move) override;
  void Warned(const Warning&) override {}
  void Refused(const Rejected&) override {}
  void Read(int64_t line, std::string_view text) override;

  enum Stream { kKinds, kTools, kCounts, kLines, kPoints, kSource, kStreams };
  static const char* NameOf(Stream stream);
  // Ends every stream and gives the deflated bytes of one.
  const std::string& Finished(Stream stream) { return streams_[stream].Finish(); }
  uint64_t In(Stream stream) const { return streams_[stream].In(); }  // bytes before deflating
  int64_t Moves() const { return moves_; }
  int64_t Points() const { return points_; }

 private:
  void Add(const Point& p);

  DeflateStream streams_[kStreams];
  int64_t moves_ = 0, points_ = 0;
  int64_t sourceLines_ = 0;  // how many lines the source holds
  bool any_ = false;
  float last_[3] = {0.0f, 0.0f, 0.0f};  // the end of the last move, as written
};

// What the page draws besides the preview's own: the moves, and the stock when one was made.
struct PageData {
  PageRecorder* moves = nullptr;  // null: a page without the view's moves (its tables only)
  const Stock* stock = nullptr;   // null or kNone: no stock
  Tool tool;                      // the tool as given (diameter 0: the default)
};

}  // namespace Halvo::Preview
