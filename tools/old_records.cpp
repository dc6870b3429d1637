// The old layouts written out field by field, offsets as the old package had them.
#include "tools/old_records.h"

#include <cmath>
#include <cstring>

namespace velm::sample {
namespace {

// Builds the fixed-length records of the old layouts from the program's record structs. Each
// encoder starts with a buffer of spaces, puts every field at its byte offset and returns the
// finished bytes. The caller's MbfRule decides how doubles are converted, while singles go through
// MbfSingleOf. Offsets are not checked against the record length, so each field must end within
// it.
template <std::size_t N>
class OldRecord {
 public:
  OldRecord() { bytes_.fill(' '); }
  // Text longer than the field is cut, shorter text is padded with spaces: "123" in a width of 5
  // is stored as "123" and two spaces.
  OldRecord& Text(std::size_t offset, std::size_t width, std::string_view text) {
    const std::size_t n = std::min(width, text.size());
    std::memcpy(bytes_.data() + offset, text.data(), n);
    std::memset(bytes_.data() + offset + n, ' ', width - n);
    return *this;
  }
  OldRecord& Double(std::size_t offset, double value, MbfRule mbf) {
    const MbfDouble m = mbf(value);
    std::memcpy(bytes_.data() + offset, m.data(), m.size());
    return *this;
  }
  OldRecord& Single(std::size_t offset, float value) {
    const MbfSingle m = MbfSingleOf(value);
    std::memcpy(bytes_.data() + offset, m.data(), m.size());
    return *this;
  }
  // Low byte first, whatever the host's byte order: 258 is stored as 02 01. Going through the
  // unsigned type gives a negative number its two's complement bytes, so -2 is FE FF.
  OldRecord& Int16(std::size_t offset, std::int16_t value) {
    const auto u = static_cast<std::uint16_t>(value);
    bytes_[offset] = static_cast<unsigned char>(u & 0xFF);
    bytes_[offset + 1] = static_cast<unsigned char>(u >> 8);
    return *this;
  }
  // Refers into the builder, which is a temporary in the chained encoders, so the bytes must be
  // copied out before that expression ends, as returning them by value does.
  const std::array<unsigned char, N>& Bytes() const { return bytes_; }

 private:
  std::array<unsigned char, N> bytes_;
};

// Rounds to six decimals, then divides in long double, so that where that type is wider than
// double, 0.1 gets closer to the decimal than a double can. The scaled value must fit a long long,
// which limits the size to about 9.2e12.
long double DecimalValue(double value) {
  return static_cast<long double>(std::llround(value * 1e6)) / 1e6L;
}

}  // namespace

// A double's 53 significant bits fit in MBF's 56, so within MBF's range nothing is rounded.
MbfDouble ExactMbf(double value) { return MbfDoubleOf(static_cast<long double>(value)); }
MbfDouble DecimalMbf(double value) { return MbfDoubleOf(DecimalValue(value)); }
// The double nearest to what DecimalMbf stores, for comparing with a converted record. It can
// differ from the input: 1.23456789 gives 1.234568.
double ConvertedDecimal(double value) { return static_cast<double>(MbfDoubleValue(DecimalValue(value))); }

// Fields follow each other without gaps, so an offset is the one before plus its width (25 + 29 =
// 54, and 8 for a double). Changing a width moves everything after it.
OldSystemBytes EncodeOldSystemRecord(const SystemRecord& r, MbfRule mbf) {
  return OldRecord<kOldSystemRecordLength>()
      .Text(0, 25, r.CompanyName)
      .Text(25, 29, r.CompanyAddress1)
      .Text(54, 29, r.CompanyAddress2)
      .Text(83, 25, r.CompanyCity)
      .Text(108, 2, r.CompanyState)
      .Text(110, 5, r.CompanyZip)
      .Text(115, 14, r.CompanyTelephone)
      .Text(129, 20, r.DataPath)
      .Text(149, 1, r.DisplayType)
      .Text(150, 1, r.Option1)
      .Text(151, 1, r.Option2)
      .Double(152, r.Setting1, mbf)
      .Double(160, r.Setting2, mbf)
      .Bytes();
}

OldCustomerBytes EncodeOldCustomer(const CustomerRecord& r, MbfRule mbf) {
  return OldRecord<kOldCustomerRecordLength>()
      .Text(0, 12, r.Id)
      .Text(12, 30, r.Name)
      .Text(42, 27, r.Address1)
      .Text(69, 27, r.Address2)
      .Text(96, 25, r.City)
      .Text(121, 2, r.State)
      .Text(123, 5, r.Zip)
      .Text(128, 14, r.Telephone)
      .Text(142, 1, r.TaxExempt)
      .Double(143, r.Charges, mbf)
      .Double(151, r.PresentBalance, mbf)
      .Double(159, r.PastDue, mbf)
      .Double(167, r.Ytd, mbf)
      .Text(175, 8, r.PaymentDate)
      .Text(183, 7, r.CheckNo)
      .Double(190, r.LastPayment, mbf)
      .Double(198, r.MonthlyFinanceCharge, mbf)
      .Text(206, 1, r.Spare)
      .Bytes();
}

OldSummaryCategoryBytes EncodeOldSummaryCategory(const SummaryCategoryRecord& r, MbfRule mbf) {
  return OldRecord<kOldSummaryCategoryRecordLength>()
      .Text(0, 20, r.SummaryName)
      .Double(20, r.SummaryTotal, mbf)
      .Text(28, 1, r.SummaryFlag)
      .Bytes();
}

// The number comes as text from the caller and fills three characters; a longer one loses its end.
OldTransCategoryBytes EncodeOldTransCategory(const TransCategoryRecord& r, std::string_view number_text,
                                             MbfRule mbf) {
  return OldRecord<kOldTransCategoryRecordLength>()
      .Text(0, 30, r.CategoryName)
      .Double(30, r.CategoryValue, mbf)
      .Text(38, 1, r.CategoryFlag1)
      .Text(39, 1, r.CategoryFlag2)
      .Text(40, 12, r.CategoryCode)
      .Text(52, 3, number_text)
      .Single(55, r.CategoryCount)
      .Double(59, r.CategoryTotal, mbf)
      .Double(67, r.CategoryAuxTotal, mbf)
      .Text(75, 1, r.CategoryFlag3)
      .Text(76, 1, r.CategoryFlag4)
      .Bytes();
}

// The record number is the caller's, stored as two bytes at 20. Both category numbers are singles
// of four bytes, so SummaryCategory at 98 is followed by AuxAmount at 102.
OldTransactionBytes EncodeOldTransaction(const TransactionRecord& r, std::int16_t record_number,
                                         MbfRule mbf) {
  return OldRecord<kOldTransactionRecordLength>()
      .Text(0, 12, r.CustomerId)
      .Text(12, 8, r.Date)
      .Int16(20, record_number)
      .Text(22, 30, r.Description)
      .Text(52, 30, r.Comment)
      .Double(82, r.Amount, mbf)
      .Double(90, r.SalesTax, mbf)
      .Single(98, r.SummaryCategory)
      .Double(102, r.AuxAmount, mbf)
      .Single(110, r.TransCategory)
      .Text(114, 1, r.Posted)
      .Text(115, 1, r.Billed)
      .Text(116, 1, r.Deleted)
      .Bytes();
}

OldYtdSummaryBytes EncodeOldYtdSummary(const YtdSummaryRecord& r, MbfRule mbf) {
  OldRecord<kOldYtdSummaryRecordLength> rec;
  // Totals lie end to end, eight bytes each: the third, i = 2, takes bytes 16 to 23.
  for (std::size_t i = 0; i < kOldYtdTotalCount; ++i) rec.Double(8 * i, r.YtdTotal[i], mbf);
  return rec.Bytes();
}

}  // namespace velm::sample
