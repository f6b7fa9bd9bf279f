// Reading dBase table files: records, deletion flags and field values.
#include "app/legacy/dbase_file.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <limits>

#include "app/legacy/legacy_errors.h"
#include "app/legacy/windows_path.h"
#include "engine/base/byte_coding.h"
#include "engine/base/code_page.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace {

// The first byte of each record is the deletion flag. Only '*' marks a record deleted; any other
// byte counts as live.
constexpr char DeletedFlag = '*';
// Days from 30 December 1899 to 1 January 1970.
constexpr int64_t UnixEpochDateTime = 25569;
// The Julian day number of 30 December 1899.
constexpr int64_t JulianDayOfDateTimeZero = 2415019;
constexpr int64_t MillisecondsPerDay = 86400000;

// Blanks and NULs both count as padding, since writers fill fields with either.
std::string_view TrimRight(std::string_view Text) {
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\0')) Text.remove_suffix(1);
  return Text;
}

std::string_view Trim(std::string_view Text) {
  Text = TrimRight(Text);
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\0')) Text.remove_prefix(1);
  return Text;
}

// Where a value is stored; its text is built only for a message.
struct TPlace {
  // These are views borrowing the file's name and the field's name, so a TPlace must not outlive
  // the TDbfFile it describes.
  std::string_view File;
  uint32_t Record;  // counted from 0
  std::string_view Field;

  std::string Text() const { return FormatText("field '%s' of record %d of file '%s'", {Field, Record + 1, File}); }
};

// The message quotes the raw stored bytes, padding included, so it shows exactly what the file
// holds.
[[noreturn]] void ThrowBadValue(const TPlace& Where, std::string_view Kind, std::string_view Stored) {
  throw EVEVException(legacy_error::BadValue, "Invalid %s '%s' in %s", {Kind, std::string(Stored), Where.Text()});
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Digits with at most one point, at least one digit: "12", "12.50", ".5", "3.".
bool IsDecimal(std::string_view Text) {
  // A lone "." fails because no digit was seen, and "1.2.3" fails at the second point.
  bool SeenPoint = false, SeenDigit = false;
  for (char C : Text) {
    if (IsDigit(C)) SeenDigit = true;
    else if (C == '.' && !SeenPoint) SeenPoint = true;
    else return false;
  }
  return SeenDigit;
}

// An optionally signed decimal with an optional exponent (F fields may use one).
bool IsNumberText(std::string_view Text) {
  // One sign is allowed before the mantissa and one before the exponent. "-1.5E+03" passes; "1e",
  // "e5" and "+-1" fail.
  if (!Text.empty() && (Text[0] == '-' || Text[0] == '+')) Text.remove_prefix(1);
  // The first 'e' or 'E' splits the text; a second one lands in Power and fails the digit check.
  size_t Exponent = Text.find_first_of("eE");
  if (Exponent == std::string_view::npos) return IsDecimal(Text);
  std::string_view Power = Text.substr(Exponent + 1);
  if (!Power.empty() && (Power[0] == '-' || Power[0] == '+')) Power.remove_prefix(1);
  return IsDecimal(Text.substr(0, Exponent)) && !Power.empty() &&
         std::all_of(Power.begin(), Power.end(), IsDigit);
}

// Text stays empty, so later steps that look for stored digits fall back to Number.
TDbfValue NumberValue(double Number) {
  TDbfValue V;
  V.Kind = TDbfValueKind::Number;
  V.Number = Number;
  return V;
}

// The stored digits as a plain decimal that reads back everywhere (JSON
// included): no '+', no leading zeros, a zero before a leading point, no point
// without digits after it. "-.5" -> "-0.5", "+007.50" -> "7.50", "3." -> "3".
std::string CanonicalNumberText(std::string_view Text) {
  std::string Out;
  // Text[0] is read unchecked: the only caller passes text that passed IsNumberText and so is
  // never empty.
  if (Text[0] == '-' || Text[0] == '+') {
    if (Text[0] == '-') Out += '-';
    Text.remove_prefix(1);
  }
  const size_t Exponent = std::min(Text.find_first_of("eE"), Text.size());
  std::string_view Mantissa = Text.substr(0, Exponent);
  const size_t Point = std::min(Mantissa.find('.'), Mantissa.size());
  std::string_view Whole = Mantissa.substr(0, Point);
  std::string_view Fraction = Point < Mantissa.size() ? Mantissa.substr(Point + 1) : std::string_view();
  while (Whole.size() > 1 && Whole[0] == '0') Whole.remove_prefix(1);
  Out += Whole.empty() ? "0" : std::string(Whole);
  if (!Fraction.empty()) Out += "." + std::string(Fraction);
  // The exponent is appended as written: "1.5E+03" keeps "E+03".
  return Out + std::string(Text.substr(Exponent));
}

// N and F values are ASCII digits, read up to the first NUL (some writers pad
// with NULs) and without the surrounding blanks.
TDbfValue DecodeNumeric(std::string_view Stored, const TPlace& Where) {
  // Reading stops at the first NUL even if digits follow it, then blanks are trimmed on both
  // sides.
  std::string_view Text = Trim(Stored.substr(0, Stored.find('\0')));
  // A blank field, or one made only of '*', is no value rather than an error.
  if (Text.empty() || std::all_of(Text.begin(), Text.end(), [](char C) { return C == '*'; })) return {};
  if (!IsNumberText(Text)) ThrowBadValue(Where, "number", Stored);
  TDbfValue V;
  V.Kind = TDbfValueKind::Number;
  // Number is parsed from the canonical text, and that text is kept so that integer targets can
  // use the exact digits.
  V.Text = CanonicalNumberText(Text);
  auto [End, Error] = std::from_chars(V.Text.data(), V.Text.data() + V.Text.size(), V.Number);
  if (Error != std::errc() || End != V.Text.data() + V.Text.size()) ThrowBadValue(Where, "number", Stored);
  return V;
}

TDbfValue DecodeLogical(std::string_view Stored, const TPlace& Where) {
  TDbfValue V;
  // Only the first byte decides; the rest of the field is ignored.
  switch (Stored[0]) {
    case 'T': case 't': case 'Y': case 'y':
      V.Kind = TDbfValueKind::Boolean;
      V.Boolean = true;
      return V;
    case 'F': case 'f': case 'N': case 'n':
      V.Kind = TDbfValueKind::Boolean;
      return V;
    case '?': case ' ': case '\0':
      // V stays default-constructed, the same no-value result that {} gives elsewhere.
      return V;
    default:
      ThrowBadValue(Where, "logical", Stored);
  }
}

// sys_days counts from 1970; adding 25569 moves the origin to 30 December 1899. Year 0 passes
// Date.ok(), so Year < 1 refuses it separately. Month 13 and day 30 of February fail ok().
int64_t DaysSinceDateTimeZero(int Year, unsigned Month, unsigned Day, const TPlace& Where, std::string_view Stored) {
  std::chrono::year_month_day Date{std::chrono::year(Year), std::chrono::month(Month), std::chrono::day(Day)};
  if (Year < 1 || !Date.ok()) ThrowBadValue(Where, "date", Stored);
  return std::chrono::sys_days(Date).time_since_epoch().count() + UnixEpochDateTime;
}

TDbfValue DecodeDate(std::string_view Stored, const TPlace& Where) {
  std::string_view Text = Trim(Stored);
  if (Text.empty() || Text == "00000000") return {};
  // After trimming, exactly eight digits must remain, laid out as year (4), month (2), day (2).
  if (Text.size() != 8 || !std::all_of(Text.begin(), Text.end(), IsDigit)) ThrowBadValue(Where, "date", Stored);
  auto Digits = [&](size_t From, size_t Count) {
    int Value = 0;
    for (size_t I = From; I < From + Count; ++I) Value = Value * 10 + (Text[I] - '0');
    return Value;
  };
  TDbfValue V;
  V.Kind = TDbfValueKind::Date;
  V.Number = static_cast<double>(DaysSinceDateTimeZero(Digits(0, 4), Digits(4, 2), Digits(6, 2), Where, Stored));
  return V;
}

// Level 7 keeps integers big-endian with the sign bit inverted.
int32_t DecodeSortableLong(const uint8_t* Src) {
  // Example: bytes 80 00 00 01 give 0x80000001, which the xor turns into 1; 7F FF FF FF gives -1.
  uint32_t Raw = (uint32_t{Src[0]} << 24) | (uint32_t{Src[1]} << 16) | (uint32_t{Src[2]} << 8) | Src[3];
  return static_cast<int32_t>(Raw ^ 0x80000000u);
}

// Level 7 keeps doubles big-endian in a form whose bytes sort like the numbers:
// a positive number or zero has its sign bit set, a negative one every bit
// inverted. Eight zero bytes are no value.
TDbfValue DecodeSortableDouble(std::string_view Stored) {
  uint64_t Raw = 0;
  for (unsigned char C : Stored) Raw = (Raw << 8) | C;
  // A real 0.0 is stored as 0x8000000000000000, so eight zero bytes cannot be confused with it.
  if (Raw == 0) return {};
  constexpr uint64_t SignBit = uint64_t{1} << 63;
  // Example: 1.0 is 0x3FF0000000000000 and is stored with the sign bit set, so clearing that bit
  // restores it. -1.0 is stored as 0x400FFFFFFFFFFFFF, and inverting every bit gives back
  // 0xBFF0000000000000.
  const uint64_t Bits = (Raw & SignBit) != 0 ? Raw ^ SignBit : ~Raw;
  return NumberValue(std::bit_cast<double>(Bits));
}

bool AllZero(std::string_view Stored) {
  return std::all_of(Stored.begin(), Stored.end(), [](char C) { return C == '\0'; });
}

std::string HexText(std::string_view Stored) {
  std::string Hex;
  // Two lowercase hex digits per byte, so a refused binary timestamp still shows readably in the
  // message.
  for (unsigned char C : Stored) Hex += FormatText("%.2x", {C});
  return Hex;
}

TDbfValue DecodeTimestamp(std::string_view Stored, const TPlace& Where) {
  if (AllZero(Stored)) return {};
  const auto* Raw = reinterpret_cast<const uint8_t*>(Stored.data());
  // The first four bytes are the Julian day and the next four the milliseconds into that day, both
  // in the sortable long form.
  const int64_t JulianDay = DecodeSortableLong(Raw);
  const int64_t Milliseconds = DecodeSortableLong(Raw + 4);
  // Julian day 1721426 is 1 January of the year 1; 5373484 is 31 December 9999.
  if (JulianDay < 1721426 || JulianDay > 5373484 || Milliseconds < 0 || Milliseconds >= MillisecondsPerDay)
    ThrowBadValue(Where, "timestamp", HexText(Stored));
  TDbfValue V;
  V.Kind = TDbfValueKind::Timestamp;
  // Example: Julian day 2415020 with 43200000 ms gives 1 + 0.5 = 1.5.
  V.Number = static_cast<double>(JulianDay - JulianDayOfDateTimeZero) +
             static_cast<double>(Milliseconds) / static_cast<double>(MillisecondsPerDay);
  return V;
}

// The block number of a memo; 0 (no memo) for a blank one.
uint32_t DecodeMemoBlock(std::string_view Stored, const TPlace& Where) {
  // A four-byte field holds the block as a binary number; wider fields hold it as digits, padded
  // with blanks.
  if (Stored.size() == 4) return DecodeU32(reinterpret_cast<const uint8_t*>(Stored.data()));
  std::string_view Text = Trim(Stored);
  if (Text.empty()) return 0;
  uint32_t Block = 0;
  auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Block);
  // The trimmed text must be entirely digits and fit in 32 bits.
  if (Error != std::errc() || End != Text.data() + Text.size() || !IsDigit(Text[0]))
    ThrowBadValue(Where, "memo block number", Stored);
  return Block;
}

std::string ExtensionDbt(const std::filesystem::path& TablePath) {
  std::string Extension = TablePath.extension().string();
  // begin() + 1 skips the dot. ".DBF" gives ".DBT", while ".dbf" and ".Dbf" give ".dbt".
  bool Upper = !Extension.empty() && std::all_of(Extension.begin() + 1, Extension.end(),
                                                  [](char C) { return C >= 'A' && C <= 'Z'; });
  return Upper ? ".DBT" : ".dbt";
}

}  // namespace

std::optional<std::filesystem::path> FindMemoFile(const std::filesystem::path& TablePath) {
  std::filesystem::path Wanted = TablePath;
  Wanted.replace_extension(ExtensionDbt(TablePath));
  // A bare file name is searched for in the current folder.
  std::filesystem::path Folder = TablePath.has_parent_path() ? TablePath.parent_path() : std::filesystem::path(".");
  return FindEntryIgnoringCase(Folder, Wanted.filename().string());
}

TDbfFile::TDbfFile(const std::filesystem::path& Path, int32_t CodePage)
    : Name(Path.string()), Bytes(ReadWholeFile(Path)), Head(DecodeDbfHeader(Bytes, Bytes.size(), Name)) {
  CheckCodePage(CodePage);
  // A memo file is looked for only when the header reports memo fields. The header also decides
  // between dBase IV and dBase III block layout.
  if (!Head.HasMemoFields()) return;
  std::optional<std::filesystem::path> MemoPath = FindMemoFile(Path);
  if (!MemoPath)
    throw EVEVException(legacy_error::MemoMissing, "Table '%s' has memo fields, but its memo file '%s' is missing",
                        {Name, std::filesystem::path(Path).replace_extension(ExtensionDbt(Path)).string()});
  Memo = std::make_unique<TDbtMemoFile>(*MemoPath, Head.UsesDBase4Memos() ? TDbtStyle::DBase4 : TDbtStyle::DBase3);
}

TDbfFile::TDbfFile(std::vector<uint8_t> TableBytes, std::optional<std::vector<uint8_t>> MemoBytes,
                   std::string FileName, int32_t CodePage)
    : Name(std::move(FileName)), Bytes(std::move(TableBytes)), Head(DecodeDbfHeader(Bytes, Bytes.size(), Name)) {
  CheckCodePage(CodePage);
  if (!Head.HasMemoFields()) return;
  // Memo bytes are required only when the header reports memo fields; otherwise MemoBytes is
  // ignored.
  if (!MemoBytes)
    throw EVEVException(legacy_error::MemoMissing, "Table '%s' has memo fields, but its memo file is missing", {Name});
  Memo = std::make_unique<TDbtMemoFile>(std::move(*MemoBytes), Name + " memo",
                                        Head.UsesDBase4Memos() ? TDbtStyle::DBase4 : TDbtStyle::DBase3);
}

void TDbfFile::CheckCodePage(int32_t Requested) {
  // A requested code page of 0 means the one the header names. An unknown code page throws before
  // any value is read.
  TextCodePage = Requested != 0 ? Requested : CodePageOfHeader(Head);
  if (!IsKnownCodePage(TextCodePage))
    throw EVEVException(legacy_error::BadCodePage, "Code page %d is not available", {TextCodePage});
}

bool TDbfFile::IsDeleted(uint32_t Record) const {
  if (Record >= Head.RecordCount)
    throw EVEVException(legacy_error::TableState, "Record %d is outside file '%s'", {Record + 1, Name});
  // Example: with HeaderLength 97 and RecordLength 30, record 2 starts at 97 + 60 = 157, and that
  // byte is its flag.
  return Bytes[Head.HeaderLength + size_t{Record} * Head.RecordLength] == DeletedFlag;
}

std::vector<uint32_t> TDbfFile::LiveRecords() const {
  std::vector<uint32_t> Live;
  // The result holds record numbers counted from 0, in file order.
  for (uint32_t R = 0; R < Head.RecordCount; ++R)
    if (!IsDeleted(R)) Live.push_back(R);
  return Live;
}

std::string_view TDbfFile::FieldBytes(uint32_t Record, const TDbfFieldDescriptor& Field) const {
  // The header check guarantees that every record and field lies inside Bytes.
  size_t Start = Head.HeaderLength + size_t{Record} * Head.RecordLength + Field.Offset;
  return std::string_view(reinterpret_cast<const char*>(Bytes.data()) + Start, Field.Length);
}

TDbfValue TDbfFile::Value(uint32_t Record, size_t FieldIndex) const {
  // The record and field are shown counted from 1 in the message.
  if (Record >= Head.RecordCount || FieldIndex >= Head.Fields.size())
    throw EVEVException(legacy_error::TableState, "Record %d, field %d is outside file '%s'",
                        {Record + 1, static_cast<uint64_t>(FieldIndex + 1), Name});
  const TDbfFieldDescriptor& Field = Head.Fields[FieldIndex];
  std::string_view Stored = FieldBytes(Record, Field);
  const TPlace Where{Name, Record, Field.Name};
  TDbfValue V;
  switch (Field.Type) {
    case TDbfFieldType::Character:
      V.Kind = TDbfValueKind::Text;
      // Only trailing padding is removed; leading blanks stay. Text is returned in the file's code
      // page, for ToWin1252 or ToUtf8 to convert.
      V.Text = TrimRight(Stored);
      return V;
    case TDbfFieldType::Numeric:
    case TDbfFieldType::Float:
      return DecodeNumeric(Stored, Where);
    case TDbfFieldType::Logical:
      return DecodeLogical(Stored, Where);
    case TDbfFieldType::Date:
      return DecodeDate(Stored, Where);
    case TDbfFieldType::Memo:
    case TDbfFieldType::Binary:
    case TDbfFieldType::General: {
      // Block 0 is the memo file's header: a field that points there has no memo.
      const uint32_t Block = DecodeMemoBlock(Stored, Where);
      if (Block == 0) return V;
      // M contents become Text, to be converted like other text; B and G contents stay Bytes.
      V.Kind = Field.Type == TDbfFieldType::Memo ? TDbfValueKind::Text : TDbfValueKind::Bytes;
      V.Text = Memo->ReadMemo(Block, Where.Text());
      return V;
    }
    case TDbfFieldType::Double:
      return DecodeSortableDouble(Stored);
    case TDbfFieldType::Long:
    case TDbfFieldType::AutoIncrement:
      // A stored 0 is 80 00 00 00, so only four zero bytes mean no value.
      if (AllZero(Stored)) return {};
      return NumberValue(DecodeSortableLong(reinterpret_cast<const uint8_t*>(Stored.data())));
    case TDbfFieldType::Timestamp:
      return DecodeTimestamp(Stored, Where);
  }
  // Reached only for a field type none of the cases names, and returns no value.
  return V;
}

std::string TDbfFile::ToWin1252(std::string_view Stored) const {
  // Text already in Windows-1252 is copied as it is; any other code page goes through UTF-16.
  if (TextCodePage == CodePageWindows1252) return std::string(Stored);
  return Utf16ToWin1252(DecodeCodePage(TextCodePage, Stored));
}

std::string TDbfFile::ToUtf8(std::string_view Stored) const {
  // Always decodes through UTF-16, including Windows-1252 text.
  return Utf16ToUtf8(DecodeCodePage(TextCodePage, Stored));
}

}  // namespace vev
