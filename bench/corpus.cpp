/*
 * Loads part programs from the corpus folder and splits them into host strings. GroupPrograms and
 * LargestProgram list a group's files in sorted order, read them through Load and cache the result
 * by group, so the disk is read on the first request only. AssignedExpressions reads its file anew
 * on each call. File errors surface as exceptions, which callers have to catch.
 */
#include "corpus.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "program_lines.h"

namespace Bench {

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  // Binary mode keeps line endings as they are on disk, so byte counts match the files.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<fs::path> GroupFiles(const std::string& group) {
  const fs::path folder = fs::path(CorpusFolder()) / group;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  if (files.empty()) throw std::runtime_error("no programs in " + folder.string());
  // Directory iteration has no specified order; sorting makes the order of programs the same in
  // every run.
  std::sort(files.begin(), files.end());
  return files;
}

Program Load(std::string name, const std::vector<fs::path>& files) {
  Program program;
  program.name = std::move(name);
  for (const fs::path& file : files) {
    const std::string bytes = ReadFile(file);
    // Each file is split on its own, so a last line without a line feed does not merge with the
    // first line of the next file. In program.bytes the files simply follow one another.
    std::vector<HostString> lines = SplitLines(bytes);
    program.bytes += bytes;
    for (HostString& line : lines) program.lines.push_back(std::move(line));
  }
  return program;
}

}  // namespace

std::string CorpusFolder() {
  const char* folder = std::getenv("KESTRIN_CORPUS");
  return folder ? folder : "";
}

std::vector<std::string> CorpusGroups() {
  std::vector<std::string> groups;
  const fs::path folder(CorpusFolder());
  // A folder that does not exist gives an empty list; the iterator below would throw.
  if (!fs::is_directory(folder)) return groups;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_directory()) groups.push_back(entry.path().filename().string());
  }
  std::sort(groups.begin(), groups.end());
  return groups;
}

const Program& GroupPrograms(const std::string& group) {
  // Entries of a std::map do not move, so returned references stay valid when other groups are
  // loaded later.
  static std::map<std::string, Program> loaded;
  auto found = loaded.find(group);
  if (found == loaded.end()) found = loaded.emplace(group, Load(group, GroupFiles(group))).first;
  return found->second;
}

const Program& LargestProgram(const std::string& group) {
  static std::map<std::string, Program> loaded;
  auto found = loaded.find(group);
  if (found == loaded.end()) {
    const std::vector<fs::path> files = GroupFiles(group);
    // Of equally large files the first in name order wins. GroupFiles throws rather than return an
    // empty list, so there is always an element to dereference.
    const fs::path largest = *std::max_element(
        files.begin(), files.end(),
        [](const fs::path& a, const fs::path& b) { return fs::file_size(a) < fs::file_size(b); });
    found = loaded.emplace(group, Load(group + "/" + largest.filename().string(), {largest})).first;
  }
  return found->second;
}

std::vector<HostString> SplitLines(const std::string& bytes) {
  std::vector<HostString> lines;
  Halvo::Sim::ForEachProgramLine(bytes, [&](std::string_view line) {
    lines.emplace_back(line.data(), static_cast<uint32_t>(line.size()));
  });
  return lines;
}

std::vector<std::string> AssignedExpressions(const std::string& programFile) {
  const std::string bytes = ReadFile(fs::path(CorpusFolder()) / "rparam" / programFile);
  std::vector<std::string> expressions;
  std::istringstream words(bytes);
  std::string word;
  // Words end at white space, so an expression is taken only up to its first blank.
  while (words >> word) {
    if (word.size() < 3 || word[0] != 'R') continue;
    std::size_t digits = 1;
    while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9') ++digits;
    // Accepts R, at least one digit, '=' and a non-empty rest: "R12=R5+3" stops at digits = 3 and
    // yields "R5+3", while "R=5" and "R5=" are skipped. The size test comes before word[digits],
    // which keeps the index in range.
    if (digits == 1 || digits + 1 >= word.size() || word[digits] != '=') continue;
    expressions.push_back(word.substr(digits + 1));
  }
  return expressions;
}

}  // namespace Bench
