// What the fuzz targets share: a property check that stops the run with the input kept, a
// reader of the fuzzer's bytes, and a file layer that holds a company's files in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"
#include "platform/run_time_errors.h"

namespace velm::fuzz {

// A broken property: says which and aborts, so that the fuzzer keeps the input as a crash.
[[noreturn]] void Broken(const char* property, const std::string& detail = "");
inline void Require(bool holds, const char* property, const std::string& detail = "") {
  if (!holds) Broken(property, detail);
}

// Bytes as a hex text, for the messages of broken properties.
std::string Hex(std::string_view bytes);

// Takes values off the front of the fuzzer's bytes; past the end everything reads as zero.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
  bool Empty() const { return rest_.empty(); }
  std::size_t Size() const { return rest_.size(); }
  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  // Up to n bytes (fewer at the end).
  std::string_view Bytes(std::size_t n) {
    const std::string_view b = rest_.substr(0, n);
    rest_.remove_prefix(b.size());
    return b;
  }
  std::string_view Rest() { return Bytes(rest_.size()); }

 private:
  std::string_view rest_;
};

// A company's files from the fuzzer's bytes: files one after the other, each a byte that
// picks its DOS name (VELM.SYS, the data files in DATA\, the work and backup files, a journal),
// two bytes of length and its bytes. A later file of the same name takes the earlier's place.
std::map<std::string, std::string> CompanyFiles(Input& in);
// Lays the files out below a host folder (made when missing), DATA\ as DATA/.
void LayOutOnHost(const std::string& dir, const std::map<std::string, std::string>& files);
// A scratch folder of this process for a target that needs the host's files: in memory where
// the host has a folder for that (/dev/shm), removed with everything in it when the process
// ends. Made empty by each call.
const std::string& EmptyScratchFolder(const char* target);

// Every file below a host folder, by its path there.
std::map<std::string, std::string> FilesOnHost(const std::string& dir);

// The files of a company in memory, under their DOS names (a to z folded to capitals, '/' as
// '\'), with the file layer's behaviour: a missing file cannot be opened for reading, a rename
// onto an existing name fails, every failure is raised as a run-time error.
class MemoryDosFiles : public DosFiles {
 public:
  explicit MemoryDosFiles(RunTimeErrors& errors) : errors_(errors) {}

  void Put(std::string_view dos_name, std::string bytes);
  // The bytes of a file, or nothing when there is none.
  std::optional<std::string> Get(std::string_view dos_name) const;
  // Every file, by its folded name.
  std::map<std::string, std::string> All() const;
  static std::string Fold(std::string_view dos_name);

  std::unique_ptr<DosFile> Open(std::string_view dos_name, OpenMode mode) override;
  bool Delete(std::string_view dos_name) override;
  bool Rename(std::string_view from, std::string_view to) override;
  bool Link(std::string_view existing, std::string_view new_name) override;
  bool Replace(std::string_view from, std::string_view to) override;
  bool SyncDirectory(std::string_view) override { return true; }
  void FlushAll(std::string_view) override {}
  Existence Exists(std::string_view dos_name) override;
  std::vector<std::string> List(std::string_view dos_prefix, std::string_view suffix) override;
  std::optional<RunTimeError> CheckName(std::string_view) override { return std::nullopt; }
  bool SameFile(std::string_view a, std::string_view b) override { return Fold(a) == Fold(b); }

  // Whether any file was changed, created, renamed or removed.
  bool Changed() const { return changed_; }

 private:
  using Files = std::map<std::string, std::shared_ptr<std::string>>;
  // The file `from` names where `to` names none; otherwise the end, `refusal` raised.
  Files::iterator TakenFrom(std::string_view from, std::string_view to, const char* refusal);
  // The file at `it` under the name `to` alone.
  void MoveTo(Files::iterator it, std::string_view to);

  RunTimeErrors& errors_;
  Files files_;
  bool changed_ = false;
};

}  // namespace velm::fuzz
