// An administration on a drive C: of its own for the transfer tests: old tables, new database, data module.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/administration_switch.h"
#include "app/transfer/recording_progress.h"
#include "app/data_module1.h"
#include "engine/components/field.h"
#include "support/destination_database.h"
#include "support/file_bytes.h"
#include "support/temp_file.h"

namespace vev::test {

inline std::string NumberText(double Value) {
  char Text[40];
  std::snprintf(Text, sizeof Text, "%.17g", Value);
  return Text;
}

// A field's value as text, read as a field of Type is read: numbers and
// dates exactly, booleans as 0 or 1.
template <typename TAnyField>
std::string ValueText(const TAnyField& Field, TFieldType Type) {
  switch (Type) {
    case TFieldType::ftFloat: return NumberText(Field.AsFloat());
    case TFieldType::ftBoolean: return Field.AsBoolean() ? "1" : "0";
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: return NumberText(Field.AsDateTime());
    default: return Field.AsString();
  }
}

// The stored data fields of a destination table other than Sel, which the transfer never writes.
inline std::vector<const TField*> ComparedFields(const TVEVTable& Table) {
  std::vector<const TField*> Fields;
  for (int32_t Index = 0; Index < Table.FieldCount(); ++Index) {
    const TField& Field = Table.Fields(Index);
    if (Field.FieldKind() == fkData && !SameLegacyName(Field.FieldName(), "Sel")) Fields.push_back(&Field);
  }
  return Fields;
}

// Every record of a destination table, each as "name=value;..." over its
// compared fields, sorted. A null number, boolean or date shows as <null>:
// the transfer writes a value into each (an empty text is stored as null).
inline std::vector<std::string> DestinationRows(TVEVTable& Table) {
  Table.Open();
  std::vector<std::string> Rows;
  for (Table.First(); !Table.Eof(); Table.Next()) {
    std::string Row;
    for (const TField* Field : ComparedFields(Table))
    {
      const bool Text = Field->DataType() == TFieldType::ftString || Field->IsBlob();
      Row += Field->FieldName() + "=" +
             (Field->IsNull() && !Text ? "<null>" : ValueText(*Field, Field->DataType())) + ";";
    }
    Rows.push_back(Row);
  }
  Table.Close();
  std::sort(Rows.begin(), Rows.end());
  return Rows;
}

// Every live record of a legacy table in the same form, each field read by
// the name and as the type of the destination table's field.
inline std::vector<std::string> LegacyRows(TLegacyTable& Legacy, TVEVTable& Dest) {
  Dest.Open();
  std::vector<std::pair<std::string, TFieldType>> Columns;
  for (const TField* Field : ComparedFields(Dest)) Columns.emplace_back(Field->FieldName(), Field->DataType());
  Dest.Close();
  Legacy.Open();
  std::vector<std::string> Rows;
  for (Legacy.First(); !Legacy.Eof(); Legacy.Next()) {
    std::string Row;
    for (const auto& [Name, Type] : Columns) Row += Name + "=" + ValueText(Legacy.FieldByName(Name), Type) + ";";
    Rows.push_back(Row);
  }
  Legacy.Close();
  std::sort(Rows.begin(), Rows.end());
  return Rows;
}

// Drive C: with the old tables of a fixture in "quil+" and an empty new
// database in "reruvovi", both of the standard administration.
class TAdministrationFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    UseOldTables("quil3");
    std::filesystem::create_directories(DriveC / "reruvovi");
    std::filesystem::copy_file(EmptyDatabaseTemplate(), NewDatabase());
  }

  // Replaces the old folder's tables with those of a fixture folder.
  void UseOldTables(const std::string& Fixture) const {
    std::filesystem::remove_all(DriveC / "quil+");
    std::filesystem::copy(DbaseFixture(Fixture), DriveC / "quil+", std::filesystem::copy_options::recursive);
  }
  std::string NewDatabase() const { return DriveC.File("reruvovi/reruvovi.vev"); }

  // The data module, pointed at the standard administration as the window's start does.
  TDataModule1& Module() {
    if (!DataModule) {
      DataModule = std::make_unique<TDataModule1>(Session);
      EnsureLegacyAlias(Session);
      SwitchAdministration(*DataModule, 0);
    }
    return *DataModule;
  }

  TTempFolder Config;
  TTempFolder DriveC;
  TLegacySession Session{Config / "aliases.conf", TWindowsPathResolver(DriveC.Path())};
  std::unique_ptr<TDataModule1> DataModule;

 private:
  static std::string EmptyDatabaseTemplate() {
    static const TTempFolder Folder;
    static const std::string File = [] {
      const std::string Name = Folder.File("reruvovi.vev");
      CreateDestinationDatabase(Name);
      return Name;
    }();
    return File;
  }
};

}  // namespace vev::test
