// The conversions of the pre-3.00 records: from the old bytes to the 3.00 bytes (texts copied,
// numbers re-encoded) without decoding the record, compiled once from the two layouts; and the
// decoding into the 3.00 record, which serves the content tests and the system file.
#include "datafiles/old_layouts.h"

#include <cstring>
#include <type_traits>
#include <vector>

namespace velm {
namespace {

// What a conversion does to the bytes, compiled once from the layouts: neighbouring texts that
// stand together in both records are copied in one piece (a transaction's first 82 bytes, say).
struct Move {
  enum Kind : unsigned char { Copy, Pad, Double, Single } kind;
  std::size_t from, to, length;  // old offset, 3.00 offset, bytes
};

struct Place {
  std::size_t offset = 0, width = 0;
};

// Where the 3.00 layout has the field of the old layout: the field of the same member (or, for
// the record number that no member holds, the record number). Gives how many places it found.
template <class OldField, class NewLayout>
constexpr int PlacesIn(const NewLayout& layout, const OldField& f, Place& place) {
  int found = 0;
  layout.ForEach([&](const auto& g) {
    using G = std::remove_cvref_t<decltype(g)>;
    if constexpr (requires { f.member, g.member; }) {
      if constexpr (std::is_same_v<decltype(f.member), decltype(g.member)>) {
        if (f.member == g.member) place = {g.offset, codec::WidthOf(g)}, ++found;
      }
    } else if constexpr (std::is_same_v<OldField, G>) {
      place = {g.offset, codec::WidthOf(g)}, ++found;
    }
  });
  return found;
}

template <class OldLayout, class NewLayout>
consteval bool EveryOldFieldHasOnePlace(const OldLayout& old_layout, const NewLayout& new_layout) {
  bool each = true;
  old_layout.ForEach([&](const auto& f) {
    Place place;
    each = each && PlacesIn(new_layout, f, place) == 1;
  });
  return each;
}
static_assert(EveryOldFieldHasOnePlace(kOldSystemLayout, kSystemLayout));
static_assert(EveryOldFieldHasOnePlace(kOldCustomerLayout, kCustomerLayout));
static_assert(EveryOldFieldHasOnePlace(kOldSummaryCategoryLayout, kSummaryCategoryLayout));
static_assert(EveryOldFieldHasOnePlace(kOldTransCategoryLayout, kTransCategoryLayout));
static_assert(EveryOldFieldHasOnePlace(kOldTransactionLayout, kTransactionLayout));

template <class OldField, class NewLayout>
Place PlaceIn(const NewLayout& layout, const OldField& f) {
  Place place;
  PlacesIn(layout, f, place);
  return place;
}

void AddCopy(std::vector<Move>& moves, std::size_t from, std::size_t to, std::size_t length) {
  Move* last = moves.empty() ? nullptr : &moves.back();
  if (last != nullptr && last->kind == Move::Copy && last->from + last->length == from &&
      last->to + last->length == to) {
    last->length += length;
  } else {
    moves.push_back({Move::Copy, from, to, length});
  }
}

template <class OldLayout, class NewLayout>
std::vector<Move> Compile(const OldLayout& old_layout, const NewLayout& new_layout) {
  using R = typename OldLayout::RecordType;
  std::vector<Move> moves;
  // Texts, the number text and the record number: copied, a text padded to its 3.00 width.
  const auto copy = [&](const auto& f) {
    const Place to = PlaceIn(new_layout, f);
    const std::size_t width = codec::WidthOf(f);
    AddCopy(moves, f.offset, to.offset, width);
    if (to.width > width) moves.push_back({Move::Pad, 0, to.offset + width, to.width - width});
  };
  old_layout.ForEach(codec::Overloaded{
      [&](const codec::Text<R>& f) { copy(f); },
      [&](const codec::NumberText<R>& f) { copy(f); },
      [&](const codec::RecordNumber& f) { copy(f); },
      [&](const codec::MbfDouble<R>& f) {
        moves.push_back({Move::Double, f.offset, PlaceIn(new_layout, f).offset, 8});
      },
      [&](const codec::MbfSingle<R>& f) {
        moves.push_back({Move::Single, f.offset, PlaceIn(new_layout, f).offset, 4});
      },
  });
  return moves;
}

// The 3.00 bytes straight from the old ones, over `added`: the 3.00 record that holds the added
// fields at their conversion values (what the old fields overwrite is blank).
template <std::size_t Length>
std::array<unsigned char, Length> ConvertOldBytes(const std::vector<Move>& moves, codec::Bytes old,
                                                  const std::array<unsigned char, Length>& added) {
  std::array<unsigned char, Length> out = added;
  for (const Move& m : moves) {
    switch (m.kind) {
      case Move::Copy: std::memcpy(out.data() + m.to, old.data() + m.from, m.length); break;
      case Move::Pad: std::memset(out.data() + m.to, ' ', m.length); break;
      case Move::Double:
        codec::PutU64(out, m.to, MbfDoubleBitsToFloat64Bits(codec::GetU64(old, m.from)));
        break;
      case Move::Single:
        codec::PutU32(out, m.to, MbfSingleBitsToFloat32Bits(codec::GetU32(old, m.from)));
        break;
    }
  }
  return out;
}

// A conversion compiled once, on its first use: its moves over the 3.00 record of the added
// fields. (Made out of line, so that the conversion of each record stays a short loop.)
template <std::size_t Length>
struct Conversion {
  std::vector<Move> moves;
  std::array<unsigned char, Length> added;
  std::array<unsigned char, Length> operator()(codec::Bytes old) const {
    return ConvertOldBytes(moves, old, added);
  }
};

template <class OldLayout, class NewLayout>
[[gnu::noinline]] Conversion<NewLayout::kLength> Prepare(const OldLayout& old_layout,
                                                         const NewLayout& new_layout,
                                                         const typename NewLayout::RecordBytes& added) {
  return {Compile(old_layout, new_layout), added};
}

}  // namespace

SystemRecord DecodeOldSystemRecord(codec::Bytes old) {
  SystemRecord r = kOldSystemLayout.Decode(old);
  r.DateOrder = "A";
  r.CurrencySymbol = "$ ";
  r.StatementMessage1 = "Thank You For Your Business";
  r.StatementMessage2 = "%";
  r.StatementTitle = std::string("STATEMENT         ").substr(0, 12);
  r.PastDueMessage1 = "Your Account Is Past Due";
  r.PastDueMessage2 = "Please Give It Your Attention";
  r.Setting3 = r.Setting4 = r.Setting5 = 0;
  r.CustomerWord = "CUSTOMER";
  r.CustomerAbbrev = "CUS";
  r.Option3 = " ";
  r.SpareText = std::string(24, ' ');
  return r;
}

SystemBytes ConvertOldSystemRecord(codec::Bytes old) {
  static const auto convert = Prepare(kOldSystemLayout, kSystemLayout,
                                     EncodeSystemRecord(DecodeOldSystemRecord(BlankOldSystemBytes())));
  return convert(old);
}

CustomerRecord DecodeOldCustomer(codec::Bytes old) {
  CustomerRecord r = kOldCustomerLayout.Decode(old);
  r.Contact = std::string(15, ' ');
  r.Payments = 0;
  r.Reference = std::string(30, ' ');
  return r;
}

CustomerBytes ConvertOldCustomer(codec::Bytes old) {
  static const auto convert = Prepare(kOldCustomerLayout, kCustomerLayout,
                                      EncodeCustomer(DecodeOldCustomer(BlankOldCustomerBytes())));
  return convert(old);
}

SummaryCategoryRecord DecodeOldSummaryCategory(codec::Bytes old) {
  return kOldSummaryCategoryLayout.Decode(old);
}

SummaryCategoryBytes ConvertOldSummaryCategory(codec::Bytes old) {
  static const auto convert =
      Prepare(kOldSummaryCategoryLayout, kSummaryCategoryLayout, BlankOldSummaryCategoryBytes());
  return convert(old);
}

SummaryCategoryRecord AppliedCreditsCategory() {
  SummaryCategoryRecord r;
  r.SummaryName = "APPLIED CREDITS     ";
  r.SummaryTotal = 0;
  r.SummaryFlag = "N";
  return r;
}

TransCategoryRecord DecodeOldTransCategory(codec::Bytes old) { return kOldTransCategoryLayout.Decode(old); }

TransCategoryBytes ConvertOldTransCategory(codec::Bytes old) {
  static const auto convert =
      Prepare(kOldTransCategoryLayout, kTransCategoryLayout,
              EncodeTransCategory(DecodeOldTransCategory(BlankOldTransCategoryBytes())));
  return convert(old);
}

TransactionRecord DecodeOldTransaction(codec::Bytes old) { return kOldTransactionLayout.Decode(old); }

TransactionBytes ConvertOldTransaction(codec::Bytes old) {
  static const auto convert = Prepare(kOldTransactionLayout, kTransactionLayout, BlankOldTransactionBytes());
  return convert(old);
}

}  // namespace velm
