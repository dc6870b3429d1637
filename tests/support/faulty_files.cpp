/*
 * Forwards file operations to an inner layer and makes chosen ones fail. An operation that can be
 * struck asks Strikes whether an armed fault is due; if so, Fail reports it through the run-time
 * error channel, and otherwise the inner layer's answer is returned. Opened files are wrapped in
 * FaultyFile, which consults the same FaultyFiles, so occurrences are counted across all files and
 * not per open file.
 */
#include "support/faulty_files.h"

#include <algorithm>
#include <cctype>

namespace velm::test {
namespace {

// An empty part matches any name, so a fault without a name applies to every file. Case is
// ignored, and the cast is needed because tolower is undefined for negative char values.
bool NameHas(std::string_view name, std::string_view part) {
  if (part.empty()) return true;
  const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  return std::search(name.begin(), name.end(), part.begin(), part.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != name.end();
}

// With no default label, a compiler can warn when a new FileOp is not handled. The return after
// the switch serves values outside the enumeration.
RunTimeErrorKind KindOf(FileOp op) {
  switch (op) {
    case FileOp::Open: return RunTimeErrorKind::FileOpen;
    case FileOp::ReadRecord: return RunTimeErrorKind::FileRead;
    case FileOp::WriteRecord:
    case FileOp::Flush:
    case FileOp::SyncDirectory: return RunTimeErrorKind::FileWrite;
    case FileOp::Close: return RunTimeErrorKind::FileClose;
    case FileOp::Delete: return RunTimeErrorKind::FileDelete;
    case FileOp::Rename:
    case FileOp::Link:
    case FileOp::Replace: return RunTimeErrorKind::FileRename;
  }
  return RunTimeErrorKind::IllegalValue;
}

// Keeps a reference to the FaultyFiles that opened it, which must therefore outlive it. Faults are
// matched against the name given to Open, even if the file is renamed while open.
class FaultyFile : public DosFile {
 public:
  FaultyFile(FaultyFiles& files, std::unique_ptr<DosFile> inner, std::string name)
      : files_(files), inner_(std::move(inner)), name_(std::move(name)) {}

  // Passed straight on: asking for the length neither fails nor counts as an occurrence.
  std::int64_t Length() override { return inner_->Length(); }

  // A failing read gets nothing, as when the disk cannot be read.
  std::size_t ReadRecord(long n, std::span<unsigned char> record) override {
    // Declared first and alive until the return, so it spans the failing path as well as the
    // forwarded one.
    FaultyFiles::AfterCall after{files_, FileOp::ReadRecord};
    if (files_.Strikes(FileOp::ReadRecord, {name_})) {
      files_.Fail(FileOp::ReadRecord, name_);
      return 0;
    }
    return inner_->ReadRecord(n, record);
  }
  bool WriteRecord(long n, std::span<const unsigned char> record) override {
    FaultyFiles::AfterCall after{files_, FileOp::WriteRecord};
    if (const Fault* f = files_.Strikes(FileOp::WriteRecord, {name_})) {
      // A silent fault claims success although nothing was written and raises no error, so only
      // reading the data back can reveal it.
      return f->silent ? true : files_.Fail(FileOp::WriteRecord, name_);
    }
    return inner_->WriteRecord(n, record);
  }
  bool Flush() override {
    FaultyFiles::AfterCall after{files_, FileOp::Flush};
    if (files_.Strikes(FileOp::Flush, {name_})) return files_.Fail(FileOp::Flush, name_);
    return inner_->Flush();
  }
  // Like the real layer, a failing close still lets go of the file.
  bool Close() override {
    FaultyFiles::AfterCall after{files_, FileOp::Close};
    // Runs before the fault is looked up, unlike in the other operations, so the inner file is
    // closed in either case.
    const bool closed = inner_->Close();
    if (files_.Strikes(FileOp::Close, {name_})) return files_.Fail(FileOp::Close, name_);
    return closed;
  }

 private:
  FaultyFiles& files_;
  std::unique_ptr<DosFile> inner_;
  std::string name_;
};

}  // namespace

// Also true when no faults are armed.
bool FaultyFiles::AllFired() const {
  return std::all_of(faults_.begin(), faults_.end(), [](const Armed& a) { return a.fired; });
}

// Counts this call against the matching faults and returns the one that is due, or null. With nth
// 3, two matching calls pass and the third is struck, after which the fault is spent. The pointer
// refers to the entry in faults_ and is good only while that entry stays in place.
const Fault* FaultyFiles::Strikes(FileOp op, std::initializer_list<std::string_view> names) {
  for (Armed& armed : faults_) {
    if (armed.fault.op != op || armed.fired) continue;
    // One matching name is enough, and a rename whose two names both match still counts once.
    if (std::none_of(names.begin(), names.end(),
                     [&](std::string_view n) { return NameHas(n, armed.fault.name); }))
      continue;
    // Returning at once means later faults do not count this call. With two faults on the same
    // operation and name, nth 1 and then nth 2, the first strikes call 1, and the second, which
    // starts counting at call 2, strikes call 3.
    if (++armed.seen == armed.fault.nth) {
      armed.fired = true;
      return &armed.fault;
    }
  }
  return nullptr;
}

// Gives back false so that callers can report and return in one statement.
bool FaultyFiles::Fail(FileOp op, std::string_view name) {
  errors_->Raise(KindOf(op), "injected failure about " + std::string(name), "Input/output error");
  return false;
}

std::unique_ptr<DosFile> FaultyFiles::Open(std::string_view dos_name, OpenMode mode) {
  AfterCall after{*this, FileOp::Open};
  // Checked before the inner layer is reached, so a struck open neither creates nor changes a
  // file.
  if (Strikes(FileOp::Open, {dos_name})) {
    Fail(FileOp::Open, dos_name);
    return nullptr;
  }
  auto file = inner().Open(dos_name, mode);
  // A genuine failure is handed on as null; wrapping it would give the caller a file object with
  // nothing behind it.
  if (!file) return nullptr;
  return std::make_unique<FaultyFile>(*this, std::move(file), std::string(dos_name));
}

bool FaultyFiles::Delete(std::string_view dos_name) {
  AfterCall after{*this, FileOp::Delete};
  if (Strikes(FileOp::Delete, {dos_name})) return Fail(FileOp::Delete, dos_name);
  return inner().Delete(dos_name);
}

bool FaultyFiles::Rename(std::string_view from, std::string_view to) {
  AfterCall after{*this, FileOp::Rename};
  // A fault may name either the old or the new file, but the error message gives the new name.
  // Link and Replace do the same.
  if (Strikes(FileOp::Rename, {from, to})) return Fail(FileOp::Rename, to);
  return inner().Rename(from, to);
}

bool FaultyFiles::Link(std::string_view existing, std::string_view new_name) {
  AfterCall after{*this, FileOp::Link};
  if (Strikes(FileOp::Link, {existing, new_name})) return Fail(FileOp::Link, new_name);
  return inner().Link(existing, new_name);
}

bool FaultyFiles::Replace(std::string_view from, std::string_view to) {
  AfterCall after{*this, FileOp::Replace};
  if (Strikes(FileOp::Replace, {from, to})) return Fail(FileOp::Replace, to);
  return inner().Replace(from, to);
}

bool FaultyFiles::SyncDirectory(std::string_view dos_name) {
  AfterCall after{*this, FileOp::SyncDirectory};
  // Matched against the file name passed in, so a fault is aimed at a file and not at its
  // directory.
  if (Strikes(FileOp::SyncDirectory, {dos_name})) return Fail(FileOp::SyncDirectory, dos_name);
  return inner().SyncDirectory(dos_name);
}

}  // namespace velm::test
