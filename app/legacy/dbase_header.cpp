// Decoding and checking of dBase table headers and field descriptors.
#include "app/legacy/dbase_header.h"

#include <algorithm>

#include "app/legacy/legacy_errors.h"
#include "engine/base/byte_coding.h"
#include "engine/base/code_page.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace {

// Each level starts with these 32 bytes, so nothing is decoded from a shorter buffer; levels III
// and IV also start their field descriptors here.
constexpr size_t HeaderPrefixSize = 32;
// Level 7 descriptors start here, after bytes 32 to 63 that hold the language driver name.
constexpr size_t Level7HeaderSize = 68;
constexpr size_t Level3DescriptorSize = 32;
constexpr size_t Level7DescriptorSize = 48;
// The name sizes are also the offset of the type byte inside a descriptor, because the type
// follows the name directly.
constexpr size_t Level3NameSize = 11;
constexpr size_t Level7NameSize = 32;
constexpr uint8_t DescriptorTerminator = 0x0D;
// Some writers end the descriptors with a line feed instead.
constexpr uint8_t LineFeedTerminator = 0x0A;

// The code page each language driver id names: the DOS drivers the IBM (OEM)
// page, the Windows drivers the Windows (ANSI) page, the Mac drivers the Mac page.
// Kamenicky (0x68) and Mazovia (0x69) have no converter and read as Windows-1252.
struct TLanguageDriver {
  uint8_t Id;
  int32_t CodePage;
};
// Searched linearly by CodePageOfLanguageDriver; the first matching id wins, and an id that is not
// listed falls back to Windows-1252.
constexpr TLanguageDriver LanguageDrivers[] = {
    {0x01, 437},   {0x02, 850},   {0x03, 1252},  {0x04, 10000}, {0x08, 865},   {0x09, 437},   {0x0A, 850},
    {0x0B, 437},   {0x0D, 437},   {0x0E, 850},   {0x0F, 437},   {0x10, 850},   {0x11, 437},   {0x12, 850},
    {0x13, 932},   {0x14, 850},   {0x15, 437},   {0x16, 850},   {0x17, 865},   {0x18, 437},   {0x19, 437},
    {0x1A, 850},   {0x1B, 437},   {0x1C, 863},   {0x1D, 850},   {0x1F, 852},   {0x22, 852},   {0x23, 852},
    {0x24, 860},   {0x25, 850},   {0x26, 866},   {0x37, 850},   {0x40, 852},   {0x4D, 936},   {0x4E, 949},
    {0x4F, 950},   {0x50, 874},   {0x57, 1252},  {0x58, 1252},  {0x59, 1252},  {0x64, 852},   {0x65, 866},
    {0x66, 865},   {0x67, 861},   {0x6A, 737},   {0x6B, 857},   {0x6C, 863},   {0x78, 950},   {0x79, 949},
    {0x7A, 936},   {0x7B, 932},   {0x7C, 874},   {0x7D, 1255},  {0x7E, 1256},  {0x86, 737},   {0x87, 852},
    {0x88, 857},   {0x96, 10007}, {0x97, 10029}, {0x98, 10006}, {0xC8, 1250},  {0xC9, 1251},  {0xCA, 1254},
    {0xCB, 1253},  {0xCC, 1257},
};

// Used only to word the message for a version byte that LevelOfVersion refuses.
std::string VersionName(uint8_t Version) {
  switch (Version) {
    case 0x02:
      return "a dBase II table";
    case 0xFB:
      return "a FoxBASE table";
    case 0x30:
    case 0x31:
    case 0x32:
      return "a Visual FoxPro table";
    case 0xF5:
      return "a FoxPro table";
    default:
      return FormatText("of unknown version %.2x", {Version});
  }
}

// Every byte not listed throws, so code after this call only sees the three levels; for example,
// 0x8B gives DBase4 and 0xF5 is refused as a FoxPro table.
TDbfLevel LevelOfVersion(uint8_t Version, std::string_view FileName) {
  switch (Version) {
    case 0x03:
    case 0x83:
      return TDbfLevel::DBase3;
    case 0x43:
    case 0x63:
    case 0x8B:
    case 0xCB:
      return TDbfLevel::DBase4;
    case 0x04:
    case 0x8C:
      return TDbfLevel::DBase7;
    default:
      throw EVEVException(legacy_error::UnsupportedVersion,
                          "File '%s' is %s (version byte %.2x), not a dBase III, IV or level 7 table",
                          {FileName, VersionName(Version), Version});
  }
}

// Types outside both lists are refused; the level 7 types count only at level 7, so an 'O' field
// in a level III table is refused.
bool KnownType(char Type, TDbfLevel Level) {
  constexpr std::string_view AllLevels = "CNFLDM";
  constexpr std::string_view Level7Only = "OI+@BG";
  if (AllLevels.find(Type) != std::string_view::npos) return true;
  return Level == TDbfLevel::DBase7 && Level7Only.find(Type) != std::string_view::npos;
}

// Types whose values have one fixed length (0 for those whose length varies).
uint8_t FixedLength(TDbfFieldType Type) {
  // Character, Numeric, Float and the memo types answer 0: their length is checked only for being
  // nonzero, or by the memo rule in DecodeField.
  switch (Type) {
    case TDbfFieldType::Logical: return 1;
    case TDbfFieldType::Date: return 8;
    case TDbfFieldType::Double: return 8;
    case TDbfFieldType::Long: return 4;
    case TDbfFieldType::AutoIncrement: return 4;
    case TDbfFieldType::Timestamp: return 8;
    default: return 0;
  }
}

// Stops at the first NUL and then trims trailing blanks, so "NAME" followed by zeros gives "NAME",
// and an all-zero name gives "", which DecodeField refuses.
std::string NameOf(std::span<const uint8_t> Raw) {
  auto End = std::find(Raw.begin(), Raw.end(), uint8_t{0});
  std::string Name(Raw.begin(), End);
  while (!Name.empty() && Name.back() == ' ') Name.pop_back();
  return Name;
}

// "'Y' (0x59)"; a byte that is no printable character by its code alone.
std::string TypeText(char Type) {
  const auto Code = static_cast<uint8_t>(Type);
  std::string Hex = FormatText("(0x%.2x)", {Code});
  return Code > 0x20 && Code < 0x7F ? "'" + std::string(1, Type) + "' " + Hex : Hex;
}

// Raw must be a whole descriptor of the level's size (DecodeFields checks this); the length and
// decimal bytes are at 16 and 17, or at 33 and 34 at level 7.
TDbfFieldDescriptor DecodeField(std::span<const uint8_t> Raw, TDbfLevel Level, size_t Index, uint32_t Offset,
                                std::string_view FileName) {
  const bool Wide = Level == TDbfLevel::DBase7;
  const size_t TypeAt = Wide ? Level7NameSize : Level3NameSize;
  TDbfFieldDescriptor Field;
  Field.Name = NameOf(Raw.first(TypeAt));
  const char Type = static_cast<char>(DecodeU8(&Raw[TypeAt]));
  Field.Length = DecodeU8(&Raw[Wide ? 33 : 16]);
  Field.Decimals = DecodeU8(&Raw[Wide ? 34 : 17]);
  Field.Offset = Offset;
  // Counted from 1 only for the message.
  const int32_t Number = static_cast<int32_t>(Index + 1);
  if (Field.Name.empty())
    throw EVEVException(legacy_error::BadField, "Field %d of file '%s' has no name", {Number, FileName});
  if (!KnownType(Type, Level))
    throw EVEVException(legacy_error::BadField, "Field '%s' of file '%s' has type %s, which is not supported",
                        {Field.Name, FileName, TypeText(Type)});
  // The cast comes after KnownType, so the enum never holds a type letter it does not list.
  Field.Type = static_cast<TDbfFieldType>(Type);
  const uint8_t Fixed = FixedLength(Field.Type);
  // A memo field holds its block number as 10 ASCII digits or as 4 binary bytes, so other lengths
  // are refused.
  const bool MemoLengthOk = !IsMemoFieldType(Field.Type) || Field.Length == 10 || Field.Length == 4;
  // For example, a D field of length 6 or an O field of length 4 is refused; a C or N field may
  // have any length from 1 to 255.
  if (Field.Length == 0 || (Fixed != 0 && Field.Length != Fixed) || !MemoLengthOk)
    throw EVEVException(legacy_error::BadField, "Field '%s' of file '%s' has type '%s' with length %d, which is invalid",
                        {Field.Name, FileName, std::string(1, Type), Field.Length});
  return Field;
}

// The descriptors end with 0x0D, or with 0x0A where the header length leaves no
// room for another descriptor. A table may have no fields at all.
void DecodeFields(std::span<const uint8_t> Header, TDbfHeader& Result, std::string_view FileName) {
  const bool Wide = Result.Level == TDbfLevel::DBase7;
  const size_t DescriptorSize = Wide ? Level7DescriptorSize : Level3DescriptorSize;
  size_t Pos = Wide ? Level7HeaderSize : HeaderPrefixSize;
  // Each record begins with the deletion flag, so the first field sits at byte 1 and each later
  // one right after the one before it.
  uint32_t Offset = 1;  // after the deletion flag
  // A header whose length ends exactly after the last descriptor, with no terminator, also ends
  // the loop without an error.
  while (Pos < Header.size() && Header[Pos] != DescriptorTerminator) {
    // 0x0A is taken as the end only where no whole descriptor fits; for example, with a level III
    // header length of 97, two descriptors end at byte 96 and the single byte left may be 0D or
    // 0A.
    if (Header.size() - Pos < DescriptorSize) {
      if (Header[Pos] == LineFeedTerminator) break;
      throw EVEVException(legacy_error::BadHeader,
                          "The field descriptors of file '%s' run past its header length of %d bytes: "
                          "byte %d is %.2x, not the 0D that ends them",
                          {FileName, Result.HeaderLength, static_cast<uint64_t>(Pos), Header[Pos]});
    }
    Result.Fields.push_back(DecodeField(Header.subspan(Pos, DescriptorSize), Result.Level, Result.Fields.size(), Offset,
                                        FileName));
    Offset += Result.Fields.back().Length;
    Pos += DescriptorSize;
  }
  // Offset is now the flag byte plus all field lengths; the record may be longer than that but not
  // shorter, so fields of 10 and 8 bytes need 19 and a record length of 18 throws.
  if (Offset > Result.RecordLength)
    throw EVEVException(legacy_error::BadHeader,
                        "File '%s' gives a record length of %d bytes, but its fields need %d",
                        {FileName, Result.RecordLength, Offset});
}

}  // namespace

// Level 7 always uses them; otherwise bit 3 of the version decides, so 0x8B and 0xCB do and 0x83,
// 0x43 and 0x63 use dBase III memos.
bool TDbfHeader::UsesDBase4Memos() const { return Level == TDbfLevel::DBase7 || (Version & 0x08) != 0; }

bool TDbfHeader::HasMemoFields() const {
  return std::any_of(Fields.begin(), Fields.end(), [](const auto& F) { return IsMemoFieldType(F.Type); });
}

TDbfHeader DecodeDbfHeader(std::span<const uint8_t> Bytes, uint64_t FileSize, std::string_view FileName) {
  if (Bytes.size() < HeaderPrefixSize)
    throw EVEVException(legacy_error::Truncated, "File '%s' is too short (%d bytes) to be a dBase table",
                        {FileName, static_cast<uint64_t>(Bytes.size())});
  TDbfHeader Result;
  // The reader sees only the 32-byte prefix; the level 7 name and the descriptors are read from
  // Bytes directly.
  TVEVByteReader Reader(Bytes.first(HeaderPrefixSize), legacy_error::Truncated);
  Result.Version = Reader.U8();
  Result.Level = LevelOfVersion(Result.Version, FileName);
  // The stored byte 0 to 255 becomes 1900 to 2155.
  Result.UpdateYear = static_cast<uint16_t>(1900 + Reader.U8());
  Result.UpdateMonth = Reader.U8();
  Result.UpdateDay = Reader.U8();
  Result.RecordCount = Reader.U32();
  Result.HeaderLength = Reader.U16();
  Result.RecordLength = Reader.U16();
  // Bytes 0 to 11 have been read; this skips the reserved and flag bytes 12 to 28 to reach the
  // language driver id at 29.
  Reader.Skip(29 - 12);
  Result.LanguageDriver = Reader.U8();

  // The fixed part plus at least the terminator byte: 33 for levels III and IV, 69 for level 7.
  const size_t MinimumHeader = (Result.Level == TDbfLevel::DBase7 ? Level7HeaderSize : HeaderPrefixSize) + 1;
  if (Result.HeaderLength < MinimumHeader)
    throw EVEVException(legacy_error::BadHeader, "File '%s' gives a header length of %d bytes, which is too small",
                        {FileName, Result.HeaderLength});
  // Bytes may hold only the header, so the length is checked against both what was given and the
  // file size.
  if (Result.HeaderLength > Bytes.size() || Result.HeaderLength > FileSize)
    throw EVEVException(legacy_error::Truncated, "File '%s' is truncated: its header of %d bytes does not fit in %d bytes",
                        {FileName, Result.HeaderLength, std::min<uint64_t>(FileSize, Bytes.size())});
  // Bytes 32 to 63 lie inside the header, because the checks above ensure HeaderLength is at least
  // 69 and at most Bytes.size().
  if (Result.Level == TDbfLevel::DBase7) Result.LanguageDriverName = NameOf(Bytes.subspan(32, Level7NameSize));
  // Only the header length is given to DecodeFields, so level 7 field properties after the
  // terminator are never read as descriptors.
  DecodeFields(Bytes.first(Result.HeaderLength), Result, FileName);

  // Done in 64 bits, because the count times the record length can exceed 32 bits; for example, 97
  // + 10 × 19 = 287 bytes must be present, while extra bytes after that are allowed.
  const uint64_t DataEnd = Result.HeaderLength + uint64_t{Result.RecordCount} * Result.RecordLength;
  if (DataEnd > FileSize)
    throw EVEVException(legacy_error::Truncated,
                        "File '%s' is truncated: its header announces %d records of %d bytes (%d bytes in all), "
                        "but the file holds %d bytes",
                        {FileName, Result.RecordCount, Result.RecordLength, DataEnd, FileSize});
  return Result;
}

int32_t CodePageOfLanguageDriver(uint8_t LanguageDriver) {
  for (const TLanguageDriver& D : LanguageDrivers)
    if (D.Id == LanguageDriver) return D.CodePage;
  return CodePageWindows1252;
}

// "DBWIN" is checked first because 'W' would fail the digit test; "DB850DE0" gives the three
// digits 850 if that page is known, and a name shorter than 5 characters or with a non-digit among
// them gives 0.
int32_t CodePageOfLanguageDriverName(std::string_view Name) {
  if (Name.starts_with("DBWIN")) return CodePageWindows1252;
  if (!Name.starts_with("DB") || Name.size() < 5) return 0;
  int32_t CodePage = 0;
  for (char C : Name.substr(2, 3)) {
    if (C < '0' || C > '9') return 0;
    CodePage = CodePage * 10 + (C - '0');
  }
  return IsKnownCodePage(CodePage) ? CodePage : 0;
}

// A nonzero id wins even at level 7; levels III and IV have an empty name, which gives 0 and so
// Windows-1252.
int32_t CodePageOfHeader(const TDbfHeader& Header) {
  if (Header.LanguageDriver != 0) return CodePageOfLanguageDriver(Header.LanguageDriver);
  const int32_t Named = CodePageOfLanguageDriverName(Header.LanguageDriverName);
  return Named != 0 ? Named : CodePageWindows1252;
}

}  // namespace vev
