/*
 * Reads a whole input into memory through C stdio, reporting failures on standard error and
 * leaving the caller to act on the returned false.
 */
#include "inputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <text_forms.h>

namespace Halvo::Conformance {

void Complain(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "kestrin-host: %s\n", message.c_str());
}

bool ReadInput(const std::string& file, std::string& bytes) {
  std::FILE* in = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
  if (!in) {
    Complain("cannot read '" + Halvo::Sim::Escaped(file) + "': " + std::strerror(errno));
    return false;
  }
  bytes.clear();
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
  // A zero count from fread means either the end or an error; bytes keeps what arrived before an
  // error.
  bool failed = std::ferror(in) != 0;
  // Saved before fclose, which may change errno.
  int error = errno;
  if (in != stdin) std::fclose(in);
  if (failed) Complain("cannot read '" + Halvo::Sim::Escaped(file) + "': " + std::strerror(error));
  return !failed;
}

std::string DisplayName(const std::string& file) {
  return file == "-" ? "<stdin>" : file;
}

}  // namespace Halvo::Conformance
