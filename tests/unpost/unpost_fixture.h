// UNPOST run in-process on the test company: keys whose waits keep a copy of the screen, a file
// layer that logs the records read and written, and a machine that puts them together.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/runner.h"
#include "platform/forwarding_files.h"
#include "unpost/unpost.h"
#include "unpost_company.h"

namespace velm::test {

// Keys that, as the program waits for each, keep a copy of the screen.
class WatchedKeys : public KeySource {
 public:
  explicit WatchedKeys(const TextScreen& screen) : screen_(screen) {}
  ScriptedKeys script;
  std::vector<TextScreen> seen;  // the screen at each wait, the last one at the wait that found no key
  Key WaitForKey() override {
    seen.push_back(screen_);
    return script.WaitForKey();
  }

 private:
  const TextScreen& screen_;
};

// UNPOST on a machine: its exit code, or nothing when it waited for a key the script does not
// have (the screen is then as the operator would see it).
inline std::optional<int> RunUnpostOn(Machine& machine) {
  try {
    return RunProgram(machine, RunUnpost);
  } catch (const KeyScriptExhausted&) {
    return std::nullopt;
  }
}

// A file layer that passes every call on and keeps a log of the records read and written.
class RecordingFiles : public ForwardingDosFiles {
 public:
  struct Access {
    std::string file;  // the DOS name as the program gave it
    long n;
    std::size_t bytes;  // read: what the file gave; written: the record's length
    bool operator==(const Access&) const = default;
  };
  explicit RecordingFiles(DosFiles& inner) : ForwardingDosFiles(inner) {}
  std::vector<Access> reads, writes;

  // The record numbers read from files whose name holds `part`.
  std::vector<long> ReadsOf(std::string_view part) const {
    std::vector<long> out;
    for (const Access& a : reads) {
      if (a.file.find(part) != std::string::npos) out.push_back(a.n);
    }
    return out;
  }

  std::unique_ptr<DosFile> Open(std::string_view name, OpenMode mode) override {
    auto f = inner().Open(name, mode);
    return f ? std::make_unique<File>(*this, std::move(f), std::string(name)) : nullptr;
  }

 private:
  class File : public ForwardingDosFile {
   public:
    File(RecordingFiles& log, std::unique_ptr<DosFile> inner, std::string name)
        : ForwardingDosFile(std::move(inner)), log_(log), name_(std::move(name)) {}
    std::size_t ReadRecord(long n, std::span<unsigned char> r) override {
      const std::size_t got = inner().ReadRecord(n, r);
      log_.reads.push_back({name_, n, got});
      return got;
    }
    bool WriteRecord(long n, std::span<const unsigned char> r) override {
      log_.writes.push_back({name_, n, r.size()});
      return inner().WriteRecord(n, r);
    }

   private:
    RecordingFiles& log_;
    std::string name_;
  };
};

// A machine for UNPOST whose key waits are watched and whose record reads and writes are logged.
struct UnpostMachine {
  explicit UnpostMachine(const CompanyFiles& company = {}) { LayOutCompany(vm, company); }
  VirtualMachine vm;
  WatchedKeys keys{vm.screen};
  RecordingFiles files{vm.host_files};
  Machine machine{vm.errors, vm.screen, keys, files, vm.host_claims};

  void Type(std::string_view text) { keys.script.Type(text); }
  void Add(std::initializer_list<Key> ks) {
    for (Key k : ks) keys.script.Add(k);
  }
  std::optional<int> Run() { return RunUnpostOn(machine); }
  // The screen at the wait for key i (from 0); the last entry is the wait that ended the script.
  const TextScreen& At(std::size_t i) const { return keys.seen.at(i); }
  const TextScreen& Last() const { return keys.seen.back(); }
};

}  // namespace velm::test
