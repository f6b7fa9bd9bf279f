// vev dbf: prints a dBase table as the legacy reader sees it, as CSV or JSON.
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/legacy/dbase_file.h"
#include "engine/base/format.h"
#include "tools/vev/command.h"
#include "tools/vev/json_text.h"

namespace vevtool {
namespace {

using vev::TDbfFile;
using vev::TDbfValue;
using vev::TDbfValueKind;

enum class TOutputFormat { Csv, Json };

struct TDbfOptions {
  std::string File;
  TOutputFormat Format = TOutputFormat::Csv;
  int32_t CodePage = 0;
};

// Days between 30 December 1899 and 1 January 1970.
constexpr int64_t UnixEpochDateTime = 25569;
constexpr int64_t MillisecondsPerDay = 86400000;

std::string PlainNumber(double Number) {
  char Buffer[400];
  auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Number, std::chars_format::fixed);
  return std::string(Buffer, Result.ptr);
}

// "YYYY-MM-DD" for a date, "YYYY-MM-DDTHH:MM:SS" for a timestamp.
std::string DateText(double DateTime, bool WithTime) {
  int64_t Days = static_cast<int64_t>(std::floor(DateTime));
  int64_t Milliseconds = std::llround((DateTime - static_cast<double>(Days)) * MillisecondsPerDay);
  if (Milliseconds >= MillisecondsPerDay) {
    ++Days;
    Milliseconds -= MillisecondsPerDay;
  }
  std::chrono::year_month_day Date{std::chrono::sys_days(std::chrono::days(Days - UnixEpochDateTime))};
  std::string Text = vev::FormatText("%.4d-%.2d-%.2d", {static_cast<int32_t>(Date.year()),
                                                        static_cast<uint32_t>(Date.month()),
                                                        static_cast<uint32_t>(Date.day())});
  if (!WithTime) return Text;
  const int64_t Seconds = Milliseconds / 1000;
  return Text + vev::FormatText("T%.2d:%.2d:%.2d", {Seconds / 3600, Seconds / 60 % 60, Seconds % 60});
}

// The value as output text; nothing for a value without one. Text is UTF-8.
std::optional<std::string> ValueText(const TDbfFile& File, const TDbfValue& Value) {
  switch (Value.Kind) {
    case TDbfValueKind::Null: return std::nullopt;
    case TDbfValueKind::Text: return File.ToUtf8(Value.Text);
    case TDbfValueKind::Number:
      if (!std::isfinite(Value.Number)) return std::nullopt;
      return PlainNumber(Value.Number);
    case TDbfValueKind::Boolean: return std::string(Value.Boolean ? "true" : "false");
    case TDbfValueKind::Date: return DateText(Value.Number, false);
    case TDbfValueKind::Timestamp: return DateText(Value.Number, true);
  }
  return std::nullopt;
}

std::string CsvField(const std::string& Text) {
  if (Text.find_first_of(",\"\r\n") == std::string::npos) return Text;
  std::string Quoted = "\"";
  for (char C : Text) {
    if (C == '"') Quoted += '"';
    Quoted += C;
  }
  return Quoted + "\"";
}

std::string Csv(const TDbfFile& File) {
  std::string Out;
  const auto& Fields = File.Fields();
  for (size_t F = 0; F < Fields.size(); ++F) Out += (F ? "," : "") + CsvField(File.ToUtf8(Fields[F].Name));
  Out += "\r\n";
  for (uint32_t Record : File.LiveRecords()) {
    for (size_t F = 0; F < Fields.size(); ++F) {
      if (F) Out += ',';
      if (auto Text = ValueText(File, File.Value(Record, F))) Out += CsvField(*Text);
    }
    Out += "\r\n";
  }
  return Out;
}

std::string Json(const TDbfFile& File) {
  const auto& Fields = File.Fields();
  std::vector<std::string> Keys;
  for (const auto& Field : Fields) Keys.push_back(JsonString(File.ToUtf8(Field.Name)));
  std::string Out = "[";
  bool FirstRecord = true;
  for (uint32_t Record : File.LiveRecords()) {
    Out += FirstRecord ? "\n  {" : ",\n  {";
    FirstRecord = false;
    for (size_t F = 0; F < Fields.size(); ++F) {
      TDbfValue Value = File.Value(Record, F);
      std::optional<std::string> Text = ValueText(File, Value);
      Out += (F ? ", " : "") + Keys[F] + ": ";
      if (!Text) Out += "null";
      else if (Value.Kind == TDbfValueKind::Text || Value.Kind == TDbfValueKind::Date ||
               Value.Kind == TDbfValueKind::Timestamp)
        Out += JsonString(*Text);
      else Out += *Text;
    }
    Out += "}";
  }
  return Out + (FirstRecord ? "]\n" : "\n]\n");
}

std::optional<int32_t> ParseCodePage(const std::string& Text) {
  int32_t Value = 0;
  auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Error != std::errc() || End != Text.data() + Text.size() || Value <= 0) return std::nullopt;
  return Value;
}

int RunDbf(const std::vector<std::string>& Args) {
  TDbfOptions Options;
  bool FormatGiven = false;
  for (size_t I = 0; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    if (A == "--csv" || A == "--json") {
      TOutputFormat Wanted = A == "--csv" ? TOutputFormat::Csv : TOutputFormat::Json;
      if (FormatGiven && Wanted != Options.Format) return UsageError("dbf: give either --csv or --json");
      Options.Format = Wanted;
      FormatGiven = true;
    } else if (A == "--codepage") {
      if (I + 1 >= Args.size()) return UsageError("dbf: --codepage needs a number");
      std::optional<int32_t> CodePage = ParseCodePage(Args[++I]);
      if (!CodePage) return UsageError("dbf: invalid code page '" + Args[I] + "'");
      Options.CodePage = *CodePage;
    } else if (A.starts_with("--")) {
      return UsageError("dbf: unknown option '" + A + "'");
    } else if (Options.File.empty()) {
      Options.File = A;
    } else {
      return UsageError("dbf: more than one file given");
    }
  }
  if (Options.File.empty()) return UsageError("dbf: no table file given");
  TDbfFile File(Options.File, Options.CodePage);
  // The whole table is converted before anything is printed, so that a bad
  // value ends the command without half an output.
  std::string Out = Options.Format == TOutputFormat::Csv ? Csv(File) : Json(File);
  std::fwrite(Out.data(), 1, Out.size(), stdout);
  return std::fflush(stdout) == 0 ? ExitOk : ExitFailure;
}

TVevCommandRegistrar Reg({"dbf", "dbf FILE.dbf [--csv|--json] [--codepage N]",
                          "print a dBase table (text as UTF-8) as CSV or JSON", RunDbf});

}  // namespace
}  // namespace vevtool
