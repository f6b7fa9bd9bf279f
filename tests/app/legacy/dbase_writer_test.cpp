// The dBase III writer: a table read back by the project's reader, and the fields and values it refuses.
#include "app/legacy/dbase_writer.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/legacy/dbase_file.h"
#include "app/legacy/legacy_errors.h"
#include "support/error_code.h"
#include "support/temp_file.h"

namespace vev {
namespace {

using T = TDbfFieldType;

const std::vector<TDbfFieldDef> Fields = {{"NAAM", T::Character, 12}, {"BEDRAG", T::Numeric, 9, 2},
                                          {"NUMMER", T::Numeric, 4},  {"ACTIEF", T::Logical, 1},
                                          {"DATUM", T::Date, 8},      {"NOTITIE", T::Memo, 10}};
constexpr TDbfDate Updated{2024, 3, 9};

TEST(DbaseWriter, ATableReadsBackThroughTheReader) {
  test::TTempFolder Folder;
  const std::string LongMemo = std::string(700, 'x') + "\r\n\xe9\xe9n";  // spans two blocks
  TDbaseWriter Writer(Folder / "leden.dbf", Fields, Updated);
  Writer.Add({"Caf\xe9 Zo\xeb", "-12.50", "7", "T", "20240131", "kort"});
  // The second argument marks the record as deleted, so LiveRecords skips record 1 below.
  Writer.Add({"Weg", "1.00", "1", "F", "20000101", "weg"}, true);
  Writer.Add({"", "", "", "", "", ""});
  // "123456.78" has exactly 9 characters, the field's width. "18991230" is day 0 of the count, and
  // "?" stores a logical with no value.
  Writer.Add({"123456789012", "123456.78", "9999", "?", "18991230", LongMemo});
  // Finish completes the files before the reader opens them.
  Writer.Finish();
  EXPECT_EQ(Writer.RowCount(), 4u);

  const TDbfFile File(Folder / "leden.dbf");
  EXPECT_EQ(File.Header().Version, 0x83);
  EXPECT_EQ(File.CodePage(), 1252);
  ASSERT_EQ(File.Fields().size(), Fields.size());
  for (size_t Index = 0; Index < Fields.size(); ++Index) {
    EXPECT_EQ(File.Fields()[Index].Name, Fields[Index].Name);
    EXPECT_EQ(File.Fields()[Index].Type, Fields[Index].Type);
    EXPECT_EQ(File.Fields()[Index].Length, Fields[Index].Length);
    EXPECT_EQ(File.Fields()[Index].Decimals, Fields[Index].Decimals);
  }
  EXPECT_EQ(File.PhysicalRecordCount(), 4u);
  EXPECT_EQ(File.LiveRecords(), (std::vector<uint32_t>{0, 2, 3}));

  EXPECT_EQ(File.Value(0, 0).Text, "Caf\xe9 Zo\xeb");
  EXPECT_DOUBLE_EQ(File.Value(0, 1).Number, -12.5);
  EXPECT_DOUBLE_EQ(File.Value(0, 2).Number, 7);
  EXPECT_TRUE(File.Value(0, 3).Boolean);
  // 2024-01-31 lies 45322 days after 1899-12-30.
  EXPECT_DOUBLE_EQ(File.Value(0, 4).Number, 45322);  // 2024-01-31 as days since 1899-12-30
  EXPECT_EQ(File.Value(0, 5).Text, "kort");
  // Empty values are empty text, and fields without a value of every other type.
  EXPECT_EQ(File.Value(2, 0).Text, "");
  // Field 0 is text and gives empty text. Every other field of the blank record is null.
  for (size_t Field = 1; Field < Fields.size(); ++Field)
    EXPECT_TRUE(File.Value(2, Field).IsNull()) << Fields[Field].Name;
  EXPECT_EQ(File.Value(3, 0).Text, "123456789012");
  EXPECT_DOUBLE_EQ(File.Value(3, 1).Number, 123456.78);
  EXPECT_TRUE(File.Value(3, 3).IsNull());
  EXPECT_DOUBLE_EQ(File.Value(3, 4).Number, 0);
  EXPECT_EQ(File.Value(3, 5).Text, LongMemo);
}

TEST(DbaseWriter, RefusesFieldsAndValuesItCannotWrite) {
  test::TTempFolder Folder;
  struct TFieldCase {
    TDbfFieldDef Def;
    const char* Fragment;
  };
  const TFieldCase FieldCases[] = {
      {{"", T::Character, 10}, "1 to 10"},
      {{"OMSCHRIJVIN", T::Character, 10}, "1 to 10"},
      {{"NA AM", T::Character, 10}, "1 to 10"},
      {{"NAAM", T::Character, 0}, "1 to 254"},
      {{"BEDRAG", T::Numeric, 5, 5}, "fewer decimals"},
      {{"BEDRAG", T::Numeric, 21}, "1 to 20"},
      {{"DATUM", T::Date, 10}, "length of 8"},
      {{"NOTITIE", T::Memo, 4}, "length of 10"},
      {{"BLOB", T::Binary, 10}, "dBase III type"},
      {{"NAAM", T::Character, 10, 2}, "decimals"},
  };
  for (const TFieldCase& Case : FieldCases)
    test::ExpectError(legacy_error::BadWriterField, Case.Fragment,
                      [&] { TDbaseWriter(Folder / "bad.dbf", {Case.Def}, Updated); });
  test::ExpectError(legacy_error::BadWriterField, "date of last update", [&] {
    TDbaseWriter(Folder / "bad.dbf", Fields, TDbfDate{2024, 13, 1});
  });

  struct TValueCase {
    std::vector<std::string> Values;
    const char* Fragment;
  };
  const TValueCase ValueCases[] = {
      {{"1234567890123", "", "", "", "", ""}, "too long"},       {{"", "1,50", "", "", "", ""}, "not a number"},
      {{"", "1234567.50", "", "", "", ""}, "too long"},          {{"", "", "", "J", "", ""}, "not a logical"},
      {{"", "", "", "", "2024131", ""}, "not a date"},           {{"", "", "", "", "2024-1-31", ""}, "not a date"},
      {{"", "", "", "", "", "een \x1A in de tekst"}, "1A byte"}, {{"", "", ""}, "needs 6 values"},
  };
  // One writer receives every bad record. Each one is refused as a whole.
  TDbaseWriter Writer(Folder / "leden.dbf", Fields, Updated);
  for (const TValueCase& Case : ValueCases)
    test::ExpectError(legacy_error::BadWriterValue, Case.Fragment, [&] { Writer.Add(Case.Values); });
  // The refused records left nothing behind.
  Writer.Finish();
  // Reading the file back shows that no record was written for any refused value.
  EXPECT_EQ(TDbfFile(Folder / "leden.dbf").PhysicalRecordCount(), 0u);
  test::ExpectError(legacy_error::WriteFailed, "Cannot write",
                    [&] { TDbaseWriter(Folder / "no-such-folder" / "x.dbf", Fields, Updated); });
}

}  // namespace
}  // namespace vev
