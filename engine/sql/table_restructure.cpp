// Restructuring a table: make and fill the new one, then swap the names, removing what a failure left.
#include "engine/sql/table_restructure.h"

#include "engine/session/local_cursor.h"
#include "engine/sql/ddl_table_defs.h"

namespace vev {

int64_t TVEVTableRestructure::Run(const std::string& TableName, const TVEVDDLTableDefs& Defs) {
  const std::string NewName = FreeName(TableName + "$new");
  MakeCursor(NewName)->CreateTable(Defs.Fields, Defs.Indexes, Defs.Constraints);
  std::string OldName;
  int64_t Copied = 0;
  try {
    Copied = CopyRecords(TableName, NewName);
    OldName = FreeName(TableName + "$old");
    Rename(TableName, OldName);
  } catch (...) {
    DropQuietly(NewName);
    throw;
  }
  try {
    Rename(NewName, TableName);
  } catch (...) {
    try {
      Rename(OldName, TableName);
      DropQuietly(NewName);
    } catch (...) {
      // Both tables stay under their working names; the error below names the cause.
    }
    throw;
  }
  MakeCursor(OldName)->DeleteTable();
  return Copied;
}

std::string TVEVTableRestructure::FreeName(const std::string& Base) const {
  std::string Name = Base;
  for (int32_t Number = 1; Exists(Name); ++Number) Name = Base + std::to_string(Number);
  return Name;
}

int64_t TVEVTableRestructure::CopyRecords(const std::string& From, const std::string& To) {
  std::unique_ptr<TVEVLocalCursor> Source = MakeCursor(From);
  Source->OpenTable();
  std::unique_ptr<TVEVLocalCursor> Target = MakeCursor(To);
  Target->OpenTable();
  return Source->CopyRecordsTo(*Target);
}

void TVEVTableRestructure::Rename(const std::string& From, const std::string& To) {
  MakeCursor(From)->RenameTable(To);
}

void TVEVTableRestructure::DropQuietly(const std::string& TableName) noexcept {
  try {
    MakeCursor(TableName)->DeleteTable();
  } catch (...) {
  }
}

}  // namespace vev
