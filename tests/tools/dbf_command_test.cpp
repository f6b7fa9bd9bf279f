// vev dbf: CSV and JSON output of dBase tables, usage errors and failures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/temp_file.h"

namespace vev {
namespace {

struct TToolResult {
  int ExitCode;
  std::string Out;
  std::string Err;
};

TToolResult RunDbf(const std::vector<std::string>& Args) {
  test::TTempFolder Folder;
  std::string Command = std::string("'") + VEV_TOOL_PATH + "' dbf";
  for (const std::string& A : Args) Command += " '" + A + "'";
  Command += " >'" + (Folder / "out").string() + "' 2>'" + (Folder / "err").string() + "'";
  int Status = std::system(Command.c_str());
  auto Text = [](const std::vector<uint8_t>& B) { return std::string(B.begin(), B.end()); };
  return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, Text(test::ReadBytes(Folder / "out")),
          Text(test::ReadBytes(Folder / "err"))};
}

std::string Fixture(const char* Name) { return test::DbaseFixture(Name).string(); }

TEST(DbfCommand, PrintsLevel7TableAsCsvAndJson) {
  TToolResult Csv = RunDbf({Fixture("level7.dbf")});
  EXPECT_EQ(Csv.ExitCode, 0) << Csv.Err;
  EXPECT_EQ(Csv.Out,
            "Omschrijving,Naarrekening,Bedrag,Teller,Volgnummer,Gewijzigd,Datum,Actief,Notitie\r\n"
            "Ontvangst caf\xc3\xa9,200,1234.5,-7,1,2009-07-01T13:45:30,2009-07-01,true,"
            "Notitie van niveau 7 \xe2\x80\x94 met streep\r\n"
            "Leeg,,-0.5,,3,,,,\r\n");
  TToolResult Json = RunDbf({"--json", Fixture("level7.dbf")});
  EXPECT_EQ(Json.ExitCode, 0) << Json.Err;
  EXPECT_EQ(Json.Out,
            "[\n"
            "  {\"Omschrijving\": \"Ontvangst caf\xc3\xa9\", \"Naarrekening\": 200, \"Bedrag\": 1234.5, \"Teller\": -7, "
            "\"Volgnummer\": 1, \"Gewijzigd\": \"2009-07-01T13:45:30\", \"Datum\": \"2009-07-01\", \"Actief\": true, "
            "\"Notitie\": \"Notitie van niveau 7 \xe2\x80\x94 met streep\"},\n"
            "  {\"Omschrijving\": \"Leeg\", \"Naarrekening\": null, \"Bedrag\": -0.5, \"Teller\": null, "
            "\"Volgnummer\": 3, \"Gewijzigd\": null, \"Datum\": null, \"Actief\": null, \"Notitie\": \"\"}\n"
            "]\n");
}

TEST(DbfCommand, QuotesCsvFieldsAndEscapesJsonStrings) {
  TToolResult Csv = RunDbf({Fixture("db3_people.dbf"), "--csv"});
  EXPECT_EQ(Csv.ExitCode, 0) << Csv.Err;
  EXPECT_NE(Csv.Out.find(",\"Eerste notitie\r\nmet twee regels: \xc3\xa9\xc3\xa9n\","), std::string::npos);
  EXPECT_NE(Csv.Out.find(",\"met \"\"aanhalingstekens\"\", komma\"\r\n"), std::string::npos);
  EXPECT_NE(Csv.Out.find("\r\n,,,,,,\r\n"), std::string::npos);  // the record without values
  EXPECT_EQ(Csv.Out.find("Weg"), std::string::npos);             // the deleted record

  TToolResult Json = RunDbf({Fixture("db4_memo.dbf"), "--json"});
  EXPECT_EQ(Json.ExitCode, 0) << Json.Err;
  EXPECT_NE(Json.Out.find("\"NOTITIE\": \"met \\u001A\\u001A erin"), std::string::npos) << Json.Out;
  EXPECT_NE(Json.Out.find("\"BEDRAG\": -121.25"), std::string::npos) << Json.Out;

  EXPECT_EQ(RunDbf({Fixture("quil3/tebetalen.dbf"), "--json"}).Out, "[]\n");
}

TEST(DbfCommand, ConvertsTheFilesCodePageOrTheOneGiven) {
  EXPECT_EQ(RunDbf({Fixture("db3_oem850.dbf")}).Out, "NAAM,PLAATS\r\nM\xc3\xbcller,K\xc3\xb6ln\r\nPe\xc3\xb1" "a,Se\xc3\xb1or\xc3\xado\r\n");
  EXPECT_NE(RunDbf({Fixture("db3_oem850.dbf"), "--codepage", "437"}).Out.find("M\xc3\xbcller"), std::string::npos);
  EXPECT_NE(RunDbf({Fixture("db3_oem850.dbf"), "--codepage", "1252"}).Out.find("M\xc2\x81ller"), std::string::npos);
}

TEST(DbfCommand, UsageErrorsAndFailures) {
  const std::vector<std::vector<std::string>> Usage = {
      {}, {"--csv", "--json", Fixture("level7.dbf")}, {Fixture("level7.dbf"), "--codepage", "abc"},
      {Fixture("level7.dbf"), "--codepage"}, {Fixture("level7.dbf"), "--xml"}, {"a.dbf", "b.dbf"}};
  for (const auto& Args : Usage) EXPECT_EQ(RunDbf(Args).ExitCode, 2) << (Args.empty() ? "" : Args.back());

  test::TTempFolder Folder;
  std::vector<uint8_t> Bytes = test::ReadBytes(Fixture("level7.dbf"));
  Bytes.resize(Bytes.size() - 40);
  test::WriteBytes(Folder / "kort.dbf", Bytes);
  for (const std::string& File : {(Folder / "kort.dbf").string(), (Folder / "geen.dbf").string()}) {
    TToolResult R = RunDbf({File});
    EXPECT_EQ(R.ExitCode, 1) << File;
    EXPECT_EQ(R.Out, "") << File;
    EXPECT_NE(R.Err.find("vev dbf: "), std::string::npos) << R.Err;
    EXPECT_NE(R.Err.find(File), std::string::npos) << R.Err;
  }
  TToolResult BadCodePage = RunDbf({Fixture("level7.dbf"), "--codepage", "12345"});
  EXPECT_EQ(BadCodePage.ExitCode, 1);
  EXPECT_NE(BadCodePage.Err.find("Code page 12345"), std::string::npos) << BadCodePage.Err;
}

}  // namespace
}  // namespace vev
