// How a host hands an NC program to ParseBlock, one line at a time: the text split at line feeds,
// each line's end (LF or CR LF) stripped, and no block after a final line feed. kestrin-host's
// `program` and the benchmarks split programs this one way.
#pragma once

#include <cstddef>
#include <string_view>

namespace Halvo::Sim {

// Calls line(text) for each line of the program, in order; each view points into bytes.
template <class Line>
void ForEachProgramLine(std::string_view bytes, Line&& line) {
  std::size_t begin = 0;
  while (begin < bytes.size()) {
    const std::size_t end = bytes.find('\n', begin);
    const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    std::size_t length = (end == std::string_view::npos ? bytes.size() : end) - begin;
    if (end != std::string_view::npos && length > 0 && bytes[end - 1] == '\r') --length;
    line(bytes.substr(begin, length));
    begin = next;
  }
}

}  // namespace Halvo::Sim
