// SQL type names, and a declared column as the engine's field definition.
#include "engine/sql/sql_field_def.h"

#include "engine/base/vev_exception.h"
#include "engine/expr/sql_names.h"
#include "engine/meta/default_expression.h"
#include "engine/sql/sql_errors.h"

namespace vev {

TDataType DataTypeOfSQLName(const std::string& Name) {
  const std::string Upper = UpperSQLName(Name);
  for (const TVEVDataTypeRow& Row : DataTypeTable)
    if (Row.Name == Upper) return Row.DataType;
  return dtNone;
}

bool TypeNeedsSize(TDataType Type) { return (Type >= dtChar && Type <= dtWideString) || IsByteArrayDataType(Type); }

TDataType AutoincTypeFor(TDataType Type) {
  switch (GetBaseDataType(Type)) {
    case bdtShortInt: return dtAutoIncShortInt;
    case bdtSmallInt: return dtAutoIncSmallInt;
    case bdtInteger: return dtAutoIncInteger;
    case bdtLargeInt: return dtAutoIncLargeInt;
    case bdtByte: return dtAutoIncByte;
    case bdtWord: return dtAutoIncWord;
    case bdtCardinal: return dtAutoIncCardinal;
    default: return dtNone;
  }
}

void TSQLFieldDef::ToEngine(TVEVFieldDef& Field) const {
  Field.SetName(Name);
  // A GUID is kept as its text form with braces.
  Field.SetDataType(DataType, DataType == dtGuid && Size == 0 ? 38 : Size);
  Field.BlobBlockSize = BlobBlockSize;
  Field.BlobCompressionMode = BlobCompressionMode;
  Field.BlobCompressionAlgorithm = BlobCompressionAlgorithm;
  if (IsAutoIncDataType(DataType)) {
    Field.AutoincIncrement = AutoincIncrement;
    Field.AutoincInitialValue = AutoincInitialValue;
    Field.AutoincMinValue = AutoincMinValue;
    Field.AutoincMaxValue = AutoincMaxValue;
    Field.AutoincCycled = AutoincCycled ? 1 : 0;
  }
  const TVEVVariant& Default = DefaultValue.Value;
  // A current-time word stays a word; BLOB fields take no default; any other
  // default is checked now against the column rather than at every insert.
  if (Default.IsNull() || IsDefaultValueExpression(Default) || IsBlobBaseType(Field.BaseDataType)) {
    Field.SetDefaultValue(Default);
    return;
  }
  TVEVVariant Converted;
  Converted.Assign(Default, true);
  Converted.ConvertTo(Field.BaseDataType);
  const int32_t Length = Converted.TextLength();
  if (IsTextBaseType(Field.BaseDataType) && Length > Field.Size)
    throw EVEVException(SQLError::DefaultTooLong, "Default value of column '%s' is longer than its size", {Name});
  if (IsByteArrayDataType(Field.DataType) && Converted.DataSize() > Field.MemorySize)
    throw EVEVException(SQLError::DefaultTooLong, "Default value of column '%s' is longer than its size", {Name});
  Field.SetDefaultValue(Converted);
}

}  // namespace vev
