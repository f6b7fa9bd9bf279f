// The dBase reader against the generated fixtures, exact header bytes and malformed files.
#include "app/legacy/dbase_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/legacy/legacy_errors.h"
#include "app/legacy/legacy_test_support.h"
#include "engine/base/byte_coding.h"
#include "engine/base/code_page.h"
#include "engine/base/vev_exception.h"
#include "support/error_code.h"

namespace vev {
namespace {

using test::DbaseFixture;
using test::ReadBytes;

// 2001-02-03, 1999-12-31, 2010-03-15 and 2009-07-01 as days since 1899-12-30.
constexpr double Day20010203 = 36925, Day19991231 = 36525, Day20100315 = 40252, Day20090701 = 39995;

// This is a linear search by exact name. A missing name records a failure and returns field 0, so
// the test goes on instead of stopping.
size_t FieldIndex(const TDbfFile& File, std::string_view Name) {
  for (size_t I = 0; I < File.Fields().size(); ++I)
    if (File.Fields()[I].Name == Name) return I;
  ADD_FAILURE() << "no field " << Name;
  return 0;
}

// This reads a value by field name. It only works for names that occur in the file.
TDbfValue ValueOf(const TDbfFile& File, uint32_t Record, std::string_view Name) {
  return File.Value(Record, FieldIndex(File, Name));
}

void ExpectText(const TDbfValue& V, const std::string& Text) {
  EXPECT_EQ(V.Kind, TDbfValueKind::Text);
  EXPECT_EQ(V.Text, Text);
}

// Dates and timestamps also carry their day count in Number, so the same helper checks them when
// given their kind.
void ExpectNumber(const TDbfValue& V, double Number, TDbfValueKind Kind = TDbfValueKind::Number) {
  EXPECT_EQ(V.Kind, Kind);
  EXPECT_DOUBLE_EQ(V.Number, Number);
}

TEST(DbaseFile, ReadsDBase3TableWithMemosFromPythonDbf) {
  TDbfFile File(DbaseFixture("db3_people.dbf"));
  EXPECT_EQ(File.Header().Version, 0x83);
  EXPECT_EQ(File.Header().Level, TDbfLevel::DBase3);
  EXPECT_EQ(File.CodePage(), 1252);
  // PhysicalRecordCount includes deleted records, while LiveRecords leaves them out. Here record 2
  // is marked deleted.
  EXPECT_EQ(File.PhysicalRecordCount(), 4u);
  EXPECT_EQ(File.LiveRecords(), (std::vector<uint32_t>{0, 1, 3}));

  // Text is returned as the raw bytes stored in the file's code page. It is not converted.
  ExpectText(ValueOf(File, 0, "NAAM"), "Caf\xe9 \xcblla");
  ExpectNumber(ValueOf(File, 0, "BEDRAG"), 1234.5);
  ExpectNumber(ValueOf(File, 0, "AANTAL"), 3);
  // Dates come back as a day count, kind Date, using the day numbers defined above.
  ExpectNumber(ValueOf(File, 0, "DATUM"), Day20010203, TDbfValueKind::Date);
  EXPECT_TRUE(ValueOf(File, 0, "ACTIEF").Boolean);
  ExpectText(ValueOf(File, 0, "NOTITIE"), "Eerste notitie\r\nmet twee regels: \xe9\xe9n");
  ExpectText(ValueOf(File, 0, "OMSCHRIJVI"), "Omschrijving met trema: \xeb");

  // Blank text is empty text; blank numbers and dates and '?' logicals have no value.
  ExpectText(ValueOf(File, 1, "NAAM"), "");
  // Record 1 is blank in every field. The text fields give empty text and the other fields give
  // null.
  for (const char* Name : {"BEDRAG", "AANTAL", "DATUM", "ACTIEF"}) EXPECT_TRUE(ValueOf(File, 1, Name).IsNull()) << Name;
  ExpectText(ValueOf(File, 1, "NOTITIE"), "");

  ExpectNumber(ValueOf(File, 3, "BEDRAG"), -0.25);
  ExpectNumber(ValueOf(File, 3, "DATUM"), Day19991231, TDbfValueKind::Date);
  // A stored false is a real Boolean value, not null, unlike the '?' in record 1.
  EXPECT_EQ(ValueOf(File, 3, "ACTIEF").Kind, TDbfValueKind::Boolean);
  EXPECT_FALSE(ValueOf(File, 3, "ACTIEF").Boolean);
  std::string LongMemo;  // spans several 512-byte blocks
  // FormatText with %.3d writes the line numbers 000 to 029. Thirty lines of this length are well
  // over 512 bytes, so reading the memo must carry on across block boundaries.
  for (int I = 0; I < 30; ++I) LongMemo += FormatText("Regel %.3d van een lange notitie met \xe9 en \xfc.\r\n", {I});
  ExpectText(ValueOf(File, 3, "NOTITIE"), LongMemo);
}

TEST(DbaseFile, DecodesTheLanguageDriverCodePageOrAnOverride) {
  TDbfFile Oem(DbaseFixture("db3_oem850.dbf"));
  // The code page comes from the header's language driver byte.
  EXPECT_EQ(Oem.CodePage(), 850);
  TDbfValue Name = ValueOf(Oem, 0, "NAAM");
  EXPECT_EQ(Name.Text, "M\x81ller");  // stored in code page 850
  // ToWin1252 and ToUtf8 convert raw text from the file's code page, so the same stored bytes give
  // different output in each encoding.
  EXPECT_EQ(Oem.ToWin1252(Name.Text), "M\xfcller");
  EXPECT_EQ(Oem.ToUtf8(ValueOf(Oem, 1, "PLAATS").Text), "Se\xc3\xb1or\xc3\xado");

  // An explicit code page takes precedence over the language driver, so the same stored bytes are
  // decoded as code page 1252.
  TDbfFile Forced(DbaseFixture("db3_oem850.dbf"), 1252);
  EXPECT_EQ(Forced.ToUtf8(ValueOf(Forced, 0, "NAAM").Text), "M\xc2\x81ller");
  // An unknown code page is refused when the file is constructed. An empty message part means any
  // message is accepted.
  test::ExpectError(legacy_error::BadCodePage, "", [] { TDbfFile Bad(DbaseFixture("db3_oem850.dbf"), 99999); });
}

TEST(DbaseFile, EveryMappedLanguageDriverHasAConverter) {
  // Every byte from 0 to 255 is tried. Whatever code page the mapping gives, the converter must
  // accept bytes from the upper half without throwing.
  for (int Id = 0; Id < 256; ++Id) {
    int32_t CodePage = CodePageOfLanguageDriver(static_cast<uint8_t>(Id));
    EXPECT_NO_THROW(DecodeCodePage(CodePage, "A\x80\xe9\xff")) << "driver " << Id << " code page " << CodePage;
  }
  // These are chosen driver bytes with their expected code pages. For example, 0x00 gives 1252,
  // and 0x64 gives 852, as the exact header test further down also relies on.
  const std::pair<uint8_t, int32_t> Drivers[] = {{0x01, 437},  {0x64, 852},  {0xC8, 1250}, {0x00, 1252}, {0x04, 10000},
                                                 {0x13, 932},  {0x4D, 936},  {0x4E, 949},  {0x4F, 950},  {0x50, 874},
                                                 {0x7B, 932},  {0x7C, 874},  {0x97, 10029}, {0x68, 1252}};
  for (const auto& [Id, CodePage] : Drivers) EXPECT_EQ(CodePageOfLanguageDriver(Id), CodePage) << int{Id};
  // Language driver names are matched too. Names with an unlisted number, a short name, a
  // different prefix or an empty name all give 0.
  const std::pair<const char*, int32_t> Names[] = {{"DB437US0", 437}, {"DB850DE0", 850}, {"DB852PO0", 852},
                                                   {"DBWINWE0", 1252}, {"DBWINUS0", 1252}, {"DB999XX0", 0},
                                                   {"DB43", 0},        {"BLLT1DA0", 0},    {"", 0}};
  for (const auto& [Name, CodePage] : Names) EXPECT_EQ(CodePageOfLanguageDriverName(Name), CodePage) << Name;
}

TEST(DbaseFile, ReadsDBase4MemosWithTheirOwnBlockSize) {
  TDbfFile File(DbaseFixture("db4_memo.dbf"));
  EXPECT_EQ(File.Header().Level, TDbfLevel::DBase4);
  // A dBase IV memo file has its own block size, which is 64 here (checked later in
  // DamagedDBase4MemoBlocksAreRefused).
  EXPECT_TRUE(File.Header().UsesDBase4Memos());
  EXPECT_EQ(File.LiveRecords(), (std::vector<uint32_t>{0, 2, 3}));
  ExpectText(ValueOf(File, 0, "NAAM"), "\xc9\xe9n");
  ExpectNumber(ValueOf(File, 0, "BEDRAG"), -121.25);  // F field with an exponent
  // Text keeps the digits exactly as stored, while Number holds the value with the exponent
  // applied: -12.125 × 10 = -121.25.
  EXPECT_EQ(ValueOf(File, 0, "BEDRAG").Text, "-12.125E1");
  ExpectNumber(ValueOf(File, 0, "DATUM"), Day20100315, TDbfValueKind::Date);
  ExpectText(ValueOf(File, 0, "NOTITIE"), "Notitie \xe9\xe9n");
  EXPECT_TRUE(ValueOf(File, 1, "NOTITIE").IsNull());  // blank block number
  // The memo's length is read from its block header, so 1A bytes inside it are kept as text. In a
  // dBase III memo a 1A byte ends the text.
  std::string Counted = std::string("met \x1a\x1a erin en ");  // 1A bytes are text in a counted memo
  for (int I = 0; I < 40; ++I) Counted += "lang ";
  ExpectText(ValueOf(File, 2, "NOTITIE"), Counted);
  EXPECT_TRUE(ValueOf(File, 3, "BEDRAG").IsNull());  // all '*'
  EXPECT_TRUE(ValueOf(File, 3, "DATUM").IsNull());   // 00000000
  EXPECT_TRUE(ValueOf(File, 3, "NOTITIE").IsNull());  // block 0, the memo file's header
}

TEST(DbaseFile, ReadsLevel7TypesAndLongNames) {
  TDbfFile File(DbaseFixture("level7.dbf"));
  EXPECT_EQ(File.Header().Level, TDbfLevel::DBase7);
  // Level 7 names may be longer than 10 characters, as "Omschrijving" is here.
  EXPECT_EQ(File.Fields()[0].Name, "Omschrijving");
  EXPECT_EQ(File.LiveRecords(), (std::vector<uint32_t>{0, 2}));
  ExpectText(ValueOf(File, 0, "Omschrijving"), "Ontvangst caf\xe9");
  ExpectNumber(ValueOf(File, 0, "Naarrekening"), 200);
  ExpectNumber(ValueOf(File, 0, "Bedrag"), 1234.5);
  ExpectNumber(ValueOf(File, 0, "Teller"), -7);
  ExpectNumber(ValueOf(File, 0, "Volgnummer"), 1);
  // A timestamp is the day count plus the fraction of the day: 13:45:30 is 49530 s, and 49530 /
  // 86400 ≈ 0.5733.
  ExpectNumber(ValueOf(File, 0, "Gewijzigd"), Day20090701 + (13 * 3600 + 45 * 60 + 30) / 86400.0,
               TDbfValueKind::Timestamp);
  ExpectNumber(ValueOf(File, 0, "Datum"), Day20090701, TDbfValueKind::Date);
  ExpectText(ValueOf(File, 0, "Notitie"), "Notitie van niveau 7 \x97 met streep");
  // Record 2 has no value in these level 7 fields. Its Bedrag still has a value.
  for (const char* Name : {"Naarrekening", "Teller", "Gewijzigd", "Datum", "Actief"})
    EXPECT_TRUE(ValueOf(File, 2, Name).IsNull()) << Name;
  ExpectNumber(ValueOf(File, 2, "Bedrag"), -0.5);
}

TEST(DbaseFile, ReadsLevel7DoublesAndTheDigitsOfNumbersAsStored) {
  TDbfFile File(DbaseFixture("level7_dos.dbf"));  // language driver byte 0, name "DB437US0"
  EXPECT_EQ(File.CodePage(), 437);
  EXPECT_EQ(File.ToUtf8(ValueOf(File, 0, "Naam").Text), "Micro \xc2\xb5 caf\xc3\xa9");
  struct TCase {
    uint32_t Record;
    const char* Field;
    TDbfValueKind Kind;
    double Number;
    const char* Digits;  // the text of an N field
  };
  // For N fields, Text is the stored number written in a normal form. A leading point gets a 0
  // ("-.5" becomes "-0.5"), and a plus sign and leading zeros are dropped while trailing decimals
  // are kept ("+007.50" becomes "7.50"). Binary doubles have no digits, so their Text stays empty.
  const TCase Cases[] = {
      {0, "Bedrag", TDbfValueKind::Number, 283.2, ""},  // stored C0 71 B3 33 33 33 33 33
      {1, "Bedrag", TDbfValueKind::Number, -283.2, ""},
      {2, "Bedrag", TDbfValueKind::Null, 0, ""},  // eight zero bytes
      {3, "Bedrag", TDbfValueKind::Number, 0, ""},
      {0, "Getal", TDbfValueKind::Number, 423390.976541858981363, "423390.976541858981363"},
      {1, "Getal", TDbfValueKind::Number, -0.5, "-0.5"},  // stored "-.5"
      {2, "Getal", TDbfValueKind::Number, 12, "12"},      // padded with NULs
      {3, "Getal", TDbfValueKind::Number, 7.5, "7.50"},   // stored "+007.50"
  };
  for (const TCase& C : Cases) {
    TDbfValue V = ValueOf(File, C.Record, C.Field);
    EXPECT_EQ(V.Kind, C.Kind) << C.Field << " " << C.Record;
    // The doubles are compared exactly, so parsing the digits must give the same double as the
    // literal written in the case.
    EXPECT_EQ(V.Number, C.Number) << C.Field << " " << C.Record;
    EXPECT_EQ(V.Text, C.Digits) << C.Field << " " << C.Record;
  }
}

TEST(DbaseFile, ReadsTablesWithoutFieldsAndFieldListsEndedByALineFeed) {
  // A table may have no fields at all and still count its records.
  TDbfFile Empty(DbaseFixture("real/r-cran-sf/storms_xyz.dbf"));
  EXPECT_TRUE(Empty.Fields().empty());
  EXPECT_EQ(Empty.LiveRecords().size(), 71u);
  // The field list of this file ends with a line feed instead of the usual 0D byte.
  TDbfFile LineFeed(DbaseFixture("line_feed.dbf"));
  ASSERT_EQ(LineFeed.Fields().size(), 2u);
  ExpectText(ValueOf(LineFeed, 1, "NAAM"), "Twee");
  ExpectNumber(ValueOf(LineFeed, 1, "AANTAL"), 2);
}

TEST(DbaseHeader, DecodesEveryFieldOfExactLevel3Bytes) {
  std::vector<uint8_t> Bytes = {
      0x03, 99, 12, 31, 2, 0, 0, 0, 65, 0, 6, 0, 0, 0, 0, 0,  // version, 1999-12-31, 2 records, 65, 6
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x64, 0, 0,       // language driver 0x64
      'B', 'E', 'D', 'R', 'A', 'G', 0, 0, 0, 0, 0, 'N', 0, 0, 0, 0, 5, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0x0D};
  ASSERT_EQ(Bytes.size(), 65u);
  // Each record begins with its deletion flag. A space means live and '*' means deleted, so only
  // record 0 is live.
  for (const char* Record : {" 12.50", "*-0.75"}) Bytes.insert(Bytes.end(), Record, Record + 6);
  TDbfHeader Header = DecodeDbfHeader(Bytes, Bytes.size(), "exact.dbf");
  EXPECT_EQ(Header.Version, 0x03);
  // The stored year byte is 99, and it is read as 1900 + 99.
  EXPECT_EQ(Header.UpdateYear, 1999);
  EXPECT_EQ(Header.UpdateMonth, 12);
  EXPECT_EQ(Header.UpdateDay, 31);
  EXPECT_EQ(Header.RecordCount, 2u);
  EXPECT_EQ(Header.HeaderLength, 65);
  EXPECT_EQ(Header.RecordLength, 6);
  EXPECT_EQ(Header.LanguageDriver, 0x64);
  ASSERT_EQ(Header.Fields.size(), 1u);
  EXPECT_EQ(Header.Fields[0].Name, "BEDRAG");
  EXPECT_EQ(Header.Fields[0].Type, TDbfFieldType::Numeric);
  EXPECT_EQ(Header.Fields[0].Length, 5);
  EXPECT_EQ(Header.Fields[0].Decimals, 2);
  // The field starts at offset 1 in the record, just after the deletion flag.
  EXPECT_EQ(Header.Fields[0].Offset, 1u);

  TDbfFile File(Bytes, std::nullopt, "exact.dbf");
  // Language driver 0x64 gives code page 852.
  EXPECT_EQ(File.CodePage(), 852);
  EXPECT_EQ(File.LiveRecords(), std::vector<uint32_t>{0});
  ExpectNumber(File.Value(0, 0), 12.5);
  ExpectNumber(File.Value(1, 0), -0.75);  // deleted records can still be read by number
}

TEST(DbaseHeader, DecodesExactLevel7Descriptor) {
  // The buffer holds a 68-byte level 7 header, one 48-byte descriptor, the terminator and one
  // 5-byte record. The record is the deletion flag plus a 4-byte Long.
  std::vector<uint8_t> Bytes(68 + 48 + 1 + 5, 0);
  // The header length 68 + 48 + 1 = 117 fits in one byte, so the following zero byte completes it.
  // The record length is 5. The year byte 120 is read below as 2020.
  const uint8_t Prefix[] = {0x04, 120, 1, 2, 1, 0, 0, 0, 68 + 48 + 1, 0, 5};
  std::copy(std::begin(Prefix), std::end(Prefix), Bytes.begin());
  Bytes[29] = 0x57;
  const std::string Name = "Naarrekeningnummer";  // longer than level III/IV allow
  // In a level 7 descriptor the name starts the descriptor. The type sits at offset 32 and the
  // length at offset 33.
  std::copy(Name.begin(), Name.end(), Bytes.begin() + 68);
  Bytes[68 + 32] = 'I';
  Bytes[68 + 33] = 4;
  Bytes[68 + 48] = 0x0D;
  // -2 is FFFFFFFE as a 32-bit two's-complement value. With the top bit inverted it is stored as
  // 7FFFFFFE.
  const uint8_t Minus2[] = {' ', 0x7F, 0xFF, 0xFF, 0xFE};  // -2 big-endian, sign bit inverted
  std::copy(std::begin(Minus2), std::end(Minus2), Bytes.begin() + 68 + 49);
  TDbfFile File(Bytes, std::nullopt, "exact7.dbf");
  EXPECT_EQ(File.Header().Level, TDbfLevel::DBase7);
  EXPECT_EQ(File.Header().UpdateYear, 2020);
  EXPECT_EQ(File.Fields()[0].Name, Name);
  EXPECT_EQ(File.Fields()[0].Type, TDbfFieldType::Long);
  ExpectNumber(File.Value(0, 0), -2);
}

// ---- malformed files ----

struct TMalformedCase {
  const char* What;
  // Damage changes copies of the table and memo bytes. It is given the header decoded from the
  // undamaged table so it can find field positions.
  std::function<void(std::vector<uint8_t>& Table, std::vector<uint8_t>& Memo, const TDbfHeader& Header)> Damage;
  int32_t Code;
  const char* MessagePart;  // a part the message must name
  // The test reads every field of this record, so value errors in that record are raised too.
  uint32_t ReadRecord;      // the record whose values are read after opening
};

// This overwrites bytes in place from Offset on. The vector keeps its size.
void Put(std::vector<uint8_t>& Bytes, size_t Offset, std::string_view Text) {
  std::copy(Text.begin(), Text.end(), Bytes.begin() + static_cast<std::ptrdiff_t>(Offset));
}

size_t FieldAt(const TDbfHeader& Header, uint32_t Record, std::string_view Name) {
  for (const auto& F : Header.Fields)
    if (F.Name == Name) return Header.HeaderLength + size_t{Record} * Header.RecordLength + F.Offset;
  ADD_FAILURE() << "no field " << Name;
  return 0;
}

TEST(DbaseFile, MalformedFilesGiveClearErrors) {
  const std::vector<uint8_t> Table = ReadBytes(DbaseFixture("db3_people.dbf"));
  const std::vector<uint8_t> Memo = ReadBytes(DbaseFixture("db3_people.dbt"));
  const std::vector<uint8_t> Memo4 = ReadBytes(DbaseFixture("db4_memo.dbt"));
  const TDbfHeader Header = DecodeDbfHeader(Table, Table.size(), "x");
  using E = std::vector<uint8_t>;
  // In the level III header the record count is at byte 4, the header length at byte 8 and the
  // record length at byte 10. Each descriptor is 32 bytes from byte 32 on, with the type at offset
  // 11 and the length at offset 16. So T[64 + 11] is the second field's type, and T[32 * 4 + 16]
  // is the fourth field's length.
  const std::vector<TMalformedCase> Cases = {
      {"shorter than a header", [](E& T, E&, auto&) { T.resize(20); }, legacy_error::Truncated, "too short", 0},
      {"records cut off", [](E& T, E&, auto&) { T.resize(T.size() - 30); }, legacy_error::Truncated, "4 records", 0},
      {"record count too high", [](E& T, E&, auto&) { EncodeU32(&T[4], 5); }, legacy_error::Truncated, "5 records", 0},
      {"huge record count", [](E& T, E&, auto&) { EncodeU32(&T[4], 0xFFFFFFFF); }, legacy_error::Truncated,
       "truncated", 0},
      {"record length too small", [](E& T, E&, auto&) { EncodeU16(&T[10], 50); }, legacy_error::BadHeader,
       "record length of 50", 0},
      {"header longer than file", [](E& T, E&, auto&) { EncodeU16(&T[8], 60000); }, legacy_error::Truncated,
       "header", 0},
      {"header too short", [](E& T, E&, auto&) { EncodeU16(&T[8], 20); }, legacy_error::BadHeader, "too small", 0},
      {"descriptors past header", [](E& T, E&, auto&) { EncodeU16(&T[8], 40); }, legacy_error::BadHeader,
       "run past", 0},
      {"descriptors cut by the header length", [](E& T, E&, auto&) { EncodeU16(&T[8], 32 * 3 + 10); },
       legacy_error::BadHeader, "byte 96 is 41, not the 0D", 0},
      {"Visual FoxPro", [](E& T, E&, auto&) { T[0] = 0x30; }, legacy_error::UnsupportedVersion, "Visual FoxPro", 0},
      {"FoxPro", [](E& T, E&, auto&) { T[0] = 0xF5; }, legacy_error::UnsupportedVersion, "FoxPro", 0},
      {"unknown version", [](E& T, E&, auto&) { T[0] = 0x07; }, legacy_error::UnsupportedVersion, "07", 0},
      {"dBase II", [](E& T, E&, auto&) { T[0] = 0x02; }, legacy_error::UnsupportedVersion, "a dBase II table", 0},
      {"unknown field type", [](E& T, E&, auto&) { T[32 + 11] = 'Y'; }, legacy_error::BadField,
       "'NAAM' of file 'damaged.dbf' has type 'Y' (0x59)", 0},
      {"level 7 type in level III", [](E& T, E&, auto&) { T[64 + 11] = 'I'; }, legacy_error::BadField, "BEDRAG", 0},
      {"date of length 7", [](E& T, E&, auto&) { T[32 * 4 + 16] = 7; }, legacy_error::BadField, "DATUM", 0},
      {"field without name", [](E& T, E&, auto&) { T[32] = 0; }, legacy_error::BadField, "Field 1", 0},
      {"letters in a number", [](E& T, E&, auto& H) { Put(T, FieldAt(H, 0, "BEDRAG"), "   12a.50 "); },
       legacy_error::BadValue, "field 'BEDRAG' of record 1", 0},
      {"two points in a number", [](E& T, E&, auto& H) { Put(T, FieldAt(H, 3, "AANTAL"), "1.2.3"); },
       legacy_error::BadValue, "record 4", 3},
      {"lone minus", [](E& T, E&, auto& H) { Put(T, FieldAt(H, 0, "AANTAL"), "    -"); }, legacy_error::BadValue,
       "AANTAL", 0},
      {"letters in a date", [](E& T, E&, auto& H) { Put(T, FieldAt(H, 0, "DATUM"), "2001x203"); },
       legacy_error::BadValue, "'2001x203'", 0},
      {"month 13", [](E& T, E&, auto& H) { Put(T, FieldAt(H, 0, "DATUM"), "20011303"); }, legacy_error::BadValue,
       "date", 0},
      {"30 February", [](E& T, E&, auto& H) { Put(T, FieldAt(H, 0, "DATUM"), "20010230"); }, legacy_error::BadValue,
       "date", 0},
      {"bad logical", [](E& T, E&, auto& H) { Put(T, FieldAt(H, 0, "ACTIEF"), "X"); }, legacy_error::BadValue,
       "logical", 0},
      {"letters in a memo pointer", [](E& T, E&, auto& H) { Put(T, FieldAt(H, 0, "NOTITIE"), "      12ab"); },
       legacy_error::BadValue, "memo block number", 0},
      {"memo pointer past the end", [](E& T, E&, auto& H) { Put(T, FieldAt(H, 0, "NOTITIE"), "      9999"); },
       legacy_error::BadMemo, "past the end", 0},
      {"memo pointer overflows", [](E& T, E&, auto& H) { Put(T, FieldAt(H, 0, "NOTITIE"), "9999999999"); },
       legacy_error::BadValue, "memo block number", 0},
      {"memo without end marker", [](E&, E& M, auto&) { M.resize(4 * 512 + 100); }, legacy_error::BadMemo, "no end marker", 3},
      {"memo file too short", [](E&, E& M, auto&) { M.resize(2); }, legacy_error::Truncated, "too short", 0},
  };
  for (const TMalformedCase& C : Cases) {
    // Each case damages fresh copies, so no damage carries over to the next case.
    std::vector<uint8_t> T = Table, M = Memo;
    C.Damage(T, M, Header);
    SCOPED_TRACE(C.What);
    const std::string Message = test::ExpectError(C.Code, C.MessagePart, [&] {
      TDbfFile File(T, M, "damaged.dbf");
      for (size_t F = 0; F < File.Fields().size(); ++F) File.Value(C.ReadRecord, F);
    });
    // Every error message names the file, whatever the case.
    EXPECT_NE(Message.find("damaged.dbf"), std::string::npos) << Message;
  }
}

TEST(DbaseMemo, DamagedDBase4MemoBlocksAreRefused) {
  const std::vector<uint8_t> Memo = ReadBytes(DbaseFixture("db4_memo.dbt"));
  // With a block size of 64, block 1 starts at byte 64. Its signature is at the start of the block
  // and its length is 4 bytes later, at byte 68.
  const TDbtHeader Header = DecodeDbtHeader(Memo, TDbtStyle::DBase4, "m.dbt");
  EXPECT_EQ(Header.BlockSize, 64u);
  EXPECT_EQ(ReadMemoBlock(Memo, Header, TDbtStyle::DBase4, 1, "m.dbt", "here"), "Notitie \xe9\xe9n");
  struct TCase {
    const char* What;
    std::function<void(std::vector<uint8_t>&)> Damage;
    const char* MessagePart;
  };
  const TCase Cases[] = {
      {"signature", [](auto& M) { M[64] = 0; }, "does not start a memo"},
      {"length past end", [](auto& M) { EncodeU32(&M[68], 100000); }, "runs past the end"},
      {"length below 8", [](auto& M) { EncodeU32(&M[68], 3); }, "invalid length"},
      {"header cut", [](auto& M) { M.resize(66); }, "cut off"},
  };
  for (const TCase& C : Cases) {
    std::vector<uint8_t> M = Memo;
    C.Damage(M);
    SCOPED_TRACE(C.What);
    const std::string Message = test::ExpectError(legacy_error::BadMemo, C.MessagePart, [&] {
      ReadMemoBlock(M, Header, TDbtStyle::DBase4, 1, "m.dbt", "field 'X' of record 7");
    });
    // The context string given to ReadMemoBlock appears in the message, so callers can name the
    // field and record.
    EXPECT_NE(Message.find("record 7"), std::string::npos) << Message;
  }
}

TEST(DbaseFile, MemoFileIsFoundIgnoringCaseAndItsAbsenceIsAnError) {
  test::TTempFolder Folder;
  test::WriteBytes(Folder / "LEDEN.DBF", ReadBytes(DbaseFixture("db3_people.dbf")));
  // Without a memo file, opening a table that has a memo field fails. The message names the memo
  // file it looked for.
  test::ExpectError(legacy_error::MemoMissing, "LEDEN.DBT", [&] { TDbfFile Missing(Folder / "LEDEN.DBF"); });
  // The memo file is written with different letter case from the table, and the next open still
  // finds it.
  test::WriteBytes(Folder / "Leden.dbt", ReadBytes(DbaseFixture("db3_people.dbt")));
  TDbfFile File(Folder / "LEDEN.DBF");
  EXPECT_EQ(File.Value(0, 5).Text, "Eerste notitie\r\nmet twee regels: \xe9\xe9n");

  // A missing table gives a FileAccess error that names the path.
  test::ExpectError(legacy_error::FileAccess, "geen.dbf", [&] { TDbfFile Absent(Folder / "geen.dbf"); });
}

}  // namespace
}  // namespace vev
