// Arithmetic faults that the runtime reports: division by zero, overflow.
//
// The engine raises these where the hardware or language would otherwise trap
// or silently wrap, with the runtime's usual texts ("Division by zero",
// "Integer overflow", ...) and no native error code. Callers that know the
// operation rewrap them as engine errors ("Division error: %s").
#pragma once

#include <string>

#include "engine/base/vev_exception.h"

namespace vev {

class EHostRuntimeError : public EVEVException {
 public:
  explicit EHostRuntimeError(std::string Text) : EVEVException(0, TWholeMessage{std::move(Text)}) {}
};

inline constexpr const char* DivisionByZeroText = "Division by zero";
inline constexpr const char* IntegerOverflowText = "Integer overflow";
inline constexpr const char* FloatDivisionByZeroText = "Floating point division by zero";
inline constexpr const char* InvalidFloatOperationText = "Invalid floating point operation";
inline constexpr const char* FloatOverflowText = "Floating point overflow";

}  // namespace vev
