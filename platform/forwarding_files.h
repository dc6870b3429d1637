// A file layer that passes every call on to another one, and an open file that does the same:
// the base of the layers that watch, count or fail a few of the calls (the tests' failing
// layer, the benchmarks' counting ones), so that each of them says only what it changes.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos_files.h"

namespace velm {

class ForwardingDosFile : public DosFile {
 public:
  explicit ForwardingDosFile(std::unique_ptr<DosFile> inner) : inner_(std::move(inner)) {}
  std::int64_t Length() override { return inner_->Length(); }
  std::size_t ReadRecord(long n, std::span<unsigned char> record) override {
    return inner_->ReadRecord(n, record);
  }
  bool WriteRecord(long n, std::span<const unsigned char> record) override {
    return inner_->WriteRecord(n, record);
  }
  bool CopyRecords(DosFile& source, long from, long to, long count, std::size_t length) override {
    return inner_->CopyRecords(source, from, to, count, length);
  }
  bool Flush() override { return inner_->Flush(); }
  bool Close() override { return inner_->Close(); }
  DosFile& Behind() override { return inner_->Behind(); }

 protected:
  DosFile& inner() { return *inner_; }

 private:
  std::unique_ptr<DosFile> inner_;
};

class ForwardingDosFiles : public DosFiles {
 public:
  ForwardingDosFiles() = default;
  explicit ForwardingDosFiles(DosFiles& inner) : inner_(&inner) {}
  // The layer every call goes to, for a layer that is made before the one it stands in front of.
  void Forward(DosFiles& inner) { inner_ = &inner; }

  std::unique_ptr<DosFile> Open(std::string_view dos_name, OpenMode mode) override {
    return inner_->Open(dos_name, mode);
  }
  bool Delete(std::string_view dos_name) override { return inner_->Delete(dos_name); }
  bool Rename(std::string_view from, std::string_view to) override { return inner_->Rename(from, to); }
  bool Link(std::string_view existing, std::string_view new_name) override {
    return inner_->Link(existing, new_name);
  }
  bool Replace(std::string_view from, std::string_view to) override { return inner_->Replace(from, to); }
  bool TakePermissions(std::string_view work, std::string_view file) override {
    return inner_->TakePermissions(work, file);
  }
  bool OneFile(std::string_view a, std::string_view b) override { return inner_->OneFile(a, b); }
  bool SyncDirectory(std::string_view dos_name) override { return inner_->SyncDirectory(dos_name); }
  void FlushAll(std::string_view dos_prefix) override { inner_->FlushAll(dos_prefix); }
  Existence Exists(std::string_view dos_name) override { return inner_->Exists(dos_name); }
  std::vector<std::string> List(std::string_view dos_prefix, std::string_view suffix) override {
    return inner_->List(dos_prefix, suffix);
  }
  std::optional<RunTimeError> CheckName(std::string_view dos_name) override {
    return inner_->CheckName(dos_name);
  }
  bool SameFile(std::string_view a, std::string_view b) override { return inner_->SameFile(a, b); }
  std::optional<std::string> HostPath(std::string_view dos_name) const override {
    return inner_->HostPath(dos_name);
  }

 protected:
  DosFiles& inner() { return *inner_; }

 private:
  DosFiles* inner_ = nullptr;
};

}  // namespace velm
