// TVEVVariant: storage, typed access, conversion, comparison and the serialized form.
#include "engine/value/variant.h"

#include <cstring>
#include <utility>

#include "engine/base/byte_coding.h"
#include "engine/base/memory_manager.h"
#include "engine/base/stream.h"
#include "engine/base/vev_exception.h"
#include "engine/value/runtime_error.h"
#include "engine/value/value_compare.h"
#include "engine/value/value_conversion.h"

namespace vev {
namespace {

// A fresh owned copy of Count bytes; any failure is reported as 30054.
uint8_t* CopyIntoNewMemory(const void* Source, int32_t Count) {
  // Every memory-manager failure during allocation is rethrown as the single code 30054.
  // SetRawData only calls this for a positive count; a zero-length copy never reaches here.
  try {
    auto* Copy = static_cast<uint8_t*>(MemoryManager().GetMem(Count));
    std::memcpy(Copy, Source, Count);
    return Copy;
  } catch (const EVEVException&) {
    throw EVEVException(30054, "Cannot copy data into new memory");
  }
}

void ReadChecked(TVEVStream& Stream, void* Buffer, int32_t Count, int32_t Code) {
  // The position is taken before the read, so the message reports where the short block began
  // rather than where the stream stopped.
  const int64_t Position = Stream.GetPosition();
  const int64_t Got = Stream.Read(Buffer, Count);
  if (Got != Count)
    throw EVEVException(Code, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        {Position, Stream.GetSize(), Count, Got});
}

void WriteChecked(TVEVStream& Stream, const void* Buffer, int32_t Count, int32_t Code) {
  // The position is taken before the write, for the same reason as in ReadChecked.
  const int64_t Position = Stream.GetPosition();
  const int64_t Put = Stream.Write(Buffer, Count);
  if (Put != Count)
    throw EVEVException(Code,
                        "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d",
                        {Position, Stream.GetSize(), Count, Put});
}

// A value read in some type: the variant's own bytes, or a converted copy.
struct TReadValue {
  TVEVValueBuffer Converted;
  const uint8_t* Data = nullptr;
  int32_t Size = 0;
};

[[noreturn]] void CannotCast(TBaseDataType From, TBaseDataType To) {
  // Both type names go into the 30051 message; the date setters use this to turn a failed host
  // conversion into a cast error.
  throw EVEVException(30051, "Cannot cast from '%s' to '%s'", {GetBaseDataTypeName(From), GetBaseDataTypeName(To)});
}

}  // namespace

// Only the type is set; NullBits starts at FlagSet and Bytes at nullptr, so a new variant is null.
TVEVVariant::TVEVVariant(TBaseDataType Type) : Type(Type) {}

TVEVVariant::~TVEVVariant() {
  try {
    ReleaseData();
  } catch (...) {
    // A damaged guard word is reported by the memory manager; a destructor must not throw.
  }
}

void TVEVVariant::ReleaseData() {
  // Referenced bytes belong to someone else and are only dropped. The fields are reset before the
  // free, so a throwing free still leaves an empty, owned variant.
  void* Owned = External ? nullptr : Bytes;
  Bytes = nullptr;
  Size = 0;
  External = 0;
  if (Owned) MemoryManager().FreeAndNillMem(Owned);
}

void TVEVVariant::Adopt(void* Buffer, int32_t BufferSize, TBaseDataType NewType) {
  // The old bytes go first, so Buffer must not be the variant's current owned buffer. Clearing the
  // null flag with a nullptr Buffer still reads as null, because IsNull also checks Bytes.
  ReleaseData();
  Bytes = static_cast<uint8_t*>(Buffer);
  Size = BufferSize;
  Type = NewType;
  NullBits = 0;
}

void TVEVVariant::Clear(TBaseDataType NewType) {
  ReleaseData();
  Type = NewType;
  NullBits = FlagSet;
}

void TVEVVariant::CheckNotNull() const {
  if (IsNull()) throw EVEVException(30016, "Value is Null");
}

void TVEVVariant::Assign(const TVEVVariant& Source, bool Copy) {
  // A self-assignment returns at once; otherwise SetRawData could release or overwrite the bytes
  // it is reading.
  if (&Source == this) return;
  // A null source hands over only its type, not its bytes.
  if (Source.IsNull()) {
    Clear(Source.Type);
    return;
  }
  SetRawData(Source.Bytes, Source.Size, Source.Type, Copy);
}

void TVEVVariant::SetRawData(const void* Buffer, int32_t BufferSize, TBaseDataType NewType, bool Copy) {
  // A referenced buffer is never freed by ReleaseData or the destructor, so the caller must keep
  // Buffer alive while the variant uses it.
  if (!Copy) {
    ReleaseData();
    Bytes = static_cast<uint8_t*>(const_cast<void*>(Buffer));
    Size = BufferSize;
    Type = NewType;
    External = FlagSet;
    NullBits = 0;
    return;
  }
  // An owned buffer of exactly the new size is overwritten in place. memmove keeps this correct
  // when Buffer overlaps those bytes.
  if (!External && Bytes && Size == BufferSize) {
    std::memmove(Bytes, Buffer, BufferSize);
    Type = NewType;
    NullBits = 0;
    return;
  }
  // Zero bytes give a nullptr buffer, so the variant reads as null even though Adopt clears the
  // null flag.
  uint8_t* Copied = BufferSize > 0 ? CopyIntoNewMemory(Buffer, BufferSize) : nullptr;
  Adopt(Copied, BufferSize, NewType);
}

bool TVEVVariant::GetRawData(void* Buffer, int32_t Capacity) const {
  if (IsNull()) return false;
  // A capacity of -1 skips the check; a capacity of 4 for 8 bytes of data throws 20056.
  if (Capacity != -1 && Capacity < Size) throw EVEVException(20056, "Buffer size exceeded");
  // A text value with no characters returns false and leaves Buffer untouched.
  if (IsText() && TextLength() <= 0) return false;
  std::memcpy(Buffer, Bytes, Size);
  return true;
}

void TVEVVariant::SetValue(const void* Value, TBaseDataType ValueType, int32_t ValueSize) {
  // An untyped variant takes the incoming type, so the value below is stored without conversion.
  if (Type == bdtNone) Type = ValueType;
  // A referenced buffer is dropped first, so the value is never written into another owner's
  // record buffer.
  if (ExternalData()) ReleaseData();
  const bool Textual = IsTextBaseType(ValueType) || ValueType == bdtMemo || ValueType == bdtWideMemo;
  if (Textual && Value) {
    // A size of -1 is measured by ValueDataSize. The length is then taken again from AnsiTextOf or
    // WideTextOf, and wide sizes are counted in bytes: three characters give 6.
    if (ValueSize < 0) ValueSize = ValueDataSize(Value, ValueType, -1);
    if (ValueType == bdtChar || ValueType == bdtString) ValueSize = static_cast<int32_t>(AnsiTextOf(Value, ValueSize).size());
    if (IsWideTextBaseType(ValueType)) ValueSize = static_cast<int32_t>(WideTextOf(Value, ValueSize).size()) * 2;
  }
  // The engine never holds an empty text, only null.
  if (!Value || (Textual && ValueSize <= 0)) {
    Clear(Type);
    return;
  }
  if (IsTextBaseType(ValueType)) {
    // Store the characters with a terminator, whatever the caller's bytes end with.
    const int32_t Terminator = IsWideTextBaseType(ValueType) ? 2 : 1;
    // Bytes is owned here because referenced data was dropped above. Reuse needs an exact fit:
    // replacing "xyz" with "abc" keeps the 4-byte buffer, and the terminator is zeroed explicitly.
    if (ValueType == Type && Bytes && Size == ValueSize + Terminator) {
      // Same length: reuse the owned buffer (a cursor sets fields this way).
      std::memmove(Bytes, Value, ValueSize);
      std::memset(Bytes + ValueSize, 0, Terminator);
      NullBits = 0;
      return;
    }
    // The block holds the characters plus room for the terminator. The same type adopts it
    // directly; another type converts the terminated text and adopts the result at the size
    // ConvertValue reports.
    TVEVMemBlock Text(ValueSize + Terminator, true);
    std::memcpy(Text.Data(), Value, ValueSize);
    if (ValueType == Type) {
      Adopt(Text.Release(), ValueSize + Terminator, Type);
    } else {
      TVEVValueBuffer Converted = ConvertValue(Text.Data(), ValueSize + Terminator, ValueType, Type);
      Adopt(Converted.Block.Release(), Converted.Size, Type);
    }
    return;
  }
  // For non-text values, -1 takes the type's width from ValueDataSize.
  if (ValueSize < 0) ValueSize = ValueDataSize(Value, ValueType, -1);
  if (ValueType == Type) {
    SetRawData(Value, ValueSize, Type, true);
    return;
  }
  // ConvertValue runs before Adopt, so a conversion that throws leaves the old value in place.
  TVEVValueBuffer Converted = ConvertValue(Value, ValueSize, ValueType, Type);
  Adopt(Converted.Block.Release(), Converted.Size, Type);
}

void TVEVVariant::GetValue(void* Result, TBaseDataType ResultType) const {
  if (IsNull()) {
    // A null read as text writes only the terminator: one zero byte, or two for wide text.
    if (!IsTextBaseType(ResultType)) throw EVEVException(30016, "Value is Null");
    std::memset(Result, 0, IsWideTextBaseType(ResultType) ? 2 : 1);
    return;
  }
  if (ResultType == Type) {
    // A same-type read copies only the value's bytes. Text copies what ValueDataSize measures
    // within Size, and a BLOB copies Size minus one, or nothing when empty.
    int32_t Count = Size;
    if (IsText()) Count = ValueDataSize(Bytes, Type, Size);
    if (Type == bdtBlob) Count = Size > 0 ? Size - 1 : 0;
    std::memcpy(Result, Bytes, Count);
    return;
  }
  // Other types are converted, and Result must hold Converted.Size bytes.
  TVEVValueBuffer Converted = ConvertValue(Bytes, Size, Type, ResultType);
  std::memcpy(Result, Converted.Block.Data(), Converted.Size);
}

// Fixed-width getters read the value's bytes in the record layout.
float TVEVVariant::AsSingle() const {
  uint8_t Buffer[4];
  GetValue(Buffer, bdtSingle);
  // The bits are decoded from the record layout and moved into the float with memcpy rather than a
  // pointer cast.
  const uint32_t Bits = DecodeU32(Buffer);
  float Value;
  std::memcpy(&Value, &Bits, sizeof Value);
  return Value;
}

double TVEVVariant::AsFloat() const {
  uint8_t Buffer[8];
  GetValue(Buffer, bdtFloat);
  return DecodeDouble(Buffer);
}

long double TVEVVariant::AsExtended() const {
  // Extended values are read through a 10-byte buffer.
  uint8_t Buffer[10];
  GetValue(Buffer, bdtExtended);
  return DecodeExtended(Buffer);
}

double TVEVVariant::AsCurrency() const {
  // Currency is read as an 8-byte double, the same layout as Float.
  uint8_t Buffer[8];
  GetValue(Buffer, bdtCurrency);
  return DecodeDouble(Buffer);
}

bool TVEVVariant::AsLogical() const {
  uint8_t Buffer[2];
  GetValue(Buffer, bdtLogical);
  // Any nonzero 16-bit value reads as true.
  return DecodeU16(Buffer) != 0;
}

TVEVTimeStamp TVEVVariant::AsTimeStamp() const {
  uint8_t Buffer[8];
  GetValue(Buffer, bdtDateTime);
  // The date is in the first four bytes and the milliseconds in the next four.
  return {DecodeI32(Buffer), DecodeI32(Buffer + 4)};
}

std::string TVEVVariant::AsString() const {
  // A null value reads as an empty string here, rather than throwing as the numeric getters do.
  if (IsNull()) return {};
  // ANSI text is read from the variant's own bytes; every other type is converted to bdtString
  // first.
  if (Type == bdtChar || Type == bdtString) return std::string(AnsiTextOf(Bytes, Size));
  const TVEVValueBuffer Converted = ConvertValue(Bytes, Size, Type, bdtString);
  return std::string(AnsiTextOf(Converted.Block.Data(), Converted.Size));
}

std::u16string TVEVVariant::AsWideString() const {
  if (IsNull()) return {};
  // Wide text is read directly; every other type is converted to bdtWideString.
  if (IsWideText()) return WideTextOf(Bytes, Size);
  const TVEVValueBuffer Converted = ConvertValue(Bytes, Size, Type, bdtWideString);
  return WideTextOf(Converted.Block.Data(), Converted.Size);
}

double TVEVVariant::AsDate() const {
  uint8_t Buffer[4];
  GetValue(Buffer, bdtDate);
  // The stored day number is shifted by DateDelta into the host's day count.
  return static_cast<double>(DecodeI32(Buffer)) - DateDelta;
}

double TVEVVariant::AsTime() const {
  uint8_t Buffer[4];
  GetValue(Buffer, bdtTime);
  // The stored milliseconds become a fraction of a day: half of MSecsPerDay gives 0.5.
  return static_cast<double>(DecodeI32(Buffer)) / MSecsPerDay;
}

double TVEVVariant::AsDateTime() const {
  TVEVTimeStamp Stamp = AsTimeStamp();
  // A stamp carrying NoDateMarker has no day, so only the time fraction is returned.
  if (Stamp.Date == NoDateMarker) return static_cast<double>(Stamp.Time) / MSecsPerDay;
  return TimeStampToDateTime(Stamp);
}

void TVEVVariant::SetAsSmallInt(int16_t Value) {
  uint8_t Buffer[2];
  // Each setter encodes in the record layout and hands the bytes to SetValue, which converts them
  // when the variant already has another type.
  EncodeI16(Buffer, Value);
  SetValue(Buffer, bdtSmallInt);
}

void TVEVVariant::SetAsInteger(int32_t Value) {
  uint8_t Buffer[4];
  EncodeI32(Buffer, Value);
  SetValue(Buffer, bdtInteger);
}

void TVEVVariant::SetAsLargeInt(int64_t Value) {
  uint8_t Buffer[8];
  EncodeI64(Buffer, Value);
  SetValue(Buffer, bdtLargeInt);
}

void TVEVVariant::SetAsWord(uint16_t Value) {
  uint8_t Buffer[2];
  EncodeU16(Buffer, Value);
  SetValue(Buffer, bdtWord);
}

void TVEVVariant::SetAsCardinal(uint32_t Value) {
  uint8_t Buffer[4];
  EncodeU32(Buffer, Value);
  SetValue(Buffer, bdtCardinal);
}

void TVEVVariant::SetAsSingle(float Value) {
  uint32_t Bits;
  std::memcpy(&Bits, &Value, sizeof Bits);
  uint8_t Buffer[4];
  EncodeU32(Buffer, Bits);
  SetValue(Buffer, bdtSingle);
}

void TVEVVariant::SetAsFloat(double Value) {
  uint8_t Buffer[8];
  EncodeDouble(Buffer, Value);
  SetValue(Buffer, bdtFloat);
}

void TVEVVariant::SetAsExtended(long double Value) {
  uint8_t Buffer[10];
  EncodeExtended(Buffer, Value);
  SetValue(Buffer, bdtExtended);
}

void TVEVVariant::SetAsCurrency(double Value) {
  uint8_t Buffer[8];
  EncodeDouble(Buffer, Value);
  SetValue(Buffer, bdtCurrency);
}

void TVEVVariant::SetAsLogical(bool Value) {
  uint8_t Buffer[2];
  // True is stored as 0xFFFF and false as 0.
  EncodeU16(Buffer, Value ? 0xFFFF : 0);
  SetValue(Buffer, bdtLogical);
}

void TVEVVariant::SetAsTimeStamp(TVEVTimeStamp Value) {
  uint8_t Buffer[8];
  EncodeI32(Buffer, Value.Date);
  EncodeI32(Buffer + 4, Value.Time);
  SetValue(Buffer, bdtDateTime);
}

void TVEVVariant::SetAsString(const std::string& Value) {
  // The length is passed explicitly. An empty string leaves the variant null, because SetValue
  // keeps no empty text.
  SetValue(Value.data(), bdtString, static_cast<int32_t>(Value.size()));
}

void TVEVVariant::SetAsWideString(const std::u16string& Value) {
  // Each UTF-16 unit becomes two bytes in the record layout, and the size passed is in bytes.
  std::string Bytes(Value.size() * 2, '\0');
  for (size_t i = 0; i < Value.size(); ++i) EncodeU16(reinterpret_cast<uint8_t*>(Bytes.data()) + 2 * i, Value[i]);
  SetValue(Bytes.data(), bdtWideString, static_cast<int32_t>(Bytes.size()));
}

void TVEVVariant::SetAsDate(double HostDate) {
  TVEVTimeStamp Stamp;
  try {
    // A host runtime error becomes cast error 30051, from Float to Date. Only the stamp's day part
    // is stored.
    Stamp = DateTimeToTimeStamp(HostDate);
  } catch (const EHostRuntimeError&) {
    CannotCast(bdtFloat, bdtDate);
  }
  uint8_t Buffer[4];
  EncodeI32(Buffer, Stamp.Date);
  SetValue(Buffer, bdtDate);
}

void TVEVVariant::SetAsTime(double HostDate) {
  TVEVTimeStamp Stamp;
  try {
    Stamp = DateTimeToTimeStamp(HostDate);
  } catch (const EHostRuntimeError&) {
    CannotCast(bdtFloat, bdtTime);
  }
  // Only the stamp's millisecond part is stored.
  uint8_t Buffer[4];
  EncodeI32(Buffer, Stamp.Time);
  SetValue(Buffer, bdtTime);
}

void TVEVVariant::SetAsDateTime(double HostDate) {
  TVEVTimeStamp Stamp;
  try {
    Stamp = DateTimeToTimeStamp(HostDate);
  } catch (const EHostRuntimeError&) {
    CannotCast(bdtFloat, bdtDateTime);
  }
  // The full stamp, with day and milliseconds, goes through SetAsTimeStamp.
  SetAsTimeStamp(Stamp);
}

THostVariant TVEVVariant::AsVariant() const {
  // A null value maps to the host Null, whatever its type.
  if (IsNull()) return THostVariant::Null();
  switch (Type) {
    case bdtChar:
    case bdtString:
      return THostVariant::String(AsString());
    case bdtWideChar:
    case bdtWideString:
      return THostVariant::OleStr(AsWideString());
    case bdtShortInt: return THostVariant::ShortInt(AsShortInt());
    case bdtSmallInt: return THostVariant::Smallint(AsSmallInt());
    case bdtInteger: return THostVariant::Integer(AsInteger());
    case bdtLargeInt: return THostVariant::Int64(AsLargeInt());
    // Unsigned values go to the next wider signed kind, so that they keep their value.
    case bdtByte: return THostVariant::Smallint(AsByte());
    case bdtWord: return THostVariant::Integer(AsWord());
    case bdtCardinal: return THostVariant::Int64(AsCardinal());
    // All four real types are read through AsFloat, so each is converted to bdtFloat before
    // reaching the host as a double.
    case bdtSingle:
    case bdtFloat:
    case bdtExtended:
    case bdtCurrency:
      return THostVariant::Double(AsFloat());
    case bdtDate: return THostVariant::Date(AsDate());
    case bdtTime: return THostVariant::Date(AsTime());
    case bdtDateTime: return THostVariant::Date(AsDateTime());
    case bdtBlob: return THostVariant::String(std::string(reinterpret_cast<const char*>(Bytes), Size));
    case bdtLogical: return THostVariant::Boolean(AsLogical());
    default:
      throw EVEVException(30114, "Unsupported Variant Type %s", {GetBaseDataTypeName(Type)});
  }
}

void TVEVVariant::SetAsVariant(const THostVariant& Value) {
  switch (Value.VarType()) {
    case TVarType::varEmpty:
    case TVarType::varNull:
      // A host empty or null keeps the variant's type and makes it null.
      Clear(Type);
      return;
    case TVarType::varSmallint: return SetAsSmallInt(static_cast<int16_t>(Value.Int));
    case TVarType::varInteger: return SetAsInteger(static_cast<int32_t>(Value.Int));
    case TVarType::varSingle: return SetAsSingle(static_cast<float>(Value.Float));
    case TVarType::varDouble: return SetAsFloat(Value.Float);
    // The host currency holds its value scaled by 10000, so an Int of 12345 is stored as 1.2345.
    case TVarType::varCurrency: return SetAsCurrency(static_cast<double>(Value.Int) / 10000.0);
    case TVarType::varDate: return SetAsDateTime(Value.Float);
    case TVarType::varOleStr: return SetAsWideString(Value.WideText);
    case TVarType::varBoolean: return SetAsLogical(Value.Int != 0);
    case TVarType::varByte: return SetAsByte(static_cast<uint8_t>(Value.Int));
    case TVarType::varString: return SetAsString(Value.Text);
    default:
      // The message carries the numeric host kind, because that kind has no base type name.
      throw EVEVException(30113, "Unsupported Variant Type %s",
                          {std::to_string(static_cast<uint16_t>(Value.VarType()))});
  }
}

void TVEVVariant::ConvertTo(TBaseDataType NewType) {
  // A null value only takes the new type; there is nothing to convert.
  if (IsNull()) {
    Clear(NewType);
    return;
  }
  if (NewType == Type) return;
  // The conversion finishes before Adopt, so a throw leaves the old value and type.
  TVEVValueBuffer Converted = ConvertValue(Bytes, Size, Type, NewType);
  Adopt(Converted.Block.Release(), Converted.Size, NewType);
}

void TVEVVariant::ChangeType(TBaseDataType NewType) {
  try {
    ConvertTo(NewType);
  } catch (const EVEVException&) {
    Clear(NewType);
  }
}

int32_t TVEVVariant::TextLength() const {
  if (IsNull() || !IsText()) return -1;
  // Size counts the terminator: ANSI "abc" has Size 4 and gives 3, and wide "abc" has Size 8 and
  // gives 3.
  return IsWideText() ? Size / 2 - 1 : Size - 1;
}

int32_t TVEVVariant::Compare(const TVEVVariant& Other, bool RawNulls, bool Partial, bool IgnoreCase) const {
  // Both sides are passed as raw bytes with their null state, so CompareRawValues decides how
  // types and nulls order.
  const TVEVRawValue Left{Bytes, Size, Type, IsNull()};
  const TVEVRawValue Right{Other.Bytes, Other.Size, Other.Type, Other.IsNull()};
  // For a partial comparison, Other's text length limits the comparison; a non-text or null Other
  // gives -1, which compares the full value.
  const int32_t Result = CompareRawValues(Left, Right, IgnoreCase, Partial ? Other.TextLength() : -1);
  return RawNulls ? Result : FoldNullResult(Result);
}

void TVEVVariant::SaveToStream(TVEVStream& Stream, int32_t WriteErrorCode) const {
  // The header is 6 bytes at most: the type, the null flag and a 4-byte size.
  uint8_t Head[6];
  TVEVByteWriter Writer(Head, WriteErrorCode);
  Writer.U8(Type);
  // A null value writes only the first two bytes, so Writer.Position is 2 or 6.
  Writer.U8(IsNull() ? FlagSet : 0);
  if (!IsNull()) Writer.I32(Size);
  WriteChecked(Stream, Head, static_cast<int32_t>(Writer.Position()), WriteErrorCode);
  if (!IsNull()) WriteChecked(Stream, Bytes, Size, WriteErrorCode);
}

void TVEVVariant::LoadFromStream(TVEVStream& Stream, int32_t ReadErrorCode) {
  // Clearing first means any throw below leaves a null variant.
  Clear(Type);
  uint8_t Head[2];
  ReadChecked(Stream, Head, 2, ReadErrorCode);
  // The type is taken before the null flag is checked, so a null entry still restores its type.
  Type = DecodeU8(Head);
  // A nonzero flag marks a null entry, and no size or data follows it.
  if (DecodeU8(Head + 1) != 0) return;
  uint8_t SizeBytes[4];
  ReadChecked(Stream, SizeBytes, 4, ReadErrorCode);
  const int32_t StoredSize = DecodeI32(SizeBytes);
  // A size beyond the stream's end is a damaged stream, not a reason to allocate.
  const int64_t Remaining = Stream.GetSize() - Stream.GetPosition();
  // With 10 bytes left and a stored size of 100, this throws before any allocation.
  if (StoredSize < 0 || StoredSize > Remaining)
    throw EVEVException(ReadErrorCode,
                        "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        {Stream.GetPosition(), Stream.GetSize(), StoredSize, Remaining});
  // A zero size reads no data, and Bytes stays nullptr, so the value is still null.
  if (StoredSize == 0) {
    NullBits = 0;
    return;
  }
  // The block owns the bytes until the read succeeds; a short read throws and the block frees
  // them.
  TVEVMemBlock Data(StoredSize);
  ReadChecked(Stream, Data.Data(), StoredSize, ReadErrorCode);
  Adopt(Data.Release(), StoredSize, Type);
}

}  // namespace vev
