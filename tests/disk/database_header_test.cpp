// The header records of a database file: exact bytes and round trips.
#include <gtest/gtest.h>

#include <vector>

#include "engine/disk/database_header.h"
#include "support/hex_bytes.h"

namespace vev {
namespace {

// The values are chosen so each field's byte order shows: 0x0102 appears low byte first, and -1 as
// all FF bytes.
TEST(DatabaseHeaderRecords, DatabaseHeaderHasItsExactBytes) {
  TVEVDatabaseHeader Header;
  Header.PageSize = 4096;
  Header.ExtentSize = 8;
  Header.TotalPageCount = 0x0102;
  Header.LastUsedPageNo = -1;
  Header.ChangeCounter = 3;
  Header.FileState = FileStateWriting;
  Header.Encrypted = EncryptedFlag;
  // The buffer starts as 0xCC, so any byte Encode did not write would show up in the hex.
  std::vector<uint8_t> Bytes(TVEVDatabaseHeader::Size, 0xCC);
  Header.Encode(Bytes.data());
  // The fields take 44 bytes and 32 zero bytes follow, 76 in all, which is the HeaderSize Encode
  // writes.
  EXPECT_EQ(test::ToHex(Bytes),
            "4B45535452454C4441544153544F5245"  // "KESTRELDATASTORE"
            "4C00"                              // HeaderSize 76
            "5C8FC2F5285C1840"                  // 6.09
            "0010"                              // PageSize 4096
            "0800"                              // ExtentSize 8
            "02010000"                          // TotalPageCount
            "FFFFFFFF"                          // LastUsedPageNo -1
            "03000000"                          // ChangeCounter
            "01"                                // FileState
            "FF"                                // Encrypted
            + std::string(64, '0'));
  TVEVDatabaseHeader Back = TVEVDatabaseHeader::Decode(Bytes.data());
  EXPECT_TRUE(Back.HasSignature());
  EXPECT_EQ(Back.HeaderSize, 76);
  // The exact comparison of doubles holds because Decode reads back the same 8 bytes Encode wrote.
  EXPECT_EQ(Back.FormatVersion, 6.09);
  EXPECT_EQ(Back.PageSize, 4096);
  EXPECT_EQ(Back.ExtentSize, 8);
  EXPECT_EQ(Back.TotalPageCount, 0x0102);
  EXPECT_EQ(Back.LastUsedPageNo, -1);
  EXPECT_EQ(Back.ChangeCounter, 3);
  EXPECT_EQ(Back.FileState, FileStateWriting);
  EXPECT_TRUE(Back.IsEncrypted());
}

TEST(DatabaseHeaderRecords, AnyNonZeroEncryptedFlagReadsAsEncrypted) {
  std::vector<uint8_t> Bytes(TVEVDatabaseHeader::Size, 0);
  // Byte 43 is the Encrypted flag: 16 + 2 + 8 + 2 + 2 + 4 + 4 + 4 + 1 bytes come before it.
  Bytes[43] = 1;
  EXPECT_TRUE(TVEVDatabaseHeader::Decode(Bytes.data()).IsEncrypted());
  Bytes[43] = 0;
  EXPECT_FALSE(TVEVDatabaseHeader::Decode(Bytes.data()).IsEncrypted());
}

TEST(DatabaseHeaderRecords, EncryptionAndLockAreaHeadersHaveTheirExactBytes) {
  TVEVEncryptionHeader Encryption;
  Encryption.CipherId = 5;
  for (int i = 0; i < TVEVEncryptionHeader::CheckBlockSize; ++i) Encryption.PasswordCheckBlock[i] = uint8_t(i);
  Encryption.PasswordCheckCRC = 0xCA6598D0;
  // As with the database header, the 0xCC fill shows any byte left unwritten.
  std::vector<uint8_t> Bytes(TVEVEncryptionHeader::Size, 0xCC);
  Encryption.Encode(Bytes.data());
  EXPECT_EQ(test::ToHex(Bytes.data(), 4), "18010500");
  EXPECT_EQ(test::ToHex(Bytes.data() + 4 + 254, 2), "FEFF");
  // Bytes 260 to 279 hold the CRC low byte first and then 16 zero bytes, ending the 280-byte
  // record.
  EXPECT_EQ(test::ToHex(Bytes.data() + 260, 20), "D09865CA" + std::string(32, '0'));
  TVEVEncryptionHeader Back = TVEVEncryptionHeader::Decode(Bytes.data());
  EXPECT_EQ(Back.RecordSize, 280);
  EXPECT_EQ(Back.CipherId, 5);
  EXPECT_EQ(Back.PasswordCheckBlock, Encryption.PasswordCheckBlock);
  EXPECT_EQ(Back.PasswordCheckCRC, 0xCA6598D0u);

  std::vector<uint8_t> LockArea(TVEVLockAreaHeader::Size, 0xCC);
  TVEVLockAreaHeader().Encode(LockArea.data());
  // A default lock-area header writes only its record size of 20 and zeroes the remaining 18
  // bytes.
  EXPECT_EQ(test::ToHex(LockArea), "1400" + std::string(36, '0'));
  EXPECT_EQ(TVEVLockAreaHeader::Decode(LockArea.data()).RecordSize, 20);
}

}  // namespace
}  // namespace vev
