// kestrin-host's reading of inputs and writing of outputs (conformance/io/inputs.h, outputs.h) on
// their own: the line reader against the split of sim/program_lines.h at every buffer boundary,
// the longest line, a file that grows while it is read, and the replacement of an output through
// its lock file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "io/inputs.h"
#include "io/outputs.h"
#include "program_lines.h"

namespace {

using Halvo::Conformance::Doing;
using Halvo::Conformance::InputLines;
using Halvo::Conformance::NoOutputIsAnInput;
using Halvo::Conformance::ReadInput;
using Halvo::Conformance::ReplacedFile;
using Halvo::Conformance::ReplaceFile;
using Halvo::Conformance::ReportOutOfMemory;
using Halvo::Sim::TextLines;

using Lines = std::vector<std::string>;

// A fresh folder for one test, removed with what it holds.
class Folder {
 public:
  Folder() {
    std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    pattern += "/kestrin-files-XXXXXX";
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~Folder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

void Write(const std::string& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string Read(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool Exists(const std::string& file) {
  struct stat s {};
  return lstat(file.c_str(), &s) == 0;
}

Lines AllLines(Halvo::Sim::ProgramLines& source) {
  Lines lines;
  std::string_view line;
  while (source.Next(line)) lines.emplace_back(line);
  return lines;
}

Lines TextLinesOf(const std::string& text) {
  TextLines source(text);
  return AllLines(source);
}

// The split itself: LF and CR LF stripped, a lone CR kept, no line after a final line feed.
TEST(ProgramLines, SplitAtLineFeeds) {
  struct Case {
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"G1", {"G1"}},
      {"G1\n", {"G1"}},
      {"G1\r\n", {"G1"}},
      {"G1\r", {"G1\r"}},
      {"G1\r\r\n", {"G1\r"}},
      {"\r\n\r\n", {"", ""}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\rb\n", {"a\rb"}},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) EXPECT_EQ(TextLinesOf(c.text), c.lines) << c.text;
}

// The file reader hands out the same lines as the split of the text whole, wherever its buffer
// boundaries fall: buffers of 1 to 8 bytes put one between every CR and the LF after it. Read from
// a regular file and from a pipe, whose first byte the open takes to see that it has a writer.
TEST(InputLines, SplitAsTheTextWholeAtEveryBufferBoundary) {
  const std::string texts[] = {"G1\n",
                               "G1\r\n",
                               "G1\r",
                               "G1\r\r\n",
                               "\r\n\r\n",
                               "\n",
                               "a\n\nb",
                               "ab\r\ncd\r\n",
                               "\r",
                               "abc\rdef\r\n\r",
                               "x",
                               "N1 G0 X1\r\nN2 G1 X2",
                               "abcdefgh\r\nijklmnopqrstuvw\r\n\r\n"};
  Folder folder;
  for (const std::string& text : texts) {
    const Lines expected = TextLinesOf(text);
    Write(folder / "p.nc", text);
    for (std::size_t buffer = 1; buffer <= 8; ++buffer) {
      InputLines file(100, buffer);
      ASSERT_TRUE(file.Open(folder / "p.nc"));
      EXPECT_EQ(AllLines(file), expected) << text << " buffer " << buffer;
      EXPECT_FALSE(file.Failed());

      int ends[2];
      ASSERT_EQ(pipe(ends), 0);
      ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
      close(ends[1]);
      InputLines piped(100, buffer);
      ASSERT_TRUE(piped.Open("/dev/fd/" + std::to_string(ends[0])));
      EXPECT_EQ(AllLines(piped), expected) << text << " piped, buffer " << buffer;
      close(ends[0]);
    }
  }
}

// The longest line: its end is not counted; a longer one is said with its line number and ends
// the input there, whatever follows it.
TEST(InputLines, ALineLongerThanTheLimitEndsTheInput) {
  struct Case {
    std::string text;
    int64_t maxLine;
    Lines lines;
    const char* message;  // after "FILE:", or null when the input is read to its end
  };
  const Case cases[] = {
      {"abc\n", 3, {"abc"}, nullptr},
      {"abc\r\n", 3, {"abc"}, nullptr},
      {"abc", 3, {"abc"}, nullptr},
      {"\n\n", 0, {"", ""}, nullptr},
      {"abcd\n", 3, {}, "1: error: line longer than 3 bytes (--max-line)"},
      {"abc\r", 3, {}, "1: error: line longer than 3 bytes (--max-line)"},
      {"abcd", 3, {}, "1: error: line longer than 3 bytes (--max-line)"},
      {"ab\nabcd\nab\n", 3, {"ab"}, "2: error: line longer than 3 bytes (--max-line)"},
      {"x\n" + std::string(300, 'y') + "\nz\n",
       299,
       {"x"},
       "2: error: line longer than 299 bytes (--max-line)"},
      {"x\n" + std::string(299, 'y') + "\r\nz\n", 299, {"x", std::string(299, 'y'), "z"}, nullptr},
  };
  Folder folder;
  const std::string file = folder / "p.nc";
  Write(file, "");
  for (const Case& c : cases) {
    Write(file, c.text);
    for (std::size_t buffer : {std::size_t{1}, std::size_t{4}, InputLines::kBufferBytes}) {
      InputLines lines(c.maxLine, buffer);
      ASSERT_TRUE(lines.Open(file));
      testing::internal::CaptureStderr();
      Lines read = AllLines(lines);
      std::string said = testing::internal::GetCapturedStderr();
      EXPECT_EQ(read, c.lines) << c.text;
      EXPECT_EQ(lines.Failed(), c.message != nullptr) << c.text;
      EXPECT_EQ(said, c.message
                          ? file + ":" + c.message + "; the rest of " + file + " is not read\n"
                          : "")
          << c.text;
    }
  }
}

// Endless input without a line feed ends at the limit.
TEST(InputLines, EndlessInputEndsAtTheLimit) {
  InputLines lines(1000);
  ASSERT_TRUE(lines.Open("/dev/zero"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(AllLines(lines), Lines{});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "/dev/zero:1: error: line longer than 1000 bytes (--max-line); the rest of /dev/zero "
            "is not read\n");
}

// A regular file is read up to the size that it had when it was opened.
TEST(InputLines, AFileThatGrowsWhileItIsReadEnds) {
  Folder folder;
  const std::string file = folder / "p.nc";
  Write(file, "G1\nG2\n");
  InputLines lines(100, 2);
  ASSERT_TRUE(lines.Open(file));
  std::ofstream(file, std::ios::binary | std::ios::app) << "G3\nG4\n";
  EXPECT_EQ(AllLines(lines), (Lines{"G1", "G2"}));
  EXPECT_FALSE(lines.Failed());
}

TEST(ReadInput, AWholeTextUpToTheLimit) {
  Folder folder;
  const std::string file = folder / "t.txt";
  Write(file, "G1 X1\n");
  std::string bytes;
  EXPECT_TRUE(ReadInput(file, bytes, 6));
  EXPECT_EQ(bytes, "G1 X1\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReadInput(file, bytes, 5));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kestrin-host: cannot read '" + file + "': it is longer than 5 bytes (--max-line)\n");
}

// The handler far out still says what ran out of memory, and at which line.
TEST(Doing, AFailedAllocationSaysWhatRanOut) {
  int64_t line = 7;
  testing::internal::CaptureStderr();
  try {
    Doing outer("listing the programs");
    Doing inner("checking 'p\x1b.nc'", &line);
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kestrin-host: out of memory while checking 'p\x1b.nc' (at line 7)\n");
}

// The old content stays until the new one is whole; no lock file is left, whatever fails.
TEST(ReplacedFile, ReplacesWholeOrLeavesAsItWas) {
  Folder folder;
  const std::string out = folder / "out.svg";
  const std::string lock = out + ".lock";

  Write(out, "old");
  EXPECT_TRUE(ReplaceFile(out, "new"));
  EXPECT_EQ(Read(out), "new");
  EXPECT_FALSE(Exists(lock));

  {
    ReplacedFile abandoned;
    ASSERT_TRUE(abandoned.Open(out));
    EXPECT_TRUE(abandoned.Write("half"));
    EXPECT_TRUE(Exists(lock));
  }
  EXPECT_EQ(Read(out), "new");
  EXPECT_FALSE(Exists(lock));

  // Somebody else's lock file is left alone, and so is the file.
  Write(lock, "theirs");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReplaceFile(out, "mine"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kestrin-host: cannot write '" + out + "': '" + lock +
                "' exists: another run may be writing it (if none is, remove it); '" + out +
                "' is left as it was\n");
  EXPECT_EQ(Read(lock), "theirs");
  EXPECT_EQ(Read(out), "new");
  unlink(lock.c_str());

  // The rename fails: a folder stands where the file would go.
  const std::string folderOut = folder / "taken.svg";
  ASSERT_EQ(mkdir(folderOut.c_str(), 0755), 0);
  Write(folderOut + "/keep", "");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ReplaceFile(folderOut, "picture"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "cannot write '" + folderOut + "': cannot rename '" + folderOut + ".lock'"),
            std::string::npos);
  EXPECT_FALSE(Exists(folderOut + ".lock"));
  EXPECT_TRUE(Exists(folderOut + "/keep"));
}

// A signal that ends the run while the lock file is being written removes it.
TEST(ReplacedFile, ASignalMeanwhileRemovesTheLockFile) {
  Folder folder;
  const std::string out = folder / "out.svg";
  Write(out, "old");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ReplacedFile file;
    if (!file.Open(out) || !file.Write("half")) _exit(1);
    std::raise(SIGTERM);
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_FALSE(Exists(out + ".lock"));
  EXPECT_EQ(Read(out), "old");
}

// Through a symbolic link the file that it leads to is replaced, and the link stays.
TEST(ReplacedFile, ALinkLeadsToTheFileReplaced) {
  Folder folder;
  ASSERT_EQ(mkdir((folder / "site").c_str(), 0755), 0);
  Write(folder / "site/page.html", "old");
  ASSERT_EQ(symlink("site/page.html", (folder / "page.html").c_str()), 0);
  EXPECT_TRUE(ReplaceFile(folder / "page.html", "new"));
  EXPECT_EQ(Read(folder / "site/page.html"), "new");
  struct stat link {};
  ASSERT_EQ(lstat((folder / "page.html").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_FALSE(Exists(folder / "site/page.html.lock"));
}

TEST(NoOutputIsAnInput, TheSameFileThroughAnyName) {
  Folder folder;
  const std::string input = folder / "p.svg";
  Write(input, "G1\n");
  Write(folder / "other.svg", "");
  ASSERT_EQ(symlink("p.svg", (folder / "link.svg").c_str()), 0);
  ASSERT_EQ(link(input.c_str(), (folder / "hard.svg").c_str()), 0);
  struct Case {
    std::string output;
    bool refused;
  };
  const Case cases[] = {
      {input, true},
      {folder.Path() + "/./p.svg", true},
      {folder / "link.svg", true},
      {folder / "hard.svg", true},
      {folder / "other.svg", false},
      {folder / "missing.svg", false},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(NoOutputIsAnInput({c.output}, {folder / "none.nc", input}), !c.refused) << c.output;
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, c.refused ? "kestrin-host: the output '" + c.output + "' is the input '" +
                                    input + "' (the same file): nothing is written\n"
                              : "")
        << c.output;
  }
  EXPECT_EQ(Read(input), "G1\n");
}

}  // namespace
