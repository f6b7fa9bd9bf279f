// The typed definition lists of a table: fields, indexes and constraints.
#include "engine/meta/def_lists.h"

#include "engine/base/vev_exception.h"
#include "engine/meta/stream_fields.h"

namespace vev {

namespace {

constexpr const char* DifferentLengths = "Error - different list lengths. L1 = %d, L2 = %d";

// Only lengths are checked, and directions come first. FieldNames of 2 with Directions of 1 throws
// DirectionsCode with L1 = 2 and L2 = 1, and CaseOptions is then not checked.
void CheckColumnLists(const std::vector<std::string>& FieldNames, const std::vector<std::string>& Directions,
                      const std::vector<std::string>& CaseOptions, int32_t DirectionsCode, int32_t CaseOptionsCode) {
  auto Length = [](const std::vector<std::string>& List) { return static_cast<int32_t>(List.size()); };
  if (Directions.size() != FieldNames.size())
    throw EVEVException(DirectionsCode, DifferentLengths, {Length(FieldNames), Length(Directions)});
  if (CaseOptions.size() != FieldNames.size())
    throw EVEVException(CaseOptionsCode, DifferentLengths, {Length(FieldNames), Length(CaseOptions)});
}

// Any string other than the descending or case-insensitive option, an empty one included, counts
// as ascending or case-sensitive.
bool WantsDescending(std::string_view Direction) { return SameDefName(Direction, ColumnDescending); }
bool WantsCaseInsensitive(std::string_view CaseOption) { return SameDefName(CaseOption, ColumnCaseInsensitive); }

// A name that is not among Fields counts as non-text, so its case option is never compared.
bool IsTextField(const TVEVFieldDefs& Fields, std::string_view Name) {
  const TVEVFieldDef* Field = Fields.FindByName(Name);
  return Field && IsTextBaseType(Field->BaseDataType);
}

}  // namespace

// The reference is taken before ownership moves into the list. The field lives on the heap, so the
// reference stays valid while the list holds it.
TVEVFieldDef& TVEVFieldDefs::InternalAddCreated() {
  auto Field = std::make_unique<TVEVFieldDef>();
  TVEVFieldDef& Added = *Field;
  InternalAdd(std::move(Field));
  return Added;
}

// Both offsets start after the null bitmap and grow by each field's own size. With 3 fields the
// bitmap is 1 byte, and memory sizes 4, 8 and 2 give offsets 1, 5 and 13.
void TVEVFieldDefs::CalculateOffsets() {
  int32_t MemoryOffset = NullBitmapSize();
  int32_t DataOffset = NullBitmapSize();
  for (int32_t I = 0; I < Count(); ++I) {
    TVEVFieldDef& Field = Item(I);
    Field.MemoryOffset = MemoryOffset;
    Field.DataOffset = DataOffset;
    MemoryOffset += Field.MemorySize;
    DataOffset += Field.DataSize;
  }
}

// This sums the same sizes as CalculateOffsets, so the example above gives 15 bytes, the end of
// the last field.
int32_t TVEVFieldDefs::MemoryRecordSize() const {
  if (Count() == 0) throw EVEVException(10131, "Error creating table - no fields were specified");
  int32_t Size = NullBitmapSize();
  for (int32_t I = 0; I < Count(); ++I) Size += Item(I).MemorySize;
  return Size;
}

int32_t TVEVFieldDefs::StoredRecordSize() const {
  if (Count() == 0) throw EVEVException(10131, "Error creating table - no fields were specified");
  int32_t Size = NullBitmapSize();
  for (int32_t I = 0; I < Count(); ++I) Size += Item(I).DataSize;
  return Size;
}

TVEVIndexDef& TVEVIndexDefs::InternalAddCreated() {
  auto Index = std::make_unique<TVEVIndexDef>();
  TVEVIndexDef& Added = *Index;
  InternalAdd(std::move(Index));
  return Added;
}

// Items.at throws std::out_of_range for a position outside the list. Assigning the unique_ptr
// destroys the previous item.
void TVEVIndexDefs::SetItem(int32_t Index, std::unique_ptr<TVEVIndexDef> Item) {
  Items.at(Index) = std::move(Item);
}

int32_t TVEVIndexDefs::FindIndexForColumns(const std::vector<std::string>& FieldNames,
                                           const std::vector<std::string>& Directions,
                                           const std::vector<std::string>& CaseOptions, const TVEVFieldDefs& Fields,
                                           int32_t SessionID) const {
  CheckColumnLists(FieldNames, Directions, CaseOptions, 10276, 10277);
  // The asked names must match a prefix of the index's columns, so an index on (A, B) serves a
  // lookup of A alone. An empty FieldNames list is served by any index that is not a temporary
  // index of another session.
  auto Serves = [&](const TVEVIndexDef& Index) {
    if (Index.ColumnCount() < static_cast<int32_t>(FieldNames.size())) return false;
    if (Index.Temporary && Index.OwnerSessionID != SessionID) return false;
    for (size_t I = 0; I < FieldNames.size(); ++I) {
      const TVEVIndexColumn& Column = Index.Columns[I];
      if (!SameDefName(Column.FieldName, FieldNames[I])) return false;
      // Stored flags are compared as booleans, so any nonzero value counts as set.
      if ((Column.Descending != 0) != WantsDescending(Directions[I])) return false;
      if (IsTextField(Fields, FieldNames[I]) && (Column.CaseInsensitive != 0) != WantsCaseInsensitive(CaseOptions[I]))
        return false;
    }
    return true;
  };
  for (int32_t I = 0; I < Count(); ++I)
    if (Serves(GetItem(I))) return GetItem(I).ObjectID;
  return -1;
}

void FillIndexDefFromColumns(TVEVIndexDef& Index, const std::vector<std::string>& FieldNames,
                             const std::vector<std::string>& Directions, const std::vector<std::string>& CaseOptions) {
  CheckColumnLists(FieldNames, Directions, CaseOptions, 10278, 10279);
  // The columns are written by position after this call, so SetColumnCount must leave at least
  // FieldNames.size() entries.
  Index.SetColumnCount(static_cast<int32_t>(FieldNames.size()));
  for (size_t I = 0; I < FieldNames.size(); ++I) {
    TVEVIndexColumn& Column = Index.Columns[I];
    Column.FieldName = FieldNames[I];
    Column.Descending = WantsDescending(Directions[I]) ? 1 : 0;
    Column.CaseInsensitive = WantsCaseInsensitive(CaseOptions[I]) ? 1 : 0;
    Column.MaxIndexedSize = ColumnListMaxIndexedSize;
  }
}

void TVEVConstraintDefs::LoadItem(TVEVStreamFieldReader& Reader, TVEVStream& Stream) {
  // The type byte comes before each item, so the class is chosen before the item reads itself from
  // Stream.
  uint8_t Type = Reader.U8(DefCodes::ConstraintType.Read);
  std::unique_ptr<TVEVConstraintDef> Constraint = CreateConstraintDef(Type);
  if (!Constraint) throw EVEVException(30316, "Unknown Constraint Type: '%d'", {static_cast<int32_t>(Type)});
  Constraint->LoadFromStream(Stream);
  // The constraint joins the list only after a full load. If LoadFromStream throws, the unique_ptr
  // frees the constraint and the list is unchanged.
  InternalAdd(std::move(Constraint));
}

void TVEVConstraintDefs::SaveItem(TVEVStreamFieldWriter& Writer, TVEVStream& Stream,
                                  const TVEVMetaObjectDef& Item) const {
  // The type byte is written ahead of the item so that LoadItem can pick the class through
  // CreateConstraintDef.
  Writer.U8(static_cast<const TVEVConstraintDef&>(Item).ConstraintType, DefCodes::ConstraintType.Write);
  Item.SaveToStream(Stream);
}

void TVEVConstraintDefs::SetTableName(std::string_view TableName) {
  // Only the names change, and TableID is left as it is.
  for (int32_t I = 0; I < Count(); ++I) Item(I).TableName = TableName;
}

void TVEVConstraintDefs::CheckTypesImplemented(int32_t Code) const {
  // One object is built and discarded per constraint, only to test that its type has a class.
  for (int32_t I = 0; I < Count(); ++I)
    if (!CreateConstraintDef(Item(I).ConstraintType)) throw EVEVException(Code, "Not implemented yet");
}

std::unique_ptr<TVEVMetaObjectDef> TVEVConstraintDefs::CopyOf(const TVEVMetaObjectDef& Source) const {
  const auto& From = dynamic_cast<const TVEVConstraintDef&>(Source);
  // The copy is a new object of the source's own type, so the type check in Assign passes.
  std::unique_ptr<TVEVConstraintDef> Copy = CreateConstraintDef(From.ConstraintType);
  if (!Copy) throw EVEVException(30035, "Not implemented yet");
  Copy->Assign(From);
  return Copy;
}

}  // namespace vev
