// Rounding a real number to a number of decimal places in one of nine modes.
#include "engine/expr/decimal_rounding.h"

#include <cmath>

namespace vev {

namespace {

// Relative size of the representation error of a decimal held in a double.
constexpr double Tolerance = 5.481726184209375e-16;

// Nearest integer, ties to even (the default floating-point rounding).
double R(double V) { return std::nearbyint(V); }

double Sign(double V) { return V < 0 ? -1.0 : 1.0; }

double RoundedUnits(double F, double X, TRoundingMode Mode) {
  const double G = std::fabs(F) * Tolerance;
  const double A = std::fabs(F);
  switch (Mode) {
    case TRoundingMode::HalfEven: {
      const double Low = R(F - G);
      return std::fmod(Low, 2.0) == 0 ? Low : R(F + G);
    }
    case TRoundingMode::HalfPos: return R(F + G);
    case TRoundingMode::HalfNeg: return R(F - G);
    case TRoundingMode::HalfDown: return Sign(X) * R(A - G);
    case TRoundingMode::HalfUp: return Sign(X) * R(A + G);
    case TRoundingMode::RndNeg: return R(F + G - 0.5);
    case TRoundingMode::RndPos: return R(F - G + 0.5);
    case TRoundingMode::RndDown: return Sign(X) * R(A + G - 0.5);
    case TRoundingMode::RndUp: return Sign(X) * R(A - G + 0.5);
    case TRoundingMode::None: break;
  }
  return F;
}

}  // namespace

double RoundDecimal(double Value, int32_t Digits, TRoundingMode Mode) {
  if (Mode == TRoundingMode::None || !std::isfinite(Value)) return Value;
  const double Scale = std::pow(10.0, std::abs(Digits));
  const double F = Digits >= 0 ? Value * Scale : Value / Scale;
  // Beyond 2^52 a double has no fraction left to round.
  if (!std::isfinite(F) || std::fabs(F) >= 4503599627370496.0) return Value;
  const double K = RoundedUnits(F, Value, Mode);
  if (K == 0) return 0.0;  // also keeps 10^-Digits from overflowing into 0 x infinity
  const double Result = Digits >= 0 ? K / Scale : K * Scale;
  return Result;
}

}  // namespace vev
