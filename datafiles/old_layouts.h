// The record layouts of the versions before 3.00, each decoded straight into the 3.00 record it
// becomes (the fields 3.00 adds at the values the conversion gives them) and converted to the
// 3.00 bytes. Old numbers are MBF; texts are copied byte for byte and padded where 3.00 widened
// them. Transaction records and summary categories keep their size; the others grow.
#pragma once

#include <array>

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/mbf.h"
#include "datafiles/record_codec.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"

namespace velm {

inline constexpr std::size_t kOldSystemRecordLength = 168;
inline constexpr std::size_t kOldCustomerRecordLength = 207;
inline constexpr std::size_t kOldSummaryCategoryRecordLength = kSummaryCategoryRecordLength;  // 29
inline constexpr int kOldSummaryCategoryCount = 22;
inline constexpr std::size_t kOldTransCategoryRecordLength = 77;
inline constexpr std::size_t kOldTransactionRecordLength = kTransactionRecordLength;  // 117

// The old layouts, each field read into the member of the 3.00 record it becomes; a text
// narrower than its 3.00 field is padded there. The conversion takes each field to the place
// the 3.00 layout gives the same member.
namespace old_layouts {
using codec::MbfDouble, codec::MbfSingle, codec::NumberText, codec::RecordNumber, codec::Text;
using S = SystemRecord;
inline constexpr auto kSystem = codec::MakeLayout<S, kOldSystemRecordLength>(
    Text{0, 25, &S::CompanyName}, Text{25, 29, &S::CompanyAddress1}, Text{54, 29, &S::CompanyAddress2},
    Text{83, 25, &S::CompanyCity}, Text{108, 2, &S::CompanyState}, Text{110, 5, &S::CompanyZip},
    Text{115, 14, &S::CompanyTelephone}, Text{129, 20, &S::DataPath}, Text{149, 1, &S::DisplayType},
    Text{150, 1, &S::Option1}, Text{151, 1, &S::Option2}, MbfDouble{152, &S::Setting1},
    MbfDouble{160, &S::Setting2});
using C = CustomerRecord;
inline constexpr auto kCustomer = codec::MakeLayout<C, kOldCustomerRecordLength>(
    Text{0, 12, &C::Id}, Text{12, 30, &C::Name}, Text{42, 27, &C::Address1}, Text{69, 27, &C::Address2},
    Text{96, 25, &C::City}, Text{121, 2, &C::State}, Text{123, 5, &C::Zip}, Text{128, 14, &C::Telephone},
    Text{142, 1, &C::TaxExempt}, MbfDouble{143, &C::Charges}, MbfDouble{151, &C::PresentBalance},
    MbfDouble{159, &C::PastDue}, MbfDouble{167, &C::Ytd}, Text{175, 8, &C::PaymentDate},
    Text{183, 7, &C::CheckNo}, MbfDouble{190, &C::LastPayment}, MbfDouble{198, &C::MonthlyFinanceCharge},
    Text{206, 1, &C::Spare});
using G = SummaryCategoryRecord;
inline constexpr auto kSummaryCategory = codec::MakeLayout<G, kOldSummaryCategoryRecordLength>(
    Text{0, 20, &G::SummaryName}, MbfDouble{20, &G::SummaryTotal}, Text{28, 1, &G::SummaryFlag});
// The number text is read as a number, and carried by the conversion as its three bytes.
using K = TransCategoryRecord;
inline constexpr auto kTransCategory = codec::MakeLayout<K, kOldTransCategoryRecordLength>(
    Text{0, 30, &K::CategoryName}, MbfDouble{30, &K::CategoryValue}, Text{38, 1, &K::CategoryFlag1},
    Text{39, 1, &K::CategoryFlag2}, Text{40, 12, &K::CategoryCode}, NumberText{52, &K::CategoryNumberText},
    MbfSingle{55, &K::CategoryCount}, MbfDouble{59, &K::CategoryTotal}, MbfDouble{67, &K::CategoryAuxTotal},
    Text{75, 1, &K::CategoryFlag3}, Text{76, 1, &K::CategoryFlag4});
// RecordNumber is carried by the conversion as its two bytes.
using T = TransactionRecord;
inline constexpr auto kTransaction = codec::MakeLayout<T, kOldTransactionRecordLength>(
    Text{0, 12, &T::CustomerId}, Text{12, 8, &T::Date}, RecordNumber{20}, Text{22, 30, &T::Description},
    Text{52, 30, &T::Comment}, MbfDouble{82, &T::Amount}, MbfDouble{90, &T::SalesTax},
    MbfSingle{98, &T::SummaryCategory}, MbfDouble{102, &T::AuxAmount}, MbfSingle{110, &T::TransCategory},
    Text{114, 1, &T::Posted}, Text{115, 1, &T::Billed}, Text{116, 1, &T::Deleted});
}  // namespace old_layouts
inline constexpr auto kOldSystemLayout = old_layouts::kSystem;
inline constexpr auto kOldCustomerLayout = old_layouts::kCustomer;
inline constexpr auto kOldSummaryCategoryLayout = old_layouts::kSummaryCategory;
inline constexpr auto kOldTransCategoryLayout = old_layouts::kTransCategory;
inline constexpr auto kOldTransactionLayout = old_layouts::kTransaction;

using SystemBytes = std::array<unsigned char, kSystemRecordLength>;
using OldSystemBytes = std::array<unsigned char, kOldSystemRecordLength>;
using OldCustomerBytes = std::array<unsigned char, kOldCustomerRecordLength>;
using OldSummaryCategoryBytes = SummaryCategoryBytes;
using OldTransCategoryBytes = std::array<unsigned char, kOldTransCategoryRecordLength>;
using OldTransactionBytes = TransactionBytes;

// OldSystemRecord (168 bytes): the 3.00 fields it lacks get the conversion's fixed values
// (DateOrder "A", CurrencySymbol "$ ", the statement and past-due texts, Setting3 to Setting5
// zero, CustomerWord "CUSTOMER", CustomerAbbrev "CUS", Option3 and SpareText spaces).
SystemRecord DecodeOldSystemRecord(codec::Bytes old);
SystemBytes ConvertOldSystemRecord(codec::Bytes old);

// OldCustomerRecord (207 bytes): slots 1 to 18 of the 3.00 record with State and Zip narrower;
// Contact and Reference blank and Payments zero.
CustomerRecord DecodeOldCustomer(codec::Bytes old);
CustomerBytes ConvertOldCustomer(codec::Bytes old);

// OldSummaryCategoryRecord (29 bytes): the total in MBF.
SummaryCategoryRecord DecodeOldSummaryCategory(codec::Bytes old);
SummaryCategoryBytes ConvertOldSummaryCategory(codec::Bytes old);
// Category 23, which the conversion adds to the 22 old ones.
SummaryCategoryRecord AppliedCreditsCategory();

// OldTransCategoryRecord (77 bytes): fields 1 to 11 of the 3.00 record; the conversion carries
// CategoryNumberText as its three bytes, not rewritten, and adds the Filler's 124 spaces.
TransCategoryRecord DecodeOldTransCategory(codec::Bytes old);
TransCategoryBytes ConvertOldTransCategory(codec::Bytes old);

// OldTransactionRecord (117 bytes): the 3.00 fields at the same offsets, the five numbers in
// MBF; RecordNumber is carried as its two bytes.
TransactionRecord DecodeOldTransaction(codec::Bytes old);
TransactionBytes ConvertOldTransaction(codec::Bytes old);

// What an old record reads as where the file has no bytes: spaces in the texts, zero bytes (MBF
// zero) in the numbers.
inline constexpr OldSystemBytes kBlankOldSystemBytes = kOldSystemLayout.Blank();
inline constexpr OldCustomerBytes kBlankOldCustomerBytes = kOldCustomerLayout.Blank();
inline constexpr OldSummaryCategoryBytes kBlankOldSummaryCategoryBytes = kOldSummaryCategoryLayout.Blank();
inline constexpr OldTransCategoryBytes kBlankOldTransCategoryBytes = kOldTransCategoryLayout.Blank();
inline constexpr OldTransactionBytes kBlankOldTransactionBytes = kOldTransactionLayout.Blank();
inline const OldSystemBytes& BlankOldSystemBytes() { return kBlankOldSystemBytes; }
inline const OldCustomerBytes& BlankOldCustomerBytes() { return kBlankOldCustomerBytes; }
inline const OldSummaryCategoryBytes& BlankOldSummaryCategoryBytes() { return kBlankOldSummaryCategoryBytes; }
inline const OldTransCategoryBytes& BlankOldTransCategoryBytes() { return kBlankOldTransCategoryBytes; }
inline const OldTransactionBytes& BlankOldTransactionBytes() { return kBlankOldTransactionBytes; }

}  // namespace velm
