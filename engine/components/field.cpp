/*
 * Converts between a field's declared type and the native form its dataset stores, and moves
 * values between the owner's active record buffer and TVEVVariant values. Reads run GetValue →
 * GetData → Owner->GetFieldData. Writes run SetValue → SetData, which checks ReadOnly and
 * OnValidate against the owner's state before Owner->SetFieldData. BLOB fields skip the buffer:
 * their text goes through a stream the owner creates. The typed accessors wrap a value in a
 * variant and reuse GetValue or SetValue; a null reads as 0, false or an empty string.
 */
#include "engine/components/field.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/byte_coding.h"
#include "engine/base/stream.h"
#include "engine/components/database_error.h"
#include "engine/components/dataset.h"

namespace vev {

using enum TFieldType;

TField::TField(const std::string& FieldName, TFieldType DataType, int32_t Size, TFieldKind Kind)
    : Name(FieldName), Type(DataType), DeclaredSize(Size), Kind(Kind) {}

// These types keep their value in a stream, not the record buffer; NativeBaseType maps them to
// bdtMemo, which makes DataSize 0.
bool TField::IsBlob() const {
  switch (Type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
      return true;
    default:
      return false;
  }
}

// A type that is neither listed nor a BLOB answers bdtNone, and DataSize then gives 0 for it.
TBaseDataType TField::NativeBaseType() const {
  switch (Type) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
      return bdtString;
    case ftWideString:
      return bdtWideString;
    case ftSmallint:
      return bdtSmallInt;
    case ftWord:
      return bdtWord;
    case ftBoolean:
      return bdtLogical;
    case ftInteger:
    case ftAutoInc:
      return bdtInteger;
    case ftLargeint:
      return bdtLargeInt;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
      return bdtFloat;
    case ftDate:
      return bdtDate;
    case ftTime:
      return bdtTime;
    case ftDateTime:
    case ftTimeStamp:
      return bdtDateTime;
    case ftBytes:
      return bdtBytes;
    case ftVarBytes:
      return bdtVarBytes;
    default:
      return IsBlob() ? bdtMemo : bdtNone;
  }
}

// Bytes the native value takes in a buffer. Strings add a terminator, wide strings two bytes per
// character including it (declared size 10 gives 22), and var-bytes add 2 bytes.
int32_t TField::DataSize() const {
  switch (NativeBaseType()) {
    case bdtString:
      return DeclaredSize + 1;
    case bdtWideString:
      return (DeclaredSize + 1) * 2;
    case bdtSmallInt:
    case bdtWord:
    case bdtLogical:
      return 2;
    case bdtInteger:
    case bdtDate:
    case bdtTime:
      return 4;
    case bdtLargeInt:
    case bdtFloat:
    case bdtDateTime:
      return 8;
    case bdtBytes:
      return DeclaredSize;
    case bdtVarBytes:
      return DeclaredSize + 2;
    default:
      return 0;
  }
}

// Raises when the field belongs to no dataset; otherwise false means null.
bool TField::GetData(void* Buffer) const {
  if (Owner == nullptr) DatabaseError("Field '" + Name + "' has no dataset");
  return Owner->GetFieldData(*this, Buffer);
}

void TField::SetData(const void* Buffer) {
  if (Owner == nullptr) DatabaseError("Field '" + Name + "' has no dataset");
  // A search key is no record value: key entry sets read-only fields too and
  // leaves validation to the values that are stored.
  const TDataSetState State = Owner->State();
  // A ReadOnly field can still be written while calculating, filtering or entering a key.
  if (ReadOnly && State != dsCalcFields && State != dsFilter && State != dsSetKey)
    DatabaseError("Field '" + Name + "' cannot be modified", Owner);
  // OnValidate is skipped only for calculation and key entry; it still runs in dsFilter.
  if (OnValidate && State != dsCalcFields && State != dsSetKey) OnValidate(*this);
  Owner->SetFieldData(*this, Buffer);
}

bool TField::IsNull() const {
  // For a BLOB only presence is asked, with no buffer; other fields need a scratch buffer of
  // DataSize bytes.
  if (IsBlob()) return !GetData(nullptr);
  std::vector<uint8_t> Buffer(static_cast<size_t>(DataSize()));
  return !GetData(Buffer.data());
}

void TField::Clear() { SetData(nullptr); }

void TField::GetValue(TVEVVariant& Value) const {
  const TBaseDataType Base = NativeBaseType();
  // Cleared to the field's base type first, so a null read still carries the type; BLOBs become
  // string values.
  Value.Clear(Base == bdtMemo ? bdtString : Base);
  if (IsBlob()) {
    if (!GetData(nullptr)) return;
    const std::string Text = ReadBlobText();
    // An empty BLOB leaves Value null, although the field itself is not null.
    if (!Text.empty()) Value.SetAsString(Text);
    return;
  }
  std::vector<uint8_t> Buffer(static_cast<size_t>(DataSize()), 0);
  if (!GetData(Buffer.data())) return;
  switch (Base) {
    case bdtString:
      // The length runs to the first zero byte, bounded by the buffer size.
      Value.SetValue(Buffer.data(), bdtString, static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(Buffer.data()), Buffer.size())));
      break;
    case bdtDateTime: {
      // The native form counts milliseconds; the engine's keeps day and time.
      const double MSecs = DecodeDouble(Buffer.data());
      // floor keeps the time of day non-negative: -1000 ms gives day -1 and a time one second
      // short of a full day.
      const double Days = std::floor(MSecs / MSecsPerDay);
      Value.SetAsTimeStamp({static_cast<int32_t>(Days), static_cast<int32_t>(MSecs - Days * MSecsPerDay)});
      break;
    }
    default:
      Value.SetRawData(Buffer.data(), static_cast<int32_t>(Buffer.size()), Base, true);
      break;
  }
}

void TField::SetValue(const TVEVVariant& Value) {
  // A null value clears the field, whatever its type.
  if (Value.IsNull()) {
    Clear();
    return;
  }
  if (IsBlob()) {
    WriteBlobText(Value.AsString());
    return;
  }
  const TBaseDataType Base = NativeBaseType();
  std::vector<uint8_t> Buffer(static_cast<size_t>(DataSize()), 0);
  switch (Base) {
    case bdtString: {
      std::string Text = Value.AsString();
      // A text longer than the field is cut to its size, as a text field does.
      if (Text.size() > static_cast<size_t>(DeclaredSize)) Text.resize(static_cast<size_t>(DeclaredSize));
      std::memcpy(Buffer.data(), Text.data(), Text.size());
      break;
    }
    case bdtDateTime: {
      const TVEVTimeStamp Stamp = Value.AsTimeStamp();
      EncodeDouble(Buffer.data(), static_cast<double>(Stamp.Date) * MSecsPerDay + Stamp.Time);
      break;
    }
    default: {
      // The conversion works on a separate variant, so the caller's Value is left as it was.
      TVEVVariant Converted;
      Converted.Assign(Value, true);
      Converted.ConvertTo(Base);
      Converted.GetRawData(Buffer.data(), static_cast<int32_t>(Buffer.size()));
      break;
    }
  }
  // The ReadOnly and OnValidate checks happen here, after the value has been encoded.
  SetData(Buffer.data());
}

std::string TField::ReadBlobText() const {
  // Callers reach this only after GetData, which has already checked Owner. A short or failed read
  // trims Text, down to empty for a negative count.
  std::unique_ptr<TBlobStream> Stream = Owner->CreateBlobStream(const_cast<TField&>(*this), TBlobStreamMode::bmRead);
  const int64_t Size = Stream->GetSize();
  std::string Text(static_cast<size_t>(Size), '\0');
  Stream->Seek(0, TSeekOrigin::Beginning);
  const int64_t Read = Stream->Read(Text.data(), Size);
  Text.resize(static_cast<size_t>(std::max<int64_t>(Read, 0)));
  Stream->Close();
  return Text;
}

void TField::WriteBlobText(const std::string& Text) {
  if (Owner == nullptr) DatabaseError("Field '" + Name + "' has no dataset");
  // Unlike SetData, this check ignores the state, so key entry cannot write a read-only BLOB.
  if (ReadOnly) DatabaseError("Field '" + Name + "' cannot be modified", Owner);
  std::unique_ptr<TBlobStream> Stream = Owner->CreateBlobStream(*this, TBlobStreamMode::bmWrite);
  if (!Text.empty()) Stream->Write(Text.data(), static_cast<int64_t>(Text.size()));
  // Storing the value can fail (a full disk, a damaged page): the caller
  // hears about it.
  Stream->Close();
}

std::string TField::AsString() const {
  if (IsBlob()) return GetData(nullptr) ? ReadBlobText() : std::string();
  TVEVVariant Value;
  GetValue(Value);
  if (Value.IsNull()) return {};
  // Booleans read as "True" or "False" rather than the variant's own text.
  if (Type == ftBoolean) return Value.AsLogical() ? "True" : "False";
  return Value.AsString();
}

void TField::SetAsString(const std::string& Value) {
  if (IsBlob()) {
    WriteBlobText(Value);
    return;
  }
  // An empty text clears non-text fields, while text fields store an empty string.
  if (Value.empty() && Type != ftString && Type != ftFixedChar && Type != ftWideString) {
    Clear();
    return;
  }
  TVEVVariant Text(bdtString);
  Text.SetAsString(Value);
  // Text the variant holds as null clears the field as well.
  if (Text.IsNull()) {
    Clear();
    return;
  }
  SetValue(Text);
}

double TField::AsFloat() const {
  TVEVVariant Value;
  GetValue(Value);
  // Null reads as 0.0, as it does for the other numeric accessors.
  return Value.IsNull() ? 0.0 : Value.AsFloat();
}

void TField::SetAsFloat(double Value) {
  TVEVVariant Number(bdtFloat);
  Number.SetAsFloat(Value);
  SetValue(Number);
}

int32_t TField::AsInteger() const {
  TVEVVariant Value;
  GetValue(Value);
  return Value.IsNull() ? 0 : Value.AsInteger();
}

void TField::SetAsInteger(int32_t Value) {
  TVEVVariant Number(bdtInteger);
  Number.SetAsInteger(Value);
  SetValue(Number);
}

bool TField::AsBoolean() const {
  TVEVVariant Value;
  GetValue(Value);
  return !Value.IsNull() && Value.AsLogical();
}

void TField::SetAsBoolean(bool Value) {
  TVEVVariant Logical(bdtLogical);
  Logical.SetAsLogical(Value);
  SetValue(Logical);
}

double TField::AsDateTime() const {
  TVEVVariant Value;
  GetValue(Value);
  return Value.IsNull() ? 0.0 : Value.AsDateTime();
}

void TField::SetAsDateTime(double Value) {
  TVEVVariant Stamp(bdtDateTime);
  Stamp.SetAsDateTime(Value);
  SetValue(Stamp);
}

}  // namespace vev
