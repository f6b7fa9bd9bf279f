// The legacy table component: opening a dBase file through an alias, field binding, order and navigation.
#include "app/legacy/legacy_table.h"

#include <algorithm>
#include <cmath>

#include "app/legacy/legacy_errors.h"
#include "app/legacy/windows_path.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace fs = std::filesystem;

namespace {

// The longest column name a dBase III or IV header holds. ColumnMatches compares a longer declared
// name by this many leading characters.
constexpr size_t ShortNameLength = 10;

const char* TypeName(TLegacyFieldType Type) {
  switch (Type) {
    case TLegacyFieldType::ftString: return "String";
    case TLegacyFieldType::ftFloat: return "Float";
    case TLegacyFieldType::ftBoolean: return "Boolean";
    case TLegacyFieldType::ftDate: return "Date";
    case TLegacyFieldType::ftDateTime: return "DateTime";
    case TLegacyFieldType::ftMemo: return "Memo";
  }
  // Reached only for a value outside the enumerators, so a message still gets a type name.
  return "?";
}

// The declared types each column type can give.
bool ColumnGives(TDbfFieldType Column, TLegacyFieldType Declared) {
  // The check is keyed on the declared type. String and memo fields both accept Character and Memo
  // columns, so a declared ftString can read a memo column and the reverse.
  switch (Declared) {
    case TLegacyFieldType::ftString:
    case TLegacyFieldType::ftMemo:
      return Column == TDbfFieldType::Character || Column == TDbfFieldType::Memo;
    case TLegacyFieldType::ftFloat:
      return Column == TDbfFieldType::Numeric || Column == TDbfFieldType::Float || Column == TDbfFieldType::Double ||
             Column == TDbfFieldType::Long || Column == TDbfFieldType::AutoIncrement;
    case TLegacyFieldType::ftBoolean:
      return Column == TDbfFieldType::Logical;
    case TLegacyFieldType::ftDate:
    case TLegacyFieldType::ftDateTime:
      return Column == TDbfFieldType::Date || Column == TDbfFieldType::Timestamp;
  }
  // Same fallback for an out-of-range declared type: no column gives it.
  return false;
}

// The field type a column gets when the component declares no fields.
TLegacyFieldDef DefOfColumn(const TDbfFieldDescriptor& Column) {
  // Used only by BindFields when nothing is declared. Only Character keeps its length as Size, and
  // every column type not listed, such as Numeric, Float, Double or Long, becomes ftFloat.
  switch (Column.Type) {
    case TDbfFieldType::Character: return {Column.Name, TLegacyFieldType::ftString, Column.Length, {}};
    case TDbfFieldType::Memo: return {Column.Name, TLegacyFieldType::ftMemo, 0, {}};
    // Binary memos read as their bytes, never as a number.
    case TDbfFieldType::Binary:
    case TDbfFieldType::General: return {Column.Name, TLegacyFieldType::ftMemo, 0, {}};
    case TDbfFieldType::Logical: return {Column.Name, TLegacyFieldType::ftBoolean, 0, {}};
    case TDbfFieldType::Date: return {Column.Name, TLegacyFieldType::ftDate, 0, {}};
    case TDbfFieldType::Timestamp: return {Column.Name, TLegacyFieldType::ftDateTime, 0, {}};
    default: return {Column.Name, TLegacyFieldType::ftFloat, 0, {}};
  }
}

// A linear search in header order, so the first column that matches wins.
std::optional<size_t> FindColumn(const TDbfHeader& Header, std::string_view Name) {
  for (size_t I = 0; I < Header.Fields.size(); ++I)
    if (ColumnMatches(Header, Header.Fields[I], Name)) return I;
  return std::nullopt;
}

// Ascending, no value first; used only between values of one column.
bool ValueLess(const TDbfValue& A, const TDbfValue& B) {
  // A missing value sorts before any value, and two missing values compare equal. The comparison
  // is picked by A's Kind alone, which is why it is used only within one column.
  if (A.IsNull() || B.IsNull()) return A.IsNull() && !B.IsNull();
  if (A.Kind == TDbfValueKind::Text) return A.Text < B.Text;
  if (A.Kind == TDbfValueKind::Boolean) return A.Boolean < B.Boolean;
  return A.Number < B.Number;
}

}  // namespace

// In a dBase III file, declared "Omschrijving" matches column "OMSCHRIJVI" through its first 10
// characters, "Omschrijvi". A dBase 7 file needs the whole name, and names of 10 or fewer
// characters always match whole.
bool ColumnMatches(const TDbfHeader& Header, const TDbfFieldDescriptor& Column, std::string_view Name) {
  if (SameLegacyName(Column.Name, Name)) return true;
  return Header.Level != TDbfLevel::DBase7 && Name.size() > ShortNameLength &&
         SameLegacyName(Column.Name, Name.substr(0, ShortNameLength));
}

// ---- TLegacyField ----

TDbfValue TLegacyField::Current() const {
  // Reading a field of a closed table throws instead of giving an empty value.
  Table.CheckActive();
  // An empty table has no record and gives an empty value. After Next passes the last record,
  // Cursor stays on it, so fields still read that record while Eof is true.
  return Table.HasRecord() ? Table.CurrentValue(Column) : TDbfValue{};
}

// The message names the component, the field and its declared type. Being noreturn lets each As
// method read the value right after the check.
void TLegacyField::ThrowReadKind(const char* Kind) const {
  throw EVEVException(legacy_error::FieldReadKind, "%s: field '%s' of type %s cannot be read as %s",
                      {Table.Name(), Def.FieldName, TypeName(Def.DataType), Kind});
}

bool TLegacyField::IsNull() const { return Current().IsNull(); }

std::string TLegacyField::AsString() const {
  // The check uses the declared type, not the column's, and runs before Current, so a wrong-kind
  // read throws even on a closed table.
  if (Def.DataType != TLegacyFieldType::ftString && Def.DataType != TLegacyFieldType::ftMemo) ThrowReadKind("text");
  TDbfValue V = Current();
  // Binary and General columns made into ftMemo fields give Bytes values, and these are returned
  // with no code-page conversion.
  if (V.Kind == TDbfValueKind::Bytes) return V.Text;  // not text in a code page
  return V.IsNull() ? std::string() : Table.File->ToWin1252(V.Text);
}

double TLegacyField::AsFloat() const {
  if (Def.DataType != TLegacyFieldType::ftFloat) ThrowReadKind("a number");
  return Current().Number;
}

double TLegacyField::AsDateTime() const {
  if (Def.DataType != TLegacyFieldType::ftDate && Def.DataType != TLegacyFieldType::ftDateTime)
    ThrowReadKind("a date-time");
  TDbfValue V = Current();
  // A date field drops the time of a timestamp column.
  if (Def.DataType == TLegacyFieldType::ftDate && V.Kind == TDbfValueKind::Timestamp) return std::floor(V.Number);
  return V.Number;
}

bool TLegacyField::AsBoolean() const {
  if (Def.DataType != TLegacyFieldType::ftBoolean) ThrowReadKind("a boolean");
  return Current().Boolean;
}

// ---- TLegacyTable ----

TLegacyTable::TLegacyTable(TLegacySession& Session, std::string Name)
    : Session(Session), ComponentName(std::move(Name)) {}

TLegacyTable::~TLegacyTable() = default;

void TLegacyTable::CheckClosed(const char* What) const {
  // Every setter and AddField call this, so an open table's file, order and bindings cannot drift
  // from its settings.
  if (Active())
    throw EVEVException(legacy_error::TableState, "%s: cannot change %s of an open table", {ComponentName, What});
}

void TLegacyTable::CheckActive() const {
  if (!Active()) throw EVEVException(legacy_error::TableState, "%s: the table is not open", {ComponentName});
}

void TLegacyTable::SetDatabaseName(std::string Value) {
  CheckClosed("the database name");
  Database = std::move(Value);
}

void TLegacyTable::SetTableName(std::string Value) {
  CheckClosed("the table name");
  Table = std::move(Value);
}

void TLegacyTable::SetIndexName(std::string Value) {
  CheckClosed("the index name");
  Index = std::move(Value);
}

void TLegacyTable::AddField(TLegacyFieldDef Def) {
  CheckClosed("the fields");
  // The field constructor is private, so the field is built with new. Each field keeps a reference
  // to this table, and its Column stays 0 until BindFields sets it at Open.
  FieldList.push_back(std::unique_ptr<TLegacyField>(new TLegacyField(*this, std::move(Def))));
}

fs::path TLegacyTable::LocateFile() const {
  std::string FileName = Table;
  // "begroting.DBF" keeps its name, while "leden" becomes "leden.dbf".
  if (fs::path(FileName).extension().empty()) FileName += ".dbf";
  // With no alias, TableName is a Windows path given to the session's resolver, which does not
  // check that the file exists.
  if (Database.empty()) return Session.PathResolver().Resolve(FileName);
  fs::path Folder = Session.AliasFolder(Database);
  // Case is ignored, so a folder entry "LEDEN.DBF" answers for "leden.dbf".
  std::optional<fs::path> Found = FindEntryIgnoringCase(Folder, FileName);
  if (!Found)
    throw EVEVException(legacy_error::TableNotFound, "%s: table '%s' does not exist in folder '%s' (alias '%s')",
                        {ComponentName, FileName, Folder.string(), Database});
  return *Found;
}

void TLegacyTable::BindFields() {
  const TDbfHeader& Header = File->Header();
  // With no declared fields, each column becomes one field in header order, bound straight to its
  // index.
  if (FieldList.empty()) {
    for (size_t I = 0; I < Header.Fields.size(); ++I) {
      FieldList.push_back(std::unique_ptr<TLegacyField>(new TLegacyField(*this, DefOfColumn(Header.Fields[I]))));
      FieldList.back()->Column = I;
    }
    // Tells Close to drop these fields.
    DynamicFields = true;
    return;
  }
  // Each declared field must find a column of a type it can read. The first one that fails throws,
  // and Open then closes the table again.
  for (auto& Field : FieldList) {
    std::optional<size_t> Column = FindColumn(Header, Field->FieldName());
    if (!Column)
      throw EVEVException(legacy_error::DeclaredFieldMissing, "%s: field '%s' is not in file '%s'",
                          {ComponentName, Field->FieldName(), File->FileName()});
    const TDbfFieldDescriptor& Stored = Header.Fields[*Column];
    // The message shows the column's type code as a single character.
    if (!ColumnGives(Stored.Type, Field->DataType()))
      throw EVEVException(legacy_error::DeclaredFieldType,
                          "%s: field '%s' of file '%s' has dBase type '%s', which cannot give type %s",
                          {ComponentName, Field->FieldName(), File->FileName(),
                           std::string(1, static_cast<char>(Stored.Type)), TypeName(Field->DataType())});
    Field->Column = *Column;
  }
}

void TLegacyTable::OrderRecords() {
  // Starts from the live records in file order, which is also the final order when there is no
  // IndexName.
  Order = File->LiveRecords();
  if (Index.empty()) return;
  // The index is looked up as a column name, the same way declared fields are.
  std::optional<size_t> Column = FindColumn(File->Header(), Index);
  if (!Column)
    throw EVEVException(legacy_error::IndexNotFound, "%s: index '%s' has no field of that name in file '%s'",
                        {ComponentName, Index, File->FileName()});
  std::vector<std::pair<TDbfValue, uint32_t>> Keyed;
  Keyed.reserve(Order.size());
  // Each key is read once here rather than on every comparison.
  for (uint32_t Record : Order) Keyed.emplace_back(File->Value(Record, *Column), Record);
  // The stable sort keeps file order among equal keys. For example, keys 3, none, 1 on records 0,
  // 1, 2 give the order 1, 2, 0.
  std::stable_sort(Keyed.begin(), Keyed.end(), [](const auto& A, const auto& B) { return ValueLess(A.first, B.first); });
  for (size_t I = 0; I < Keyed.size(); ++I) Order[I] = Keyed[I].second;
}

void TLegacyTable::Open() {
  // An open table is not reread, and its cursor does not move.
  if (Active()) return;
  fs::path Path = LocateFile();
  // File is set before binding so that Active() holds inside BindFields, OrderRecords and First.
  // If the constructor throws, File stays null.
  File = std::make_unique<TDbfFile>(Path);
  try {
    BindFields();
    OrderRecords();
  } catch (...) {
    // Any failure after the file is made undoes the open, including fields made from columns, then
    // rethrows the same exception.
    Close();
    throw;
  }
  First();
}

void TLegacyTable::Close() {
  // Pointers from FindField or FieldByName to fields made from columns dangle after this. Declared
  // fields survive and are rebound at the next Open.
  if (DynamicFields) FieldList.clear();
  DynamicFields = false;
  File.reset();
  Order.clear();
  // Cursor 0 with AtEnd true matches a table that was never opened.
  Cursor = 0;
  AtEnd = true;
}

int32_t TLegacyTable::RecordCount() const {
  CheckActive();
  return static_cast<int32_t>(Order.size());
}

void TLegacyTable::First() {
  CheckActive();
  Cursor = 0;
  // An empty order puts the table at end-of-data at once.
  AtEnd = Order.empty();
}

void TLegacyTable::Next() {
  CheckActive();
  // Cursor never moves past the last record. Reaching the end only sets AtEnd.
  if (Cursor + 1 < Order.size()) ++Cursor;
  else AtEnd = true;
}

bool TLegacyTable::Eof() const {
  CheckActive();
  return AtEnd;
}

TLegacyField* TLegacyTable::FindField(std::string_view FieldName) {
  // This searches the component's fields, not the file's columns, so with declared fields an
  // undeclared column is not found. Names compare through SameLegacyName.
  for (auto& Field : FieldList)
    if (SameLegacyName(Field->FieldName(), FieldName)) return Field.get();
  return nullptr;
}

TLegacyField& TLegacyTable::FieldByName(std::string_view FieldName) {
  TLegacyField* Field = FindField(FieldName);
  if (!Field) throw EVEVException(legacy_error::FieldNotFound, "%s: Field '%s' not found", {ComponentName, FieldName});
  return *Field;
}

}  // namespace vev
