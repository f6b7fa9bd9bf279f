// vev tables: lists the tables of a database file with their record counts, fields and indexes.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/disk/database_checker.h"
#include "engine/disk/database_system_files.h"
#include "engine/disk/disk_page_manager.h"
#include "engine/disk/stored_table.h"
#include "tools/vev/command.h"
#include "tools/vev/command_line.h"
#include "tools/vev/json_text.h"

namespace vevtool {
namespace {

// Type holds the engine's name for the data type. Size is 0 or less for types without a declared
// size, and then no size is printed.
struct TFieldInfo {
  std::string Name;
  std::string Type;
  int32_t Size;
  bool Required;
};

// MaxIndexedSize above 0 means only that many leading characters are indexed.
struct TIndexColumnInfo {
  std::string Field;
  bool Descending;
  bool CaseInsensitive;
  int32_t MaxIndexedSize;
};

// Unique and Primary come from the definition's numeric flags, where any nonzero value counts as
// true.
struct TIndexInfo {
  std::string Name;
  std::vector<TIndexColumnInfo> Columns;
  bool Unique;
  bool Primary;
};

// What the listing shows of one table; Error is set when its definitions
// or counters could not be read.
struct TTableInfo {
  std::string Name;
  int32_t TableID;
  // Empty when the counters could not be read. It prints as "?" in text and null in JSON.
  std::optional<int64_t> RecordCount;
  std::vector<TFieldInfo> Fields;
  std::vector<TIndexInfo> Indexes;
  std::string Error;
};

// Fields and indexes are copied in definition order. Required is looked up by the field's position
// I, so it must match the FieldDefs order.
void DescribeDefinitions(const vev::TVEVStoredTable& Table, TTableInfo& Info) {
  const vev::TVEVFieldDefs& Fields = Table.FieldDefs();
  for (int32_t I = 0; I < Fields.Count(); ++I) {
    const vev::TVEVFieldDef& Field = Fields.Item(I);
    Info.Fields.push_back(
        {Field.Name(), std::string(vev::GetDataTypeName(Field.DataType)), Field.Size, Table.IsRequired(I)});
  }
  const vev::TVEVIndexDefs& Indexes = Table.IndexDefs();
  for (int32_t I = 0; I < Indexes.Count(); ++I) {
    const vev::TVEVIndexDef& Index = Indexes.GetItem(I);
    TIndexInfo Described{Index.Name(), {}, Index.Unique != 0, Index.Primary != 0};
    for (const vev::TVEVIndexColumn& Column : Index.Columns)
      Described.Columns.push_back(
          {Column.FieldName, Column.Descending != 0, Column.CaseInsensitive != 0, Column.MaxIndexedSize});
    Info.Indexes.push_back(std::move(Described));
  }
}

// Definitions are read before counters. If the definitions throw, the counters are never read and
// Fields or Indexes may be partly filled. If only the counters throw, the definitions stay and
// RecordCount stays empty. In every case the message ends up in Error.
TTableInfo DescribeTable(vev::TVEVDiskPageManager& Manager, const vev::TVEVTableListEntry& Entry) {
  TTableInfo Info{Entry.Name, Entry.TableID, std::nullopt, {}, {}, {}};
  try {
    vev::TVEVStoredTable Table(Manager, Entry);
    DescribeDefinitions(Table, Info);
    Table.ReadCounters();
    Info.RecordCount = Table.RecordCount();
  } catch (const std::exception& Error) {
    Info.Error = Error.what();
  }
  return Info;
}

// One read lock covers the header, the system files and every table, so all entries come from the
// same state. Each table is described on its own, so one unreadable table does not stop the rest.
std::vector<TTableInfo> ReadTables(vev::TVEVDiskPageManager& Manager) {
  vev::TVEVDatabaseReadLock Lock(Manager);
  Manager.ReadHeader();
  vev::TVEVDatabaseSystemFiles Files(Manager);
  Files.OpenSystemFiles();
  std::vector<TTableInfo> Tables;
  for (const vev::TVEVTableListEntry& Entry : Files.TableList().Entries())
    Tables.push_back(DescribeTable(Manager, Entry));
  return Tables;
}

// The parts always come in this order: name, length, DESC, NO_CASE.
std::string ColumnText(const TIndexColumnInfo& Column) {
  // NAAM(10) DESC NO_CASE: the first 10 characters, descending, without regard to case.
  std::string Text = Column.Field;
  if (Column.MaxIndexedSize > 0) Text += "(" + std::to_string(Column.MaxIndexedSize) + ")";
  if (Column.Descending) Text += " DESC";
  if (Column.CaseInsensitive) Text += " NO_CASE";
  return Text;
}

void PrintText(const std::vector<TTableInfo>& Tables) {
  for (const TTableInfo& Table : Tables) {
    // "?" stands for a table whose counters could not be read.
    std::string Count = Table.RecordCount ? std::to_string(*Table.RecordCount) : "?";
    std::printf("%s  (TableID %d, %s records)\n", Table.Name.c_str(), Table.TableID, Count.c_str());
    if (!Table.Error.empty()) std::printf("  cannot be read: %s\n", Table.Error.c_str());
    for (const TFieldInfo& Field : Table.Fields) {
      // Text and byte types have a declared size, the others none.
      std::string Type = Field.Type + (Field.Size > 0 ? "(" + std::to_string(Field.Size) + ")" : "");
      if (Field.Required)
        std::printf("  field  %-20s %-16s required\n", Field.Name.c_str(), Type.c_str());
      else
        std::printf("  field  %-20s %s\n", Field.Name.c_str(), Type.c_str());
    }
    for (const TIndexInfo& Index : Table.Indexes) {
      std::string Columns;
      // The columns are joined with ", " in index order, e.g. "(NAAM(10) DESC, ID)".
      for (const TIndexColumnInfo& Column : Index.Columns) Columns += (Columns.empty() ? "" : ", ") + ColumnText(Column);
      std::printf("  index  %-20s (%s)%s%s\n", Index.Name.c_str(), Columns.c_str(), Index.Primary ? "  primary" : "",
                  Index.Unique ? "  unique" : "");
    }
  }
  // The total counts every table listed, including unreadable ones.
  std::printf("%zu table%s\n", Tables.size(), Tables.size() == 1 ? "" : "s");
}

void PrintJson(const std::vector<TTableInfo>& Tables) {
  nlohmann::ordered_json List = nlohmann::ordered_json::array();
  for (const TTableInfo& Table : Tables) {
    nlohmann::ordered_json J;
    J["Name"] = Table.Name;
    J["TableID"] = Table.TableID;
    // A default-constructed ordered_json is null, so a missing count appears as null instead of
    // leaving the key out.
    J["RecordCount"] = Table.RecordCount ? nlohmann::ordered_json(*Table.RecordCount) : nlohmann::ordered_json();
    nlohmann::ordered_json& Fields = J["Fields"] = nlohmann::ordered_json::array();
    for (const TFieldInfo& Field : Table.Fields)
      Fields.push_back({{"Name", Field.Name}, {"Type", Field.Type}, {"Size", Field.Size}, {"Required", Field.Required}});
    nlohmann::ordered_json& Indexes = J["Indexes"] = nlohmann::ordered_json::array();
    for (const TIndexInfo& Index : Table.Indexes) {
      nlohmann::ordered_json Columns = nlohmann::ordered_json::array();
      for (const TIndexColumnInfo& Column : Index.Columns)
        Columns.push_back({{"Field", Column.Field},
                           {"Descending", Column.Descending},
                           {"CaseInsensitive", Column.CaseInsensitive},
                           {"MaxIndexedSize", Column.MaxIndexedSize}});
      Indexes.push_back(
          {{"Name", Index.Name}, {"Columns", Columns}, {"Unique", Index.Unique}, {"Primary", Index.Primary}});
    }
    // The key appears only for unreadable tables, after the partial definitions.
    if (!Table.Error.empty()) J["Error"] = Table.Error;
    List.push_back(std::move(J));
  }
  nlohmann::ordered_json J;
  J["Tables"] = std::move(List);
  std::printf("%s\n", JsonLine(J).c_str());
}

struct TTablesOptions {
  std::string FileName;
  std::string Password;
  bool Json = false;
};

// The whole listing is printed before any error is reported, so the output is complete even when
// the command fails.
int RunTables(const TTablesOptions& Options) {
  vev::TVEVDiskPageManager Manager;
  OpenDatabaseForReading(Manager, Options.FileName, Options.Password);
  std::vector<TTableInfo> Tables = ReadTables(Manager);
  if (Options.Json)
    PrintJson(Tables);
  else
    PrintText(Tables);
  // Only the first unreadable table is named on stderr, and it alone decides the failure status.
  for (const TTableInfo& Table : Tables)
    if (!Table.Error.empty()) {
      std::fprintf(stderr, "vev tables: table '%s' cannot be read; run 'vev check' for the details\n",
                   Table.Name.c_str());
      return ExitFailure;
    }
  return ExitOk;
}

TVevRun SetupTables(CLI::App& Command) {
  auto Options = std::make_shared<TTablesOptions>();
  Command.add_option("FILE", Options->FileName, "the database file")->required();
  Command.add_option("--password", Options->Password, "the password of an encrypted file");
  Command.add_flag("--json", Options->Json, "print one JSON object");
  return [Options] { return RunTables(*Options); };
}

TVevCommandRegistrar Registrar({"tables", "list the tables of a database with their record counts, fields and indexes",
                                SetupTables});

}  // namespace
}  // namespace vevtool
