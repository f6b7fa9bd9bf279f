// Field definitions: a field's type, sizes, default value, BLOB and autoincrement settings.
#include "engine/meta/field_def.h"

#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"
#include "engine/meta/stream_fields.h"

namespace vev {

// The dynamic_cast throws std::bad_cast for a Source of another class before anything is copied.
void TVEVFieldDef::Assign(const TVEVMetaObjectDef& Source) {
  const auto& From = dynamic_cast<const TVEVFieldDef&>(Source);
  TVEVMetaObjectDef::Assign(From);
  BaseDataType = From.BaseDataType;
  DataType = From.DataType;
  Size = From.Size;
  DataSize = From.DataSize;
  MemorySize = From.MemorySize;
  DataOffset = From.DataOffset;
  MemoryOffset = From.MemoryOffset;
  BlobCompressionAlgorithm = From.BlobCompressionAlgorithm;
  BlobCompressionMode = From.BlobCompressionMode;
  BlobBlockSize = From.BlobBlockSize;
  AutoincIncrement = From.AutoincIncrement;
  AutoincInitialValue = From.AutoincInitialValue;
  AutoincMinValue = From.AutoincMinValue;
  AutoincMaxValue = From.AutoincMaxValue;
  AutoincCycled = From.AutoincCycled;
  // The expression is not shared with From: SetDefaultValue copies the default and parses it
  // again, so this field gets its own expression object.
  SetDefaultValue(From.Default);
}

// Sizes are never stored, so loading derives them here; for a BLOB base type the stored record
// keeps only the 6-byte reference while MemorySize stays the in-memory width.
void TVEVFieldDef::ComputeSizes() {
  MemorySize = GetBaseDataTypeSize(BaseDataType, Size);
  DataSize = IsBlobBaseType(BaseDataType) ? StoredBlobReferenceSize : MemorySize;
}

void TVEVFieldDef::SetDataType(TDataType Type, int32_t DeclaredSize) {
  TBaseDataType Base = GetBaseDataType(Type);
  // The check comes before any member is written, so the 30007 throw leaves the definition
  // unchanged.
  if (Base == bdtNone)
    throw EVEVException(30007, "Unsupported data type '%s'", {std::string(GetDataTypeName(Type))});
  int32_t Width = GetBaseDataTypeSize(Base, DeclaredSize);
  DataType = Type;
  BaseDataType = Base;
  Size = DeclaredSize;
  MemorySize = Width;
  DataSize = IsBlobBaseType(Base) ? StoredBlobReferenceSize : Width;
}

// Resetting first frees the old expression; if parsing throws, Expression stays null rather than
// keeping the expression of the previous default.
void TVEVFieldDef::RebuildDefaultExpression() {
  Expression.reset();
  Expression = ParseDefaultExpression(Default);
}

void TVEVFieldDef::SetDefaultValue(const TVEVVariant& Value) {
  // Passing this field's own DefaultValue skips the copy but still parses the expression again.
  if (&Value != &Default) Default.Assign(Value, true);
  RebuildDefaultExpression();
}

void TVEVFieldDef::SaveToStream(TVEVStream& Stream) const {
  TVEVMetaObjectDef::SaveToStream(Stream);
  TVEVStreamFieldWriter Writer(Stream);
  Writer.U8(BaseDataType, DefCodes::BaseDataType.Write);
  Writer.U8(DataType, DefCodes::DataType.Write);
  Writer.I32(Size, DefCodes::Size.Write);
  // The three BLOB settings are written only for BLOB base types; LoadFromStream tests the same
  // condition on the loaded BaseDataType, so both must keep the same order and condition.
  if (IsBlobBaseType(BaseDataType)) {
    Writer.U8(BlobCompressionAlgorithm, DefCodes::BlobCompressionAlgorithm.Write);
    Writer.U8(BlobCompressionMode, DefCodes::BlobCompressionMode.Write);
    Writer.I32(BlobBlockSize, DefCodes::BlobBlockSize.Write);
  }
  Writer.I64(AutoincIncrement, DefCodes::AutoincIncrement.Write);
  Writer.I64(AutoincInitialValue, DefCodes::AutoincInitialValue.Write);
  Writer.I64(AutoincMinValue, DefCodes::AutoincMinValue.Write);
  Writer.I64(AutoincMaxValue, DefCodes::AutoincMaxValue.Write);
  Writer.U8(AutoincCycled, DefCodes::AutoincCycled.Write);
  Default.SaveToStream(Stream, DefCodes::DefaultValue.Write);
}

void TVEVFieldDef::LoadFromStream(TVEVStream& Stream) {
  TVEVMetaObjectDef::LoadFromStream(Stream);
  TVEVStreamFieldReader Reader(Stream);
  BaseDataType = Reader.U8(DefCodes::BaseDataType.Read);
  DataType = Reader.U8(DefCodes::DataType.Read);
  Size = Reader.I32(DefCodes::Size.Read);
  if (IsBlobBaseType(BaseDataType)) {
    BlobCompressionAlgorithm = Reader.U8(DefCodes::BlobCompressionAlgorithm.Read);
    BlobCompressionMode = Reader.U8(DefCodes::BlobCompressionMode.Read);
    BlobBlockSize = Reader.I32(DefCodes::BlobBlockSize.Read);
  }
  AutoincIncrement = Reader.I64(DefCodes::AutoincIncrement.Read);
  AutoincInitialValue = Reader.I64(DefCodes::AutoincInitialValue.Read);
  AutoincMinValue = Reader.I64(DefCodes::AutoincMinValue.Read);
  AutoincMaxValue = Reader.I64(DefCodes::AutoincMaxValue.Read);
  AutoincCycled = Reader.U8(DefCodes::AutoincCycled.Read);
  // The default is reset to the field's base type before its stored form is read into it.
  Default.Clear(BaseDataType);
  Default.LoadFromStream(Stream, DefCodes::DefaultValue.Read);
  RebuildDefaultExpression();
  // Sizes are computed last, from the types and Size just read; DataOffset and MemoryOffset are
  // not touched by loading.
  ComputeSizes();
}

void SaveAutoincCounters(std::span<uint8_t> Buffer, int64_t& Offset, std::span<const int64_t> Counters) {
  const TVEVMemberCodes Codes = DefCodes::AutoincCounters;
  // Offset may equal the buffer size, giving an empty span; the writer then fails on the count
  // itself.
  if (Offset < 0 || Offset > static_cast<int64_t>(Buffer.size()))
    throw EVEVException(Codes.Write, "Invalid offset = %d, buffer size = %d", {Offset, static_cast<int64_t>(Buffer.size())});
  TVEVByteWriter Writer(Buffer.subspan(static_cast<size_t>(Offset)), Codes.Write);
  Writer.I32(static_cast<int32_t>(Counters.size()));
  for (int64_t Counter : Counters) Writer.I64(Counter);
  // Offset moves only after every value is written, so a failed write leaves it unchanged; for 3
  // counters it advances by 4 + 3 * 8 = 28.
  Offset += static_cast<int64_t>(Writer.Position());
}

std::vector<int64_t> LoadAutoincCounters(std::span<const uint8_t> Buffer, int64_t& Offset) {
  const TVEVMemberCodes Codes = DefCodes::AutoincCounters;
  if (Offset < 0 || Offset > static_cast<int64_t>(Buffer.size()))
    throw EVEVException(Codes.Read, "Invalid offset = %d, buffer size = %d", {Offset, static_cast<int64_t>(Buffer.size())});
  TVEVByteReader Reader(Buffer.subspan(static_cast<size_t>(Offset)), Codes.Read);
  int32_t Count = Reader.I32();
  // The count is checked against the bytes left before the vector is sized, in 64-bit arithmetic
  // so a huge count cannot overflow: Count 1000 with 100 bytes left needs 8000 and throws; Count 0
  // gives an empty list and advances Offset by 4.
  if (Count < 0 || static_cast<int64_t>(Count) * 8 > static_cast<int64_t>(Reader.Remaining()))
    throw EVEVException(Codes.Read, "Invalid autoincrement counter count = %d", {Count});
  std::vector<int64_t> Counters(Count);
  for (int64_t& Counter : Counters) Counter = Reader.I64();
  Offset += static_cast<int64_t>(Reader.Position());
  return Counters;
}

}  // namespace vev
