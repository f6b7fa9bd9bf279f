// Type-safe formatting with Delphi-style format strings (%s, %d, %5d, %.5d, %x, %f ...).
//
// Engine messages are written as Delphi format strings. FormatText takes the
// arguments as a typed list and checks every specifier against its argument,
// so a mismatch is reported instead of reading the wrong type.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace vev {

// One argument of a format call: an integer, a floating-point number, text,
// or a pointer.
class TFormatArg {
 public:
  enum class TKind { Signed, Unsigned, Float, Text, Pointer };

  template <typename T>
    requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, char>)
  TFormatArg(T Value) : Kind(TKind::Signed), Int(Value), SignedBytes(sizeof(T)) {}
  template <typename T>
    requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
  TFormatArg(T Value) : Kind(TKind::Unsigned), UInt(Value) {}
  TFormatArg(bool Value) : Kind(TKind::Signed), Int(Value ? 1 : 0) {}
  TFormatArg(char Value) : Kind(TKind::Text), Text(1, Value) {}
  TFormatArg(double Value) : Kind(TKind::Float), Float(Value) {}
  TFormatArg(long double Value) : Kind(TKind::Float), Float(Value) {}
  TFormatArg(float Value) : Kind(TKind::Float), Float(Value) {}
  TFormatArg(const char* Value) : Kind(TKind::Text), Text(Value ? Value : "") {}
  TFormatArg(std::string Value) : Kind(TKind::Text), Text(std::move(Value)) {}
  TFormatArg(std::string_view Value) : Kind(TKind::Text), Text(Value) {}
  TFormatArg(const void* Value) : Kind(TKind::Pointer), Ptr(Value) {}

  TKind Kind;
  int64_t Int = 0;
  uint64_t UInt = 0;
  long double Float = 0;
  std::string Text;
  const void* Ptr = nullptr;
  // Width of a signed integer argument: %x and %u show a negative value in it
  // (an int32 -1 is FFFFFFFF).
  uint8_t SignedBytes = 8;
};

using TFormatArgs = std::initializer_list<TFormatArg>;

// Formats Format with Args. Returns nothing when a specifier is malformed,
// names a missing argument or does not match its argument's type.
std::optional<std::string> TryFormatText(std::string_view Format, TFormatArgs Args);

// As TryFormatText; on a mismatch the result is Format followed by
// " Arguments are invalid!".
std::string FormatText(std::string_view Format, TFormatArgs Args);

}  // namespace vev
