/*
 * Checks NC programs one after another and turns what the checker reports into text or JSON lines
 * and an exit status. The inputs are first expanded into a flat list of files; then one checker
 * and one sink are shared by the whole list, so the limit on diagnostics and the totals run across
 * files. The traced and the untraced entry points differ in what stands behind the checker and in
 * who audits the end of the run; both feed the same loop. That loop must destroy the checker
 * before it asks for the end-of-run problems, because these decide the final status and total.
 */
#include "forms/program_form.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "checker/diagnostics.h"
#include "io/inputs.h"
#include "scenario/json_lines.h"
#include "checker/program.h"
#include "checker/untraced_host.h"

namespace Halvo::Conformance {

namespace {

// The length is passed, so a NUL inside program text does not cut the output short. The result is
// not looked at here: main passes its status through EndStandardOutput, where a failed write to
// standard output is accounted for.
void Write(std::FILE* out, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), out);
}

// Diagnostics on standard error, at most maxErrors of them.
class PeopleSink final : public ProgramSink {
 public:
  PeopleSink(bool quiet, int64_t maxErrors) : quiet_(quiet), maxErrors_(maxErrors) {}
  void Rejected(const std::string& file, const LineOutcome& line) override {
    // Quiet returns before anything is counted, so Hidden() stays 0 and no line about hidden
    // diagnostics follows at the end.
    if (quiet_) return;
    // A negative limit shows all, 0 shows none. With a limit of 2 and five rejected lines, shown_
    // stops at 2 and hidden_ reaches 3, whichever files the lines came from.
    if (maxErrors_ >= 0 && shown_ >= maxErrors_) {
      ++hidden_;
      return;
    }
    ++shown_;
    Write(stderr,
          FormatDiagnostic(file, line.number, line.column, line.text, line.message, line.note));
  }
  int64_t Hidden() const { return hidden_; }

 private:
  bool quiet_;
  int64_t maxErrors_;
  int64_t shown_ = 0;
  int64_t hidden_ = 0;
};

Json NoteJson(const std::string& note) {
  return note.empty() ? Json(nullptr) : Json(note);
}

void Line(const Json& value) {
  std::string line = WriteLine(value);
  line += '\n';
  Write(stdout, line);
}

// {"block": "rejected", "file": F, "line": N, "column": C, "text": T, "message": M, "note": N}
// and, with --all, {"block": "accepted", "file": F, "line": N, "kind": K, "text": T}.
class JsonSink final : public ProgramSink {
 public:
  explicit JsonSink(bool all) : all_(all) {}
  void Rejected(const std::string& file, const LineOutcome& line) override {
    // A column of 0 or less means that no position is known and becomes null, so readers must
    // accept both a number and null.
    Json event{{"block", "rejected"},
               {"file", StringJson(file)},
               {"line", line.number},
               {"column", line.column > 0 ? Json(line.column) : Json(nullptr)},
               {"text", StringJson(line.text)},
               {"message", StringJson(line.message)},
               {"note", NoteJson(line.note)}};
    Line(event);
  }
  bool WantsAccepted() const override { return all_; }
  void Accepted(const std::string& file, const LineOutcome& line) override {
    // Any kind other than blank and comment is reported as words, so a kind added to LineKind
    // would land there unnoticed.
    const char* kind = line.kind == LineKind::kBlank     ? "blank"
                       : line.kind == LineKind::kComment ? "comment"
                                                         : "words";
    Json event{{"block", "accepted"},
               {"file", StringJson(file)},
               {"line", line.number},
               {"kind", kind},
               {"text", StringJson(line.text)}};
    Line(event);
  }

 private:
  bool all_;
};

// The letter and the number form the key: code 54 counted three times under 'G' gives "G54": 3.
// Without codes the result is an empty object.
Json CodesJson(char letter, const std::map<int64_t, int64_t>& codes) {
  Json object = Json::object();
  for (const auto& [code, count] : codes) object[letter + std::to_string(code)] = count;
  return object;
}

// The counts of a summary: {"file": F, "lines": ..., ...}; the total has "files" in place of
// "file".
Json SummaryJson(const ProgramSummary& s, bool time) {
  Json object = Json::object();
  // An empty file name is what marks a summary as the total, so a file's own summary must carry a
  // name.
  if (s.file.empty())
    object["files"] = s.files;
  else
    object["file"] = StringJson(s.file);
  object["lines"] = s.lines;
  object["accepted"] = s.accepted;
  object["rejected"] = s.rejected;
  object["blank"] = s.blank;
  object["comments"] = s.comments;
  object["gCodes"] = CodesJson('G', s.gCodes);
  object["mCodes"] = CodesJson('M', s.mCodes);
  Json letters = Json::object();
  // Index 0 stands for A, so a count at index 6 is written under "G". Letters that were not
  // counted are left out, not written as 0.
  for (std::size_t i = 0; i < s.addresses.size(); ++i)
    if (s.addresses[i] > 0) letters[std::string(1, static_cast<char>('A' + i))] = s.addresses[i];
  object["addresses"] = std::move(letters);
  object["assignments"] = s.assignments;
  object["directives"] = s.directives;
  Json notes = Json::array();
  for (const auto& [note, count] : s.rejectedByNote)
    notes.push_back(Json{{"note", NoteJson(note)}, {"count", count}});
  object["rejectedByNote"] = std::move(notes);
  Json faults = Json::array();
  for (const std::string& fault : s.faults) faults.push_back(StringJson(fault));
  object["faults"] = std::move(faults);
  if (time) object["seconds"] = s.seconds;
  return object;
}

// The traced host: each block through the machine, with its calls, event and audit reported.
class MachineTracer final : public BlockTracer {
 public:
  MachineTracer(Machine& machine, Halvo::Sim::Host& host) : machine_(machine), host_(host) {}
  BlockTarget* Target() override { return host_.Target(); }
  // Result and message are the machine's last ones, so they are read right after this parse and
  // before another. Of the status only kFault is passed on; the other values are dropped here.
  TracedBlock ParseBlock(std::string_view text, BlockTarget* target) override {
    Status status = machine_.ParseBlock(text, target);
    return {machine_.LastResult(), machine_.LastErrorMessage(), status == kFault};
  }

 private:
  Machine& machine_;
  Halvo::Sim::Host& host_;
};

}  // namespace

namespace {

// What a folder entry that is not read is, for the message that skips it.
const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a regular file";
}

// Every regular file below the folder into found, in no particular order. The folders are walked
// from an explicit stack, each in name order, so the messages come in the same order on every run.
void ListFolder(const std::string& top, std::vector<std::string>& found) {
  std::vector<std::string> folders{top};
  std::vector<std::string> names, below;
  while (!folders.empty()) {
    const std::string folder = std::move(folders.back());
    folders.pop_back();
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
      // Saved at once, since building the message may itself change errno.
      const int error = errno;
      ReportFailure("cannot list " + Quoted(folder) + ": " + std::strerror(error));
      continue;
    }
    names.clear();
    int error = 0;
    for (;;) {
      // readdir returns null both at the end and on an error, and leaves errno alone at the end;
      // clearing it before each call is what tells the two apart.
      errno = 0;
      const dirent* entry = readdir(dir);
      if (!entry) {
        error = errno;
        break;
      }
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    // Closed before the subfolders are visited, so a deep tree holds just one directory open at a
    // time.
    closedir(dir);
    // The names read before the error are still used: a listing that breaks off yields the files
    // found so far.
    if (error != 0) ReportFailure("cannot list " + Quoted(folder) + ": " + std::strerror(error));
    std::sort(names.begin(), names.end());
    below.clear();
    for (const std::string& name : names) {
      // Avoids a doubled slash: both "parts" and "parts/" give "parts/a.nc". The folder's name
      // must not be empty, which holds because ExpandInputs passes only names that stat accepts.
      const std::string path = folder.back() == '/' ? folder + name : folder + "/" + name;
      struct stat entry {};
      // lstat looks at the link itself, so a link to a folder is not mistaken for a folder; the
      // walk therefore cannot loop through links.
      if (lstat(path.c_str(), &entry) != 0) {
        error = errno;
        ReportFailure("cannot read " + Quoted(path) + ": " + std::strerror(error));
      } else if (S_ISREG(entry.st_mode)) {
        found.push_back(path);
      } else if (S_ISDIR(entry.st_mode)) {
        below.push_back(path);
      } else if (!S_ISLNK(entry.st_mode)) {
        Complain("skipped " + Quoted(path) + ": " + KindOf(entry.st_mode) + ", not a regular file");
      } else if (struct stat target{}; stat(path.c_str(), &target) != 0) {
        error = errno;
        Complain("skipped " + Quoted(path) + ": " +
                 (error == ENOENT ? std::string("a dangling symbolic link")
                                  : "a symbolic link that cannot be followed (" +
                                        std::string(std::strerror(error)) + ")"));
      } else if (S_ISREG(target.st_mode)) {
        // The file is listed under the link's path, so one that is also present under its own name
        // is checked twice.
        found.push_back(path);
      } else if (S_ISDIR(target.st_mode)) {
        Complain("skipped " + Quoted(path) + ": a symbolic link to a folder, not followed");
      } else {
        Complain("skipped " + Quoted(path) + ": a symbolic link to " + KindOf(target.st_mode) +
                 ", not a regular file");
      }
    }
    // Popped in name order.
    folders.insert(folders.end(), below.rbegin(), below.rend());
  }
}

}  // namespace

std::vector<std::string> ExpandInputs(const std::vector<std::string>& inputs) {
  std::vector<std::string> files;
  for (const std::string& input : inputs) {
    struct stat named {};
    // A name that cannot be examined is kept as it is, and the failure shows when the file is
    // opened. "-" is taken before stat, so a folder of that name does not hide it. Here stat
    // follows links: a link to a folder given as an input is walked, unlike one met inside a
    // folder.
    if (input == "-" || stat(input.c_str(), &named) != 0 || !S_ISDIR(named.st_mode)) {
      files.push_back(input);
      continue;
    }
    std::vector<std::string> found;
    ListFolder(input, found);
    if (found.empty()) Complain("the folder " + Quoted(input) + " holds no file");
    // The walk lists a folder's files before those of its subfolders: "p/b.nc" comes before
    // "p/a/x.nc". Sorting by whole path swaps them. The order of the inputs themselves is kept.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

namespace {

// Every file through the checker, then the end of the run: endOfRun is called once the checker
// (and with it every host string of the loop) is gone, and returns what is wrong at the end.
Status CheckFiles(IProgramParser& parser, BlockTracer* tracer, UntracedHost* untraced,
                  const ProgramOptions& options, const std::vector<std::string>& files,
                  const std::function<std::vector<std::string>()>& endOfRun) {
  PeopleSink people(options.quiet, options.maxErrors);
  JsonSink json(options.all);
  ProgramSink& sink = options.json ? static_cast<ProgramSink&>(json) : people;

  Status status = kSucceeded;
  ProgramSummary total;
  total.files = 0;
  {
    // The tracer selects the kind of checker; without one, untraced is dereferenced, so the caller
    // must pass one of the two.
    ProgramChecker checker =
        tracer ? ProgramChecker(parser, *tracer) : ProgramChecker(parser, *untraced);
    InputLines lines(options.maxLine);
    for (const std::string& file : files) {
      // A file that cannot be opened makes the run a fault but does not stop it; it gets no
      // summary and is not added to the total.
      if (!lines.Open(file)) {
        status = kFault;
        continue;
      }
      Doing doing("checking " + Quoted(file), &lines.Lines());
      ProgramSummary summary = checker.Check(DisplayName(file), lines, sink);
      if (lines.Failed()) status = kFault;
      // max only raises the status, so rejected lines do not lower a worse one left by an earlier
      // file.
      if (summary.rejected > 0) status = std::max(status, kFailed);
      if (!summary.faults.empty()) status = kFault;
      if (!options.json) {
        // Flushing standard error here and standard output below keeps a file's diagnostics,
        // faults and summary in order when both streams go to the same place.
        std::fflush(stderr);
        for (const std::string& fault : summary.faults)
          std::fprintf(stderr, "%s:%s\n", Escaped(summary.file).c_str(), fault.c_str());
        Write(stdout, FormatSummary(summary, options.time));
        std::fflush(stdout);
      } else {
        Line(Json{{"summary", SummaryJson(summary, options.time)}});
      }
      total.Add(summary);
    }
  }
  std::vector<std::string> problems = endOfRun();
  for (const std::string& problem : problems) total.faults.push_back(problem);
  if (!problems.empty()) status = kFault;
  if (options.json) {
    // For a single file a total would repeat its summary, so it is written only when end-of-run
    // problems need a place to appear.
    if (total.files > 1 || !problems.empty())
      Line(Json{{"total", SummaryJson(total, options.time)}});
  } else {
    for (const std::string& problem : problems)
      Complain("audit fault at the end of the run: " + problem);
    if (total.files > 1) Write(stdout, FormatSummary(total, options.time));
    if (people.Hidden() > 0)
      Complain(std::to_string(people.Hidden()) + " more rejected line" +
               (people.Hidden() == 1 ? "" : "s") + " not shown (--max-errors " +
               std::to_string(options.maxErrors) + ")");
  }
  return status;
}

}  // namespace

Status RunProgramForm(Machine& machine, Halvo::Sim::Host& host, const ProgramOptions& options,
                      const std::vector<std::string>& files) {
  IProgramParser* parser = machine.ProgramParser();
  // Main catches this, reports it and returns kFault after it has closed the plug-in.
  if (!parser)
    throw HostProblem("the machine has no ProgramParser: CreateMachineObjects gave none");
  MachineTracer tracer(machine, host);
  // No end-of-run problems are gathered here: on this path Main takes the host's audit after
  // unloading the plug-in.
  return CheckFiles(*parser, &tracer, nullptr, options, files,
                    [] { return std::vector<std::string>(); });
}

Status RunUntracedProgramForm(Plugin& plugin, const ProgramOptions& options,
                              const std::vector<std::string>& files) {
  // Nothing of the core's is made yet: its objects come from free lists from here on, as the
  // benchmarks' core has them, and the end-of-run audit counts them with the allocator's blocks.
  Halvo::Sim::SetObjectMemory(Halvo::Sim::ObjectMemory::kFreeLists);
  UntracedMachine machine(plugin);
  // Reported and returned instead of thrown, because Main calls this form outside the block that
  // catches HostProblem.
  if (!machine.Parser()) {
    Complain("the machine has no ProgramParser: CreateMachineObjects gave none");
    return kFault;
  }
  // The machine is captured by reference and outlives the call, so End() runs after the checker is
  // gone but while the machine still exists.
  return CheckFiles(*machine.Parser(), nullptr, &machine.Host(), options, files,
                    [&] { return machine.End(); });
}

}  // namespace Halvo::Conformance
