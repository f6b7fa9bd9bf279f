// The row source of a cursor's expressions: the columns of a table, read from one record buffer.
#include "engine/table/record_row_source.h"

#include <memory>
#include <string>

#include "engine/base/vev_exception.h"
#include "engine/table/record_layout.h"
#include "engine/table/table_blob_stream.h"
#include "engine/table/table_data.h"
#include "engine/value/value_conversion.h"
#include "engine/value/variant.h"

namespace vev {

// Only stores the table and name; the column accessors other than ColumnCount read Table's field
// manager unchecked, so they need Attach with a table first.
void TVEVRecordRowSource::Attach(TVEVTableData* Owner, std::string Name) {
  Table = Owner;
  Qualifier = std::move(Name);
}

// Zero when no table is attached or it has no field manager, so GetColumnValue then rejects every
// column.
int32_t TVEVRecordRowSource::ColumnCount() const {
  return Table && Table->FieldManager ? Table->FieldManager->FieldDefs.Count() : 0;
}

std::string_view TVEVRecordRowSource::ColumnName(int32_t Column) const {
  return Table->FieldManager->FieldDefs.Item(Column).Name();
}

// Every column carries the one qualifier given to Attach.
std::string_view TVEVRecordRowSource::ColumnQualifier(int32_t Column) const {
  (void)Column;
  return Qualifier;
}

TBaseDataType TVEVRecordRowSource::ColumnType(int32_t Column) const {
  return Table->FieldManager->FieldDefs.Item(Column).BaseDataType;
}

void TVEVRecordRowSource::GetColumnValue(int32_t Column, TVEVVariant& Value) {
  if (!Record || !Table) throw EVEVException(30800, "Nil pointer occured");
  if (Column < 0 || Column >= ColumnCount())
    throw EVEVException(30801, "Invalid field number - FieldNo = %d, FieldCount = %d", {Column, ColumnCount()});
  const TVEVFieldDef& Field = Table->FieldManager->FieldDefs.Item(Column);
  // Clearing to the field's type first leaves a null field as an empty value of that type.
  Value.Clear(Field.BaseDataType);
  if (IsFieldNull(Record, Column)) return;
  if (IsBlobBaseType(Field.BaseDataType)) {
    // BLOB bytes are read whole through a stream and copied into Value.
    std::unique_ptr<TVEVStream> Blob = Table->OpenBlobStream(Record, false, bmRead, Column);
    const int64_t Size = Blob->GetSize();
    if (Size <= 0) return;
    std::string Bytes(static_cast<size_t>(Size), '\0');
    Blob->Read(Bytes.data(), Size);
    Value.SetRawData(Bytes.data(), static_cast<int32_t>(Size), Field.BaseDataType, true);
    return;
  }
  // Other types reference the bytes in Record directly, so Value follows whatever Record holds
  // later.
  const uint8_t* Data = Record + Field.MemoryOffset;
  Value.SetRawData(Data, ValueDataSize(Data, Field.BaseDataType, Field.MemorySize), Field.BaseDataType, false);
}

}  // namespace vev
