// A company on disk for the tools' tests: the small sample company (of 3.00 or of a version
// before it) laid out in a scratch directory, with helpers that damage one record or one file
// the way a crash, a bad disk or a half-done run would.
#pragma once

#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/old_layouts.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"
#include "datafiles/ytd_summary.h"
#include "support/datafile_fixtures.h"
#include "support/virtual_machine.h"
#include "tools/old_records.h"
#include "tools/old_sample_company.h"
#include "tools/sample_company.h"

namespace velm::test {

struct Company {
  enum Version { Current, BeforeThree };
  // The small sample company, or (BeforeThree) the one velm-sample --old lays out.
  explicit Company(Version v = Current) {
    std::string error;
    EXPECT_TRUE(sample::WriteCompany(vm.dir.path().string(),
                                     v == Current ? sample::SmallCompany() : sample::OldCompany(), error))
        << error;
  }

  VirtualMachine vm;

  // A file of the data folder, or of the company's folder for VELM.SYS and its names.
  std::string Data(const std::string& name) const { return vm.File(std::string("DATA/") + name); }
  std::string Here(const std::string& name) const { return vm.File(name); }

  void Edit(const std::string& path, const std::function<void(ByteString&)>& change) const {
    ByteString bytes = ReadBytes(path);
    change(bytes);
    WriteBytes(path, bytes);
  }
  void EditCustomer(long n, const std::function<void(CustomerRecord&)>& change) const {
    Edit(Data("CUSTOMER.MAS"), [&](ByteString& b) {
      const std::size_t at = static_cast<std::size_t>(n - 1) * kCustomerRecordLength;
      CustomerRecord r = DecodeCustomer(AsBytes(b).subspan(at));
      change(r);
      b.replace(at, kCustomerRecordLength, AsString(EncodeCustomer(r)));
    });
  }
  void EditTransaction(const std::string& file, long n,
                       const std::function<void(TransactionRecord&)>& change) const {
    Edit(Data(file), [&](ByteString& b) {
      const std::size_t at = static_cast<std::size_t>(n - 1) * kTransactionRecordLength;
      TransactionRecord r = DecodeTransaction(AsBytes(b).subspan(at));
      change(r);
      b.replace(at, kTransactionRecordLength, AsString(EncodeTransaction(r, static_cast<std::int16_t>(n))));
    });
  }
  TransactionRecord Transaction(const std::string& file, long n) const {
    return DecodeTransaction(
        AsBytes(ReadBytes(Data(file))).subspan(static_cast<std::size_t>(n - 1) * kTransactionRecordLength));
  }
  // The number of the first record of the file that `pred` holds for.
  long FirstTransaction(const std::string& file,
                        const std::function<bool(const TransactionRecord&)>& pred) const {
    const ByteString b = ReadBytes(Data(file));
    for (long n = 1; static_cast<std::size_t>(n) * kTransactionRecordLength <= b.size(); ++n) {
      if (pred(Transaction(file, n))) return n;
    }
    ADD_FAILURE() << "no such transaction in " << file;
    return 1;
  }

  // Every file below the company's folder with its bytes.
  std::map<std::string, ByteString> Snapshot() const {
    std::map<std::string, ByteString> all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(vm.dir.path())) {
      if (e.is_regular_file() && !IsRunRecord(e.path()))
        all[std::filesystem::relative(e.path(), vm.dir.path()).string()] = ReadBytes(e.path().string());
    }
    return all;
  }
};

// Each file of `path` as records of `length` bytes, each turned into other bytes.
inline void EachRecord(const std::string& path, std::size_t length,
                       const std::function<ByteString(codec::Bytes, long)>& turn) {
  const ByteString in = ReadBytes(path);
  ByteString out;
  for (std::size_t at = 0; at + length <= in.size(); at += length) {
    out += turn(AsBytes(in).subspan(at, length), static_cast<long>(at / length) + 1);
  }
  WriteBytes(path, out);
}

// Whether a transaction is one that UNPOST takes back: posted, not billed, not deleted.
inline bool Unpostable(const TransactionRecord& t) {
  return !IsNotPosted(t) && !IsBilled(t) && !IsDeleted(t);
}

}  // namespace velm::test
