// The three header records at the start of a database file, encoded field by field.
//
// File layout (offsets relative to BaseOffset, the position of the signature;
// 0 unless the database is appended to another file):
//
//   offset  size   content
//   0       76     DatabaseHeader
//   76      280    EncryptionHeader
//   356     20     LockAreaHeader (bytes 3 and 4 are the tables and database lock bytes)
//   376     4      NextObjectID counter, i32; byte 376 is also the object id lock byte
//   380     ...    pages 0, 1, 2 ...: page n at 380 + n x PageSize
//
// A file read from disk may place the second and third records differently:
// the EncryptionHeader starts at HeaderSize, the LockAreaHeader 280 bytes later,
// the counter at the LockAreaHeader plus its own size field.
//
// DatabaseHeader (76 bytes):
//   offset  size  field           meaning
//   0       16    Signature       "KESTRELDATASTORE", no terminator
//   16      2     HeaderSize      u16, 76
//   18      8     FormatVersion   float64, 6.09 when written by this engine
//   26      2     PageSize        u16, bytes per page including its header
//   28      2     ExtentSize      u16, pages per extent
//   30      4     TotalPageCount  i32
//   34      4     LastUsedPageNo  i32, -1 in a new file
//   38      4     ChangeCounter   i32, +1 per commit
//   42      1     FileState       u8, 2 consistent, 1 a commit is writing pages
//   43      1     Encrypted       u8, 0xFF encrypted, 0 plain; any non-zero reads as encrypted
//   44      32    reserved        zero
//
// EncryptionHeader (280 bytes):
//   offset  size  field               meaning
//   0       2     Size                u16, 280
//   2       1     CipherId            u8, cipher of every encrypted page
//   3       1     reserved            0
//   4       256   PasswordCheckBlock  random bytes 0..254, stored encrypted
//   260     4     PasswordCheckCRC    u32, CRC-32 of the plaintext block
//   264     16    reserved            zero
//
// LockAreaHeader (20 bytes):
//   offset  size  field     meaning
//   0       2     Size      u16, 20
//   2       18    reserved  zero; bytes 3 and 4 serve only as lock bytes
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vev {

constexpr char DatabaseSignature[] = "KESTRELDATASTORE";
constexpr int32_t DatabaseSignatureSize = 16;
constexpr double CurrentFormatVersion = 6.09;
// Files below this version are from an edition whose page indexes must be rebuilt.
constexpr double OldestConsistentFormatVersion = 2.99;
constexpr uint8_t FileStateWriting = 1;
constexpr uint8_t FileStateConsistent = 2;
constexpr uint8_t EncryptedFlag = 0xFF;

struct TVEVDatabaseHeader {
  static constexpr int32_t Size = 76;

  std::array<uint8_t, DatabaseSignatureSize> Signature{};
  uint16_t HeaderSize = Size;
  double FormatVersion = CurrentFormatVersion;
  uint16_t PageSize = 0;
  uint16_t ExtentSize = 0;
  int32_t TotalPageCount = 0;
  int32_t LastUsedPageNo = -1;
  int32_t ChangeCounter = 0;
  uint8_t FileState = FileStateConsistent;
  uint8_t Encrypted = 0;

  TVEVDatabaseHeader();
  std::string SignatureText() const { return std::string(Signature.begin(), Signature.end()); }
  bool HasSignature() const { return SignatureText() == DatabaseSignature; }
  bool IsEncrypted() const { return Encrypted != 0; }
  void Encode(uint8_t* Dest) const;
  static TVEVDatabaseHeader Decode(const uint8_t* Src);
};

struct TVEVEncryptionHeader {
  static constexpr int32_t Size = 280;
  static constexpr int32_t CheckBlockSize = 256;

  uint16_t RecordSize = Size;
  uint8_t CipherId = 0;
  std::array<uint8_t, CheckBlockSize> PasswordCheckBlock{};
  uint32_t PasswordCheckCRC = 0;

  void Encode(uint8_t* Dest) const;
  static TVEVEncryptionHeader Decode(const uint8_t* Src);
};

struct TVEVLockAreaHeader {
  static constexpr int32_t Size = 20;
  // Lock bytes inside the record.
  static constexpr int32_t TablesLockByte = 3;
  static constexpr int32_t DatabaseLockByte = 4;

  uint16_t RecordSize = Size;

  void Encode(uint8_t* Dest) const;
  static TVEVLockAreaHeader Decode(const uint8_t* Src);
};

// Size of the NextObjectID counter that follows the lock area header.
constexpr int32_t NextObjectIDSize = 4;

}  // namespace vev
