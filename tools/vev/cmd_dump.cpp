// vev dump: prints the records of one table of a database file, read through the table component, as CSV or JSON.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/code_page.h"
#include "engine/components/vev_database.h"
#include "engine/components/vev_table.h"
#include "tools/vev/command.h"
#include "tools/vev/json_text.h"
#include "tools/vev/tool_database.h"
#include "tools/vev/value_text.h"

namespace vevtool {
namespace {

using vev::TFieldType;

struct TDumpOptions {
  std::string File;
  std::string Table;
  bool Csv = false;
  bool Json = false;
  std::string Index;
  std::string Password;
};

// The database name the command gives its database component.
constexpr const char* DumpDatabaseName = "vevdump";

bool IsIntegerField(TFieldType Type) {
  return Type == TFieldType::ftSmallint || Type == TFieldType::ftInteger || Type == TFieldType::ftWord ||
         Type == TFieldType::ftAutoInc || Type == TFieldType::ftLargeint;
}

bool IsNumberField(TFieldType Type) {
  return IsIntegerField(Type) || Type == TFieldType::ftFloat || Type == TFieldType::ftCurrency ||
         Type == TFieldType::ftBCD || Type == TFieldType::ftFMTBcd || Type == TFieldType::ftBoolean;
}

// The field's value of the current record as output text (UTF-8); nothing
// for a field without a value.
std::optional<std::string> FieldText(const vev::TField& Field) {
  if (Field.IsNull()) return std::nullopt;
  const TFieldType Type = Field.DataType();
  vev::TVEVVariant Value;
  switch (Type) {
    case TFieldType::ftBoolean: return std::string(Field.AsBoolean() ? "true" : "false");
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd: return ShortestNumber(Field.AsFloat());
    case TFieldType::ftDate: return DateText(Field.AsDateTime(), false);
    case TFieldType::ftTime: return TimeText(Field.AsDateTime());
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: return DateText(Field.AsDateTime(), true);
    case TFieldType::ftWideString:
      Field.GetValue(Value);
      return vev::Utf16ToUtf8(Value.AsWideString());
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes: {
      if (Field.IsBlob()) return HexText(Field.AsString());
      std::string Bytes(static_cast<size_t>(Field.DataSize()), '\0');
      Field.GetData(Bytes.data());
      return HexText(Bytes);
    }
    default:
      if (IsIntegerField(Type)) {
        Field.GetValue(Value);
        return std::to_string(Value.AsLargeInt());
      }
      return vev::Win1252ToUtf8(Field.AsString());
  }
}

std::string Csv(vev::TVEVTable& Table) {
  std::string Out;
  for (int32_t F = 0; F < Table.FieldCount(); ++F)
    Out += (F ? "," : "") + CsvField(vev::Win1252ToUtf8(Table.Fields(F).FieldName()));
  Out += "\r\n";
  for (Table.First(); !Table.Eof(); Table.Next()) {
    std::string Line;
    for (int32_t F = 0; F < Table.FieldCount(); ++F) {
      if (F) Line += ',';
      if (auto Text = FieldText(Table.Fields(F))) Line += CsvField(*Text);
    }
    // An empty line is skipped by CSV readers: a record whose only field is
    // empty is written as an empty quoted field.
    if (Line.empty() && Table.FieldCount() == 1) Line = "\"\"";
    Out += Line + "\r\n";
  }
  return Out;
}

// One object per record on its own line, keyed by field name (names of one
// table differ, letter case aside).
std::string Json(vev::TVEVTable& Table) {
  std::vector<std::string> Keys;
  for (int32_t F = 0; F < Table.FieldCount(); ++F) Keys.push_back(JsonString(vev::Win1252ToUtf8(Table.Fields(F).FieldName())));
  std::string Out = "[";
  bool FirstRecord = true;
  for (Table.First(); !Table.Eof(); Table.Next()) {
    Out += FirstRecord ? "\n  {" : ",\n  {";
    FirstRecord = false;
    for (size_t F = 0; F < Keys.size(); ++F) {
      const vev::TField& Field = Table.Fields(static_cast<int32_t>(F));
      std::optional<std::string> Text = FieldText(Field);
      Out += (F ? ", " : "") + Keys[F] + ": ";
      if (!Text)
        Out += "null";
      else if (IsNumberField(Field.DataType()))
        Out += *Text;
      else
        Out += JsonString(*Text);
    }
    Out += "}";
  }
  return Out + (FirstRecord ? "]\n" : "\n]\n");
}

int RunDump(const TDumpOptions& Options) {
  vev::TVEVDatabase Database;
  ConnectToolDatabase(Database, DumpDatabaseName, Options.File, Options.Password, true);
  std::string Out;
  {
    vev::TVEVTable Table;
    Table.SetDatabaseName(DumpDatabaseName);
    Table.SetTableName(Options.Table);
    Table.SetReadOnly(true);
    if (!Options.Index.empty()) Table.SetIndexName(Options.Index);
    Table.Open();
    // The whole table is converted before anything is printed, so that an
    // error ends the command without half an output.
    Out = Options.Json ? Json(Table) : Csv(Table);
    Table.Close();
  }
  Database.SetConnected(false);
  std::fwrite(Out.data(), 1, Out.size(), stdout);
  return std::fflush(stdout) == 0 ? ExitOk : ExitFailure;
}

TVevRun SetupDump(CLI::App& Command) {
  auto Options = std::make_shared<TDumpOptions>();
  Command.add_option("FILE", Options->File, "the database file")->required();
  Command.add_option("TABLE", Options->Table, "the table to print")->required();
  CLI::Option* Csv = Command.add_flag("--csv", Options->Csv, "print CSV with a header row (the default)");
  Command.add_flag("--json", Options->Json, "print a JSON array of one object per record, keyed by field name")
      ->excludes(Csv);
  Command.add_option("--index", Options->Index, "print the records in the order of this index")->type_name("NAME");
  Command.add_option("--password", Options->Password, "the password of an encrypted file");
  return [Options] { return RunDump(*Options); };
}

TVevCommandRegistrar Registrar({"dump", "print the records of a table as CSV or JSON", SetupDump});

}  // namespace
}  // namespace vevtool
