// The dBase III writer: header and descriptors field by field, records as padded text, memos in 512-byte blocks.
#include "app/legacy/dbase_writer.h"

#include <algorithm>
#include <limits>

#include "app/legacy/legacy_errors.h"
#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace {

// The two version bytes differ only in the high bit. Header picks 0x83 when any field is a memo
// and 0x03 otherwise.
constexpr uint8_t VersionWithoutMemo = 0x03;
constexpr uint8_t VersionWithMemo = 0x83;
constexpr uint8_t LanguageDriverWindows1252 = 0x57;
// The header prefix and each field descriptor are both 32 bytes. Header builds them in these
// sizes, and the constructor bounds the field count with them.
constexpr size_t HeaderPrefixSize = 32;
constexpr size_t DescriptorSize = 32;
constexpr size_t MaxNameLength = 10;
constexpr char FieldTerminator = '\x0D';
constexpr char EndOfFile = '\x1A';

// A name must be 1 to 10 characters from '!' to '~'. Blanks, control bytes and bytes above 0x7E
// fall outside that range whether char is signed or not, so they are refused.
bool ValidName(const std::string& Name) {
  return !Name.empty() && Name.size() <= MaxNameLength &&
         std::all_of(Name.begin(), Name.end(), [](char C) { return C > ' ' && C < 0x7F; });
}

// The length a type needs, or why a field of that shape cannot be written; nullptr when it can.
const char* LengthProblem(const TDbfFieldDef& Def) {
  // The returned phrase completes the message "needs %s" in CheckFieldDef. Any type outside the
  // five dBase III types falls to the default and is refused.
  switch (Def.Type) {
    case TDbfFieldType::Character:
      return Def.Length >= 1 && Def.Length <= 254 ? nullptr : "a length of 1 to 254";
    case TDbfFieldType::Numeric:
      // Decimals must stay below Length: length 5 allows 0 to 4 decimals.
      return Def.Length >= 1 && Def.Length <= 20 && Def.Decimals < Def.Length
                 ? nullptr
                 : "a length of 1 to 20 and fewer decimals";
    case TDbfFieldType::Logical:
      return Def.Length == 1 ? nullptr : "a length of 1";
    case TDbfFieldType::Date:
      return Def.Length == 8 ? nullptr : "a length of 8";
    case TDbfFieldType::Memo:
      return Def.Length == 10 ? nullptr : "a length of 10";
    default:
      return "a dBase III type (C, N, L, D or M)";
  }
}

// Name, length and decimals are checked in that order, so the first problem found is the one
// reported.
void CheckFieldDef(const TDbfFieldDef& Def, const std::filesystem::path& File) {
  if (!ValidName(Def.Name))
    throw EVEVException(legacy_error::BadWriterField,
                        "Field name '%s' for file '%s' must be 1 to 10 printable ASCII characters",
                        {Def.Name, File.string()});
  if (const char* Need = LengthProblem(Def))
    throw EVEVException(legacy_error::BadWriterField, "Field '%s' for file '%s' of type '%s' needs %s",
                        {Def.Name, File.string(), std::string(1, static_cast<char>(Def.Type)), Need});
  if (Def.Type != TDbfFieldType::Numeric && Def.Decimals != 0)
    throw EVEVException(legacy_error::BadWriterField, "Field '%s' for file '%s' cannot have decimals",
                        {Def.Name, File.string()});
}

// Callers keep Text no longer than Length, or the blank count would wrap. CheckValue ensures this
// for values, and a memo block number has at most 10 digits.
std::string Padded(const std::string& Text, size_t Length, bool AlignRight) {
  const std::string Blanks(Length - Text.size(), ' ');
  return AlignRight ? Blanks + Text : Text + Blanks;
}

// Only the characters are checked, not their arrangement. An empty value passes and becomes a
// blank field.
bool IsNumberText(const std::string& Value) {
  return std::all_of(Value.begin(), Value.end(),
                     [](char C) { return (C >= '0' && C <= '9') || C == '-' || C == '+' || C == '.'; });
}

// The month and day are not checked against a calendar.
bool IsDateText(const std::string& Value) {
  return Value.size() == 8 && std::all_of(Value.begin(), Value.end(), [](char C) { return C >= '0' && C <= '9'; });
}

void AppendU8(std::string& Out, uint8_t Value) { Out += static_cast<char>(Value); }
void AppendU16(std::string& Out, uint16_t Value) {
  uint8_t Bytes[2];
  EncodeU16(Bytes, Value);
  Out.append(reinterpret_cast<const char*>(Bytes), sizeof Bytes);
}
void AppendU32(std::string& Out, uint32_t Value) {
  uint8_t Bytes[4];
  EncodeU32(Bytes, Value);
  Out.append(reinterpret_cast<const char*>(Bytes), sizeof Bytes);
}

}  // namespace

TDbaseWriter::TDbaseWriter(const std::filesystem::path& TableFile, std::vector<TDbfFieldDef> FieldDefs,
                           TDbfDate LastUpdate)
    : TablePath(TableFile), Defs(std::move(FieldDefs)), Updated(LastUpdate) {
  // The year must fit the header's single byte as Year - 1900, which gives 0 to 255. The day is
  // checked only against 1 to 31, not against the month.
  if (Updated.Year < 1900 || Updated.Year > 2155 || Updated.Month < 1 || Updated.Month > 12 || Updated.Day < 1 ||
      Updated.Day > 31)
    throw EVEVException(legacy_error::BadWriterField, "The date of last update for file '%s' is invalid",
                        {TablePath.string()});
  // The header length is a 16-bit count: 32 + 32 per field + 1.
  if (Defs.size() > (std::numeric_limits<uint16_t>::max() - HeaderPrefixSize - 1) / DescriptorSize)
    throw EVEVException(legacy_error::BadWriterField, "File '%s' cannot have %d fields",
                        {TablePath.string(), Defs.size()});
  // Starts at 1 for the flag byte that opens each record: fields C10, N5 and L1 give 17. The sum
  // is kept in 32 bits so that a total past 65535 is refused below instead of wrapping.
  uint32_t Length = 1;
  for (const TDbfFieldDef& Def : Defs) {
    CheckFieldDef(Def, TablePath);
    Length += Def.Length;
    HasMemo = HasMemo || Def.Type == TDbfFieldType::Memo;
  }
  if (Length > std::numeric_limits<uint16_t>::max())
    throw EVEVException(legacy_error::BadWriterField,
                        "The records of file '%s' would be %d bytes long, more than 65535",
                        {TablePath.string(), Length});
  RecordLength = static_cast<uint16_t>(Length);

  // trunc replaces any existing table. The first header has a row count of 0 and is rewritten by
  // Finish.
  Table.open(TablePath, std::ios::binary | std::ios::trunc);
  CheckWritten(Table, TablePath);
  if (HasMemo) {
    // The memo file takes the table's path with its extension replaced, so ORDERS.DBF gives
    // ORDERS.dbt.
    MemoPath = TablePath;
    MemoPath.replace_extension(".dbt");
    Memo.open(MemoPath, std::ios::binary | std::ios::trunc);
    CheckWritten(Memo, MemoPath);
    // Block 0 is the header; it is written again with the next free block at the end.
    Memo << std::string(MemoBlockSize, '\0');
  }
  Table << Header();
  CheckWritten(Table, TablePath);
}

void TDbaseWriter::Add(const std::vector<std::string>& Values, bool Deleted) {
  if (Finished)
    throw EVEVException(legacy_error::BadWriterValue, "File '%s' is finished; no record can be added",
                        {TablePath.string()});
  if (Values.size() != Defs.size())
    throw EVEVException(legacy_error::BadWriterValue, "A record of file '%s' needs %d values, not %d",
                        {TablePath.string(), Defs.size(), Values.size()});
  // Rows is the header's 32-bit record count, so adding stops before it would wrap.
  if (Rows == std::numeric_limits<uint32_t>::max())
    throw EVEVException(legacy_error::BadWriterValue, "File '%s' cannot hold more records", {TablePath.string()});
  // Every value is checked before a memo is stored, so a refused record leaves nothing behind.
  for (size_t Index = 0; Index < Defs.size(); ++Index) CheckValue(Defs[Index], Values[Index]);
  // Each FieldText result is exactly its field's Length, so the record is RecordLength bytes.
  std::string Record(1, Deleted ? '*' : ' ');
  Record.reserve(RecordLength);
  for (size_t Index = 0; Index < Defs.size(); ++Index) Record += FieldText(Defs[Index], Values[Index]);
  Table << Record;
  CheckWritten(Table, TablePath);
  ++Rows;
}

void TDbaseWriter::Finish() {
  // Finished is set before any write, so a second Finish returns at once, and Add refuses records
  // afterwards.
  if (Finished) return;
  Finished = true;
  // The 1A byte follows the last record. Seeking back then overwrites the header in place with the
  // final row count; it has the same length as the header the constructor wrote.
  Table << EndOfFile;
  Table.seekp(0);
  Table << Header();
  // The stream is closed before the check, so a failed flush on close also counts as a write
  // failure.
  Table.close();
  CheckWritten(Table, TablePath);
  if (!HasMemo) return;
  std::string MemoHeader;
  // The memo header starts with the next free block, so it is 5 after memos in blocks 1 to 4. The
  // rest of block 0 stays zeros.
  AppendU32(MemoHeader, NextBlock);
  MemoHeader.resize(MemoBlockSize, '\0');
  Memo.seekp(0);
  Memo << MemoHeader;
  Memo.close();
  CheckWritten(Memo, MemoPath);
}

std::string TDbaseWriter::Header() const {
  std::string Out;
  AppendU8(Out, HasMemo ? VersionWithMemo : VersionWithoutMemo);
  AppendU8(Out, static_cast<uint8_t>(Updated.Year - 1900));
  AppendU8(Out, static_cast<uint8_t>(Updated.Month));
  AppendU8(Out, static_cast<uint8_t>(Updated.Day));
  AppendU32(Out, Rows);
  // The header length is 32 + 32 per field + 1, so three fields give 129. The constructor allows
  // at most 2046 fields (65505), so the value fits 16 bits.
  AppendU16(Out, static_cast<uint16_t>(HeaderPrefixSize + DescriptorSize * Defs.size() + 1));
  AppendU16(Out, RecordLength);
  Out.append(17, '\0');  // reserved, transaction and encryption flags, multi-user area, index flag
  AppendU8(Out, LanguageDriverWindows1252);
  Out.append(2, '\0');
  // Each descriptor is 32 bytes: the name NUL-padded to 11 bytes, the type letter, 4 zeros, the
  // length, the decimals and 14 zeros.
  for (const TDbfFieldDef& Def : Defs) {
    std::string Descriptor = Def.Name;
    Descriptor.resize(11, '\0');
    Descriptor += static_cast<char>(Def.Type);
    Descriptor.append(4, '\0');
    AppendU8(Descriptor, Def.Length);
    AppendU8(Descriptor, Def.Decimals);
    Descriptor.append(14, '\0');
    Out += Descriptor;
  }
  Out += FieldTerminator;
  return Out;
}

// CheckValue only checks and never writes, so Add can refuse a record before any of its memos is
// stored. Character fields take the default branch. Memo text has no length limit, since only its
// block number goes into the record.
void TDbaseWriter::CheckValue(const TDbfFieldDef& Field, const std::string& Value) const {
  switch (Field.Type) {
    case TDbfFieldType::Numeric:
      if (!IsNumberText(Value)) ThrowValue(Field, Value, "is not a number");
      if (Value.size() > Field.Length) ThrowValue(Field, Value, "is too long");
      return;
    case TDbfFieldType::Logical:
      if (!Value.empty() && (Value.size() != 1 || std::string_view("TtFfYyNn?").find(Value[0]) == std::string::npos))
        ThrowValue(Field, Value, "is not a logical (T, F or ?)");
      return;
    case TDbfFieldType::Date:
      if (!Value.empty() && !IsDateText(Value)) ThrowValue(Field, Value, "is not a date (YYYYMMDD)");
      return;
    case TDbfFieldType::Memo:
      // A dBase III memo runs to its first 1A byte: the text cannot hold one.
      if (Value.find(EndOfFile) != std::string::npos) ThrowValue(Field, "(memo)", "holds a 1A byte");
      return;
    default:
      if (Value.size() > Field.Length) ThrowValue(Field, Value, "is too long");
      return;
  }
}

// Numbers and memo block numbers are aligned right; all other values are aligned left.
std::string TDbaseWriter::FieldText(const TDbfFieldDef& Field, const std::string& Value) {
  switch (Field.Type) {
    case TDbfFieldType::Numeric:
      return Padded(Value, Field.Length, true);
    case TDbfFieldType::Memo:
      return Padded(StoreMemo(Field, Value), Field.Length, true);
    default:
      return Padded(Value, Field.Length, false);
  }
}

std::string TDbaseWriter::StoreMemo(const TDbfFieldDef& Field, std::string_view Text) {
  // An empty memo takes no block and leaves the field blank.
  if (Text.empty()) return "";
  std::string Stored(Text);
  // The doubled 1A marks the end, and zeros then pad the text to whole blocks. For example, 600
  // bytes become 602, which round up to 2 blocks of 1024 bytes in all.
  Stored += "\x1A\x1A";
  const uint64_t Blocks = (Stored.size() + MemoBlockSize - 1) / MemoBlockSize;
  // Refused when NextBlock + Blocks would pass the 32-bit block counter, so NextBlock never wraps.
  if (Blocks > std::numeric_limits<uint32_t>::max() - NextBlock)
    ThrowValue(Field, "(memo)", "does not fit the memo file");
  Stored.resize(Blocks * MemoBlockSize, '\0');
  // The offset is computed as streamoff, so a high block number times 512 does not overflow 32
  // bits.
  Memo.seekp(static_cast<std::streamoff>(NextBlock) * MemoBlockSize);
  Memo << Stored;
  CheckWritten(Memo, MemoPath);
  const uint32_t Block = NextBlock;
  NextBlock += static_cast<uint32_t>(Blocks);
  // The record holds the number of the memo's first block as decimal text.
  return std::to_string(Block);
}

// Rows + 1 is the one-based number of the record being added. Memo values appear as "(memo)"
// instead of their text.
void TDbaseWriter::ThrowValue(const TDbfFieldDef& Field, const std::string& Value, const char* Why) const {
  throw EVEVException(legacy_error::BadWriterValue, "Value '%s' for field '%s' of file '%s' %s (record %d)",
                      {Value, Field.Name, TablePath.string(), std::string(Why), Rows + 1});
}

// fail() covers both failbit and badbit.
void TDbaseWriter::CheckWritten(const std::ofstream& Stream, const std::filesystem::path& File) const {
  if (Stream.fail()) throw EVEVException(legacy_error::WriteFailed, "Cannot write file '%s'", {File.string()});
}

}  // namespace vev
