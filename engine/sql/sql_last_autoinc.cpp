// LASTAUTOINC: the last auto-increment value the session gave out in a table.
#include "engine/components/vev_table.h"
#include "engine/session/local_cursor.h"
#include "engine/sql/sql_command.h"

namespace vev {

// The table's first auto-increment column counts; a table without one answers 0.
int64_t TVEVSQLCommand::LastAutoIncValue(const std::string& TableName, bool InMemory) {
  TVEVTableReference Reference;
  Reference.TableName = TableName;
  Reference.InMemory = InMemory;
  std::unique_ptr<TVEVTable> Table = MakeTable(Reference);
  Table->Open();
  TVEVLocalCursor* Cursor = Table->Cursor();
  if (Cursor == nullptr) return 0;
  const TVEVFieldDefs& Fields = Cursor->PhysicalFieldDefs;
  for (int32_t FieldNo = 0; FieldNo < Fields.Count(); ++FieldNo)
    if (IsAutoIncDataType(Fields.Item(FieldNo).DataType)) return Cursor->GetTableValue43(FieldNo);
  return 0;
}

}  // namespace vev
