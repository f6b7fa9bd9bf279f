// A field object of a dataset: one column of the current record, with typed access.
//
// A field is either persistent (made by the application before the dataset
// opens, kept across opens) or a default field (made by the dataset from its
// field definitions when it opens, freed when it closes). Data fields read and
// write the dataset's active record; calculated and lookup fields live in the
// record buffer's calculated area and are filled by the dataset.
//
// Values travel in the layer's native formats (what GetData and SetData
// carry):
//   ftString, ftFixedChar, ftGuid   Size + 1 bytes, 8-bit text with terminator
//   ftWideString                    (Size + 1) UTF-16 units with terminator
//   ftSmallint, ftWord, ftBoolean   2 bytes (a boolean is 0 or 1)
//   ftInteger, ftAutoInc            4 bytes
//   ftLargeint                      8 bytes
//   ftFloat, ftCurrency, ftBCD      8-byte double
//   ftDate                          4 bytes: days, 1 January of year 1 is day 1
//   ftTime                          4 bytes: milliseconds since midnight
//   ftDateTime                      8-byte double: milliseconds since day 0
//   BLOB kinds                      none: read and written through BLOB streams
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/dataset_types.h"
#include "engine/value/field_type.h"
#include "engine/value/variant.h"

namespace vev {

class TDataSet;
class TVEVStream;

class TField {
 public:
  TField(const std::string& FieldName, TFieldType DataType, int32_t Size = 0, TFieldKind Kind = fkData);
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;
  virtual ~TField() = default;

  const std::string& FieldName() const { return Name; }
  TFieldType DataType() const { return Type; }
  int32_t Size() const { return DeclaredSize; }
  TFieldKind FieldKind() const { return Kind; }
  TDataSet* DataSet() const { return Owner; }
  // 1-based number of a data field in its dataset's record; 0 otherwise.
  int32_t FieldNo() const { return Number; }
  bool IsBlob() const;
  // A calculated or lookup field: its value is not stored.
  bool Calculated() const { return Kind == fkCalculated || Kind == fkLookup || Kind == fkInternalCalc; }
  // Bytes of the native value (0 for BLOB kinds).
  int32_t DataSize() const;
  // Made by the dataset when it opened; freed when it closes.
  bool DefaultField() const { return MadeByDataSet; }
  // The engine base type that holds the native value (bdtMemo for the BLOB
  // kinds).
  TBaseDataType NativeBaseType() const;

  // Reads the field of the active record in the native format into Buffer
  // (DataSize() bytes); false when the field is null.
  bool GetData(void* Buffer) const;
  // Writes a native value (nullptr: null) into the active record. The dataset
  // must be in an editing state.
  void SetData(const void* Buffer);

  bool IsNull() const;
  void Clear();
  // The value as an engine variant (null when the field is null).
  void GetValue(TVEVVariant& Value) const;
  // Converts Value to the field's type and stores it (null: Clear).
  void SetValue(const TVEVVariant& Value);

  // Typed access. A null field reads as "", 0, false or 0.0; a memo's text is
  // read and written through a BLOB stream of the dataset.
  std::string AsString() const;
  void SetAsString(const std::string& Value);
  double AsFloat() const;
  void SetAsFloat(double Value);
  int32_t AsInteger() const;
  void SetAsInteger(int32_t Value);
  bool AsBoolean() const;
  void SetAsBoolean(bool Value);
  // Host date values: days since 30 December 1899, time as the fraction.
  double AsDateTime() const;
  void SetAsDateTime(double Value);

  // Lookup settings (fkLookup): the value of LookupResultField of the record
  // of LookupDataSet whose LookupKeyFields equal this dataset's KeyFields.
  TDataSet* LookupDataSet = nullptr;
  std::string LookupKeyFields;
  std::string LookupResultField;
  std::string KeyFields;
  bool Required = false;
  bool ReadOnly = false;
  std::function<void(TField&)> OnChange;
  std::function<void(TField&)> OnValidate;

 private:
  friend class TDataSet;

  std::string ReadBlobText() const;
  void WriteBlobText(const std::string& Text);

  std::string Name;
  TFieldType Type;
  int32_t DeclaredSize;
  TFieldKind Kind;
  TDataSet* Owner = nullptr;
  int32_t Number = 0;
  bool MadeByDataSet = false;
  // Where a calculated or lookup field sits in the calculated area.
  int32_t CalcOffset = 0;
};

}  // namespace vev
