// Numbers of the files of the versions before 3.00: Microsoft Binary Format singles (4 bytes)
// and doubles (8 bytes), turned into the IEEE 754 numbers of the 3.00 files. The exponent
// stands in the last byte, the sign in the top bit of the byte before it, the fraction below;
// an exponent byte of 0 is zero whatever the other bytes hold.
#pragma once

#include <cstdint>

#include "datafiles/record_codec.h"

namespace velm {

// The bit patterns, each read little-endian from its bytes. The double's 55-bit fraction is
// rounded to 52 bits, to nearest with an exact half to the even neighbour; a carry out of the
// fraction raises the exponent. The single converts exactly; exponents of 2 and below give 0.
std::uint64_t MbfDoubleBitsToFloat64Bits(std::uint64_t mbf);
std::uint32_t MbfSingleBitsToFloat32Bits(std::uint32_t mbf);

// The same on the bytes as they stand in a record (at least 8, or 4, bytes).
double MbfDoubleToFloat64(codec::Bytes bytes);
float MbfSingleToFloat32(codec::Bytes bytes);

// Decodes a pre-3.00 record by a field table of the 3.00 kind: text fields as they stand,
// double members from MBF doubles and float members from MBF singles at the table's offsets.
template <class Record, std::size_t N>
void DecodeMbfFields(const std::array<codec::Field<Record>, N>& layout, codec::Bytes bytes, Record& rec) {
  for (const codec::Field<Record>& f : layout) {
    if (auto text = std::get_if<std::string Record::*>(&f.member)) {
      rec.*(*text) = codec::GetText(bytes, f.offset, f.width);
    } else if (auto f64 = std::get_if<double Record::*>(&f.member)) {
      rec.*(*f64) = MbfDoubleToFloat64(bytes.subspan(f.offset, 8));
    } else {
      rec.*std::get<float Record::*>(f.member) = MbfSingleToFloat32(bytes.subspan(f.offset, 4));
    }
  }
}

}  // namespace velm
