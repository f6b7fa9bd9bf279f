// How the fields of a dBase table are kept in an engine table: the engine type of each dBase type, and each value as an engine value.
//
//   dBase field                         engine field
//   C  text (length n)                  STRING(n), Windows-1252
//   N  no decimals, up to 9 digits      INTEGER
//   N  no decimals, 10 to 18 digits     LARGEINT (a double would lose digits)
//   N  with decimals, or wider; F       FLOAT
//   L  logical                          LOGICAL
//   D  date                             DATE
//   M  memo                             MEMO, Windows-1252
//   O  double (level 7)                 FLOAT
//   I  long (level 7)                   INTEGER
//   +  autoincrement (level 7)          AUTOINC
//   @  timestamp (level 7)              DATETIME
//   B  binary memo (level 7)            BLOB, the bytes as they are
//   G  OLE object (level 7)             GRAPHIC, the bytes as they are
//
// A dBase value without one (a blank date or number, '?' logical, a memo
// without block) becomes null, and so does empty text: the engine keeps no
// empty text apart from null. Numbers that are not finite become null too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/legacy/dbase_file.h"
#include "engine/value/data_types.h"
#include "engine/value/variant.h"

namespace vev {

struct TDbfEngineField {
  std::string Name;  // Windows-1252
  TDataType DataType = dtNone;
  int32_t Size = 0;  // characters of a STRING, otherwise 0
};

// The engine field of one dBase field, under Name.
TDbfEngineField MapDbfField(const TDbfFieldDescriptor& Field, std::string Name);

// The engine fields of every field of File, in file order. Names are
// converted to Windows-1252 and made distinct without regard to letter case:
// a name that occurs again gets "_2", "_3", ... (the first suffix no field has).
std::vector<TDbfEngineField> MapDbfFields(const TDbfFile& File);

// Sets Value, a variant of Target's base type, from the value of field
// FieldIndex of Record. Throws EVEVException 40040 for a number that the
// engine field cannot hold, naming the file, record and field.
void SetEngineValue(const TDbfFile& File, uint32_t Record, size_t FieldIndex, const TDbfEngineField& Target,
                    const TDbfValue& Source, TVEVVariant& Value);

}  // namespace vev
