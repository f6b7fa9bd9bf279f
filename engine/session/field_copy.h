// Copying one field value between record buffers of two tables, converting it to the target field's type.
#pragma once

#include <cstdint>

#include "engine/meta/field_def.h"

namespace vev {

class TVEVBaseSession;
class TVEVTableData;

// One field of a memory record buffer of a table, read or written in the
// name of a session (BLOB values go through the table's BLOB streams).
struct TVEVFieldSlot {
  TVEVTableData* Table;
  TVEVBaseSession* Session;
  uint8_t* Record;
  int32_t FieldNo;
  const TVEVFieldDef& Field;
};

// Copies the value of From into To, converted to To's base type: a null
// stays null, a text longer than a text field is cut to the field (keeping
// its terminator), other values that do not fit raise the conversion's error
// (30051 / 30052) and leave To as it was.
void CopyFieldValue(const TVEVFieldSlot& From, const TVEVFieldSlot& To);

}  // namespace vev
