// The header of a dBase table file (.dbf): levels III, IV and 7.
//
// Table file header, levels III and IV (32 bytes, little-endian):
//   offset size field
//   0      1    version byte (see below)
//   1      3    date of last update: year - 1900, month, day
//   4      4    record count
//   8      2    header length in bytes (records start here)
//   10     2    record length in bytes (deletion flag included)
//   12     2    reserved
//   14     1    incomplete transaction flag
//   15     1    encryption flag
//   16     12   reserved for multi-user use
//   28     1    production index (.mdx) flag
//   29     1    language driver id (the code page of the text)
//   30     2    reserved
// followed by one 32-byte descriptor per field:
//   0      11   field name, ASCII, zero-padded (up to 10 characters)
//   11     1    field type: C N F L D M
//   12     4    reserved (field data address in memory)
//   16     1    field length
//   17     1    decimal count
//   18     14   reserved, work area id, set-fields flag, production index flag
//
// Level 7 header (68 bytes): bytes 0-31 as above, then
//   32     32   language driver name
//   64     4    reserved
// followed by one 48-byte descriptor per field:
//   0      32   field name, zero-padded (up to 31 characters)
//   32     1    field type: C N F L D M, O (double), I (long), + (autoincrement), @ (timestamp),
//                B (binary memo), G (OLE object memo)
//   33     1    field length
//   34     1    decimal count
//   35     2    reserved
//   37     1    production index flag
//   38     2    reserved
//   40     4    next autoincrement value
//   44     4    reserved
//
// The descriptors end with a 0x0D byte (some writers use 0x0A; a table may
// have no fields at all). Level 7 may keep field properties between that byte
// and the header length; they are not needed to read data.
// Each record starts with a flag byte (' ' live, '*' deleted) followed by the
// fields in descriptor order; the last record may be followed by 0x1A. Bytes
// after the records the header counts are not read (writers leave an end
// marker there, and a count that was never updated cannot be told from junk).
//
// Version byte: bits 0-2 give the level (3 for III and IV, 4 for level 7),
// bit 3 marks dBase IV style memos, bit 7 a memo file. Accepted: 0x03, 0x83
// (III), 0x8B (IV with memo), 0x43, 0x63, 0xCB (IV SQL tables), 0x04, 0x8C
// (level 7). dBase II, FoxBASE, FoxPro and Visual FoxPro tables are refused.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vev {

enum class TDbfLevel { DBase3, DBase4, DBase7 };

enum class TDbfFieldType : char {
  Character = 'C',
  Numeric = 'N',
  Float = 'F',
  Logical = 'L',
  Date = 'D',
  Memo = 'M',
  Double = 'O',
  Long = 'I',
  AutoIncrement = '+',
  Timestamp = '@',
  Binary = 'B',
  General = 'G',
};

// The types whose values live in the memo file: M, and the level 7 B and G.
constexpr bool IsMemoFieldType(TDbfFieldType Type) {
  return Type == TDbfFieldType::Memo || Type == TDbfFieldType::Binary || Type == TDbfFieldType::General;
}

struct TDbfFieldDescriptor {
  std::string Name;  // as stored (8-bit, not decoded), without padding
  TDbfFieldType Type;
  uint8_t Length;
  uint8_t Decimals;
  uint32_t Offset;  // of the field inside a record (the flag byte is at 0)
};

struct TDbfHeader {
  uint8_t Version = 0;
  TDbfLevel Level = TDbfLevel::DBase3;
  uint16_t UpdateYear = 0;  // 1900 + the stored year
  uint8_t UpdateMonth = 0;
  uint8_t UpdateDay = 0;
  uint32_t RecordCount = 0;
  uint16_t HeaderLength = 0;
  uint16_t RecordLength = 0;
  uint8_t LanguageDriver = 0;
  std::string LanguageDriverName;  // level 7 only: "DB437US0", "DBWINWE0", ...
  std::vector<TDbfFieldDescriptor> Fields;

  // Memo blocks with the FF FF 08 00 header and a length (dBase IV and level 7),
  // rather than text ended by 1A (dBase III).
  bool UsesDBase4Memos() const;
  bool HasMemoFields() const;
  // Field names of levels III and IV hold at most 10 characters.
  size_t MaxFieldNameLength() const { return Level == TDbfLevel::DBase7 ? 31 : 10; }
};

// Decodes and checks the header at the start of a table file of FileSize
// bytes (Bytes may hold just the header or the whole file). FileName is used
// in messages. Throws EVEVException (40002 to 40005) naming the file and,
// where it applies, the field.
TDbfHeader DecodeDbfHeader(std::span<const uint8_t> Bytes, uint64_t FileSize, std::string_view FileName);

// The code page of a language driver id: 437, 850, 852, ... or 1252 for an
// id that is zero or unknown.
int32_t CodePageOfLanguageDriver(uint8_t LanguageDriver);
// The code page of a level 7 language driver name: "DB" and a DOS code page
// ("DB437US0", "DB850DE0"), or "DBWIN" for Windows-1252 ("DBWINWE0"); 0 for a
// name that names none.
int32_t CodePageOfLanguageDriverName(std::string_view Name);
// The code page of a table's text: its language driver id; when that is 0, the
// language driver name of a level 7 table; else Windows-1252.
int32_t CodePageOfHeader(const TDbfHeader& Header);

}  // namespace vev
