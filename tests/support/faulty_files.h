// A DOS file layer that fails on demand, for proving that a program loses nothing when the disk
// lets it down: it passes every call to the real layer, except the Nth call of a chosen
// operation (on a chosen file), which fails the way the real layer fails: it raises the
// run-time error and says so in its result. A watcher can look at the files after every call.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"
#include "platform/forwarding_files.h"
#include "support/virtual_machine.h"

namespace velm::test {

enum class FileOp {
  Open,
  ReadRecord,
  WriteRecord,
  Flush,
  Close,
  Delete,
  Rename,
  Link,
  Replace,
  SyncDirectory
};

struct Fault {
  FileOp op;
  int nth = 1;          // the how-manieth call that fails, counting only the calls about `name`
  std::string name;     // a part of the DOS name the call is about ("ZZZ"); empty: any name
  bool silent = false;  // WriteRecord only: report success and write nothing (a lost write)
};

class FaultyFiles : public ForwardingDosFiles {
 public:
  FaultyFiles() = default;
  FaultyFiles(DosFiles& inner, RunTimeErrors& errors) { Attach(inner, errors); }
  // The layer every call goes to, and the trap the failures are raised through.
  void Attach(DosFiles& inner, RunTimeErrors& errors) {
    Forward(inner);
    errors_ = &errors;
  }

  void Inject(Fault fault) { faults_.push_back(Armed{std::move(fault), 0, false}); }
  // Whether every injected fault has fired.
  bool AllFired() const;
  // Called after every call of one of the operations, on the layer or on an open file.
  void Watch(std::function<void(FileOp)> watcher) { watcher_ = std::move(watcher); }

  std::unique_ptr<DosFile> Open(std::string_view dos_name, OpenMode mode) override;
  bool Delete(std::string_view dos_name) override;
  bool Rename(std::string_view from, std::string_view to) override;
  bool Link(std::string_view existing, std::string_view new_name) override;
  bool Replace(std::string_view from, std::string_view to) override;
  bool SyncDirectory(std::string_view dos_name) override;

  // For the open files. Whether this call of `op` about any of `names` is the one to fail:
  // the fault, or nullptr.
  const Fault* Strikes(FileOp op, std::initializer_list<std::string_view> names);
  // Raises the run-time error of a failing `op`; false.
  bool Fail(FileOp op, std::string_view name);
  // Tells the watcher when the call it stands in is over.
  struct AfterCall {
    FaultyFiles& files;
    FileOp op;
    ~AfterCall() {
      if (files.watcher_) files.watcher_(op);
    }
  };

 private:
  struct Armed {
    Fault fault;
    int seen;
    bool fired;
  };
  RunTimeErrors* errors_ = nullptr;
  std::vector<Armed> faults_;
  std::function<void(FileOp)> watcher_;
};

// A virtual machine whose programs see the failing layer over the machine's own files.
struct FaultyMachine {
  FaultyMachine() { files.Attach(vm.host_files, vm.errors); }
  FaultyFiles files;  // stands before the machine that uses it; attached once the machine stands
  VirtualMachine vm{files};
};

}  // namespace velm::test
