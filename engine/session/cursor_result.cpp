// The result codes of a cursor's record operations and their texts.
#include "engine/session/cursor_result.h"

namespace vev {

// Maps each code that has fixed wording to its text. crPostFailed and any unknown code fall to
// default and give an empty string, because the text of a failed post comes from its error.
std::string CursorResultText(int32_t Code) {
  switch (Code) {
    case crErrorAdding:
      return "Error adding record";
    case crErrorUpdating:
      return "Error updating record";
    case crErrorDeleting:
      return "Error deleting record";
    case crUpdateModified:
      return "Error updating record - record was modified by other process";
    case crDeleteModified:
      return "Error deleting record - record was modified by other process";
    case crUpdateDeleted:
      return "Error updating record - record was deleted by other process";
    case crDeleteDeleted:
      return "Error deleting record - record was deleted by other process";
    case crTemporaryUpdate:
      return "Cannot update record in temporary mode";
    case crTemporaryDelete:
      return "Cannot delete record in temporary mode";
    case crTemporaryCancel:
      return "Cannot cancel operation in temporary mode";
    case crRecordLocked:
      return "Record is locked";
    case crTableLocked:
      return "Table is locked";
    default:
      return "";
  }
}

// Joins the fixed prefix, the code and the text with single spaces: code -12 with "Record is
// locked" ends in "# -12 Record is locked".
std::string EngineErrorMessage(int32_t Code, const std::string& Text) {
  return "Kestrel Engine Error # " + std::to_string(Code) + " " + Text;
}

}  // namespace vev
