// The old records written from the old layouts, through the chosen MBF rule.
#include "tools/old_records.h"

#include <cmath>
#include <cstring>

namespace velm::sample {
namespace {

// An old record written from its layout, the one the conversion reads: texts cut or padded to
// their old widths, numbers through the MBF rule, and what no member holds (the number text of
// a transaction category, a transaction's record number) as given.
struct Unkept {
  std::string_view number_text;
  std::int16_t record_number = 0;
};

template <class Layout>
typename Layout::RecordBytes EncodeOld(const Layout& layout, const typename Layout::RecordType& r,
                                       MbfRule mbf, Unkept unkept = {}) {
  using R = typename Layout::RecordType;
  typename Layout::RecordBytes out;
  const auto put = [&](std::size_t offset, const auto& mbf_bytes) {
    std::memcpy(out.data() + offset, mbf_bytes.data(), mbf_bytes.size());
  };
  layout.ForEach(codec::Overloaded{
      [&](const codec::Text<R>& f) { codec::PutText(out, f.offset, f.width, r.*f.member); },
      [&](const codec::MbfDouble<R>& f) { put(f.offset, mbf(r.*f.member)); },
      [&](const codec::MbfSingle<R>& f) { put(f.offset, MbfSingleOf(r.*f.member)); },
      [&]<std::size_t N>(const codec::MbfDoubles<R, N>& f) {
        for (std::size_t i = 0; i < f.count; ++i) put(f.offset + 8 * i, mbf((r.*f.member)[i]));
      },
      [&](const codec::NumberText<R>& f) { codec::PutText(out, f.offset, f.width, unkept.number_text); },
      [&](const codec::RecordNumber& f) { codec::PutInt16(out, f.offset, unkept.record_number); },
  });
  return out;
}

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

OldSystemBytes EncodeOldSystemRecord(const SystemRecord& r, MbfRule mbf) {
  return EncodeOld(kOldSystemLayout, r, mbf);
}

OldCustomerBytes EncodeOldCustomer(const CustomerRecord& r, MbfRule mbf) {
  return EncodeOld(kOldCustomerLayout, r, mbf);
}

OldSummaryCategoryBytes EncodeOldSummaryCategory(const SummaryCategoryRecord& r, MbfRule mbf) {
  return EncodeOld(kOldSummaryCategoryLayout, r, mbf);
}

OldTransCategoryBytes EncodeOldTransCategory(const TransCategoryRecord& r, std::string_view number_text,
                                             MbfRule mbf) {
  return EncodeOld(kOldTransCategoryLayout, r, mbf, {number_text});
}

OldTransactionBytes EncodeOldTransaction(const TransactionRecord& r, std::int16_t record_number,
                                         MbfRule mbf) {
  return EncodeOld(kOldTransactionLayout, r, mbf, {{}, record_number});
}

OldYtdSummaryBytes EncodeOldYtdSummary(const YtdSummaryRecord& r, MbfRule mbf) {
  return EncodeOld(kOldYtdSummaryLayout, r, mbf);
}

}  // namespace velm::sample
