// CUSTOMER.MAS, the customer master file: 302-byte records in ascending CustomerKey order.
#pragma once

#include <array>
#include <string>

#include "datafiles/record_codec.h"
#include "platform/dos_files.h"

namespace velm {

inline constexpr std::size_t kCustomerRecordLength = 302;

struct CustomerRecord {
  std::string Id;                   // 12
  std::string Name;                 // 30
  std::string Address1;             // 27
  std::string Address2;             // 27
  std::string City;                 // 25
  std::string State;                // 15
  std::string Zip;                  // 10
  std::string Telephone;            // 14
  std::string TaxExempt;            // 1
  double Charges = 0;
  double PresentBalance = 0;
  double PastDue = 0;
  double Ytd = 0;
  std::string PaymentDate;          // 8
  std::string CheckNo;              // 7
  double LastPayment = 0;
  double MonthlyFinanceCharge = 0;  // a rate
  std::string Spare;                // 1, carried unchanged
  std::string Contact;              // 15
  double Payments = 0;
  std::string Reference;            // 30
  // Filler (24 bytes) is not kept: it is written as spaces.
};

namespace customer_layout {
using R = CustomerRecord;
using codec::Float64, codec::Spaces, codec::Text;
inline constexpr std::size_t kFillerAt = 278, kFillerWidth = 24;  // the last bytes of a record
inline constexpr auto kLayout = codec::MakeLayout<R, kCustomerRecordLength>(
    Text{0, 12, &R::Id}, Text{12, 30, &R::Name}, Text{42, 27, &R::Address1}, Text{69, 27, &R::Address2},
    Text{96, 25, &R::City}, Text{121, 15, &R::State}, Text{136, 10, &R::Zip}, Text{146, 14, &R::Telephone},
    Text{160, 1, &R::TaxExempt}, Float64{161, &R::Charges}, Float64{169, &R::PresentBalance},
    Float64{177, &R::PastDue}, Float64{185, &R::Ytd}, Text{193, 8, &R::PaymentDate},
    Text{201, 7, &R::CheckNo}, Float64{208, &R::LastPayment}, Float64{216, &R::MonthlyFinanceCharge},
    Text{224, 1, &R::Spare}, Text{225, 15, &R::Contact}, Float64{240, &R::Payments},
    Text{248, 30, &R::Reference}, Spaces{kFillerAt, kFillerWidth});
}  // namespace customer_layout
inline constexpr auto kCustomerLayout = customer_layout::kLayout;

using CustomerBytes = std::array<unsigned char, kCustomerRecordLength>;

inline CustomerRecord DecodeCustomer(codec::Bytes bytes) { return kCustomerLayout.Decode(bytes); }
inline CustomerBytes EncodeCustomer(const CustomerRecord& rec) { return kCustomerLayout.Encode(rec); }
// What a record reads as where the file has no bytes: spaces in the text slots, zero bytes in
// the amounts.
inline constexpr CustomerBytes kBlankCustomerBytes = kCustomerLayout.Blank();
inline const CustomerBytes& BlankCustomerBytes() { return kBlankCustomerBytes; }

std::string CustomerFileName(const std::string& data_path_prefix);

// Id with every space removed; keys compare byte by byte as unsigned values (std::string's
// own order), a prefix first.
std::string CustomerKey(const std::string& id);

double TotalAccount(const CustomerRecord& rec);

// The count of an open master (may exceed what a record number can hold; callers check).
long CustomerCount(DosFile& file);

struct ReadCustomerResult {
  CustomerRecord record;
  std::string key;
};
// Record n of the open master; a record the file holds only in part reads its missing bytes
// as BlankCustomerBytes.
ReadCustomerResult ReadCustomer(DosFile& file, long n);
// Writes record n of the open file (overwriting or extending it); false after a run-time error.
bool WriteCustomer(DosFile& file, long n, const CustomerRecord& rec);
// The same two steps on a record's bytes, for a pass that carries records without changing
// them: WriteCustomerBytes(f, n, ReadCustomerBytes(g, m)) writes exactly what WriteCustomer
// would write of ReadCustomer's record.
CustomerBytes ReadCustomerBytes(DosFile& file, long n);
bool WriteCustomerBytes(DosFile& file, long n, CustomerBytes bytes);
// The bytes as WriteCustomerBytes writes them: the Filler made spaces.
void BlankFiller(CustomerBytes& bytes);
// Whether WriteCustomerBytes writes these very bytes (their Filler is spaces already): such a
// record may be copied from file to file as it stands.
bool WrittenUnchanged(codec::Bytes bytes);

}  // namespace velm
