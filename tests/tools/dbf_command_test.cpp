// vev dbf: CSV and JSON output of dBase tables, usage errors and failures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/tool_run.h"
#include "support/temp_file.h"

namespace vev {
namespace {

using test::TToolResult;

// The "dbf" subcommand goes in front of the arguments, and the tool at VEV_TOOL_PATH runs as a
// separate program whose exit code, output and errors come back.
TToolResult RunDbf(std::vector<std::string> Args) {
  Args.insert(Args.begin(), "dbf");
  return test::RunProgram(VEV_TOOL_PATH, Args);
}

// Returns the path of a named dBase fixture as a string, for use as a tool argument.
std::string Fixture(const char* Name) { return test::DbaseFixture(Name).string(); }

TEST(DbfCommand, PrintsLevel7TableAsCsvAndJson) {
  TToolResult Csv = RunDbf({Fixture("level7.dbf")});
  EXPECT_EQ(Csv.ExitCode, 0) << Csv.Err;
  // CSV is the default format, with a header row and CRLF line endings. A null field is an empty
  // value, so the second record ends in a run of commas.
  EXPECT_EQ(Csv.Out,
            "Omschrijving,Naarrekening,Bedrag,Teller,Volgnummer,Gewijzigd,Datum,Actief,Notitie\r\n"
            "Ontvangst caf\xc3\xa9,200,1234.5,-7,1,2009-07-01T13:45:30,2009-07-01,true,"
            "Notitie van niveau 7 \xe2\x80\x94 met streep\r\n"
            "Leeg,,-0.5,,3,,,,\r\n");
  TToolResult Json = RunDbf({"--json", Fixture("level7.dbf")});
  EXPECT_EQ(Json.ExitCode, 0) << Json.Err;
  // JSON has one object per record, with keys in field order. Nulls are null, numbers and booleans
  // are bare, and timestamps and dates are ISO strings.
  EXPECT_EQ(Json.Out,
            "[\n"
            "  {\"Omschrijving\": \"Ontvangst caf\xc3\xa9\", \"Naarrekening\": 200, \"Bedrag\": 1234.5, \"Teller\": -7, "
            "\"Volgnummer\": 1, \"Gewijzigd\": \"2009-07-01T13:45:30\", \"Datum\": \"2009-07-01\", \"Actief\": true, "
            "\"Notitie\": \"Notitie van niveau 7 \xe2\x80\x94 met streep\"},\n"
            "  {\"Omschrijving\": \"Leeg\", \"Naarrekening\": null, \"Bedrag\": -0.5, \"Teller\": null, "
            "\"Volgnummer\": 3, \"Gewijzigd\": null, \"Datum\": null, \"Actief\": null, \"Notitie\": null}\n"
            "]\n");
}

TEST(DbfCommand, QuotesCsvFieldsAndEscapesJsonStrings) {
  // The format option is also accepted after the file name.
  TToolResult Csv = RunDbf({Fixture("db3_people.dbf"), "--csv"});
  EXPECT_EQ(Csv.ExitCode, 0) << Csv.Err;
  // A value that holds a line break is quoted in CSV.
  EXPECT_NE(Csv.Out.find(",\"Eerste notitie\r\nmet twee regels: \xc3\xa9\xc3\xa9n\","), std::string::npos);
  // Embedded quotes are doubled, and a comma inside a quoted value does not split it.
  EXPECT_NE(Csv.Out.find(",\"met \"\"aanhalingstekens\"\", komma\"\r\n"), std::string::npos);
  EXPECT_NE(Csv.Out.find("\r\n,,,,,,\r\n"), std::string::npos);  // the record without values
  EXPECT_EQ(Csv.Out.find("Weg"), std::string::npos);             // the deleted record

  TToolResult Json = RunDbf({Fixture("db4_memo.dbf"), "--json"});
  EXPECT_EQ(Json.ExitCode, 0) << Json.Err;
  EXPECT_NE(Json.Out.find("\"NOTITIE\": \"met \\u001a\\u001a erin"), std::string::npos) << Json.Out;
  EXPECT_NE(Json.Out.find("\"BEDRAG\": -12.125E1"), std::string::npos) << Json.Out;  // the digits as stored

  // A table with no records prints an empty array.
  EXPECT_EQ(RunDbf({Fixture("quil3/tebetalen.dbf"), "--json"}).Out, "[]\n");
  // CSV readers skip empty lines: an empty value of a one-column table is quoted.
  EXPECT_EQ(RunDbf({Fixture("one_column.dbf")}).Out, "AANTAL\r\n1\r\n\"\"\r\n3\r\n");
}

// vev's JSON against the reading of an independent reader (python3-dbfread),
// stored beside each table: the same records, keys and values, numbers
// compared as doubles (vev keeps their stored digits).
TEST(DbfCommand, JsonAgreesWithAnIndependentReader) {
  const char* Tables[] = {"real/go-shp/point.dbf",         "real/go-shp/polygon.dbf",
                          "real/r-cran-sf/storms_xyz.dbf", "real/r-cran-sf/storms_xyz_feature.dbf",
                          "real/r-cran-spdata/eire.dbf",   "real/r-cran-rgdal/point.dbf",
                          "real/r-cran-rgdal/kiritimati_primary_roads.dbf", "real/r-cran-maptools/co45_d90.dbf",
                          "db3_people.dbf",                "db3_oem850.dbf",
                          "line_feed.dbf",                 "repeated_names.dbf",
                          "one_column.dbf"};
  for (const char* Table : Tables) {
    TToolResult Json = RunDbf({"--json", Fixture(Table)});
    ASSERT_EQ(Json.ExitCode, 0) << Table << ": " << Json.Err;
    std::string ExpectedFile = Fixture(Table);
    // The reference file sits beside the table, with the ".dbf" ending replaced by
    // ".dbfread.json".
    ExpectedFile.replace(ExpectedFile.size() - 4, 4, ".dbfread.json");
    const std::vector<uint8_t> Expected = test::ReadBytes(ExpectedFile);
    // An empty reference fails the test, so a table never passes against nothing.
    ASSERT_FALSE(Expected.empty()) << ExpectedFile;
    // ordered_json keeps key order, so the walk over both objects in step also checks that the
    // fields come in the same order.
    const auto Ours = nlohmann::ordered_json::parse(Json.Out);
    const auto Theirs = nlohmann::ordered_json::parse(Expected.begin(), Expected.end());
    ASSERT_EQ(Ours.size(), Theirs.size()) << Table;
    for (size_t R = 0; R < Ours.size(); ++R) {
      ASSERT_EQ(Ours[R].size(), Theirs[R].size()) << Table << " record " << R + 1;
      auto Other = Theirs[R].begin();
      for (auto Item = Ours[R].begin(); Item != Ours[R].end(); ++Item, ++Other) {
        EXPECT_EQ(Item.key(), Other.key()) << Table << " record " << R + 1;
        // Numbers are compared as doubles, so stored digits such as -12.125E1 match -121.25. Every
        // other value, nulls included, must match exactly.
        if (Item->is_number() && Other->is_number())
          EXPECT_EQ(Item->get<double>(), Other->get<double>()) << Table << " record " << R + 1 << " " << Item.key();
        else
          EXPECT_EQ(*Item, *Other) << Table << " record " << R + 1 << " " << Item.key();
      }
    }
  }
}

TEST(DbfCommand, ConvertsTheFilesCodePageOrTheOneGiven) {
  // Without the option, the file's own code page is used.
  EXPECT_EQ(RunDbf({Fixture("db3_oem850.dbf")}).Out, "NAAM,PLAATS\r\nM\xc3\xbcller,K\xc3\xb6ln\r\nPe\xc3\xb1" "a,Se\xc3\xb1or\xc3\xado\r\n");
  // A code page given on the command line overrides the file's own. Here 437 yields the same name
  // as the default, while 1252 yields a different one.
  EXPECT_NE(RunDbf({Fixture("db3_oem850.dbf"), "--codepage", "437"}).Out.find("M\xc3\xbcller"), std::string::npos);
  EXPECT_NE(RunDbf({Fixture("db3_oem850.dbf"), "--codepage", "1252"}).Out.find("M\xc2\x81ller"), std::string::npos);
  // By name too; a table that names Windows-1252 but holds Windows-1250 text.
  EXPECT_NE(RunDbf({Fixture("db3_oem850.dbf"), "--codepage", "cp850"}).Out.find("M\xc3\xbcller"), std::string::npos);
  EXPECT_NE(RunDbf({Fixture("real/r-cran-rgdal/point.dbf"), "--codepage=windows-1250"}).Out.find("St\xc5\x99\xc3\xadte\xc5\xbe"),
            std::string::npos);
  // Read as UTF-8, the same bytes still convert, and the unreadable byte in the name comes out as
  // a substitute.
  EXPECT_NE(RunDbf({Fixture("db3_oem850.dbf"), "--codepage", "utf-8"}).Out.find("M\xef\xbf\xbdller"), std::string::npos);
}

TEST(DbfCommand, UsageErrorsAndFailures) {
  const std::vector<std::vector<std::string>> Usage = {
      {}, {"--csv", "--json", Fixture("level7.dbf")}, {Fixture("level7.dbf"), "--codepage", "abc"},
      {Fixture("level7.dbf"), "--codepage"}, {Fixture("level7.dbf"), "--xml"}, {"a.dbf", "b.dbf"},
      {Fixture("level7.dbf"), "--codepage", "iso-8859-99"}};
  // Every usage error exits with 2: no arguments, both formats, a code page that is not a known
  // name or number, a missing option value, an unknown option and two files.
  for (const auto& Args : Usage) EXPECT_EQ(RunDbf(Args).ExitCode, 2) << (Args.empty() ? "" : Args.back());

  test::TTempFolder Folder;
  std::vector<uint8_t> Bytes = test::ReadBytes(Fixture("level7.dbf"));
  // Cutting off the last 40 bytes makes a file that cannot be read fully.
  Bytes.resize(Bytes.size() - 40);
  test::WriteBytes(Folder / "kort.dbf", Bytes);
  // A truncated file and a missing file both exit with 1 and no output, and the error names the
  // tool and the file.
  for (const std::string& File : {(Folder / "kort.dbf").string(), (Folder / "geen.dbf").string()}) {
    TToolResult R = RunDbf({File});
    EXPECT_EQ(R.ExitCode, 1) << File;
    EXPECT_EQ(R.Out, "") << File;
    EXPECT_NE(R.Err.find("vev dbf: "), std::string::npos) << R.Err;
    EXPECT_NE(R.Err.find(File), std::string::npos) << R.Err;
  }
  // A numeric code page that is unknown is a failure with exit code 1, not a usage error.
  TToolResult BadCodePage = RunDbf({Fixture("level7.dbf"), "--codepage", "12345"});
  EXPECT_EQ(BadCodePage.ExitCode, 1);
  EXPECT_NE(BadCodePage.Err.find("Code page 12345"), std::string::npos) << BadCodePage.Err;
  TToolResult Help = RunDbf({"--help"});
  EXPECT_EQ(Help.ExitCode, 0);
  // Help exits with 0 and goes to standard output, and it includes the suffix rule for repeated
  // field names.
  EXPECT_NE(Help.Out.find("_2, _3"), std::string::npos) << Help.Out;  // the rule for repeated field names
}

}  // namespace
}  // namespace vev
