// The page's record of the moves and the source, each a zlib stream written as the events come.
#include "page.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

namespace Halvo::Preview {

namespace {

constexpr std::size_t kPiece = 1 << 16;  // input gathered before zlib sees it

void PutLittle(DeflateStream& stream, uint64_t value, int bytes) {
  unsigned char b[8];
  for (int i = 0; i < bytes; ++i) b[i] = static_cast<unsigned char>(value >> (8 * i));
  stream.Write(b, static_cast<std::size_t>(bytes));
}

}  // namespace

struct DeflateStream::State {
  z_stream z;
};

DeflateStream::DeflateStream() : state_(new State) {
  std::memset(&state_->z, 0, sizeof state_->z);
  // Level 6 and the default window: zlib's own memory, a few hundred kB a stream, not the data's.
  if (deflateInit(&state_->z, 6) != Z_OK) throw std::bad_alloc();
}

DeflateStream::~DeflateStream() {
  deflateEnd(&state_->z);
  delete state_;
}

void DeflateStream::Write(const void* bytes, std::size_t size) {
  if (finished_) return;
  buffer_.append(static_cast<const char*>(bytes), size);
  in_ += size;
  if (buffer_.size() >= kPiece) Pump(Z_NO_FLUSH);
}

void DeflateStream::Pump(int flush) {
  z_stream& z = state_->z;
  z.next_in = reinterpret_cast<Bytef*>(buffer_.data());
  z.avail_in = static_cast<uInt>(buffer_.size());
  unsigned char chunk[kPiece];
  int result;
  do {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    result = deflate(&z, flush);
    // With room to write, deflate always makes progress; anything else is a broken stream,
    // which must not loop.
    if (result == Z_STREAM_ERROR) throw std::logic_error("the page's deflate stream is broken");
    out_.append(reinterpret_cast<const char*>(chunk), sizeof chunk - z.avail_out);
  } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
  buffer_.clear();
}

const std::string& DeflateStream::Finish() {
  if (!finished_) {
    Pump(Z_FINISH);
    finished_ = true;
    buffer_.shrink_to_fit();
  }
  return out_;
}

const char* PageRecorder::NameOf(Stream stream) {
  static const char* const kNames[kStreams] = {"kinds", "tools",  "counts",
                                               "lines", "points", "source"};
  return kNames[stream];
}

void PageRecorder::Add(const Point& p) {
  float xyz[3];
  for (int a = 0; a < 3; ++a) xyz[a] = static_cast<float>(p[a]);
  streams_[kPoints].Write(xyz, sizeof xyz);
  std::memcpy(last_, xyz, sizeof xyz);
  ++points_;
}

void PageRecorder::Moved(const Move& move) {
  // How many chords draw it: arcs by their sweep, turned moves by their turn.
  int pieces = 1;
  if (move.IsArc())
    pieces = static_cast<int>(std::clamp(
        std::ceil(std::fabs(move.sweep) * 180.0 / 3.14159265358979323846 / kChordDegrees), 1.0,
        4096.0));
  if (move.turned) pieces = std::max(pieces, move.TurnPieces());
  float start[3];
  for (int a = 0; a < 3; ++a) start[a] = static_cast<float>(move.start[a]);
  bool anew = !any_ || std::memcmp(start, last_, sizeof start) != 0;
  any_ = true;

  unsigned kind = move.kind == MoveKind::kRapid ? 0 : move.travel ? 1 : 2;
  if (move.IsArc()) kind |= 4;
  if (move.reference) kind |= 8;
  if (move.turned) kind |= 16;
  if (anew) kind |= 128;
  PutLittle(streams_[kKinds], kind, 1);
  PutLittle(streams_[kTools], static_cast<uint64_t>(std::clamp(move.tool + 1, 0, 255)), 1);
  PutLittle(streams_[kCounts], static_cast<uint64_t>(pieces), 2);
  PutLittle(streams_[kLines],
            static_cast<uint64_t>(std::clamp<int64_t>(move.line, 0, int64_t{0xffffffff})), 4);
  if (anew) Add(move.start);
  for (int i = 1; i < pieces; ++i) Add(move.At(static_cast<double>(i) / pieces));
  Add(move.end);
  ++moves_;
}

void PageRecorder::Read(int64_t line, std::string_view text) {
  DeflateStream& source = streams_[kSource];
  // Lines come in order; a gap is filled with empty lines so that line n is the n-th.
  for (; sourceLines_ + 1 < line; ++sourceLines_) source.Write("\n", 1);
  if (line <= sourceLines_) return;
  source.Write(text.data(), std::min(text.size(), kSourceLineBytes));
  source.Write("\n", 1);
  sourceLines_ = line;
}

}  // namespace Halvo::Preview
