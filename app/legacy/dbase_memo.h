// The memo file (.dbt) of a dBase table: dBase III and dBase IV / level 7 layouts.
//
// dBase III memo file: blocks of 512 bytes; block 0 is the header
//   offset size field
//   0      4    next free block
//   4      508  unused
// A memo starts at the first byte of its block and runs to a 1A byte (written
// as 1A 1A); it may span several blocks.
//
// dBase IV and level 7 memo file: blocks of the size in the header; block 0 is
// the header
//   0      4    next free block
//   4      4    reserved
//   8      8    name of the table file, without extension
//   16     4    reserved
//   20     2    block size in bytes (512 when zero)
//   22     ..   reserved to the end of block 0
// A memo starts at the first byte of its block with an 8-byte header
//   0      4    FF FF 08 00
//   4      4    length of the memo including these 8 bytes
// followed by the text; it may span several blocks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vev {

enum class TDbtStyle { DBase3, DBase4 };

struct TDbtHeader {
  uint32_t NextFreeBlock = 0;
  uint32_t BlockSize = 512;
};

// Decodes the header of a memo file. Throws EVEVException 40002 when the file
// is too short to hold one.
TDbtHeader DecodeDbtHeader(std::span<const uint8_t> File, TDbtStyle Style, std::string_view FileName);

// The bytes of the memo that starts at Block. Block 0 (the header) is the empty
// memo. Throws EVEVException 40008 naming the file, the block and Where (the
// record and field that point at it) for a block past the end of the file, a
// missing memo header or end marker, or a length that runs past the end.
std::string ReadMemoBlock(std::span<const uint8_t> File, const TDbtHeader& Header, TDbtStyle Style, uint32_t Block,
                          std::string_view FileName, std::string_view Where);

// A memo file read into memory as a whole.
class TDbtMemoFile {
 public:
  // Throws EVEVException 40001 when the file cannot be read, 40002 when it is
  // too short.
  TDbtMemoFile(const std::filesystem::path& Path, TDbtStyle Style);
  // Over bytes already in memory; FileName is used in messages.
  TDbtMemoFile(std::vector<uint8_t> Contents, std::string FileName, TDbtStyle Style);

  std::string ReadMemo(uint32_t Block, std::string_view Where) const {
    return ReadMemoBlock(Bytes, Header, Style, Block, FileName, Where);
  }
  const std::string& Name() const { return FileName; }

 private:
  std::string FileName;
  TDbtStyle Style;
  std::vector<uint8_t> Bytes;
  TDbtHeader Header;
};

// The whole contents of a file. Throws EVEVException 40001 naming the file and
// the system's reason when it cannot be read.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& Path);

}  // namespace vev
