// What every form of kestrin-host reads its inputs with, and how it names them and complains.
#pragma once

#include <string>

namespace Halvo::Conformance {

// "kestrin-host: MESSAGE" on standard error, after what standard output holds so far.
void Complain(const std::string& message);

// The file's bytes, unchanged; "-" is standard input. When the file cannot be read, says so
// (Complain) and returns false.
bool ReadInput(const std::string& file, std::string& bytes);

// The name of an input in diagnostics and summaries: "<stdin>" for "-".
std::string DisplayName(const std::string& file);

}  // namespace Halvo::Conformance
