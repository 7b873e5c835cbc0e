// kestrin-host-check: runs kestrin-host as a program and checks what it printed.
//
//   kestrin-host-check --host FILE --generation later|earlier --source DIR --tree DIR CASE.json
//
// A case file is one run, or {"runs": [run, ...]} for a table of related runs. A run:
//   "about":    what the run shows (printed when it fails)
//   "args":     kestrin-host's arguments; {source}, {tree} and {tmp} stand for the source folder,
//               the build tree and a fresh folder for this run
//   "files":    {"NAME": TEXT or JSON value}, written into {tmp} first (TEXT: U+0000-U+00FF bytes);
//               {"$repeat": TEXT, "times": N, "before": TEXT, "after": TEXT} writes before, TEXT
//               N times, then after
//   "stdin":    TEXT for standard input (default: empty)
//   "exit":     the expected exit status
//   "events":   patterns for every JSON line, one to one and in order
//   "tail":     the same for the lines after the setup (the leading CreateMachineObjects and
//               CreateChannelObjects events with their audits)
//   "contains": patterns that must match JSON lines in this order, others may stand between
//   "absent":   patterns that no JSON line may match
//   "stdout", "stderr": texts that must appear in that output ({tmp} and the others stand for
//               their folders here too)
//   "stdoutAbsent", "stderrAbsent": texts that must not appear in it
//   "stdoutLines", "stderrLines": the exact lines of that output, in order
//   "symlinks": {"NAME": "TARGET"}, "fifos": ["NAME"]: made in {tmp} after the files
//   "unreadable": ["NAME"]: files or folders of {tmp} made unreadable; the run is started without
//               root's override of file permissions, so they are unreadable to it too
//   "stdoutTo": "full" (standard output is /dev/full) or "closed" (it is not open)
//   "timeout":  seconds the run may take (default 120); a run still going then is killed and fails
//   "filesAfter": {"NAME": TEXT or null}: the file's exact bytes after the run, null: absent
//   "listAfter": the exact names in {tmp} after the run (no temporary file left behind)
//   "later", "earlier": fields that replace the run's own in that generation
//
// Patterns are JSON values compared exactly: objects need the same keys (unless they have
// "$partial": true), numbers the same type (a double never matches an integer) and value, arrays
// the same length. "$_" matches anything; another string starting with "$" is a variable that
// binds to the value it first meets and must meet the same value again, and two variables never
// bind equal values (so {"ref": "$a"} and {"ref": "$b"} are two objects). {"$unordered": [...]}
// matches an array with the same elements in any order. "$$" at the start stands for one "$".
//
// Every --json run is also checked for the form of its lines: ASCII only, one object a line, each
// a call, operation or audit event (or one of program's own: block, summary, total), each
// operation event followed by its audit event, and every double written with a fraction or an
// exponent. A file name of "files" may hold folders, which are made. The preview's events
// (move, warning, rejected) count as events too.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

struct Settings {
  std::string host, generation, source, tree;
};

// JSON strings stand for bytes: U+0000 to U+00FF.
std::string BytesOf(const std::string& utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      bytes += utf8[i++];
    } else if ((lead & 0xE0) == 0xC0 && i + 1 < utf8.size() && lead <= 0xC3) {
      bytes += static_cast<char>(((lead & 0x03) << 6) |
                                 (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      i += 2;
    } else {
      throw std::runtime_error("a case string holds a character above U+00FF");
    }
  }
  return bytes;
}

std::string Substitute(std::string text, const std::map<std::string, std::string>& names) {
  for (const auto& [name, value] : names) {
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name, at + value.size()))
      text.replace(at, name.size(), value);
  }
  return text;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

struct Result {
  int exit = -1;
  bool timedOut = false;
  std::string out, err;
};

// How the run is started: where its standard output goes, whether root's override of file
// permissions is dropped (so that a file made unreadable is unreadable to it), and how long it
// may take.
struct Launch {
  std::string stdoutTo;  // "" (a file that the check reads), "full" (/dev/full) or "closed"
  bool dropPermissionOverride = false;
  int timeoutSeconds = 120;
};

Result Run(const std::vector<std::string>& args, const std::string& input, const fs::path& io,
           const Launch& launch) {
  fs::path in = io / "stdin", out = io / "stdout", err = io / "stderr";
  WriteFile(in, input);
  WriteFile(out, "");
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Result result;
  pid_t pid = fork();
  if (pid < 0) {
    result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno);
    return result;
  }
  if (pid == 0) {
    // The child: only async-signal-safe calls until exec.
    int stdinFd = open(in.c_str(), O_RDONLY);
    int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int outFd = launch.stdoutTo == "closed" ? -1
                : launch.stdoutTo == "full" ? open("/dev/full", O_WRONLY)
                                            : open(out.c_str(), O_WRONLY | O_TRUNC);
    if (stdinFd < 0 || errFd < 0 || (outFd < 0 && launch.stdoutTo != "closed")) _exit(125);
    dup2(stdinFd, 0);
    dup2(errFd, 2);
    if (outFd >= 0) dup2(outFd, 1);
    for (int fd : {stdinFd, errFd, outFd})
      if (fd > 2) close(fd);
    if (outFd < 0) close(1);
    if (launch.dropPermissionOverride && geteuid() == 0) {
      // Root reads anything; without these two capabilities in the bounding set, the program that
      // is started holds neither.
      prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
      prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(launch.timeoutSeconds);
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

// Checks the raw text of every number that has a fraction or exponent.
struct NumberForms : nlohmann::json_sax<Json> {
  std::vector<std::string> bad;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t& raw) override {
    if (raw.find_first_of(".eE") == std::string::npos) bad.push_back(raw);
    return true;
  }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

class Matcher {
 public:
  bool Match(const Json& pattern, const Json& actual) {
    std::map<std::string, Json> saved = bindings_;
    bool matched = Compare(pattern, actual);
    if (!matched) bindings_ = std::move(saved);
    return matched;
  }

 private:
  bool Compare(const Json& pattern, const Json& actual) {
    if (pattern.is_string()) {
      const std::string& text = pattern.get_ref<const std::string&>();
      if (text == "$_") return true;
      if (text.rfind("$$", 0) == 0)
        return actual.is_string() && actual.get<std::string>() == text.substr(1);
      if (!text.empty() && text[0] == '$') return Bind(text, actual);
      return actual.is_string() && actual.get<std::string>() == text;
    }
    if (pattern.is_object()) {
      if (pattern.size() == 1 && pattern.contains("$unordered"))
        return Unordered(pattern["$unordered"], actual);
      if (!actual.is_object()) return false;
      bool partial = pattern.value("$partial", false);
      std::size_t keys = 0;
      for (const auto& [key, value] : pattern.items()) {
        if (key == "$partial") continue;
        ++keys;
        if (!actual.contains(key) || !Compare(value, actual[key])) return false;
      }
      return partial || keys == actual.size();
    }
    if (pattern.is_array()) {
      if (!actual.is_array() || actual.size() != pattern.size()) return false;
      for (std::size_t i = 0; i < pattern.size(); ++i)
        if (!Compare(pattern[i], actual[i])) return false;
      return true;
    }
    if (pattern.is_number_float()) {
      if (!actual.is_number_float()) return false;
      double p = pattern.get<double>(), a = actual.get<double>();
      return p == a && std::signbit(p) == std::signbit(a);
    }
    if (pattern.is_number()) return actual.is_number_integer() && pattern == actual;
    return pattern == actual;
  }

  bool Bind(const std::string& name, const Json& actual) {
    auto found = bindings_.find(name);
    if (found != bindings_.end()) return found->second == actual;
    for (const auto& [other, value] : bindings_)
      if (value == actual) return false;
    bindings_[name] = actual;
    return true;
  }

  bool Unordered(const Json& patterns, const Json& actual) {
    if (!actual.is_array() || actual.size() != patterns.size()) return false;
    std::vector<bool> used(actual.size(), false);
    return Assign(patterns, actual, 0, used);
  }

  bool Assign(const Json& patterns, const Json& actual, std::size_t next, std::vector<bool>& used) {
    if (next == patterns.size()) return true;
    for (std::size_t i = 0; i < actual.size(); ++i) {
      if (used[i]) continue;
      std::map<std::string, Json> saved = bindings_;
      if (Compare(patterns[next], actual[i])) {
        used[i] = true;
        if (Assign(patterns, actual, next + 1, used)) return true;
        used[i] = false;
      }
      bindings_ = std::move(saved);
    }
    return false;
  }

  std::map<std::string, Json> bindings_;
};

// Collects what went wrong with one run.
struct Report {
  std::vector<std::string> problems;
  void Add(std::string problem) { problems.push_back(std::move(problem)); }
};

std::vector<Json> JsonLines(const std::string& out, Report& report) {
  std::vector<Json> lines;
  for (unsigned char c : out)
    if (c != '\n' && (c < 0x20 || c > 0x7E)) {
      report.Add("the JSON output holds a byte outside printable ASCII");
      break;
    }
  std::istringstream stream(out);
  std::string line;
  int number = 0;
  while (std::getline(stream, line)) {
    ++number;
    NumberForms forms;
    if (!Json::sax_parse(line, &forms)) {
      report.Add("line " + std::to_string(number) + " is no JSON: " + line);
      continue;
    }
    for (const std::string& raw : forms.bad)
      report.Add("line " + std::to_string(number) +
                 " writes a double without fraction or exponent: " + raw);
    Json value = Json::parse(line);
    int kinds = value.is_object() ? static_cast<int>(value.contains("call")) +
                                        static_cast<int>(value.contains("op")) +
                                        static_cast<int>(value.contains("audit")) +
                                        static_cast<int>(value.contains("block")) +
                                        static_cast<int>(value.contains("summary")) +
                                        static_cast<int>(value.contains("total")) +
                                        static_cast<int>(value.contains("move")) +
                                        static_cast<int>(value.contains("warning")) +
                                        static_cast<int>(value.contains("rejected"))
                                  : 0;
    if (kinds != 1)
      report.Add("line " + std::to_string(number) +
                 " is no call, op, audit, block, summary, total, move, warning or rejected "
                 "event: " +
                 line);
    lines.push_back(std::move(value));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bool op = lines[i].is_object() && lines[i].contains("op");
    bool audit = lines[i].is_object() && lines[i].contains("audit");
    bool nextIsAudit = i + 1 < lines.size() && lines[i + 1].contains("audit");
    bool previousIsOp = i > 0 && lines[i - 1].contains("op");
    if (op && !nextIsAudit)
      report.Add("line " + std::to_string(i + 1) + ": an operation event without its audit event");
    if (audit && !previousIsOp)
      report.Add("line " + std::to_string(i + 1) + ": an audit event without an operation event");
  }
  return lines;
}

// Every line from the first one on matches its pattern, and there are no more lines.
void CheckExact(const Json& events, const std::vector<Json>& lines, std::size_t first,
                Matcher& matcher, Report& report) {
  if (events.size() != lines.size() - first)
    report.Add("expected " + std::to_string(events.size()) + " JSON lines from line " +
               std::to_string(first + 1) + " on, found " + std::to_string(lines.size() - first));
  for (std::size_t i = 0; i < events.size() && first + i < lines.size(); ++i)
    if (!matcher.Match(events[i], lines[first + i]))
      report.Add("line " + std::to_string(first + i + 1) + " is " + lines[first + i].dump() +
                 "\n      expected " + events[i].dump());
}

// The number of leading lines that set the machine up: the export calls and their audits.
std::size_t SetupLines(const std::vector<Json>& lines) {
  std::size_t i = 0;
  while (i + 1 < lines.size() && lines[i].is_object() && lines[i].contains("op") &&
         (lines[i]["op"] == "CreateMachineObjects" || lines[i]["op"] == "CreateChannelObjects"))
    i += 2;
  return i;
}

void CheckEvents(const Json& run, const std::vector<Json>& lines, Report& report) {
  Matcher matcher;
  if (run.contains("events")) CheckExact(run["events"], lines, 0, matcher, report);
  if (run.contains("tail")) CheckExact(run["tail"], lines, SetupLines(lines), matcher, report);
  if (run.contains("contains")) {
    std::size_t at = 0;
    for (const Json& pattern : run["contains"]) {
      std::size_t found = at;
      while (found < lines.size() && !matcher.Match(pattern, lines[found])) ++found;
      if (found == lines.size()) {
        report.Add("no line from line " + std::to_string(at + 1) + " on matches " + pattern.dump());
        continue;
      }
      at = found + 1;
    }
  }
  if (run.contains("absent")) {
    for (const Json& pattern : run["absent"])
      for (std::size_t i = 0; i < lines.size(); ++i) {
        Matcher fresh = matcher;
        if (fresh.Match(pattern, lines[i]))
          report.Add("line " + std::to_string(i + 1) + " should not be there: " + lines[i].dump());
      }
  }
}

void CheckTexts(const Json& run, const std::string& key, const std::string& output,
                const std::map<std::string, std::string>& names, Report& report) {
  auto BytesOf = [&](const std::string& text) { return Substitute(::BytesOf(text), names); };
  if (run.contains(key)) {
    for (const Json& text : run[key]) {
      std::string bytes = BytesOf(text.get<std::string>());
      if (output.find(bytes) == std::string::npos) report.Add(key + " lacks " + text.dump());
    }
  }
  if (run.contains(key + "Absent")) {
    for (const Json& text : run[key + "Absent"]) {
      std::string bytes = BytesOf(text.get<std::string>());
      if (output.find(bytes) != std::string::npos)
        report.Add(key + " should not hold " + text.dump());
    }
  }
  if (run.contains(key + "Lines")) {
    std::string expected;
    for (const Json& line : run[key + "Lines"]) expected += BytesOf(line.get<std::string>()) + "\n";
    if (output != expected) report.Add(key + " is not the lines expected");
  }
}

// A file of "files": TEXT as bytes, {"$repeat": TEXT, "times": N, "before": TEXT, "after": TEXT}
// as before + TEXT N times + after, any other JSON value as its JSON text.
std::string FileBytes(const Json& content) {
  if (content.is_string()) return BytesOf(content.get<std::string>());
  if (content.is_object() && content.contains("$repeat")) {
    std::string unit = BytesOf(content["$repeat"].get<std::string>());
    auto times = content.value("times", std::size_t{0});
    std::string bytes = BytesOf(content.value("before", ""));
    bytes.reserve(bytes.size() + unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) bytes += unit;
    return bytes + BytesOf(content.value("after", ""));
  }
  return content.dump(2);
}

// "filesAfter": each file's exact bytes after the run, or null where it must not exist;
// "listAfter": the exact names in {tmp}, sorted.
void CheckFilesAfter(const Json& run, const fs::path& tmp, Report& report) {
  if (run.contains("filesAfter")) {
    for (const auto& [name, content] : run["filesAfter"].items()) {
      fs::path path = tmp / name;
      std::error_code code;
      bool exists = fs::exists(fs::symlink_status(path, code));
      if (content.is_null()) {
        if (exists) report.Add(name + " should not exist after the run");
      } else if (!exists) {
        report.Add(name + " is missing after the run");
      } else if (ReadFile(path) != FileBytes(content)) {
        report.Add(name + " does not hold the bytes expected after the run");
      }
    }
  }
  if (run.contains("listAfter")) {
    std::vector<std::string> found, expected;
    for (const auto& entry : fs::directory_iterator(tmp))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    for (const Json& name : run["listAfter"]) expected.push_back(name.get<std::string>());
    std::sort(expected.begin(), expected.end());
    if (found != expected) {
      std::string list;
      for (const std::string& name : found) list += " '" + name + "'";
      report.Add("{tmp} holds" + list + " after the run");
    }
  }
}

bool CheckRun(Json run, const Settings& settings, int index) {
  if (run.contains(settings.generation)) {
    for (const auto& [key, value] : run[settings.generation].items()) run[key] = value;
  }
  std::string about = run.value("about", "run " + std::to_string(index + 1));

  std::string pattern = (fs::temp_directory_path() / "kestrin-host-check.XXXXXX").string();
  const char* made = mkdtemp(pattern.data());
  if (!made) {
    std::cerr << "cannot make a temporary folder\n";
    return false;
  }
  fs::path tmp = made;
  std::map<std::string, std::string> names{
      {"{source}", settings.source}, {"{tree}", settings.tree}, {"{tmp}", tmp.string()}};

  // Standard input, output and error live apart, so that {tmp} holds only what the run made.
  std::string ioPattern = (fs::temp_directory_path() / "kestrin-host-check-io.XXXXXX").string();
  const char* ioMade = mkdtemp(ioPattern.data());
  if (!ioMade) {
    std::cerr << "cannot make a temporary folder\n";
    return false;
  }
  fs::path io = ioMade;

  if (run.contains("files"))
    for (const auto& [name, content] : run["files"].items())
      WriteFile(tmp / name, FileBytes(content));
  if (run.contains("symlinks"))
    for (const auto& [name, target] : run["symlinks"].items())
      fs::create_symlink(Substitute(BytesOf(target.get<std::string>()), names), tmp / name);
  if (run.contains("fifos"))
    for (const Json& name : run["fifos"])
      if (mkfifo((tmp / name.get<std::string>()).c_str(), 0600) != 0)
        throw std::runtime_error("cannot make the FIFO " + name.dump());
  Launch launch;
  if (run.contains("unreadable")) {
    for (const Json& name : run["unreadable"])
      fs::permissions(tmp / name.get<std::string>(), fs::perms::none);
    launch.dropPermissionOverride = true;
  }
  launch.stdoutTo = run.value("stdoutTo", "");
  launch.timeoutSeconds = run.value("timeout", 120);

  std::vector<std::string> args{settings.host};
  bool json = false;
  for (const Json& arg : run["args"]) {
    args.push_back(Substitute(BytesOf(arg.get<std::string>()), names));
    json = json || args.back() == "--json";
  }
  Result result = Run(args, BytesOf(run.value("stdin", "")), io, launch);

  Report report;
  if (result.timedOut)
    report.Add("still running after " + std::to_string(launch.timeoutSeconds) + " s: killed");
  int expected = run.value("exit", 0);
  if (result.exit != expected)
    report.Add("exit status " + std::to_string(result.exit) + ", expected " +
               std::to_string(expected));
  std::vector<Json> lines;
  if (json) lines = JsonLines(result.out, report);
  CheckEvents(run, lines, report);
  CheckTexts(run, "stdout", result.out, names, report);
  CheckTexts(run, "stderr", result.err, names, report);
  CheckFilesAfter(run, tmp, report);
  if (run.contains("unreadable"))
    for (const Json& name : run["unreadable"])
      fs::permissions(tmp / name.get<std::string>(), fs::perms::owner_all);
  fs::remove_all(tmp);
  fs::remove_all(io);

  if (report.problems.empty()) {
    std::cout << "ok    " << about << "\n";
    return true;
  }
  std::cout << "FAIL  " << about << "\n      kestrin-host";
  for (std::size_t i = 1; i < args.size(); ++i) std::cout << " '" << args[i] << "'";
  std::cout << "\n";
  for (const std::string& problem : report.problems) std::cout << "    - " << problem << "\n";
  std::cout << "    standard output:\n"
            << result.out << "    standard error:\n"
            << result.err << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  std::string casePath;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    try {
      if (a == "--host")
        settings.host = value();
      else if (a == "--generation")
        settings.generation = value();
      else if (a == "--source")
        settings.source = value();
      else if (a == "--tree")
        settings.tree = value();
      else
        casePath = a;
    } catch (const std::exception& e) {
      std::cerr << "kestrin-host-check: " << e.what() << "\n";
      return 2;
    }
  }
  if (settings.host.empty() || settings.generation.empty() || casePath.empty()) {
    std::cerr << "usage: kestrin-host-check --host FILE --generation later|earlier --source DIR "
                 "--tree DIR CASE.json\n";
    return 2;
  }
  Json document;
  try {
    document = Json::parse(ReadFile(casePath));
  } catch (const Json::exception& e) {
    std::cerr << casePath << ": " << e.what() << "\n";
    return 2;
  }
  Json runs = document.contains("runs") ? document["runs"] : Json::array({document});
  bool passed = true;
  try {
    for (std::size_t i = 0; i < runs.size(); ++i)
      passed = CheckRun(runs[i], settings, static_cast<int>(i)) && passed;
  } catch (const std::exception& e) {
    std::cerr << casePath << ": " << e.what() << "\n";
    return 2;
  }
  return passed ? 0 : 1;
}
