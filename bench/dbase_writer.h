// Writing dBase III tables (and their memo files) for the benchmarks that read old tables.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace vev_bench {

struct TDbfFieldSpec {
  std::string Name;  // at most 10 characters
  char Type;         // C, N, D, L or M
  uint8_t Length;
  uint8_t Decimals;
};

inline void PutU16(std::string& Out, uint16_t V) { Out += {static_cast<char>(V & 0xFF), static_cast<char>(V >> 8)}; }
inline void PutU32(std::string& Out, uint32_t V) {
  for (int I = 0; I < 4; ++I) Out += static_cast<char>((V >> (8 * I)) & 0xFF);
}

// Text cut or padded with blanks to Length, on the left when Right.
inline std::string Padded(std::string Text, size_t Length, bool Right) {
  Text.resize(std::min(Text.size(), Length));
  const std::string Blanks(Length - Text.size(), ' ');
  return Right ? Blanks + Text : Text + Blanks;
}

// A capital and Size - 1 small letters, some of them accented (Windows-1252).
inline std::string RandomWord(std::mt19937& Random, size_t Size) {
  static const char Capitals[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static const char Letters[] = "abcdefghijklmnopqrstuvwxyz\xe9\xeb";
  std::string Word(1, Capitals[Random() % (sizeof Capitals - 1)]);
  while (Word.size() < Size) Word += Letters[Random() % (sizeof Letters - 1)];
  return Word;
}

// Words of 3 to 11 letters up to at least Length characters.
inline std::string RandomText(std::mt19937& Random, size_t Length) {
  std::string Text;
  while (Text.size() < Length) Text += RandomWord(Random, 3 + Random() % 9) + ' ';
  return Text;
}

// Writes Base.dbf, and Base.dbt when a field is a memo, one record at a time.
// Values are given as they stand in the file: text, a number already
// formatted, a date as YYYYMMDD, a logical as T or F; a memo value is its
// text ("" for no memo). The record count is written by Finish.
class TDbaseWriter {
 public:
  static constexpr uint32_t MemoBlock = 512;

  TDbaseWriter(const std::string& Base, std::vector<TDbfFieldSpec> FieldSpecs)
      : Fields(std::move(FieldSpecs)), Table(Base + ".dbf", std::ios::binary) {
    HasMemo = std::any_of(Fields.begin(), Fields.end(), [](const TDbfFieldSpec& F) { return F.Type == 'M'; });
    if (HasMemo) Memo.open(Base + ".dbt", std::ios::binary);
    if (!Table || (HasMemo && !Memo)) throw std::runtime_error("cannot write " + Base);
    Table << Header(0);
  }

  void Add(const std::vector<std::string>& Values) {
    if (Values.size() != Fields.size()) throw std::logic_error("a dBase record needs a value per field");
    Record.assign(1, ' ');  // live
    for (size_t I = 0; I < Fields.size(); ++I) {
      const TDbfFieldSpec& F = Fields[I];
      if (F.Type == 'M')
        Record += Padded(MemoBlockOf(Values[I]), F.Length, true);
      else
        Record += Padded(Values[I], F.Length, F.Type == 'N');
    }
    Table << Record;
    ++Rows;
  }

  // Ends the table file, and writes the record count and the memo file's next free block.
  void Finish() {
    Table << '\x1A';
    Table.seekp(0);
    Table << Header(Rows);
    Table.close();
    if (!HasMemo) return;
    std::string MemoHeader;
    PutU32(MemoHeader, NextBlock);
    MemoHeader.resize(MemoBlock, '\0');
    Memo.seekp(0);
    Memo << MemoHeader;
    Memo.close();
  }

  uint32_t RowCount() const { return Rows; }

 private:
  std::string Header(uint32_t Count) const {
    uint16_t RecordLength = 1;
    for (const TDbfFieldSpec& F : Fields) RecordLength = static_cast<uint16_t>(RecordLength + F.Length);
    const uint16_t HeaderLength = static_cast<uint16_t>(32 + 32 * Fields.size() + 1);
    std::string Out;
    Out += HasMemo ? '\x83' : '\x03';
    Out += {static_cast<char>(124), 1, 15};
    PutU32(Out, Count);
    PutU16(Out, HeaderLength);
    PutU16(Out, RecordLength);
    Out.append(17, '\0');
    Out += '\x57';  // Windows-1252
    Out.append(2, '\0');
    for (const TDbfFieldSpec& F : Fields) {
      std::string Descriptor(32, '\0');
      std::memcpy(Descriptor.data(), F.Name.data(), std::min<size_t>(F.Name.size(), 10));
      Descriptor[11] = F.Type;
      Descriptor[16] = static_cast<char>(F.Length);
      Descriptor[17] = static_cast<char>(F.Decimals);
      Out += Descriptor;
    }
    Out += '\x0D';
    return Out;
  }

  // Stores Text in the memo file; the block number to put in the record, "" for no memo.
  std::string MemoBlockOf(const std::string& Text) {
    if (Text.empty()) return "";
    std::string Stored = Text + "\x1A\x1A";
    Stored.resize((Stored.size() + MemoBlock - 1) / MemoBlock * MemoBlock, '\0');
    Memo.seekp(static_cast<std::streamoff>(NextBlock) * MemoBlock);
    Memo << Stored;
    const uint32_t Block = NextBlock;
    NextBlock += static_cast<uint32_t>(Stored.size() / MemoBlock);
    return std::to_string(Block);
  }

  std::vector<TDbfFieldSpec> Fields;
  bool HasMemo = false;
  std::ofstream Table, Memo;
  std::string Record;
  uint32_t Rows = 0;
  uint32_t NextBlock = 1;
};

}  // namespace vev_bench
