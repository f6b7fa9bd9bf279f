// Copying one field value between record buffers of two tables, converting it to the target field's type.
#include "engine/session/field_copy.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/table/record_layout.h"
#include "engine/table/table_blob_stream.h"
#include "engine/table/table_data.h"
#include "engine/value/value_conversion.h"

namespace vev {

namespace {

// A BLOB field's whole value.
std::string ReadBlobValue(const TVEVFieldSlot& From) {
  std::unique_ptr<TVEVStream> In =
      From.Table->OpenBlobStream(From.Session, From.Record, false, bmRead, From.FieldNo);
  std::string Bytes(static_cast<size_t>(std::max<int64_t>(In->GetSize(), 0)), '\0');
  if (!Bytes.empty()) In->Read(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  return Bytes;
}

void WriteBlobValue(const TVEVFieldSlot& To, const std::string& Bytes) {
  std::unique_ptr<TVEVStream> Out = To.Table->OpenBlobStream(To.Session, To.Record, true, bmWrite, To.FieldNo);
  if (!Bytes.empty()) Out->Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  SetFieldNull(To.Record, To.FieldNo, false);
  To.Table->WriteBlob(To.Record, To.FieldNo, *Out);
}

// The bytes a BLOB field of type Dest stores for the value: a MEMO holds
// the text of the value (WIDEMEMO: in UTF-16) without terminator; a BLOB the
// value as converted.
std::string ConvertedForBlob(const void* Data, int32_t Size, TBaseDataType Source, TBaseDataType Dest) {
  if (Source == Dest || Dest == bdtBlob) {
    const TVEVValueBuffer Converted = ConvertValue(Data, Size, Source, Dest);
    return std::string(reinterpret_cast<const char*>(Converted.Block.Data()), static_cast<size_t>(Converted.Size));
  }
  const bool Wide = Dest == bdtWideMemo;
  const TVEVValueBuffer Text = ConvertValue(Data, Size, Source, Wide ? bdtWideString : bdtString);
  if (Wide) {
    const std::u16string Units = WideTextOf(Text.Block.Data(), Text.Size);
    std::string Bytes(Units.size() * 2, '\0');
    for (size_t I = 0; I < Units.size(); ++I) {
      Bytes[2 * I] = static_cast<char>(Units[I] & 0xFF);
      Bytes[2 * I + 1] = static_cast<char>(Units[I] >> 8);
    }
    return Bytes;
  }
  return std::string(AnsiTextOf(Text.Block.Data(), Text.Size));
}

// Bytes of a value that fit the field: a text keeps room for its terminator.
int32_t FittingSize(const TVEVFieldDef& Field, int32_t Size) {
  int32_t Room = Field.MemorySize;
  if (IsTextBaseType(Field.BaseDataType)) Room -= IsWideTextBaseType(Field.BaseDataType) ? 2 : 1;
  return std::clamp(Size, 0, std::max(Room, 0));
}

}  // namespace

void CopyFieldValue(const TVEVFieldSlot& From, const TVEVFieldSlot& To) {
  const TBaseDataType FromType = From.Field.BaseDataType;
  const TBaseDataType ToType = To.Field.BaseDataType;
  if (IsFieldNull(From.Record, From.FieldNo)) {
    if (!IsBlobBaseType(ToType)) std::memset(To.Record + To.Field.MemoryOffset, 0, static_cast<size_t>(To.Field.MemorySize));
    SetFieldNull(To.Record, To.FieldNo, true);
    return;
  }
  std::string BlobBytes;
  const void* Data = nullptr;
  int32_t Size = 0;
  if (IsBlobBaseType(FromType)) {
    BlobBytes = ReadBlobValue(From);
    Data = BlobBytes.data();
    Size = static_cast<int32_t>(BlobBytes.size());
  } else {
    const uint8_t* Field = From.Record + From.Field.MemoryOffset;
    Data = Field;
    Size = ValueDataSize(Field, FromType, From.Field.MemorySize);
  }
  if (IsBlobBaseType(ToType)) return WriteBlobValue(To, ConvertedForBlob(Data, Size, FromType, ToType));
  const TVEVValueBuffer Converted = ConvertValue(Data, Size, FromType, ToType);
  uint8_t* Target = To.Record + To.Field.MemoryOffset;
  std::memset(Target, 0, static_cast<size_t>(To.Field.MemorySize));
  std::memcpy(Target, Converted.Block.Data(), static_cast<size_t>(FittingSize(To.Field, Converted.Size)));
  SetFieldNull(To.Record, To.FieldNo, false);
}

}  // namespace vev
