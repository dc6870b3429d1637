// MBF to IEEE on the bytes of a record.
#include "datafiles/mbf.h"

#include <bit>

namespace velm {

double MbfDoubleToFloat64(codec::Bytes bytes) {
  return std::bit_cast<double>(MbfDoubleBitsToFloat64Bits(codec::GetU64(bytes, 0)));
}

float MbfSingleToFloat32(codec::Bytes bytes) {
  return std::bit_cast<float>(MbfSingleBitsToFloat32Bits(codec::GetU32(bytes, 0)));
}

}  // namespace velm
