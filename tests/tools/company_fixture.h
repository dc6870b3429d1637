// A company on disk for the tools' tests: the small sample company laid out in a scratch
// directory, with helpers that damage one record or one file the way a crash, a bad disk or
// a half-done run would.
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
#include "tools/sample_company.h"

namespace velm::test {

struct Company {
  Company() {
    std::string error;
    EXPECT_TRUE(sample::WriteCompany(vm.dir.path().string(), sample::SmallCompany(), error)) << error;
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
  void EditTransaction(const std::string& file, long n, const std::function<void(TransactionRecord&)>& change) const {
    Edit(Data(file), [&](ByteString& b) {
      const std::size_t at = static_cast<std::size_t>(n - 1) * kTransactionRecordLength;
      TransactionRecord r = DecodeTransaction(AsBytes(b).subspan(at));
      change(r);
      b.replace(at, kTransactionRecordLength, AsString(EncodeTransaction(r, static_cast<std::int16_t>(n))));
    });
  }
  TransactionRecord Transaction(const std::string& file, long n) const {
    return DecodeTransaction(AsBytes(ReadBytes(Data(file))).subspan(static_cast<std::size_t>(n - 1) * kTransactionRecordLength));
  }
  // The number of the first record of the file that `pred` holds for.
  long FirstTransaction(const std::string& file, const std::function<bool(const TransactionRecord&)>& pred) const {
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
      if (e.is_regular_file()) all[std::filesystem::relative(e.path(), vm.dir.path()).string()] = ReadBytes(e.path().string());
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

// The company as the versions before 3.00 kept it: every file written back in its old layout
// with the old package's encoders (numbers in MBF), the summary categories without the 23rd.
inline void MakeOld(Company& c) {
  EachRecord(c.Here("VELM.SYS"), kSystemRecordLength,
             [](codec::Bytes b, long) { return AsString(sample::EncodeOldSystemRecord(DecodeSystemRecord(b))); });
  EachRecord(c.Data("CUSTOMER.MAS"), kCustomerRecordLength,
             [](codec::Bytes b, long) { return AsString(sample::EncodeOldCustomer(DecodeCustomer(b))); });
  EachRecord(c.Data("SUMMARY.CAT"), kSummaryCategoryRecordLength, [](codec::Bytes b, long n) {
    return n > kOldSummaryCategoryCount ? ByteString() : AsString(sample::EncodeOldSummaryCategory(DecodeSummaryCategory(b)));
  });
  EachRecord(c.Data("TRANS.CAT"), kTransCategoryRecordLength, [](codec::Bytes b, long) {
    const TransCategoryRecord r = DecodeTransCategory(b);
    return AsString(sample::EncodeOldTransCategory(r, CategoryNumberToText(r.CategoryNumberText)));
  });
  for (const auto& e : std::filesystem::directory_iterator(c.vm.dir.path() / "DATA")) {
    const std::string name = e.path().filename().string();
    const std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
    if (ext == ".TRN") {
      EachRecord(e.path().string(), kTransactionRecordLength, [](codec::Bytes b, long n) {
        return AsString(sample::EncodeOldTransaction(DecodeTransaction(b), static_cast<std::int16_t>(n)));
      });
    } else if (ext == ".BSM" || name == "VELM.SUM") {
      EachRecord(e.path().string(), kYtdSummaryRecordLength,
                 [](codec::Bytes b, long) { return AsString(sample::EncodeOldYtdSummary(DecodeYtdSummary(b))); });
    }
  }
}

// What UPGVELM's steps make of an old company, record by record with the conversions of the
// data files: every file in the 3.00 layout, the 23rd summary category added.
inline void ConvertOld(Company& c) {
  EachRecord(c.Here("VELM.SYS"), kOldSystemRecordLength, [](codec::Bytes b, long) { return AsString(ConvertOldSystemRecord(b)); });
  EachRecord(c.Data("CUSTOMER.MAS"), kOldCustomerRecordLength, [](codec::Bytes b, long) { return AsString(ConvertOldCustomer(b)); });
  EachRecord(c.Data("SUMMARY.CAT"), kOldSummaryCategoryRecordLength,
             [](codec::Bytes b, long) { return AsString(ConvertOldSummaryCategory(b)); });
  c.Edit(c.Data("SUMMARY.CAT"), [](ByteString& b) { b += AsString(EncodeSummaryCategory(AppliedCreditsCategory())); });
  EachRecord(c.Data("TRANS.CAT"), kOldTransCategoryRecordLength,
             [](codec::Bytes b, long) { return AsString(ConvertOldTransCategory(b)); });
  for (const auto& e : std::filesystem::directory_iterator(c.vm.dir.path() / "DATA")) {
    const std::string name = e.path().filename().string();
    const std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
    if (ext == ".TRN") {
      EachRecord(e.path().string(), kTransactionRecordLength, [](codec::Bytes b, long) { return AsString(ConvertOldTransaction(b)); });
    } else if (ext == ".BSM" || name == "VELM.SUM") {
      EachRecord(e.path().string(), kOldYtdSummaryRecordLength, [](codec::Bytes b, long) { return AsString(ConvertOldYtdSummary(b)); });
    }
  }
}

// Whether a transaction is one that UNPOST takes back: posted, not billed, not deleted.
inline bool Unpostable(const TransactionRecord& t) { return !IsNotPosted(t) && !IsBilled(t) && !IsDeleted(t); }

}  // namespace velm::test
