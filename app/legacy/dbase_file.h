// A dBase table file (.dbf) with its memo file (.dbt), read into memory and decoded value by value.
//
// Stored values (each field's bytes inside a record):
//   C  text, blank-padded on the right             -> text without trailing blanks
//   N F  ASCII decimal, blank-padded on the left,  -> number, with the stored digits as text;
//        read up to the first NUL                     blank or all '*' has no value
//   L  one of T t Y y / F f N n; '?' or blank      -> boolean; '?' and blank have no value
//   D  YYYYMMDD                                    -> date; blank or 00000000 has no value
//   M  block number of the memo in the .dbt: 10 ASCII digits (or 4 bytes
//      little-endian); blank or 0 has no value
//   B G  (level 7) a binary memo or OLE object, stored as M  -> the bytes as they are
//   O  8 bytes, a big-endian IEEE double whose bytes sort like the numbers: a
//      positive number or zero has its sign bit set, a negative number every
//      bit inverted; all zero bytes have no value
//   I +  4 bytes, big-endian with the sign bit inverted (so that the bytes sort
//      like the numbers); all zero bytes have no value
//   @  two such 4-byte integers: the Julian day number and the milliseconds
//      since midnight; all zero bytes have no value
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/legacy/dbase_header.h"
#include "app/legacy/dbase_memo.h"

namespace vev {

enum class TDbfValueKind { Null, Text, Number, Boolean, Date, Timestamp, Bytes };

struct TDbfValue {
  TDbfValueKind Kind = TDbfValueKind::Null;
  std::string Text;      // Text: the stored 8-bit text, in the table's code page;
                         // Number of an N or F field: its stored digits, as a plain decimal;
                         // Bytes: the stored bytes
  double Number = 0;     // Number; Date and Timestamp: days since 30 December 1899
  bool Boolean = false;  // Boolean

  bool IsNull() const { return Kind == TDbfValueKind::Null; }
};

class TDbfFile {
 public:
  // Reads the table file and, when it has memo fields, the memo file beside it
  // (same name, extension .dbt in any letter case). CodePage 0 takes the code
  // page from the header (language driver id or name). Throws EVEVException: 40001 for a file
  // that cannot be read, 40002 to 40005 for a header that is truncated or
  // inconsistent, 40007 for a missing memo file, 40031 for a code page that
  // cannot be used.
  explicit TDbfFile(const std::filesystem::path& Path, int32_t CodePage = 0);
  // Over bytes already in memory; Memo is needed only when the table has memo
  // fields. FileName is used in messages.
  TDbfFile(std::vector<uint8_t> TableBytes, std::optional<std::vector<uint8_t>> MemoBytes, std::string FileName,
           int32_t CodePage = 0);

  const TDbfHeader& Header() const { return Head; }
  const std::vector<TDbfFieldDescriptor>& Fields() const { return Head.Fields; }
  const std::string& FileName() const { return Name; }
  int32_t CodePage() const { return TextCodePage; }

  // Records as the header counts them, deleted ones included; numbered from 0.
  uint32_t PhysicalRecordCount() const { return Head.RecordCount; }
  bool IsDeleted(uint32_t Record) const;
  // The numbers of the records that are not deleted, in file order.
  std::vector<uint32_t> LiveRecords() const;

  // The value of one field of one record. Throws EVEVException 40006 for an
  // invalid stored value and 40008 for an unreadable memo, naming the file,
  // the record (counted from 1) and the field.
  TDbfValue Value(uint32_t Record, size_t Field) const;

  // Stored text converted to Windows-1252 (characters it lacks become '?') or UTF-8.
  std::string ToWin1252(std::string_view Stored) const;
  std::string ToUtf8(std::string_view Stored) const;

 private:
  void CheckCodePage(int32_t Requested);
  std::string_view FieldBytes(uint32_t Record, const TDbfFieldDescriptor& Field) const;

  std::string Name;
  std::vector<uint8_t> Bytes;
  TDbfHeader Head;
  int32_t TextCodePage = 1252;
  std::unique_ptr<TDbtMemoFile> Memo;
};

// The memo file that belongs to a table file: same folder and name, extension
// .dbt matched without regard to case. Nothing when there is none.
std::optional<std::filesystem::path> FindMemoFile(const std::filesystem::path& TablePath);

}  // namespace vev
