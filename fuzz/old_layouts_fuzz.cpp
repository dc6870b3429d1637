// The layouts before 3.00 and their conversion to 3.00: every converted record is, bit for bit,
// what a slow reference conversion written here from the layouts' tables gives. The reference
// takes each MBF number apart into its sign, exponent and fraction and lets the hardware's
// extended precision (which holds the whole old fraction) round it once into the IEEE format,
// so its rounding of the dropped bits is the rounding to nearest, halves to even, of the exact
// value.
//
// Input: one byte that picks the layout, then the old record's bytes (spaces where it ends
// early); or, for the numbers alone, a run of MBF doubles or singles.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "datafiles/mbf.h"
#include "datafiles/old_layouts.h"
#include "datafiles/ytd_summary.h"
#include "fuzz/fuzz_support.h"

using namespace velm;

namespace {

static_assert(std::numeric_limits<long double>::digits >= 64, "the reference needs a 64-bit fraction");

std::uint64_t Le(const std::string& b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
std::string LeBytes(std::uint64_t v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// The MBF double at `at`: exponent E in byte 7, the sign in bit 7 of byte 6, the 55-bit
// fraction below it; (-1)^sign x 1.fraction x 2^(E - 129), and 0 when E is 0.
std::string ReferenceDouble(const std::string& b, std::size_t at) {
  const int e = static_cast<unsigned char>(b[at + 7]);
  if (e == 0) return std::string(8, '\0');
  const bool negative = (static_cast<unsigned char>(b[at + 6]) & 0x80) != 0;
  const std::uint64_t fraction = Le(b, at, 7) & ((std::uint64_t{1} << 55) - 1);
  const std::uint64_t significand = (std::uint64_t{1} << 55) | fraction;  // 56 bits, exact in long double
  long double exact = std::ldexp(static_cast<long double>(significand), e - 129 - 55);
  if (negative) exact = -exact;
  const auto d = static_cast<double>(exact);  // one rounding, to nearest, halves to even
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  return LeBytes(bits, 8);
}

// The MBF single at `at`: exponent in byte 3, sign in bit 7 of byte 2, 23-bit fraction; 0 when
// the exponent is 2 or less (the IEEE single would not be a normal number).
std::string ReferenceSingle(const std::string& b, std::size_t at) {
  const int e = static_cast<unsigned char>(b[at + 3]);
  if (e <= 2) return std::string(4, '\0');
  const bool negative = (static_cast<unsigned char>(b[at + 2]) & 0x80) != 0;
  const std::uint64_t significand = (std::uint64_t{1} << 23) | (Le(b, at, 3) & 0x7FFFFF);
  long double exact = std::ldexp(static_cast<long double>(significand), e - 129 - 23);
  if (negative) exact = -exact;
  const auto f = static_cast<float>(exact);
  fuzz::Require(static_cast<long double>(f) == exact, "an MBF single converts exactly");
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return LeBytes(bits, 4);
}

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// One field of an old layout, as its table gives it: where it stands, how wide, where it goes
// and how wide it is there; a double or a single is converted, a text copied and padded.
struct Place {
  std::size_t from, width, to, new_width;
  char kind;  // 't' text, 'd' MBF double, 's' MBF single
};

std::string Reference(const std::string& old, std::string out, std::initializer_list<Place> layout) {
  for (const Place& p : layout) {
    std::string value = p.kind == 'd'   ? ReferenceDouble(old, p.from)
                        : p.kind == 's' ? ReferenceSingle(old, p.from)
                                        : Padded(old.substr(p.from, p.width), p.new_width);
    out.replace(p.to, value.size(), value);
  }
  return out;
}

std::string At(std::string out, std::size_t offset, const std::string& value) {
  out.replace(offset, value.size(), value);
  return out;
}

template <std::size_t N>
std::string Str(const std::array<unsigned char, N>& a) {
  return std::string(a.begin(), a.end());
}

void Compare(const std::string& got, const std::string& want, const char* what, const std::string& old) {
  if (got == want) return;
  std::size_t at = 0;
  while (at < got.size() && got[at] == want[at]) ++at;
  fuzz::Broken(what, "first difference at byte " + std::to_string(at) + "\nold record: " + fuzz::Hex(old) +
                         "\ngot:  " + fuzz::Hex(got) + "\nwant: " + fuzz::Hex(want));
}

std::vector<unsigned char> Exact(const std::string& s) { return {s.begin(), s.end()}; }

void System(const std::string& old) {
  std::string fixed(kSystemRecordLength, ' ');
  fixed = At(fixed, 191, "A");
  fixed = At(fixed, 192, "$ ");
  fixed = At(fixed, 194, Padded("Thank You For Your Business", 30));
  fixed = At(fixed, 224, Padded("%", 30));
  fixed = At(fixed, 254, "STATEMENT   ");
  fixed = At(fixed, 266, Padded("Your Account Is Past Due", 30));
  fixed = At(fixed, 296, Padded("Please Give It Your Attention", 30));
  fixed = At(fixed, 326, std::string(24, '\0'));
  fixed = At(fixed, 350, "CUSTOMERCUS");
  const std::string want = Reference(old, fixed,
                                     {{0, 25, 0, 30, 't'},
                                      {25, 29, 30, 29, 't'},
                                      {54, 29, 59, 29, 't'},
                                      {83, 25, 88, 25, 't'},
                                      {108, 2, 113, 15, 't'},
                                      {110, 5, 128, 10, 't'},
                                      {115, 14, 138, 14, 't'},
                                      {129, 20, 152, 20, 't'},
                                      {149, 1, 172, 1, 't'},
                                      {150, 1, 173, 1, 't'},
                                      {151, 1, 174, 1, 't'},
                                      {152, 8, 175, 8, 'd'},
                                      {160, 8, 183, 8, 'd'}});
  const auto exact = Exact(old);
  Compare(Str(ConvertOldSystemRecord(exact)), want, "an old system record converts as its table says", old);
  Compare(Str(EncodeSystemRecord(DecodeOldSystemRecord(exact))), want,
          "an old system record decodes to the record it converts to", old);
}

void Customer(const std::string& old) {
  std::string added(kCustomerRecordLength, ' ');
  added = At(added, 240, std::string(8, '\0'));  // Payments
  const std::string want = Reference(old, added,
                                     {{0, 12, 0, 12, 't'},
                                      {12, 30, 12, 30, 't'},
                                      {42, 27, 42, 27, 't'},
                                      {69, 27, 69, 27, 't'},
                                      {96, 25, 96, 25, 't'},
                                      {121, 2, 121, 15, 't'},
                                      {123, 5, 136, 10, 't'},
                                      {128, 14, 146, 14, 't'},
                                      {142, 1, 160, 1, 't'},
                                      {143, 8, 161, 8, 'd'},
                                      {151, 8, 169, 8, 'd'},
                                      {159, 8, 177, 8, 'd'},
                                      {167, 8, 185, 8, 'd'},
                                      {175, 8, 193, 8, 't'},
                                      {183, 7, 201, 7, 't'},
                                      {190, 8, 208, 8, 'd'},
                                      {198, 8, 216, 8, 'd'},
                                      {206, 1, 224, 1, 't'}});
  const auto exact = Exact(old);
  Compare(Str(ConvertOldCustomer(exact)), want, "an old customer converts as its table says", old);
  Compare(Str(EncodeCustomer(DecodeOldCustomer(exact))), want,
          "an old customer decodes to the customer it converts to", old);
}

void SummaryCategory(const std::string& old) {
  const std::string want = Reference(old, old, {{20, 8, 20, 8, 'd'}});
  const auto exact = Exact(old);
  Compare(Str(ConvertOldSummaryCategory(exact)), want, "an old summary category converts as its table says",
          old);
  Compare(Str(EncodeSummaryCategory(DecodeOldSummaryCategory(exact))), want,
          "an old summary category decodes to the category it converts to", old);
  Compare(Str(EncodeSummaryCategory(AppliedCreditsCategory())),
          Padded("APPLIED CREDITS", 20) + std::string(8, '\0') + "N", "the category added is APPLIED CREDITS",
          "");
}

void TransCategory(const std::string& old) {
  const std::string want =
      Reference(old, Padded(old, kTransCategoryRecordLength),
                {{30, 8, 30, 8, 'd'}, {55, 4, 55, 4, 's'}, {59, 8, 59, 8, 'd'}, {67, 8, 67, 8, 'd'}});
  const auto exact = Exact(old);
  Compare(Str(ConvertOldTransCategory(exact)), want, "an old transaction category converts as its table says",
          old);
  // Decoded, the number text is a number, written again in its own form.
  std::string decoded = want;
  decoded.replace(52, 3, CategoryNumberToText(CategoryNumberFromText(old.substr(52, 3))));
  Compare(Str(EncodeTransCategory(DecodeOldTransCategory(exact))), decoded,
          "an old transaction category decodes to the category it converts to", old);
}

void Transaction(const std::string& old) {
  const std::string want = Reference(old, old,
                                     {{82, 8, 82, 8, 'd'},
                                      {90, 8, 90, 8, 'd'},
                                      {98, 4, 98, 4, 's'},
                                      {102, 8, 102, 8, 'd'},
                                      {110, 4, 110, 4, 's'}});
  const auto exact = Exact(old);
  Compare(Str(ConvertOldTransaction(exact)), want, "an old transaction converts as its table says", old);
  const auto number = static_cast<std::int16_t>(Le(old, 20, 2));
  Compare(Str(EncodeTransaction(DecodeOldTransaction(exact), number)), want,
          "an old transaction decodes to the transaction it converts to", old);
}

void YtdSummary(const std::string& old) {
  std::string want;
  for (std::size_t i = 0; i < 22; ++i) want += ReferenceDouble(old, 8 * i);
  want += std::string(8, '\0') + std::string(21, ' ');
  const auto exact = Exact(old);
  Compare(Str(ConvertOldYtdSummary(exact)), want, "an old year-to-date record converts as its table says",
          old);
  Compare(Str(EncodeYtdSummary(DecodeOldYtdSummary(exact))), want,
          "an old year-to-date record decodes to the record it converts to", old);
}

void Numbers(const std::string& bytes, bool doubles) {
  const std::size_t width = doubles ? 8 : 4;
  for (std::size_t at = 0; at + width <= bytes.size(); at += width) {
    const std::string one = bytes.substr(at, width);
    const auto exact = Exact(one);
    std::string got;
    if (doubles) {
      const double d = MbfDoubleToFloat64(exact);
      got = LeBytes(std::bit_cast<std::uint64_t>(d), 8);
      Compare(got, ReferenceDouble(one, 0), "an MBF double converts to the nearest float64, halves to even",
              one);
    } else {
      const float f = MbfSingleToFloat32(exact);
      got = LeBytes(std::bit_cast<std::uint32_t>(f), 4);
      Compare(got, ReferenceSingle(one, 0), "an MBF single converts exactly", one);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t which = in.Byte();
  const std::string bytes(in.Rest());
  switch (which % 8) {
    case 0:
      System(Padded(bytes, kOldSystemRecordLength));
      break;
    case 1:
      Customer(Padded(bytes, kOldCustomerRecordLength));
      break;
    case 2:
      SummaryCategory(Padded(bytes, kOldSummaryCategoryRecordLength));
      break;
    case 3:
      TransCategory(Padded(bytes, kOldTransCategoryRecordLength));
      break;
    case 4:
      Transaction(Padded(bytes, kOldTransactionRecordLength));
      break;
    case 5:
      YtdSummary(Padded(bytes, kOldYtdSummaryRecordLength));
      break;
    case 6:
      Numbers(bytes, true);
      break;
    case 7:
      Numbers(bytes, false);
      break;
  }
  return 0;
}
