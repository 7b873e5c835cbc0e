#include "checker/program.h"

#include <array>
#include <chrono>
#include <exception>
#include <utility>

#include <core.h>

#include "checker/diagnostics.h"
#include "generation_target.h"

namespace Halvo::Conformance {

using Halvo::Tolv::ArgumentExpressionList;
using Halvo::Tolv::HostString;
using Halvo::Tolv::INCObjectExpression;
using Halvo::Tolv::SmartPointer;
using Halvo::Tolv::Standin::HostText;

// The block target of program: records the words of the block being parsed, hands every report
// to the reports when there are any, and every call on to the traced host's own target when there
// is one. The words count only once the block is accepted.
class WordTarget final : public GenerationTarget<WordTarget> {
 public:
  WordTarget(FactoryProvider* provider, BlockTarget* inner, BlockReports* reports)
      : provider_(provider), inner_(inner), reports_(reports) {
    words_.reserve(64);
  }

  FactoryProvider* GetFactoryProvider() override {
    return inner_ ? inner_->GetFactoryProvider() : provider_;
  }
  void SetBlockLabel(const HostString& label) override {
    if (reports_) reports_->Label(HostText::ViewOf(label));
    if (inner_) inner_->SetBlockLabel(label);
  }
  void SetBlockDelete(int32_t level) override {
    if (reports_) reports_->Delete();
    if (inner_) inner_->SetBlockDelete(level);
  }
  void AddAssignment(SmartPointer<INCObjectExpression> parameter,
                     SmartPointer<INCObjectExpression> value) override {
    words_.push_back({Word::kAssignment, 0});
    if (reports_) reports_->Assignment(parameter.get(), value.get());
    if (inner_) inner_->AddAssignment(std::move(parameter), std::move(value));
  }
  // The call of every word. Untraced and without reports it only records the word, and what else
  // a word may need stays out of line, so that the recording keeps few registers.
  void AddCommand(const HostString& name, SmartPointer<ArgumentExpressionList> arguments,
                  bool flag) override {
    if (reports_ || inner_) return AddCommandPassedOn(name, std::move(arguments), flag);
    Record(HostText::ViewOf(name), arguments.get() != nullptr);
  }
  // The language directive: only the earlier host's target declares AddDirective, and its
  // GenerationTarget base hands the call here.
  void Directive(const HostString& name, SmartPointer<ArgumentExpressionList> arguments) {
    words_.push_back({Word::kDirective, 0});
    if (reports_) reports_->Word(HostText::ViewOf(name), arguments.get(), true);
    if (inner_) ForwardDirective(*inner_, name, std::move(arguments));
  }

  void Clear() { words_.clear(); }
  // The words of the block just parsed count: it was accepted.
  void Commit(ProgramSummary& summary) {
    for (const Word& word : words_) {
      switch (word.kind) {
        case Word::kG:
        case Word::kM: {
          auto& flat = word.kind == Word::kG ? gCodes_ : mCodes_;
          if (word.value >= 0 && word.value < kFlatCodes)
            ++flat[static_cast<std::size_t>(word.value)];
          else
            ++(word.kind == Word::kG ? summary.gCodes : summary.mCodes)[word.value];
          break;
        }
        case Word::kAddress:
          ++summary.addresses[static_cast<std::size_t>(word.value)];
          break;
        case Word::kAssignment:
          ++summary.assignments;
          break;
        case Word::kDirective:
          ++summary.directives;
          break;
      }
    }
  }
  // The codes counted in place since the last drain go into the summary.
  void Drain(ProgramSummary& summary) {
    for (int64_t code = 0; code < kFlatCodes; ++code) {
      auto i = static_cast<std::size_t>(code);
      if (gCodes_[i] > 0) summary.gCodes[code] += gCodes_[i];
      if (mCodes_[i] > 0) summary.mCodes[code] += mCodes_[i];
    }
    gCodes_.fill(0);
    mCodes_.fill(0);
  }

 private:
  struct Word {
    enum Kind : uint8_t { kG, kM, kAddress, kAssignment, kDirective } kind;
    int64_t value;  // the code of a G or M word, the letter's index of an address
  };

  [[gnu::noinline]] void AddCommandPassedOn(const HostString& name,
                                            SmartPointer<ArgumentExpressionList> arguments,
                                            bool flag) {
    const std::string_view text = HostText::ViewOf(name);
    Record(text, arguments.get() != nullptr);
    if (reports_) reports_->Word(text, arguments.get(), false);
    if (inner_) inner_->AddCommand(name, std::move(arguments), flag);
  }

  // "G1" and "M3" come without an argument list; an address letter ("X", and "N" for the sequence
  // number) with one.
  void Record(std::string_view name, bool withList) {
    const char* text = name.data();
    const std::size_t size = name.size();
    if (withList) {
      if (size == 1 && text[0] >= 'A' && text[0] <= 'Z')
        words_.push_back({Word::kAddress, text[0] - 'A'});
      return;
    }
    if (size < 2 || (text[0] != 'G' && text[0] != 'M')) return;
    const Word::Kind kind = text[0] == 'G' ? Word::kG : Word::kM;
    // The common codes, of one to three digits, without the general loop's checks.
    if (size <= 4) {
      int64_t code = 0;
      std::size_t i = 1;
      for (; i < size; ++i) {
        const auto digit = static_cast<unsigned char>(text[i] - '0');
        if (digit > 9) break;
        code = code * 10 + digit;
      }
      if (i == size) {
        words_.push_back({kind, code});
        return;
      }
    }
    RecordCode(name, kind);
  }
  // A code with a sign or of more digits, or a name that is no code.
  [[gnu::noinline]] void RecordCode(std::string_view name, Word::Kind kind) {
    std::size_t i = 1;
    bool negative = name[i] == '-';
    if (negative) ++i;
    if (i == name.size()) return;
    int64_t code = 0;
    for (; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9' || code > (int64_t{1} << 40)) return;
      code = code * 10 + (name[i] - '0');
    }
    words_.push_back({kind, negative ? -code : code});
  }

  // G and M codes below this are counted in place, the rest in the summary's maps.
  static constexpr int64_t kFlatCodes = 1000;

  FactoryProvider* provider_;
  BlockTarget* inner_;
  BlockReports* reports_;
  std::vector<Word> words_;
  std::array<int64_t, kFlatCodes> gCodes_{};
  std::array<int64_t, kFlatCodes> mCodes_{};
};

namespace {

// An accepted line by what it holds.
LineKind KindOf(std::string_view line) {
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\r') continue;
    return c == ';' ? LineKind::kComment : LineKind::kBlock;
  }
  return LineKind::kBlank;
}

}  // namespace

ProgramChecker::ProgramChecker(IProgramParser& parser, UntracedHost& host, BlockReports* reports)
    : parser_(parser),
      host_(&host),
      target_(std::make_unique<WordTarget>(host.Provider(), nullptr, reports)) {}

ProgramChecker::ProgramChecker(IProgramParser& parser, BlockTracer& tracer)
    : parser_(parser),
      tracer_(&tracer),
      target_(std::make_unique<WordTarget>(nullptr, tracer.Target(), nullptr)) {}

ProgramChecker::~ProgramChecker() = default;

// The line as the host string handed to ParseBlock, its storage kept from line to line where the
// host string's own assignment keeps it: the later generation's keeps it for a C string, so a line
// without a NUL goes that way; the earlier generation's always does.
void ProgramChecker::SetText(std::string_view line) {
  // The later host's string assigns from a C string; the earlier one's copies on every
  // assignment.
  if constexpr (!Halvo::Sim::kEarlierHost) {
    if (line.find('\0') == std::string_view::npos) {
      scratch_.assign(line.data(), line.size());
      text_.Get() = scratch_.c_str();
      return;
    }
  }
  text_.Assign(line);
}

LineOutcome ProgramChecker::RunLine(std::string_view line, ProgramSummary& summary, bool& fault) {
  LineOutcome outcome;
  outcome.text = line;
  int32_t result = 0;
  target_->Clear();
  if (tracer_) {
    TracedBlock block = tracer_->ParseBlock(line, target_.get());
    result = block.result;
    if (result != 0) outcome.message = std::move(block.message);
    fault = block.fault;
  } else {
    SetText(line);
    // The host's preset of the slot; a block that succeeded left it as it was.
    if (messageChanged_) message_.Assign("(host)");
    int32_t errorCode = -1;
    try {
      result = parser_.ParseBlock(text_.Get(), target_.get(), errorCode, message_.Get());
      messageChanged_ = message_.View() != "(host)";
      if (result != 0) outcome.message = std::string(message_.View());
    } catch (const std::exception& e) {
      messageChanged_ = true;
      result = -1;
      outcome.message = std::string("a host exception passed through ParseBlock: ") + e.what();
    } catch (...) {
      messageChanged_ = true;
      result = -1;
      outcome.message = "a host exception of unknown type passed through ParseBlock";
    }
    for (std::string& problem : host_->BlockDone()) {
      summary.faults.push_back(std::to_string(summary.lines) + ": audit fault: " + problem);
      fault = true;
    }
  }
  if (result == 0) {
    outcome.kind = KindOf(line);
    target_->Commit(summary);
  } else {
    outcome.kind = LineKind::kRejected;
    outcome.column = ColumnOf(outcome.message, line);
    outcome.note = NoteFor(line, outcome.column);
  }
  return outcome;
}

ProgramSummary ProgramChecker::Check(const std::string& file, Halvo::Sim::ProgramLines& lines,
                                     ProgramSink& sink) {
  ProgramSummary summary;
  summary.file = file;
  auto start = std::chrono::steady_clock::now();
  const bool accepted = sink.WantsAccepted();
  std::string_view line;
  while (lines.Next(line)) {
    ++summary.lines;
    bool fault = false;
    LineOutcome outcome = RunLine(line, summary, fault);
    outcome.number = summary.lines;
    switch (outcome.kind) {
      case LineKind::kBlock:
        ++summary.accepted;
        break;
      case LineKind::kBlank:
        ++summary.blank;
        break;
      case LineKind::kComment:
        ++summary.comments;
        break;
      case LineKind::kRejected:
        ++summary.rejected;
        ++summary.rejectedByNote[outcome.note];
        sink.Rejected(file, outcome);
        break;
    }
    if (tracer_ && fault)
      summary.faults.push_back(std::to_string(outcome.number) + ": audit fault");
    if (accepted && outcome.kind != LineKind::kRejected) sink.Accepted(file, outcome);
  }
  target_->Drain(summary);
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return summary;
}

}  // namespace Halvo::Conformance
