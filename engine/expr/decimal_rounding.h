// Rounding a real number to a number of decimal places in one of nine modes.
#pragma once

#include <cstdint>

namespace vev {

// Modes 1 to 9 are the SQL words HALFEVEN ... RNDUP in this order; mode 0
// leaves the value as it is.
enum class TRoundingMode : uint8_t {
  None = 0,
  HalfEven = 1,  // ties to the even neighbour
  HalfPos = 2,   // ties toward +infinity
  HalfNeg = 3,   // ties toward -infinity
  HalfDown = 4,  // ties toward zero
  HalfUp = 5,    // ties away from zero
  RndNeg = 6,    // toward -infinity (floor)
  RndPos = 7,    // toward +infinity (ceiling)
  RndDown = 8,   // toward zero (truncate)
  RndUp = 9,     // away from zero
};

// Value rounded to Digits decimal places (negative: -1 rounds to tens). A
// relative tolerance absorbs the representation error of a decimal written in
// binary, so that 0.285 counts as lying on the tie. NaN and infinities are
// returned unchanged.
double RoundDecimal(double Value, int32_t Digits, TRoundingMode Mode);

}  // namespace vev
