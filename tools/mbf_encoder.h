// MBF numbers as the package before 3.00 wrote them, for laying out an old company: a double
// holds the value rounded to a 55-bit fraction (the nearest, an exact half to even), a single
// the float's own 23 bits. Values MBF cannot hold (below 2^-128 or from 2^127 on, for a single
// outside 2^-126 to 2^127) and zero are written as zero.
#pragma once

#include <array>

namespace velm::sample {

using MbfDouble = std::array<unsigned char, 8>;
using MbfSingle = std::array<unsigned char, 4>;

MbfDouble MbfDoubleOf(long double value);
MbfSingle MbfSingleOf(float value);

// The value the MBF double of `value` holds, exactly.
long double MbfDoubleValue(long double value);

}  // namespace velm::sample
