// TVEVVariant: the engine's typed, nullable value held as raw bytes of a base data type.
//
// The bytes are laid out as in a record buffer (text types with their
// terminator). A variant owns its bytes unless it references someone else's
// (ExternalData), which index and cursor code use to wrap a field of a record
// buffer without copying. Operations that fail leave the variant as it was,
// except ChangeType, which leaves it null.
//
// Serialized form (inside field and constraint definitions):
//
//   offset  size      field
//   0       1         BaseType
//   1       1         NullFlag   0 = value present, 0xFF = null
//   2       4         DataSize   int32, only when NullFlag is 0
//   6       DataSize  Data       only when NullFlag is 0
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/host_variant.h"
#include "engine/value/data_types.h"
#include "engine/value/date_time_encoding.h"

namespace vev {

class TVEVStream;

class TVEVVariant {
 public:
  static constexpr uint8_t FlagSet = 0xFF;

  explicit TVEVVariant(TBaseDataType Type = bdtNone);
  TVEVVariant(const TVEVVariant&) = delete;
  TVEVVariant& operator=(const TVEVVariant&) = delete;
  virtual ~TVEVVariant();

  TBaseDataType BaseType() const { return Type; }
  int32_t DataSize() const { return Size; }
  const uint8_t* Data() const { return Bytes; }
  bool ExternalData() const { return External != 0; }
  uint8_t NullFlag() const { return NullBits; }

  // Frees owned data; the variant becomes an owned, empty, null value of Type.
  void Clear(TBaseDataType NewType);
  // Marks the value null, keeping type and data.
  void SetNull() { NullBits = FlagSet; }
  bool IsNull() const { return NullBits != 0 || Bytes == nullptr; }
  // Throws EVEVException 30016 when null.
  void CheckNotNull() const;

  // Takes type, size and null state of Source; its bytes are copied (Copy) or
  // referenced. Throws 30054 when the copy cannot be made.
  void Assign(const TVEVVariant& Source, bool Copy);
  // Holds Size bytes of Type at Buffer: referenced, or copied into an owned
  // buffer (reused when it has exactly Size bytes). Clears the null flag.
  void SetRawData(const void* Buffer, int32_t Size, TBaseDataType NewType, bool Copy);
  // Copies the bytes to Buffer. False when null or an empty text; throws 20056
  // when Capacity is not -1 and smaller than DataSize.
  bool GetRawData(void* Buffer, int32_t Capacity) const;

  // Stores a value given as ValueType (an untyped variant takes that type,
  // otherwise the value is converted to the variant's type). Size -1 takes the
  // text up to its terminator or the type's width; BLOB, MEMO, WIDEMEMO,
  // BYTES and VARBYTES need it. An empty text (nullptr or zero length) leaves
  // the variant null.
  void SetValue(const void* Value, TBaseDataType ValueType, int32_t ValueSize = -1);
  // Writes the value as ResultType to Result, which must hold it (text with its
  // terminator). A null value reads as the empty text; other types throw 30016.
  void GetValue(void* Result, TBaseDataType ResultType) const;

  // Typed access; the getters convert, the setters go through SetValue.
  int8_t AsShortInt() const { return Get<int8_t>(bdtShortInt); }
  int16_t AsSmallInt() const { return Get<int16_t>(bdtSmallInt); }
  int32_t AsInteger() const { return Get<int32_t>(bdtInteger); }
  int64_t AsLargeInt() const { return Get<int64_t>(bdtLargeInt); }
  uint8_t AsByte() const { return Get<uint8_t>(bdtByte); }
  uint16_t AsWord() const { return Get<uint16_t>(bdtWord); }
  uint32_t AsCardinal() const { return Get<uint32_t>(bdtCardinal); }
  float AsSingle() const;
  double AsFloat() const;
  long double AsExtended() const;
  double AsCurrency() const;
  bool AsLogical() const;
  TVEVTimeStamp AsTimeStamp() const;
  std::string AsString() const;
  std::u16string AsWideString() const;
  // Host date values (days since 1899-12-30).
  double AsDate() const;
  double AsTime() const;
  double AsDateTime() const;

  void SetAsShortInt(int8_t Value) { SetValue(&Value, bdtShortInt); }
  void SetAsSmallInt(int16_t Value);
  void SetAsInteger(int32_t Value);
  void SetAsLargeInt(int64_t Value);
  void SetAsByte(uint8_t Value) { SetValue(&Value, bdtByte); }
  void SetAsWord(uint16_t Value);
  void SetAsCardinal(uint32_t Value);
  void SetAsSingle(float Value);
  void SetAsFloat(double Value);
  void SetAsExtended(long double Value);
  void SetAsCurrency(double Value);
  void SetAsLogical(bool Value);
  void SetAsTimeStamp(TVEVTimeStamp Value);
  void SetAsString(const std::string& Value);
  void SetAsWideString(const std::u16string& Value);
  void SetAsDate(double HostDate);
  void SetAsTime(double HostDate);
  void SetAsDateTime(double HostDate);

  // The host framework's variant. Throws 30114 for a type without a host kind.
  THostVariant AsVariant() const;
  // Throws 30113 for a host kind without a base type.
  void SetAsVariant(const THostVariant& Value);

  // Converts the value in place; a null value only takes the type. Throws
  // 30051/30052 and leaves the variant as it was.
  void ConvertTo(TBaseDataType NewType);
  // As ConvertTo; a failure leaves a null value of NewType instead.
  void ChangeType(TBaseDataType NewType);

  // Characters of a non-null text value; -1 otherwise.
  int32_t TextLength() const;
  bool IsNumeric() const { return IsNumericBaseType(Type); }
  bool IsText() const { return IsTextBaseType(Type); }
  bool IsWideText() const { return IsWideTextBaseType(Type); }
  bool IsDateTime() const { return IsDateTimeBaseType(Type); }

  // Arithmetic in place with Other as the right operand.
  void Negate();
  void Add(const TVEVVariant& Other);
  void Multiply(const TVEVVariant& Other);
  void Divide(const TVEVVariant& Other);

  // One of the six comparison codes with raw nulls, else folded (null first).
  // A partial comparison covers only Other's text length.
  int32_t Compare(const TVEVVariant& Other, bool RawNulls, bool Partial, bool IgnoreCase) const;

  // The serialized form; short reads and writes throw "Cannot read from
  // stream ..." / "Cannot write to stream ..." with the caller's code.
  void LoadFromStream(TVEVStream& Stream, int32_t ReadErrorCode);
  void SaveToStream(TVEVStream& Stream, int32_t WriteErrorCode) const;

 private:
  // An integer read in ReadType's little-endian record layout.
  template <typename T>
  T Get(TBaseDataType ReadType) const {
    uint8_t Buffer[sizeof(T)];
    GetValue(Buffer, ReadType);
    uint64_t Bits = 0;
    for (size_t i = sizeof(T); i-- > 0;) Bits = (Bits << 8) | Buffer[i];
    return static_cast<T>(Bits);
  }
  // Takes an owned buffer of NewType (freeing or dropping the old bytes).
  void Adopt(void* Buffer, int32_t BufferSize, TBaseDataType NewType);
  void ReleaseData();
  void Arithmetic(const TVEVVariant& Other, char Operator);

  TBaseDataType Type = bdtNone;
  int32_t Size = 0;
  uint8_t* Bytes = nullptr;
  uint8_t External = 0;
  uint8_t NullBits = FlagSet;
};

}  // namespace vev
