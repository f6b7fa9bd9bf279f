// vev dbf: prints a dBase table as the legacy reader sees it, as CSV or JSON.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/legacy/dbase_file.h"
#include "engine/base/code_page.h"
#include "tools/vev/command.h"
#include "tools/vev/command_line.h"
#include "tools/vev/json_text.h"
#include "tools/vev/value_text.h"

namespace vevtool {
namespace {

using vev::TDbfFile;
using vev::TDbfValue;
using vev::TDbfValueKind;

struct TDbfOptions {
  std::string File;
  bool Csv = false;
  bool Json = false;
  std::string CodePage;  // empty: the table's own
};

// The value as output text; nothing for a value without one. Text is UTF-8;
// N and F numbers keep the digits stored in the file; binary memos are
// hexadecimal digits.
std::optional<std::string> ValueText(const TDbfFile& File, const TDbfValue& Value) {
  switch (Value.Kind) {
    case TDbfValueKind::Null: return std::nullopt;
    case TDbfValueKind::Text: return File.ToUtf8(Value.Text);
    case TDbfValueKind::Number:
      if (!Value.Text.empty()) return Value.Text;
      if (!std::isfinite(Value.Number)) return std::nullopt;
      return ShortestNumber(Value.Number);
    case TDbfValueKind::Boolean: return std::string(Value.Boolean ? "true" : "false");
    case TDbfValueKind::Date: return DateText(Value.Number, false);
    case TDbfValueKind::Timestamp: return DateText(Value.Number, true);
    case TDbfValueKind::Bytes: return HexText(Value.Text);
  }
  return std::nullopt;
}

std::string Csv(const TDbfFile& File) {
  std::string Out;
  const auto& Fields = File.Fields();
  for (size_t F = 0; F < Fields.size(); ++F) Out += (F ? "," : "") + CsvField(File.ToUtf8(Fields[F].Name));
  Out += "\r\n";
  for (uint32_t Record : File.LiveRecords()) {
    std::string Line;
    for (size_t F = 0; F < Fields.size(); ++F) {
      if (F) Line += ',';
      if (auto Text = ValueText(File, File.Value(Record, F))) Line += CsvField(*Text);
    }
    // An empty line is skipped by CSV readers: a record whose only field is
    // empty is written as an empty quoted field.
    if (Line.empty() && Fields.size() == 1) Line = "\"\"";
    Out += Line + "\r\n";
  }
  return Out;
}

// The field names as JSON keys, made distinct: a name that occurs again gets
// "_2", "_3", ... (the next suffix that no field has yet).
std::vector<std::string> DistinctKeys(const TDbfFile& File) {
  std::vector<std::string> Names;
  for (const auto& Field : File.Fields()) Names.push_back(File.ToUtf8(Field.Name));
  std::set<std::string> Taken(Names.begin(), Names.end());
  std::map<std::string, int> Seen;
  std::vector<std::string> Keys;
  for (const std::string& Name : Names) {
    std::string Key = Name;
    if (int Count = ++Seen[Name]; Count > 1) {
      while (Taken.count(Name + "_" + std::to_string(Count))) ++Count;
      Key = Name + "_" + std::to_string(Count);
      Taken.insert(Key);
    }
    Keys.push_back(JsonString(Key));
  }
  return Keys;
}

// One object per record on its own line. Numbers are written with their
// stored digits, which a JSON value of nlohmann-json cannot hold, so each
// record is put together here from JSON strings and number texts.
std::string Json(const TDbfFile& File) {
  const std::vector<std::string> Keys = DistinctKeys(File);
  std::string Out = "[";
  bool FirstRecord = true;
  for (uint32_t Record : File.LiveRecords()) {
    Out += FirstRecord ? "\n  {" : ",\n  {";
    FirstRecord = false;
    for (size_t F = 0; F < Keys.size(); ++F) {
      TDbfValue Value = File.Value(Record, F);
      std::optional<std::string> Text = ValueText(File, Value);
      Out += (F ? ", " : "") + Keys[F] + ": ";
      if (!Text) Out += "null";
      else if (Value.Kind == TDbfValueKind::Number || Value.Kind == TDbfValueKind::Boolean) Out += *Text;
      else Out += JsonString(*Text);
    }
    Out += "}";
  }
  return Out + (FirstRecord ? "]\n" : "\n]\n");
}

// A code page by number ("850") or name ("cp850", "utf-8", "iso-8859-2"). A
// number is passed on as it is, so that the reader names it when it is not available.
std::optional<int32_t> CodePageArgument(const std::string& Text) {
  if (auto Number = ParseInteger(Text, 1, INT32_MAX)) return static_cast<int32_t>(*Number);
  return vev::CodePageFromText(Text);
}

int RunDbf(const TDbfOptions& Options) {
  const int32_t CodePage = Options.CodePage.empty() ? 0 : *CodePageArgument(Options.CodePage);
  TDbfFile File(Options.File, CodePage);
  // The whole table is converted before anything is printed, so that a bad
  // value ends the command without half an output.
  std::string Out = Options.Json ? Json(File) : Csv(File);
  std::fwrite(Out.data(), 1, Out.size(), stdout);
  return std::fflush(stdout) == 0 ? ExitOk : ExitFailure;
}

TVevRun SetupDbf(CLI::App& Command) {
  auto Options = std::make_shared<TDbfOptions>();
  Command.add_option("FILE", Options->File, "the table file (.dbf); its memo file (.dbt) is found beside it")
      ->required()
      ->type_name("FILE.dbf");
  CLI::Option* Csv = Command.add_flag("--csv", Options->Csv, "print CSV with a header row (the default)");
  Command
      .add_flag("--json", Options->Json,
                "print a JSON array of one object per record, keyed by field name; a name that occurs again "
                "gets _2, _3, ... as its key")
      ->excludes(Csv);
  Command
      .add_option("--codepage", Options->CodePage,
                  "read the text in this code page, by number or name (437, cp850, 1250, 65001, utf-8, "
                  "iso-8859-2, ...) instead of the one the table names")
      ->check(CLI::Validator(
          [](std::string& Text) { return CodePageArgument(Text) ? std::string() : "invalid code page '" + Text + "'"; },
          ""))
      ->type_name("N|NAME");
  return [Options] { return RunDbf(*Options); };
}

TVevCommandRegistrar Reg({"dbf", "print a dBase table (text as UTF-8) as CSV or JSON", SetupDbf});

}  // namespace
}  // namespace vevtool
