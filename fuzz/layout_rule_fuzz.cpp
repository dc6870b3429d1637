// The layout rule: a file's kind, size and first bytes in, the layout UPGVELM takes it for out.
// The same answer is what velm-check reports as UPGVELM's, and what UPGVELM's step acts on when
// it is run on a company holding the file: a file taken for old is converted (the old bytes
// kept under the backup name), any other is left byte for byte as it was.
//
// Input: a byte for the kind, two bytes of length, then the file's first bytes (repeated to
// the length; spaces when there are none).
#include <cstdint>
#include <string>

#include "console/runner.h"
#include "datafiles/layout_check.h"
#include "datafiles/layout_rules.h"
#include "datafiles/record_count.h"
#include "datafiles/work_names.h"
#include "fuzz/fuzz_support.h"
#include "platform/books_claim.h"
#include "platform/text_screen.h"
#include "tools/books/layouts.h"
#include "tools/old_sample_company.h"
#include "tools/sample_company.h"
#include "upgvelm/upgvelm.h"

using namespace velm;

namespace {

const std::string& SampleFile(bool old, const std::string& path) {
  static const auto find = [](const sample::SampleCompany& c, const std::string& p) {
    for (const auto& f : c) {
      if (f.path == p) return f.bytes;
    }
    return std::string();
  };
  static const std::string new_sys = find(sample::SmallCompany(), "VELM.SYS");
  static const std::string old_trn = find(sample::OldCompany(), "DATA/JAN.TRN");
  if (path == "VELM.SYS") return new_sys;
  (void)old;
  return old_trn;
}

struct Step {
  FileKind kind;
  Rebuilt which;     // its names, as UPGVELM forms them with the data path DATA\ and the base X
  const char* keys;  // after the start: the menu's option and what the step asks
  std::size_t old_length;
  std::size_t new_length;  // of a record, or of the file where it is one record (or the 23 categories)
  bool one_record;
};

const Step kSteps[] = {
    {FileKind::System, Rebuilt::SystemFile, "", 168, 386, true},
    {FileKind::Customers, Rebuilt::ConvertedMaster, "2\r", 207, 302, false},
    {FileKind::SummaryCategories, Rebuilt::SummaryCategories, "4\r", 29, 667, true},
    {FileKind::TransCategories, Rebuilt::TransCategories, "3\rY\r", 77, 201, false},
    {FileKind::YtdSummary, Rebuilt::YtdSummary, "4\r", 176, 205, true},
    {FileKind::TransactionSummary, Rebuilt::TransactionSummary, "5\rX\r\x1b", 176, 205, true},
    {FileKind::Transactions, Rebuilt::Transactions, "5\rX\r\x1b", 117, 117, false},
};

books::Layout LayoutOf(LayoutUpgvelmTakes take, std::int64_t length) {
  switch (take) {
    case LayoutUpgvelmTakes::Converted:
    case LayoutUpgvelmTakes::CurrentWithPartialRecord:  // left as it is
      return books::Layout::Current;
    case LayoutUpgvelmTakes::Old:
      return books::Layout::Old;
    case LayoutUpgvelmTakes::AskOperator:
      return length == 0 ? books::Layout::Current : books::Layout::Unclear;
    default:
      return books::Layout::Unclear;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const Step& step = kSteps[in.Byte() % std::size(kSteps)];
  const WorkNames names = NamesOf(step.which, "DATA\\", "X");
  const std::size_t length = in.U16();
  const std::string_view first = in.Rest();
  std::string bytes(length, ' ');
  for (std::size_t i = 0; i < length && !first.empty(); ++i) bytes[i] = first[i % first.size()];
  const auto file_length = static_cast<std::int64_t>(length);

  // The rule, with the records judged on the file.
  RunTimeErrors errors;
  fuzz::MemoryDosFiles files(errors);
  files.Put(names.file, bytes);
  int judged = 0;
  LayoutVerdict verdict = LayoutVerdict::Unclear;
  const LayoutUpgvelmTakes take = UpgvelmTakes(step.kind, file_length, [&](const LayoutViews& views) {
    ++judged;
    auto f = files.Open(names.file, OpenMode::RandomReadOnly);
    verdict = JudgeLayout(*f, file_length, views);
    return verdict;
  });
  fuzz::Require(judged <= 1, "the records are judged at most once");
  fuzz::Require(take != LayoutUpgvelmTakes::Unreadable, "a file in memory is always readable");

  // velm-check's view of UPGVELM.
  {
    auto f = files.Open(names.file, OpenMode::RandomReadOnly);
    const books::LayoutDecision d = books::DecideLayout(step.kind, *f, file_length);
    fuzz::Require(d.upgvelm == LayoutOf(take, file_length),
                  "velm-check says what UPGVELM takes the file for");
    fuzz::Require(d.upgvelm_refuses == (take == LayoutUpgvelmTakes::CurrentWithPartialRecord),
                  "velm-check says when UPGVELM refuses a 3.00 file with a partial record");
  }

  // UPGVELM on a company that holds the file.
  if (step.kind != FileKind::System) files.Put("VELM.SYS", SampleFile(false, "VELM.SYS"));
  if (step.kind == FileKind::TransactionSummary) files.Put("DATA\\X.TRN", SampleFile(true, "DATA/JAN.TRN"));
  RunTimeErrors run_errors;
  fuzz::MemoryDosFiles company(run_errors);
  for (const auto& [name, content] : files.All()) company.Put(name, content);
  TextScreen screen(run_errors);
  ScriptedKeys keys;
  keys.Type(step.kind == FileKind::System ? "\r" : "\r");
  keys.Type(step.keys);
  keys.Type("\r\r\x1b\r0\r");
  NoBooksClaims no_claims;  // no other process reaches memory: nothing to claim
  Machine machine{run_errors, screen, keys, company, no_claims};
  try {
    RunProgram(machine, RunUpgvelm);
  } catch (const KeyScriptExhausted&) {
  }
  const std::optional<std::string> after = company.Get(names.file);
  const std::optional<std::string> backup = !names.backup.empty() ? company.Get(names.backup) : std::nullopt;
  bool converts = take == LayoutUpgvelmTakes::Old;
  // A master or a transaction file of no whole old record gives nothing to convert.
  if (step.kind == FileKind::Customers || step.kind == FileKind::Transactions) {
    converts = converts && RecordCount(file_length, step.old_length) > 0;
  }
  // Y to "probably converted" converts, unless the records are plainly 3.00 ones.
  if (take == LayoutUpgvelmTakes::AskOperator) converts = verdict != LayoutVerdict::Current || judged == 0;
  // A transaction file whose records do not tell is asked about too; the keys answer nothing.
  if (take == LayoutUpgvelmTakes::AskOperator && step.kind == FileKind::Transactions) converts = false;
  if (take == LayoutUpgvelmTakes::AskOperator && step.kind == FileKind::TransCategories) {
    auto f = files.Open(names.file, OpenMode::RandomReadOnly);
    converts =
        JudgeLayout(*f, file_length, *ContentViews(FileKind::TransCategories)) != LayoutVerdict::Current;
  }
  if (converts) {
    // Converted, the file has the 3.00 size of its records (old zeros and spaces may convert to
    // the very same bytes).
    const std::size_t new_size =
        step.one_record
            ? step.new_length
            : static_cast<std::size_t>(RecordCount(file_length, step.old_length)) * step.new_length;
    fuzz::Require(after.has_value() &&
                      (after->size() == new_size || (names.backup.empty() && after->size() >= new_size)),
                  "UPGVELM converts a file it takes for old", "length " + std::to_string(length));
    if (!names.backup.empty()) fuzz::Require(backup == bytes, "the old file is kept under its backup name");
  } else {
    fuzz::Require(after == bytes, "UPGVELM leaves a file it does not take for old as it was",
                  "take " + std::to_string(static_cast<int>(take)) + ", length " + std::to_string(length));
    fuzz::Require(!backup.has_value(), "no backup of a file that is not converted");
  }
  return 0;
}
