// The legacy table component: one dBase table of an alias's folder, read record by record.
//
// It stands for the data-access layer's table over the legacy engine. The
// component declares its persistent fields; only those can be read by name.
// A declared field is found in the file by its name without regard to case,
// or, in a dBase III or IV file (whose names hold at most 10 characters), by
// its first 10 characters. With no declared fields every column is a field
// while the table is open.
//
// States: closed -> Open() -> open, on the first record (end-of-data at once
// when no record is live) -> Next() ... -> end-of-data -> Close() -> closed.
// Records marked deleted are skipped. With an IndexName the records come in
// ascending order of that field (no value first, ties in file order); no index
// file is read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/legacy/dbase_file.h"
#include "app/legacy/legacy_session.h"

namespace vev {

enum class TLegacyFieldType { ftString, ftFloat, ftBoolean, ftDate, ftDateTime, ftMemo };

struct TLegacyFieldDef {
  std::string FieldName;
  TLegacyFieldType DataType;
  int32_t Size = 0;           // characters of an ftString field, else 0
  std::string ComponentName;  // the field component's name, e.g. "RekNTsaldo"
};

class TLegacyTable;

// A persistent field of an open legacy table, read from the current record.
class TLegacyField {
 public:
  const std::string& FieldName() const { return Def.FieldName; }
  const std::string& Name() const { return Def.ComponentName; }
  TLegacyFieldType DataType() const { return Def.DataType; }
  int32_t Size() const { return Def.Size; }

  bool IsNull() const;
  // Windows-1252 text of a string or memo field; "" without a value.
  std::string AsString() const;
  // A float field's value; 0 without a value.
  double AsFloat() const;
  // A date field's date at midnight (a timestamp with its time), as days since
  // 30 December 1899; 0 without a value.
  double AsDateTime() const;
  // A boolean field's value; false without a value.
  bool AsBoolean() const;

 private:
  friend class TLegacyTable;
  TLegacyField(const TLegacyTable& Owner, TLegacyFieldDef Def) : Table(Owner), Def(std::move(Def)) {}
  TDbfValue Current() const;
  [[noreturn]] void ThrowReadKind(const char* Kind) const;

  const TLegacyTable& Table;
  TLegacyFieldDef Def;
  size_t Column = 0;  // in the open file
};

class TLegacyTable {
 public:
  // Name is the component's name, used in messages.
  TLegacyTable(TLegacySession& Session, std::string Name);
  ~TLegacyTable();

  const std::string& Name() const { return ComponentName; }
  // The alias; empty makes TableName a Windows path of its own.
  const std::string& DatabaseName() const { return Database; }
  void SetDatabaseName(std::string Value);
  // A file name in the alias's folder; ".dbf" is added when it has no extension.
  const std::string& TableName() const { return Table; }
  void SetTableName(std::string Value);
  const std::string& IndexName() const { return Index; }
  void SetIndexName(std::string Value);
  // Declares a persistent field; only while closed.
  void AddField(TLegacyFieldDef Def);

  // Opens the file and positions on the first record. Opening an open table
  // does nothing. Throws EVEVException: 40020/40024 for the alias, 40010 when
  // the file is not in the folder, the reader's errors for the file, 40011 and
  // 40012 for a declared field that is missing or of another type, 40016 for
  // an IndexName the file lacks.
  void Open();
  // Closing a closed table does nothing. Fields made from the columns are
  // dropped; declared fields stay.
  void Close();
  bool Active() const { return File != nullptr; }
  void SetActive(bool Value) { Value ? Open() : Close(); }

  // The number of records that are not deleted.
  int32_t RecordCount() const;
  void First();
  void Next();
  bool Eof() const;

  // Throws EVEVException 40013 when the component has no field of that name.
  TLegacyField& FieldByName(std::string_view FieldName);
  TLegacyField* FindField(std::string_view FieldName);
  const std::vector<std::unique_ptr<TLegacyField>>& Fields() const { return FieldList; }

 private:
  friend class TLegacyField;
  void CheckClosed(const char* What) const;
  void CheckActive() const;
  std::filesystem::path LocateFile() const;
  void BindFields();
  void OrderRecords();
  // Whether the record being read exists: the table is open and not empty.
  bool HasRecord() const { return File && Cursor < Order.size(); }
  TDbfValue CurrentValue(size_t Column) const { return File->Value(Order[Cursor], Column); }

  TLegacySession& Session;
  std::string ComponentName;
  std::string Database;
  std::string Table;
  std::string Index;
  std::vector<std::unique_ptr<TLegacyField>> FieldList;
  bool DynamicFields = false;  // the fields were made from the file's columns at open

  std::unique_ptr<TDbfFile> File;
  std::vector<uint32_t> Order;  // the live records in reading order
  size_t Cursor = 0;
  bool AtEnd = true;
};

// Whether a file column of that name is the declared field Name: equal without
// regard to case, or, in a file of level III or IV, equal to its first 10
// characters.
bool ColumnMatches(const TDbfHeader& Header, const TDbfFieldDescriptor& Column, std::string_view Name);

}  // namespace vev
