// Writing dBase III tables (.dbf) with their memo files (.dbt), one record at a time.
//
// The layout is the one the reader takes (see dbase_header.h and
// dbase_memo.h): a 32-byte header, a 32-byte descriptor per field and 0x0D,
// then the records (flag byte ' ' or '*', the fields as text), then 0x1A.
// Memos go into 512-byte blocks of the .dbt file, each closed by 1A 1A; block
// 0 holds the next free block. Text is stored as given (8-bit, the caller's
// code page); the header names Windows-1252.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/legacy/dbase_header.h"

namespace vev {

// One field of a table to write. Only the dBase III types are written:
// C (length 1 to 254), N (1 to 20, fewer decimals than length), L (1),
// D (8) and M (10).
struct TDbfFieldDef {
  std::string Name;  // 1 to 10 ASCII characters
  TDbfFieldType Type;
  uint8_t Length;
  uint8_t Decimals = 0;
};

// The date of last update the header carries.
struct TDbfDate {
  int32_t Year;  // 1900 to 2155
  int32_t Month;
  int32_t Day;
};

class TDbaseWriter {
 public:
  static constexpr uint32_t MemoBlockSize = 512;

  // Creates (or replaces) TableFile, and the memo file beside it (extension
  // .dbt) when a field is a memo. Throws EVEVException 40050 for a field the
  // writer cannot write and 40052 when a file cannot be created.
  TDbaseWriter(const std::filesystem::path& TableFile, std::vector<TDbfFieldDef> FieldDefs, TDbfDate LastUpdate);

  // Appends a record. Values are given as they stand in the file, one per
  // field: text; a number already formatted; a date as YYYYMMDD; a logical as
  // T, F or ?; a memo's text. "" is a field without a value. Throws
  // EVEVException 40051, naming the field, for a value that does not fit.
  void Add(const std::vector<std::string>& Values, bool Deleted = false);

  // Ends the table and writes the record count and the memo file's header.
  // Throws EVEVException 40052 when the files could not be written whole.
  void Finish();

  uint32_t RowCount() const { return Rows; }
  const std::vector<TDbfFieldDef>& Fields() const { return Defs; }

 private:
  std::string Header() const;
  void CheckValue(const TDbfFieldDef& Field, const std::string& Value) const;
  std::string FieldText(const TDbfFieldDef& Field, const std::string& Value);
  std::string StoreMemo(const TDbfFieldDef& Field, std::string_view Text);
  [[noreturn]] void ThrowValue(const TDbfFieldDef& Field, const std::string& Value, const char* Why) const;
  void CheckWritten(const std::ofstream& Stream, const std::filesystem::path& File) const;

  std::filesystem::path TablePath;
  std::filesystem::path MemoPath;
  std::vector<TDbfFieldDef> Defs;
  TDbfDate Updated;
  uint16_t RecordLength = 1;
  bool HasMemo = false;
  bool Finished = false;
  std::ofstream Table;
  std::ofstream Memo;
  uint32_t Rows = 0;
  uint32_t NextBlock = 1;
};

}  // namespace vev
