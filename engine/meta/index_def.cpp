// Index definitions: the key columns of one index and how the index is kept.
#include "engine/meta/index_def.h"

#include "engine/base/vev_exception.h"
#include "engine/meta/stream_fields.h"

namespace vev {

// The in-memory-only members (Temporary, OwnerSessionID, IndexChangeCount, Reserved) are copied
// too, so a copy belongs to the same session as its source.
void TVEVIndexDef::Assign(const TVEVMetaObjectDef& Source) {
  const auto& From = dynamic_cast<const TVEVIndexDef&>(Source);
  TVEVMetaObjectDef::Assign(From);
  IndexKind = From.IndexKind;
  Columns = From.Columns;
  Unique = From.Unique;
  Primary = From.Primary;
  RootPageNo = From.RootPageNo;
  Temporary = From.Temporary;
  OwnerSessionID = From.OwnerSessionID;
  IndexChangeCount = From.IndexChangeCount;
  Reserved = From.Reserved;
}

// A negative count is treated as 0, emptying the list.
void TVEVIndexDef::SetColumnCount(int32_t Count) { Columns.resize(Count < 0 ? 0 : Count); }

void TVEVIndexDef::SaveToStream(TVEVStream& Stream) const {
  TVEVMetaObjectDef::SaveToStream(Stream);
  TVEVStreamFieldWriter Writer(Stream);
  Writer.U8(IndexKind, DefCodes::IndexKind.Write);
  Writer.U8(Unique, DefCodes::Unique.Write);
  Writer.U8(Primary, DefCodes::Primary.Write);
  // The column count comes before RootPageNo and the columns after both; LoadFromStream reads them
  // in this same order.
  Writer.I32(ColumnCount(), DefCodes::ColumnCount.Write);
  Writer.I32(RootPageNo, DefCodes::RootPageNo.Write);
  for (const TVEVIndexColumn& Column : Columns) {
    WriteShortName(Writer, Column.FieldName, DefCodes::ColumnNameLength, DefCodes::ColumnName);
    Writer.U8(Column.Descending, DefCodes::Descending.Write);
    Writer.U8(Column.CaseInsensitive, DefCodes::CaseInsensitive.Write);
    Writer.I32(Column.MaxIndexedSize, DefCodes::MaxIndexedSize.Write);
  }
}

void TVEVIndexDef::LoadFromStream(TVEVStream& Stream) {
  TVEVMetaObjectDef::LoadFromStream(Stream);
  TVEVStreamFieldReader Reader(Stream);
  IndexKind = Reader.U8(DefCodes::IndexKind.Read);
  Unique = Reader.U8(DefCodes::Unique.Read);
  Primary = Reader.U8(DefCodes::Primary.Read);
  int32_t Count = Reader.I32(DefCodes::ColumnCount.Read);
  RootPageNo = Reader.I32(DefCodes::RootPageNo.Read);
  // Temporary is not in the stored form, so a loaded index is always a stored one.
  Temporary = 0;
  // Each stored column takes at least 7 bytes; check before sizing the list.
  if (Count < 0) throw EVEVException(DefCodes::ColumnCount.Read, "Invalid number of index columns = %d", {Count});
  // The smallest stored column is 7 bytes (length byte, empty name, two flag bytes, int32 size),
  // so a count of 1,000,000 needs 7,000,000 bytes left before any column is allocated; the 64-bit
  // product cannot overflow.
  Reader.Require(static_cast<int64_t>(Count) * 7, DefCodes::ColumnCount.Read);
  SetColumnCount(Count);
  for (TVEVIndexColumn& Column : Columns) {
    Column.FieldName = ReadShortName(Reader, DefCodes::ColumnNameLength, DefCodes::ColumnName);
    Column.Descending = Reader.U8(DefCodes::Descending.Read);
    Column.CaseInsensitive = Reader.U8(DefCodes::CaseInsensitive.Read);
    Column.MaxIndexedSize = Reader.I32(DefCodes::MaxIndexedSize.Read);
  }
}

}  // namespace vev
