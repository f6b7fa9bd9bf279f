// vev import-dbf as a user runs it: vev dump prints the imported table as vev dbf prints the dBase table; refusals and failures leave the database as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/base/byte_coding.h"
#include "support/file_bytes.h"
#include "support/temp_file.h"
#include "support/tool_run.h"

namespace vev {
namespace {

using nlohmann::ordered_json;

using test::TToolResult;

class ImportDbfCommand : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Vev("create " + Db).ExitCode, 0); }

  static TToolResult Vev(const std::string& Args, const std::string& Program = VEV_TOOL_PATH) {
    return test::RunShell(Program + " " + Args);
  }

  // A copy of a fixture (and its memo file) in the test's folder under Copy
  // (default: its own name), changed by Change.
  std::string CopyOfFixture(const std::string& Name, const std::function<void(std::vector<uint8_t>&)>& Change = {},
                            std::string Copy = "") {
    if (Copy.empty()) Copy = Name;
    std::vector<uint8_t> Bytes = test::ReadBytes(test::DbaseFixture(Name + ".dbf"));
    if (Change) Change(Bytes);
    test::WriteBytes(Folder / (Copy + ".dbf"), Bytes);
    const auto Memo = test::DbaseFixture(Name + ".dbt");
    if (std::filesystem::exists(Memo)) test::WriteBytes(Folder / (Copy + ".dbt"), test::ReadBytes(Memo));
    return Folder.File(Copy + ".dbf");
  }

  test::TTempFolder Folder;
  std::string Db = Folder.File("data.vev");
};

// The engine keeps no empty text apart from null: vev dbf's "" is null here.
ordered_json WithoutEmptyTexts(ordered_json Records) {
  for (auto& Record : Records)
    for (auto& [Key, Value] : Record.items())
      if (Value.is_string() && Value.get<std::string>().empty()) Value = nullptr;
  return Records;
}

TEST_F(ImportDbfCommand, ImportedTablesReadBackAsVevDbfPrintsThem) {
  struct TCase {
    const char* Fixture;
    const char* Table;
    const char* What;
    std::function<void(std::vector<uint8_t>&)> Change;
  };
  const std::vector<TCase> Cases = {
      {"level7", "level7", "level 7 types, a deleted record, blank date, number and logical, memo, accents", {}},
      // The memo made a binary memo: its bytes are kept as they are.
      {"level7", "level7_binary", "B field", [](std::vector<uint8_t>& B) { B[68 + 8 * 48 + 32] = 'B'; }},
      {"db3_people", "db3_people", "dBase III: N with and without decimals, a deleted record, memos of several blocks", {}},
      // The wide N(24,15) made an F field; text in code page 437.
      {"level7_dos", "level7_dos", "F field, DOS text", [](std::vector<uint8_t>& B) { B[68 + 2 * 48 + 32] = 'F'; }},
      {"repeated_names", "repeated_names", "field names made distinct", {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Dbf = CopyOfFixture(C.Fixture, C.Change, C.Table);
    const TToolResult Import = Vev("import-dbf " + Db + " " + C.Table + " " + Dbf);
    ASSERT_EQ(Import.ExitCode, 0) << Import.Err;
    EXPECT_EQ(Import.Err, "");  // no progress bar when stderr is no terminal
    const TToolResult Printed = Vev("dbf --json " + Dbf);
    ASSERT_EQ(Printed.ExitCode, 0) << Printed.Err;
    const ordered_json Expected = WithoutEmptyTexts(ordered_json::parse(Printed.Out));
    EXPECT_EQ(Import.Out, std::to_string(Expected.size()) + " record" + (Expected.size() == 1 ? "" : "s") +
                              " copied from " + Dbf + " into table " + C.Table + "\n");
    const TToolResult Dumped = Vev("dump --json " + Db + " " + C.Table);
    ASSERT_EQ(Dumped.ExitCode, 0) << Dumped.Err;
    EXPECT_EQ(ordered_json::parse(Dumped.Out), Expected);
  }
  const TToolResult Tables = Vev("tables " + Db);
  EXPECT_NE(Tables.Out.find("  field  Bedrag               FLOAT\n  field  Teller               INTEGER\n"
                            "  field  Volgnummer           AUTOINC\n  field  Gewijzigd            DATETIME\n"
                            "  field  Datum                DATE\n  field  Actief               LOGICAL\n"
                            "  field  Notitie              MEMO\n"),
            std::string::npos)
      << Tables.Out;
  const TToolResult Checked = Vev("check " + Db);
  EXPECT_EQ(Checked.ExitCode, 0) << Checked.Out;
}

TEST_F(ImportDbfCommand, OnATerminalAProgressBarRunsAndMakesWayForTheClosingLine) {
  if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) to run the tool on a terminal";
  const std::string People = CopyOfFixture("db3_people");
  const TToolResult Run =
      Vev("-c '" + std::string(VEV_TOOL_PATH) + " import-dbf " + Db + " LEDEN " + People + "' -q /dev/null",
          "/usr/bin/script");
  ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
  EXPECT_NE(Run.Out.find("[########################################] 100%  3/3"), std::string::npos) << Run.Out;
  // What the terminal shows at the end: the progress line cleared, then the closing line.
  const std::string Closing = "3 records copied from " + People + " into table LEDEN\r\n";
  ASSERT_GE(Run.Out.size(), Closing.size());
  EXPECT_EQ(Run.Out.substr(Run.Out.rfind('\r', Run.Out.size() - Closing.size()) + 1), Closing) << Run.Out;
}

TEST_F(ImportDbfCommand, RefusalsAndFailuresLeaveNothingOfTheTable) {
  const std::string People = CopyOfFixture("db3_people");
  ASSERT_EQ(Vev("import-dbf " + Db + " LEDEN " + People).ExitCode, 0);
  const std::vector<uint8_t> Before = test::ReadBytes(Db);

  // A name in use (letter case does not matter) is refused before anything is written.
  TToolResult InUse = Vev("import-dbf " + Db + " leden " + People);
  EXPECT_EQ(InUse.ExitCode, 1);
  EXPECT_EQ(InUse.Err, "vev import-dbf: Table 'leden' exists already in database '" + Db +
                           "' - Native error: 40041\n");
  // A truncated table is refused while it is read, before the database is opened.
  const std::string Cut = CopyOfFixture("level7", [](std::vector<uint8_t>& B) { B.resize(B.size() - 40); });
  TToolResult Truncated = Vev("import-dbf " + Db + " CUT " + Cut);
  EXPECT_EQ(Truncated.ExitCode, 1);
  EXPECT_NE(Truncated.Err.find("Native error: 40002"), std::string::npos) << Truncated.Err;
  EXPECT_EQ(test::ReadBytes(Db), Before);

  // A damaged value in the last record is met half-way: the table goes again.
  const std::string Damaged = CopyOfFixture("db3_people", [](std::vector<uint8_t>& B) {
    const uint32_t Count = DecodeU32(&B[4]);
    const size_t LastRecord = DecodeU16(&B[8]) + size_t{Count - 1} * DecodeU16(&B[10]);
    std::memcpy(&B[LastRecord + 1 + 30 + 10], "  1x3", 5);  // after the flag, NAAM C(30) and BEDRAG N(10,2)
  });
  TToolResult Failed = Vev("import-dbf " + Db + " HALF " + Damaged);
  EXPECT_EQ(Failed.ExitCode, 1);
  EXPECT_NE(Failed.Err.find("Invalid number '  1x3' in field 'AANTAL' of record 4"), std::string::npos) << Failed.Err;
  EXPECT_EQ(Failed.Out, "");
  const TToolResult Tables = Vev("tables " + Db);
  EXPECT_EQ(Tables.Out.find("HALF"), std::string::npos) << Tables.Out;
  EXPECT_NE(Tables.Out.find("LEDEN  (TableID 1, 3 records)"), std::string::npos) << Tables.Out;
  EXPECT_EQ(Vev("check " + Db).ExitCode, 0);

  EXPECT_EQ(Vev("import-dbf " + Folder.File("missing.vev") + " T " + People).ExitCode, 1);
  EXPECT_EQ(Vev("import-dbf " + Db + " T").ExitCode, 2);
}

}  // namespace
}  // namespace vev
