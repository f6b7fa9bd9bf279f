// TVEVVariant arithmetic: Negate, Add, Multiply and Divide in the operands' common type.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/base/byte_coding.h"
#include "engine/base/code_page.h"
#include "engine/base/memory_manager.h"
#include "engine/base/vev_exception.h"
#include "engine/value/runtime_error.h"
#include "engine/value/value_conversion.h"
#include "engine/value/variant.h"

namespace vev {
namespace {

int32_t OperatorErrorCode(char Operator) {
  switch (Operator) {
    // '/' and any other operator fall to 30127.
    case '+': return 30124;
    case '*': return 30126;
    default: return 30127;
  }
}

[[noreturn]] void NotNumeric(char Operator) {
  // The operator is shown in the message as a one-character string.
  throw EVEVException(OperatorErrorCode(Operator), "Not numeric argument in numeric operator '%s'",
                      {std::string(1, Operator)});
}

// Overflow is a host runtime error, so Arithmetic rewraps it as 30128 only for division; Negate
// lets it through unchanged.
[[noreturn]] void Overflow() { throw EHostRuntimeError(IntegerOverflowText); }

// Integer arithmetic wraps in the type's width, as the stored result does.
template <typename T>
T IntegerOperation(T Left, T Right, char Operator) {
  using TUnsigned = std::make_unsigned_t<T>;
  switch (Operator) {
    // The sum and product are taken in the unsigned type, so they wrap instead of overflowing: for
    // int8, 100 + 100 gives -56.
    case '+': return static_cast<T>(static_cast<TUnsigned>(Left) + static_cast<TUnsigned>(Right));
    case '*': return static_cast<T>(static_cast<TUnsigned>(Left) * static_cast<TUnsigned>(Right));
    default:
      // Division by zero, and a signed minimum divided by -1, throw; every other division
      // truncates toward zero.
      if (Right == 0) throw EHostRuntimeError(DivisionByZeroText);
      if constexpr (std::is_signed_v<T>)
        if (Left == std::numeric_limits<T>::min() && Right == -1) Overflow();
      return static_cast<T>(Left / Right);
  }
}

template <typename T>
T RealOperation(T Left, T Right, char Operator) {
  switch (Operator) {
    case '+': return Left + Right;
    case '*': return Left * Right;
    default: {
      // For a zero divisor, 0/0 and NaN/0 are invalid operations, and any other dividend is a
      // division by zero.
      if (Right == 0)
        throw EHostRuntimeError(Left == 0 || std::isnan(Left) ? InvalidFloatOperationText : FloatDivisionByZeroText);
      const T Result = Left / Right;
      // A finite dividend with an infinite result is an overflow, as when a huge value is divided
      // by a tiny one. An infinite dividend passes through.
      if (std::isinf(Result) && std::isfinite(Left)) throw EHostRuntimeError(FloatOverflowText);
      return Result;
    }
  }
}

float DecodeSingle(const uint8_t* P) {
  // This uses the same bit reinterpretation as AsSingle, in the record layout.
  const uint32_t Bits = DecodeU32(P);
  float Value;
  std::memcpy(&Value, &Bits, sizeof Value);
  return Value;
}

void EncodeSingle(uint8_t* P, float Value) {
  uint32_t Bits;
  std::memcpy(&Bits, &Value, sizeof Bits);
  EncodeU32(P, Bits);
}

// The bytes of one operand in the common type.
struct TOperand {
  TVEVValueBuffer Converted;
  const uint8_t* Data;
  int32_t Size;
  // A same-type operand points at the variant's own bytes. Otherwise Data points into Converted,
  // so the operand must outlive any use of Data and must not be copied.
  TOperand(const TVEVVariant& Value, TBaseDataType Common) : Data(Value.Data()), Size(Value.DataSize()) {
    if (Value.BaseType() == Common) return;
    Converted = ConvertValue(Value.Data(), Value.DataSize(), Value.BaseType(), Common);
    Data = Converted.Block.Data();
    Size = Converted.Size;
  }
};

TVEVValueBuffer NewResult(int32_t Size) {
  TVEVValueBuffer Result;
  // Size is both the block's length and the value size the result reports.
  Result.Block = TVEVMemBlock(Size, true);
  Result.Size = Size;
  return Result;
}

TVEVValueBuffer Concatenate(TBaseDataType Common, const TOperand& Left, const TOperand& Right) {
  if (IsWideTextBaseType(Common)) {
    const std::u16string Text = WideTextOf(Left.Data, Left.Size) + WideTextOf(Right.Data, Right.Size);
    // The wide size is the characters plus one terminator, two bytes each: "ab" + "c" gives 8
    // bytes.
    TVEVValueBuffer Result = NewResult(static_cast<int32_t>((Text.size() + 1) * 2));
    for (size_t i = 0; i < Text.size(); ++i) EncodeU16(Result.Block.Data() + 2 * i, Text[i]);
    return Result;
  }
  const std::string_view L = AnsiTextOf(Left.Data, Left.Size);
  const std::string_view R = AnsiTextOf(Right.Data, Right.Size);
  // The ANSI size is the two lengths plus one: "ab" + "c" gives 4 bytes. The terminator slot after
  // the characters is not written here.
  TVEVValueBuffer Result = NewResult(static_cast<int32_t>(L.size() + R.size() + 1));
  std::memcpy(Result.Block.Data(), L.data(), L.size());
  std::memcpy(Result.Block.Data() + L.size(), R.data(), R.size());
  return Result;
}

TVEVTimeStamp DateTimeOperation(TVEVTimeStamp Left, TVEVTimeStamp Right, char Operator) {
  // Days and milliseconds are combined separately with the same operator.
  int64_t Day = IntegerOperation<int64_t>(Left.Date, Right.Date, Operator);
  int64_t MSecs = IntegerOperation<int64_t>(Left.Time, Right.Time, Operator);
  // Whole days in the millisecond part move into the day number.
  if (MSecs >= MSecsPerDay) {
    Day += MSecs / MSecsPerDay;
    MSecs %= MSecsPerDay;
  }
  return {static_cast<int32_t>(Day), static_cast<int32_t>(MSecs)};
}

TVEVValueBuffer Compute(TBaseDataType Common, const TOperand& Left, const TOperand& Right, char Operator) {
  if (IsTextBaseType(Common)) {
    // Text supports only '+', which concatenates.
    if (Operator != '+') NotNumeric(Operator);
    return Concatenate(Common, Left, Right);
  }
  // The result has the common type's fixed width.
  TVEVValueBuffer Result = NewResult(GetBaseDataTypeSize(Common, 0));
  uint8_t* Out = Result.Block.Data();
  const uint8_t* L = Left.Data;
  const uint8_t* R = Right.Data;
  switch (Common) {
    // The template argument makes each byte read as a signed 8-bit value.
    case bdtShortInt: EncodeU8(Out, static_cast<uint8_t>(IntegerOperation<int8_t>(L[0], R[0], Operator))); break;
    case bdtSmallInt: EncodeI16(Out, IntegerOperation(DecodeI16(L), DecodeI16(R), Operator)); break;
    // Date and Time are computed as plain 32-bit integers.
    case bdtInteger:
    case bdtDate:
    case bdtTime:
      EncodeI32(Out, IntegerOperation(DecodeI32(L), DecodeI32(R), Operator));
      break;
    case bdtLargeInt: EncodeI64(Out, IntegerOperation(DecodeI64(L), DecodeI64(R), Operator)); break;
    case bdtByte: EncodeU8(Out, IntegerOperation<uint8_t>(L[0], R[0], Operator)); break;
    case bdtWord: EncodeU16(Out, IntegerOperation(DecodeU16(L), DecodeU16(R), Operator)); break;
    case bdtCardinal: EncodeU32(Out, IntegerOperation(DecodeU32(L), DecodeU32(R), Operator)); break;
    case bdtSingle: EncodeSingle(Out, RealOperation(DecodeSingle(L), DecodeSingle(R), Operator)); break;
    // Currency is computed as a double, the same layout as Float.
    case bdtFloat:
    case bdtCurrency:
      EncodeDouble(Out, RealOperation(DecodeDouble(L), DecodeDouble(R), Operator));
      break;
    case bdtExtended: EncodeExtended(Out, RealOperation(DecodeExtended(L), DecodeExtended(R), Operator)); break;
    case bdtDateTime: {
      const TVEVTimeStamp Stamp = DateTimeOperation({DecodeI32(L), DecodeI32(L + 4)}, {DecodeI32(R), DecodeI32(R + 4)},
                                                    Operator);
      EncodeI32(Out, Stamp.Date);
      EncodeI32(Out + 4, Stamp.Time);
      break;
    }
    // The logical OR, whatever the operator.
    case bdtLogical: EncodeU16(Out, (DecodeU16(L) != 0 || DecodeU16(R) != 0) ? 0xFFFF : 0); break;
    default:
      // Any type not listed above, such as BLOB, is rejected as not numeric.
      NotNumeric(Operator);
  }
  return Result;
}

}  // namespace

void TVEVVariant::Add(const TVEVVariant& Other) { Arithmetic(Other, '+'); }
void TVEVVariant::Multiply(const TVEVVariant& Other) { Arithmetic(Other, '*'); }
void TVEVVariant::Divide(const TVEVVariant& Other) { Arithmetic(Other, '/'); }

void TVEVVariant::Arithmetic(const TVEVVariant& Other, char Operator) {
  if (Operator == '+') {
    // Text absorbs a null: 'abc' + null is 'abc', null + 'abc' is 'abc'.
    if (Other.IsNull()) {
      // A non-text value plus null becomes null; a text value keeps its own value.
      if (!IsText()) SetNull();
      return;
    }
    if (IsNull()) {
      // A null text value takes a copy of Other; a null non-text value stays null.
      if (IsText()) Assign(Other, true);
      return;
    }
  } else if (IsNull() || Other.IsNull()) {
    // For '*' and '/', a null operand makes the result null.
    SetNull();
    return;
  }
  const TBaseDataType Common = GetCommonBaseType(Type, Other.Type, false);
  // With no common type, the operands cannot be combined, and the operator's not-numeric error is
  // thrown.
  if (Common == bdtNone) NotNumeric(Operator);
  TVEVValueBuffer Result;
  try {
    // Host runtime errors from conversion or computation are rewrapped as 30128, with the host
    // message, only for '/'; for '+' and '*' they are rethrown unchanged.
    const TOperand Left(*this, Common);
    const TOperand Right(Other, Common);
    Result = Compute(Common, Left, Right, Operator);
  } catch (const EHostRuntimeError& Error) {
    if (Operator != '/') throw;
    throw EVEVException(30128, "Division error: %s", {std::string(Error.what())});
  }
  // Adopt runs last, so a failure leaves this variant unchanged. On success, the variant takes the
  // common type.
  Adopt(Result.Block.Release(), Result.Size, Common);
}

void TVEVVariant::Negate() {
  // A null value is left unchanged.
  if (IsNull()) return;
  // Ten bytes hold the widest result, an Extended value.
  uint8_t Out[10];
  TBaseDataType NewType = Type;
  // A negated value that the result type cannot hold (the smallest value of a
  // signed type, a large unsigned one) is an overflow.
  auto Negated = [](int64_t Value, int64_t Lowest, int64_t Highest) {
    // The value is negated in 64 bits and then checked against the result type's range.
    const int64_t Result = -Value;
    if (Result < Lowest || Result > Highest) Overflow();
    return Result;
  };
  switch (Type) {
    case bdtShortInt: EncodeU8(Out, static_cast<uint8_t>(Negated(static_cast<int8_t>(Bytes[0]), INT8_MIN, INT8_MAX))); break;
    case bdtSmallInt: EncodeI16(Out, static_cast<int16_t>(Negated(DecodeI16(Bytes), INT16_MIN, INT16_MAX))); break;
    case bdtInteger:
    case bdtDate:
      EncodeI32(Out, static_cast<int32_t>(Negated(DecodeI32(Bytes), INT32_MIN, INT32_MAX)));
      break;
    case bdtLargeInt: {
      const int64_t Value = DecodeI64(Bytes);
      // INT64_MIN is checked separately, because its negation cannot be computed in 64 bits.
      if (Value == INT64_MIN) Overflow();
      EncodeI64(Out, -Value);
      break;
    }
    case bdtByte:
      // A Byte becomes a ShortInt: 5 gives -5, while 200 gives -200, which is below INT8_MIN and
      // overflows.
      NewType = bdtShortInt;
      EncodeU8(Out, static_cast<uint8_t>(Negated(Bytes[0], INT8_MIN, INT8_MAX)));
      break;
    case bdtWord:
      // A Word becomes a SmallInt under the same range check, so 40000 overflows.
      NewType = bdtSmallInt;
      EncodeI16(Out, static_cast<int16_t>(Negated(DecodeU16(Bytes), INT16_MIN, INT16_MAX)));
      break;
    case bdtCardinal:
      // Only a zero Cardinal is accepted, giving Integer 0; any nonzero value throws the overflow.
      if (DecodeU32(Bytes) != 0) Overflow();
      NewType = bdtInteger;
      EncodeI32(Out, 0);
      break;
    case bdtSingle: EncodeSingle(Out, -DecodeSingle(Bytes)); break;
    case bdtFloat:
    case bdtCurrency:
      EncodeDouble(Out, -DecodeDouble(Bytes));
      break;
    case bdtExtended: EncodeExtended(Out, -DecodeExtended(Bytes)); break;
    // A Logical value is negated as a NOT: nonzero becomes 0, and zero becomes 0xFFFF.
    case bdtLogical: EncodeU16(Out, DecodeU16(Bytes) != 0 ? 0 : 0xFFFF); break;
    default:
      // Time, text, BLOB and any other unlisted type throw 30123.
      throw EVEVException(30123, "Cannot invert value with not numeric type '%s'", {GetBaseDataTypeName(Type)});
  }
  // The result is copied at NewType's width, and SetRawData reuses the owned buffer when the size
  // matches.
  SetRawData(Out, GetBaseDataTypeSize(NewType, 0), NewType, true);
}

}  // namespace vev
