// The index side of a table data object: the index definitions and what the table layer asks of the indexes.
#include "engine/index/index_manager.h"

namespace vev {

void TVEVBaseIndexManager::RenameField(std::string_view OldName, std::string_view NewName) {
  for (int32_t I = 0; I < IndexDefs.Count(); ++I)
    for (TVEVIndexColumn& Column : IndexDefs.GetItem(I).Columns)
      if (SameDefName(Column.FieldName, OldName)) Column.FieldName = NewName;
}

}  // namespace vev
