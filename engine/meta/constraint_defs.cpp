// Constraint definitions: not null, check, unique and primary key.
#include "engine/meta/constraint_defs.h"

#include <typeinfo>

#include "engine/base/vev_exception.h"
#include "engine/meta/index_def.h"
#include "engine/meta/stream_fields.h"

namespace vev {

namespace {

// The one-byte form keeps L + 1 in a byte, so it holds names of up to 254 characters.
constexpr size_t MaxShortFormNameLength = 254;

// Writes a name in the one-byte form: L + 1 in a byte, L in a byte, then the characters. A
// 300-character name is cut to 254, so the two bytes hold 255 and 254 and only 254 characters are
// written.
void WriteShortFormName(TVEVStreamFieldWriter& Writer, std::string_view Name, TVEVMemberCodes Codes) {
  std::string_view Stored = Name.substr(0, MaxShortFormNameLength);
  Writer.U8(static_cast<uint8_t>(Stored.size() + 1), Codes.Write);
  Writer.U8(static_cast<uint8_t>(Stored.size()), Codes.Write);
  Writer.Chars(Stored, Codes.Write);
}

// The four-byte form writes L + 1 as an int32, then L in one byte and the characters, after
// cutting the name to MaxDefNameLength.
void WriteLongFormName(TVEVStreamFieldWriter& Writer, std::string_view Name, TVEVMemberCodes Codes) {
  std::string_view Stored = Name.substr(0, MaxDefNameLength);
  Writer.I32(static_cast<int32_t>(Stored.size() + 1), Codes.Write);
  Writer.U8(static_cast<uint8_t>(Stored.size()), Codes.Write);
  Writer.Chars(Stored, Codes.Write);
}

// Reads the length byte and characters of a name whose stored size (L + 1)
// was read already; the two lengths must agree.
std::string ReadSizedName(TVEVStreamFieldReader& Reader, int64_t StoredSize, TVEVMemberCodes Codes) {
  uint8_t Length = Reader.U8(Codes.Read);
  // The stored size and the length byte carry the same length twice. A mismatch, such as size 6
  // with length 4, throws the member's read code before any characters are read.
  if (StoredSize != Length + 1)
    throw EVEVException(Codes.Read, "Invalid name length = %d, stored size = %d", {static_cast<int32_t>(Length), StoredSize});
  return Reader.Chars(Length, Codes.Read);
}

// The stored size comes first as one byte, and ReadSizedName checks it against the length byte
// that follows.
std::string ReadShortFormName(TVEVStreamFieldReader& Reader, TVEVMemberCodes Codes) {
  return ReadSizedName(Reader, Reader.U8(Codes.Read), Codes);
}

// Reads the form that WriteLongFormName writes, with the stored size as an int32.
std::string ReadLongFormName(TVEVStreamFieldReader& Reader, TVEVMemberCodes Codes) {
  return ReadSizedName(Reader, Reader.I32(Codes.Read), Codes);
}

}  // namespace

// The dynamic_cast throws std::bad_cast when Source is not a constraint, and the explicit check
// throws it when the types differ. A unique constraint is therefore not assigned from a primary
// key, even though the primary class derives from the unique one.
void TVEVConstraintDef::Assign(const TVEVMetaObjectDef& Source) {
  const auto& From = dynamic_cast<const TVEVConstraintDef&>(Source);
  if (From.ConstraintType != ConstraintType) throw std::bad_cast();
  TVEVMetaObjectDef::Assign(From);
  ReservedName = From.ReservedName;
  ReservedID = From.ReservedID;
  TableName = From.TableName;
  TableID = From.TableID;
  TargetName = From.TargetName;
  TargetID = From.TargetID;
}

namespace {

using TNameWriter = void (*)(TVEVStreamFieldWriter&, std::string_view, TVEVMemberCodes);
using TNameReader = std::string (*)(TVEVStreamFieldReader&, TVEVMemberCodes);

}  // namespace

// The three ids, then the three names in the short (1-byte) or long (4-byte) form.
void TVEVConstraintDef::SavePairs(TVEVStream& Stream, bool LongNames) const {
  // The form is chosen once, so all three names are written in the same form.
  TNameWriter WriteName = LongNames ? WriteLongFormName : WriteShortFormName;
  TVEVStreamFieldWriter Writer(Stream);
  Writer.I32(ReservedID, DefCodes::ReservedID.Write);
  Writer.I32(TableID, DefCodes::TableID.Write);
  Writer.I32(TargetID, DefCodes::TargetID.Write);
  WriteName(Writer, ReservedName, DefCodes::ReservedName);
  WriteName(Writer, TableName, DefCodes::TableName);
  WriteName(Writer, TargetName, DefCodes::TargetName);
}

// This must read in exactly the order SavePairs writes: the three IDs, then the reserved, table
// and target names.
void TVEVConstraintDef::LoadPairs(TVEVStream& Stream, bool LongNames) {
  TNameReader ReadName = LongNames ? ReadLongFormName : ReadShortFormName;
  TVEVStreamFieldReader Reader(Stream);
  ReservedID = Reader.I32(DefCodes::ReservedID.Read);
  TableID = Reader.I32(DefCodes::TableID.Read);
  TargetID = Reader.I32(DefCodes::TargetID.Read);
  ReservedName = ReadName(Reader, DefCodes::ReservedName);
  TableName = ReadName(Reader, DefCodes::TableName);
  TargetName = ReadName(Reader, DefCodes::TargetName);
}

void TVEVConstraintDefNotNull::Assign(const TVEVMetaObjectDef& Source) { TVEVConstraintDef::Assign(Source); }

void TVEVConstraintDefNotNull::SaveToStream(TVEVStream& Stream) const {
  TVEVMetaObjectDef::SaveToStream(Stream);
  SavePairs(Stream, false);
}

void TVEVConstraintDefNotNull::LoadFromStream(TVEVStream& Stream) {
  TVEVMetaObjectDef::LoadFromStream(Stream);
  LoadPairs(Stream, false);
}

void TVEVConstraintDefCheck::Assign(const TVEVMetaObjectDef& Source) {
  TVEVConstraintDef::Assign(Source);
  const auto& From = dynamic_cast<const TVEVConstraintDefCheck&>(Source);
  // The bounds are assigned after the base part, which has already checked that Source is a
  // constraint of the same type.
  MinValue.Assign(From.MinValue, true);
  MaxValue.Assign(From.MaxValue, true);
}

void TVEVConstraintDefCheck::SaveToStream(TVEVStream& Stream) const {
  TVEVMetaObjectDef::SaveToStream(Stream);
  SavePairs(Stream, false);
  MinValue.SaveToStream(Stream, DefCodes::MinValue.Write);
  MaxValue.SaveToStream(Stream, DefCodes::MaxValue.Write);
}

void TVEVConstraintDefCheck::LoadFromStream(TVEVStream& Stream) {
  TVEVMetaObjectDef::LoadFromStream(Stream);
  LoadPairs(Stream, false);
  MinValue.LoadFromStream(Stream, DefCodes::MinValue.Read);
  MaxValue.LoadFromStream(Stream, DefCodes::MaxValue.Read);
}

void TVEVConstraintDefUnique::Assign(const TVEVMetaObjectDef& Source) {
  TVEVConstraintDef::Assign(Source);
  UniqueColumns = dynamic_cast<const TVEVConstraintDefUnique&>(Source).UniqueColumns;
}

void TVEVConstraintDefUnique::SaveToStream(TVEVStream& Stream) const {
  TVEVMetaObjectDef::SaveToStream(Stream);
  // Unique and primary constraints use the long name form, both for the pairs and for each column
  // name below.
  SavePairs(Stream, true);
  TVEVStreamFieldWriter Writer(Stream);
  Writer.I32(static_cast<int32_t>(UniqueColumns.size()), DefCodes::UniqueColumnCount.Write);
  for (const TVEVUniqueColumn& Column : UniqueColumns) {
    Writer.I32(Column.FieldID, DefCodes::UniqueColumnID.Write);
    WriteLongFormName(Writer, Column.FieldName, DefCodes::UniqueColumnName);
  }
}

void TVEVConstraintDefUnique::LoadFromStream(TVEVStream& Stream) {
  TVEVMetaObjectDef::LoadFromStream(Stream);
  LoadPairs(Stream, true);
  TVEVStreamFieldReader Reader(Stream);
  int32_t Count = Reader.I32(DefCodes::UniqueColumnCount.Read);
  // Each stored column takes at least 9 bytes; check before sizing the list.
  if (Count < 0)
    throw EVEVException(DefCodes::UniqueColumnCount.Read, "Invalid number of unique columns = %d", {Count});
  // The int64 product cannot overflow. A count of 300 million needs 2.7 billion bytes, which is
  // more than an int32 holds.
  Reader.Require(static_cast<int64_t>(Count) * 9, DefCodes::UniqueColumnCount.Read);
  // Each column is read in place into the sized list, field ID first, in the order SaveToStream
  // writes it.
  UniqueColumns.assign(Count, {});
  for (TVEVUniqueColumn& Column : UniqueColumns) {
    Column.FieldID = Reader.I32(DefCodes::UniqueColumnID.Read);
    Column.FieldName = ReadLongFormName(Reader, DefCodes::UniqueColumnName);
  }
}

// Type 1 and any value above 4 fall to the default and yield nullptr. Callers turn that into their
// own error codes.
std::unique_ptr<TVEVConstraintDef> CreateConstraintDef(uint8_t Type) {
  switch (Type) {
    case ctPrimaryKey: return std::make_unique<TVEVConstraintDefPrimary>();
    case ctUnique: return std::make_unique<TVEVConstraintDefUnique>();
    case ctNotNull: return std::make_unique<TVEVConstraintDefNotNull>();
    case ctCheck: return std::make_unique<TVEVConstraintDefCheck>();
    default: return nullptr;
  }
}

std::unique_ptr<TVEVConstraintDef> KeyConstraintFor(const TVEVIndexDef& Index) {
  // A primary index gives a primary key constraint, and any other index gives a unique one. Both
  // classes derive from the unique class, so the static_cast below holds for either.
  std::unique_ptr<TVEVConstraintDef> Constraint = CreateConstraintDef(Index.Primary ? ctPrimaryKey : ctUnique);
  Constraint->SetName(Index.Name());
  Constraint->TargetName = Index.Name();
  auto& Unique = static_cast<TVEVConstraintDefUnique&>(*Constraint);
  // Only field names are copied. Each column's FieldID stays -1, and TargetID and the table pair
  // keep their defaults.
  for (const TVEVIndexColumn& Column : Index.Columns) Unique.UniqueColumns.push_back({Column.FieldName, -1});
  return Constraint;
}

}  // namespace vev
