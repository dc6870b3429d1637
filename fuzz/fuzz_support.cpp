// The fuzz targets' shared parts.
#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "datafiles/work_names.h"
#include "platform/dos_names.h"

namespace velm::fuzz {

// Prints the property and, when there is one, the detail on its own line, then aborts. Nothing
// after a failed Require runs, so callers may rely on the checked condition from there on.
void Broken(const char* property, const std::string& detail) {
  std::fprintf(stderr, "\nBROKEN PROPERTY: %s\n%s%s", property, detail.c_str(), detail.empty() ? "" : "\n");
  std::fflush(stderr);
  std::abort();
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    // A plain char may be signed: byte E9 would then be negative and its shift would index before
    // kDigits. As an unsigned char it gives digits 14 and 9, so "e9".
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

namespace {

// The company's data files, then what the programs leave beside them (from the table of their
// work and backup names, in the order the seeds pick them by), then names of other kinds.
const std::vector<std::string>& CompanyNames() {
  // Built once, on the first call. CompanyFiles picks by position, so a name inserted or moved
  // here changes which files an existing input stands for; new names belong at the end.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out = {"VELM.SYS",      "DATA\\CUSTOMER.MAS", "DATA\\SUMMARY.CAT",
                                    "DATA\\TRANS.CAT", "DATA\\VELM.SUM",  "DATA\\JAN.TRN",
                                    "DATA\\JAN.BSM",   "DATA\\FEB.TRN",   "DATA\\FEB.BSM",
                                    "DATA\\UNPOST.JNL"};
    enum Role { kWork, kBackup };
    // These twelve follow the ten names above and so hold positions 10 to 21; their order counts
    // just as much.
    static constexpr std::pair<Rebuilt, Role> kLeftovers[] = {
        {Rebuilt::Journal, kWork},          {Rebuilt::PurgedMaster, kBackup},
        {Rebuilt::ConvertedMaster, kWork},  {Rebuilt::PurgedMaster, kWork},
        {Rebuilt::Transactions, kBackup},   {Rebuilt::Transactions, kWork},
        {Rebuilt::TransCategories, kWork},  {Rebuilt::YtdSummary, kWork},
        {Rebuilt::TransCategories, kBackup}, {Rebuilt::SystemFile, kWork},
        {Rebuilt::SystemFile, kBackup},     {Rebuilt::TransactionSummary, kBackup},
    };
    for (const auto& [which, role] : kLeftovers) {
      const WorkNames n = NamesOf(which, "DATA\\", "JAN");
      out.push_back(role == kWork ? n.work : n.backup);
    }
    for (const char* other : {"JAN.TRN", "DATA\\A B.TRN", "DATA\\X.TRN", "DATA\\SETASIDE.J01"}) {
      out.emplace_back(other);
    }
    // Every other name a rebuild may leave (the swap's own among them).
    for (const RebuiltFile& row : RebuiltFiles()) {
      for (const std::string& name : EveryNameOf(row, row.per_base ? "JAN" : "")) {
        const std::string dos = (row.in_data ? "DATA\\" : "") + name;
        // A name already listed keeps its earlier position and is not added again, which would
        // make it come up more often than the others.
        if (std::find(out.begin(), out.end(), dos) == out.end()) out.push_back(dos);
      }
    }
    return out;
  }();
  return names;
}

}  // namespace

std::map<std::string, std::string> CompanyFiles(Input& in) {
  std::map<std::string, std::string> files;
  while (!in.Empty()) {
    const std::uint8_t pick = in.Byte();
    // The length is read low byte first, and Bytes cuts it to what is left. The input 05 03 00 41
    // 42 43 makes DATA\JAN.TRN holding "ABC"; a lone last byte makes an empty file. Each round
    // takes at least the pick byte, so the loop ends.
    const std::size_t length = in.U16();
    const std::vector<std::string>& names = CompanyNames();
    files[names[pick % names.size()]] = std::string(in.Bytes(length));
  }
  return files;
}

void LayOutOnHost(const std::string& dir, const std::map<std::string, std::string>& files) {
  namespace fs = std::filesystem;
  // DATA is made even when no file goes into it, and before the loop, because opening an ofstream
  // creates no folders.
  fs::create_directories(fs::path(dir) / "DATA");
  for (const auto& [name, bytes] : files) {
    std::string path = name;
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    std::ofstream(fs::path(dir) / path, std::ios::binary) << bytes;
  }
}

namespace {

struct Scratch {
  std::string path;
  ~Scratch() {
    // The error code keeps a failed removal from throwing, which in a destructor would end the
    // process.
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::string& EmptyScratchFolder(const char* target) {
  namespace fs = std::filesystem;
  static Scratch scratch;
  // The path is settled by the first call, and a later call gets the same folder whatever target
  // it names. The process number keeps targets running side by side out of each other's files.
  if (scratch.path.empty()) {
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    scratch.path = (base / (std::string("velm-fuzz-") + target + "-" + std::to_string(getpid()))).string();
  }
  std::error_code ec;
  fs::remove_all(scratch.path, ec);
  fs::create_directories(scratch.path, ec);
  return scratch.path;
}

std::map<std::string, std::string> FilesOnHost(const std::string& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    // Keys are relative and use forward slashes, such as DATA/JAN.TRN, not the DOS form with a
    // backslash. Folders have no entry of their own.
    files[fs::relative(e.path(), dir).generic_string()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return files;
}

namespace {

// An open file shares its bytes with the entry in MemoryDosFiles, so a write shows in Get at once,
// and the bytes outlive a Delete while the file is open. The changed flag and the errors are held
// by reference, so their owners must outlive it.
class MemoryFile : public DosFile {
 public:
  MemoryFile(RunTimeErrors& errors, std::shared_ptr<std::string> bytes, bool writable, bool& changed)
      : errors_(errors), bytes_(std::move(bytes)), writable_(writable), changed_(changed) {}

  std::int64_t Length() override {
    if (closed_) return Fail(RunTimeErrorKind::FileRead, -1);
    return static_cast<std::int64_t>(bytes_->size());
  }
  std::size_t ReadRecord(long n, std::span<unsigned char> record) override {
    if (closed_ || n < 1 || record.empty()) return Fail(RunTimeErrorKind::FileRead, std::size_t{0});
    // Records count from 1 and take their size from the span: record 3 of 128 bytes starts at byte
    // 256.
    const std::size_t at = static_cast<std::size_t>(n - 1) * record.size();
    if (at >= bytes_->size()) return 0;
    // The last record may be short: of 300 bytes, record 3 of 128 gives 44, and the rest of the
    // caller's buffer is left as it was.
    const std::size_t have = std::min(record.size(), bytes_->size() - at);
    std::memcpy(record.data(), bytes_->data() + at, have);
    return have;
  }
  bool WriteRecord(long n, std::span<const unsigned char> record) override {
    if (closed_ || !writable_ || n < 1 || record.empty()) return Fail(RunTimeErrorKind::FileWrite, false);
    const std::size_t at = static_cast<std::size_t>(n - 1) * record.size();
    // Writing past the end fills the gap with zeros: record 3 of 128 bytes in an empty file makes
    // it 384 long. A write inside the file never shortens it.
    if (bytes_->size() < at + record.size()) bytes_->resize(at + record.size(), '\0');
    std::memcpy(bytes_->data() + at, record.data(), record.size());
    changed_ = true;
    return true;
  }
  bool Flush() override { return closed_ ? Fail(RunTimeErrorKind::FileWrite, false) : true; }
  bool Close() override {
    closed_ = true;
    return true;
  }

 private:
  template <class T>
  T Fail(RunTimeErrorKind kind, T result) {
    errors_.Raise(kind, "memory file");
    return result;
  }
  RunTimeErrors& errors_;
  std::shared_ptr<std::string> bytes_;
  bool writable_;
  bool& changed_;
  bool closed_ = false;
};

}  // namespace

std::string MemoryDosFiles::Fold(std::string_view dos_name) {
  std::string out;
  for (char c : FoldDosCase(dos_name)) out += c == '/' ? '\\' : c;
  return out;
}

void MemoryDosFiles::Put(std::string_view dos_name, std::string bytes) {
  // Fresh bytes replace the pointer, so a file opened earlier keeps the old ones. The changed flag
  // stays as it is, so files put in place before a run do not count as changes.
  files_[Fold(dos_name)] = std::make_shared<std::string>(std::move(bytes));
}

std::optional<std::string> MemoryDosFiles::Get(std::string_view dos_name) const {
  const auto it = files_.find(Fold(dos_name));
  if (it == files_.end()) return std::nullopt;
  return *it->second;
}

std::map<std::string, std::string> MemoryDosFiles::All() const {
  std::map<std::string, std::string> all;
  for (const auto& [name, bytes] : files_) all[name] = *bytes;
  return all;
}

std::unique_ptr<DosFile> MemoryDosFiles::Open(std::string_view dos_name, OpenMode mode) {
  const std::string name = Fold(dos_name);
  auto it = files_.find(name);
  // Random makes a missing file, New insists on making one, and Existing writes but makes none.
  // Any other mode only reads.
  const bool writable = mode == OpenMode::Random || mode == OpenMode::New || mode == OpenMode::Existing;
  if (it != files_.end() && mode == OpenMode::New) {
    errors_.Raise(RunTimeErrorKind::FileOpen, "a file " + name + " is there already");
    return nullptr;
  }
  if (it == files_.end()) {
    if (!writable || mode == OpenMode::Existing) {
      errors_.Raise(RunTimeErrorKind::FileOpen, "no file " + name);
      return nullptr;
    }
    it = files_.emplace(name, std::make_shared<std::string>()).first;
    // Creating a file counts as a change even if nothing is ever written to it.
    changed_ = true;
  }
  return std::make_unique<MemoryFile>(errors_, it->second, writable, changed_);
}

bool MemoryDosFiles::Delete(std::string_view dos_name) {
  if (files_.erase(Fold(dos_name)) == 0) {
    errors_.Raise(RunTimeErrorKind::FileDelete, "no file to delete");
    return false;
  }
  changed_ = true;
  return true;
}

MemoryDosFiles::Files::iterator MemoryDosFiles::TakenFrom(std::string_view from, std::string_view to,
                                                          const char* refusal) {
  const auto it = files_.find(Fold(from));
  // Renaming or linking a file to its own name is refused too, since the target name is then
  // taken.
  if (it != files_.end() && files_.count(Fold(to)) == 0) return it;
  errors_.Raise(RunTimeErrorKind::FileRename, refusal);
  return files_.end();
}

void MemoryDosFiles::MoveTo(Files::iterator it, std::string_view to) {
  // The pointer is taken first because erase invalidates the iterator. Erasing before storing lets
  // Replace put a file onto its own name without losing it. Files already open follow the bytes to
  // the new name.
  auto bytes = it->second;
  files_.erase(it);
  files_[Fold(to)] = std::move(bytes);
  changed_ = true;
}

bool MemoryDosFiles::Rename(std::string_view from, std::string_view to) {
  const auto it = TakenFrom(from, to, "rename refused");
  if (it == files_.end()) return false;
  MoveTo(it, to);
  return true;
}

bool MemoryDosFiles::Link(std::string_view existing, std::string_view new_name) {
  const auto it = TakenFrom(existing, new_name, "link refused");
  if (it == files_.end()) return false;
  // The new name gets a copy, so later writes under one name do not reach the other.
  files_[Fold(new_name)] = std::make_shared<std::string>(*it->second);
  changed_ = true;
  return true;
}

bool MemoryDosFiles::Replace(std::string_view from, std::string_view to) {
  const auto it = files_.find(Fold(from));
  if (it == files_.end()) {
    errors_.Raise(RunTimeErrorKind::FileRename, "replace of a missing file");
    return false;
  }
  // Unlike Rename, this accepts a name in use: the file there is dropped from the map.
  MoveTo(it, to);
  return true;
}

Existence MemoryDosFiles::Exists(std::string_view dos_name) {
  if (files_.count(Fold(dos_name)) != 0) return {Presence::There, ""};
  return {Presence::Missing, "No such file or directory"};
}

std::vector<std::string> MemoryDosFiles::List(std::string_view dos_prefix, std::string_view suffix) {
  const std::string prefix = Fold(dos_prefix);
  const std::string end = Fold(suffix);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files_) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    if (rest.empty() || rest.find('\\') != std::string::npos) continue;
    // The length test comes first, as the subtraction would wrap round for a name shorter than the
    // suffix.
    if (rest.size() < end.size() || rest.compare(rest.size() - end.size(), end.size(), end) != 0) continue;
    names.push_back(rest);
  }
  return names;
}

}  // namespace velm::fuzz
