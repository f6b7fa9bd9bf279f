// Database encryption: algorithm table, derived keys, buffer round trips and the password check block.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <thread>
#include <vector>

#include "engine/base/cipher.h"
#include "engine/base/crc32.h"
#include "engine/base/db_encryption.h"
#include "engine/base/vev_exception.h"
#include "support/error_code.h"
#include "support/hex_bytes.h"

namespace vev {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t PageDataSize = 4056;  // a 4096-byte page less its 40-byte header

// The same seed always gives the same bytes, so each case can be reproduced.
Bytes RandomBytes(size_t Size, uint32_t Seed) {
  std::mt19937 Generator(Seed);
  Bytes Data(Size);
  for (uint8_t& B : Data) B = static_cast<uint8_t>(Generator());
  return Data;
}

// Data is taken by value and coded in place, so the caller's plain bytes stay as they were.
Bytes Encrypted(uint8_t Algorithm, Bytes Data, std::string_view Password) {
  EXPECT_TRUE(EncryptBuffer(Algorithm, Data.data(), Data.size(), Password));
  return Data;
}

Bytes Decrypted(uint8_t Algorithm, Bytes Data, std::string_view Password) {
  EXPECT_TRUE(DecryptBuffer(Algorithm, Data.data(), Data.size(), Password));
  return Data;
}

// Mode 0 with the given raw key and an initial vector of 0xFF bytes.
Bytes EncodedWithKey(TCipher& Cipher, const uint8_t* Key, size_t KeySize, Bytes Data) {
  // MaxBlockSize bytes are enough as the initial vector for any of the ciphers.
  const Bytes AllOnes(TCipher::MaxBlockSize, 0xFF);
  Cipher.Init(Key, KeySize, AllOnes.data());
  Cipher.EncodeBuffer(Data.data(), Data.data(), Data.size());
  return Data;
}

// Ids run from 0 to CryptoAlgorithmCount - 1. Names match in any case, an id outside the table
// gives an empty name, and a bare prefix such as "Rijndael" matches nothing.
TEST(CryptoAlgorithm, NamesAndIds) {
  const char* Names[] = {"Rijndael_128", "Rijndael_256", "DES_Single",  "DES_Triple",
                         "Blowfish",     "Twofish_128",  "Twofish_256", "Square"};
  for (uint8_t Id = 0; Id < CryptoAlgorithmCount; ++Id) {
    EXPECT_EQ(CryptoAlgorithmName(Id), Names[Id]);
    EXPECT_EQ(CryptoAlgorithmFromName(Names[Id]), Id);
  }
  EXPECT_EQ(CryptoAlgorithmFromName("twofish_256"), 6);
  EXPECT_EQ(CryptoAlgorithmName(8), "");
  EXPECT_EQ(CryptoAlgorithmFromName("Rijndael"), std::nullopt);
  EXPECT_EQ(CryptoAlgorithmFromName(""), std::nullopt);
}

// The key of algorithm 0 is the RIPEMD-128 digest of the password, that of
// algorithm 1 the RIPEMD-256 digest (published digests of "abc"), and the
// feedback starts as a block of 0xFF bytes.
TEST(EncryptBuffer, RijndaelKeysAreThePasswordDigests) {
  const Bytes Plain = RandomBytes(100, 1);
  const Bytes Md128 = test::FromHex("C14A12199C66E4BA84636B0F69144C77");
  const Bytes Md256 = test::FromHex("AFBD6E228B9D8CBBCEF5CA2D03E6DBA10AC0BC7DCBE4680E1E42D2E975459B65");
  TCipher_Rijndael Reference;
  EXPECT_EQ(Encrypted(0, Plain, "abc"), EncodedWithKey(Reference, Md128.data(), Md128.size(), Plain));
  EXPECT_EQ(Encrypted(1, Plain, "abc"), EncodedWithKey(Reference, Md256.data(), Md256.size(), Plain));
}

// One expected setup per algorithm id: a cipher factory, the hash whose digest keys it, how many
// digest bytes form the key, and the cipher's block size.
struct TAlgorithmRow {
  uint8_t Id;
  std::unique_ptr<TCipher> (*NewCipher)();
  THashClass KeyHash;
  size_t KeyBytes;
  size_t BlockSize;
};

// Wrapping construction in a template lets each row hold a plain function pointer.
template <class TCipherClass>
std::unique_ptr<TCipher> New() {
  return std::make_unique<TCipherClass>();
}

TEST(EncryptBuffer, EachAlgorithmUsesItsCipherHashAndKeyLength) {
  // KeyBytes may be shorter than the digest: single DES takes 8 of RIPEMD-128's 16 bytes.
  const TAlgorithmRow Rows[] = {
      {0, &New<TCipher_Rijndael>, &THash_RipeMD128::Create, 16, 16},
      {1, &New<TCipher_Rijndael>, &THash_RipeMD256::Create, 32, 16},
      {2, &New<TCipher_1DES>, &THash_RipeMD128::Create, 8, 8},
      {3, &New<TCipher_3TDES>, &THash_RipeMD128::Create, 16, 24},
      {4, &New<TCipher_Blowfish>, &THash_RipeMD256::Create, 32, 8},
      {5, &New<TCipher_Twofish>, &THash_RipeMD128::Create, 16, 16},
      {6, &New<TCipher_Twofish>, &THash_RipeMD256::Create, 32, 16},
      {7, &New<TCipher_Square>, &THash_RipeMD128::Create, 16, 16},
  };
  const std::string_view Password = "Geheim wachtwoord";
  const Bytes Plain = RandomBytes(PageDataSize, 2);
  for (const TAlgorithmRow& Row : Rows) {
    std::unique_ptr<THash> Hash = Row.KeyHash();
    Hash->CalcBuffer(Password.data(), Password.size());
    std::unique_ptr<TCipher> Reference = Row.NewCipher();
    // The block size is checked first, so a wrong cipher class fails here rather than in the byte
    // comparison.
    EXPECT_EQ(Reference->BlockSize(), Row.BlockSize);
    EXPECT_EQ(Encrypted(Row.Id, Plain, Password), EncodedWithKey(*Reference, Hash->DigestKey(), Row.KeyBytes, Plain))
        << CryptoAlgorithmName(Row.Id);
  }
}

TEST(EncryptBuffer, EveryAlgorithmRoundTripsEveryLength) {
  std::vector<size_t> Lengths;
  // Lengths 0 to 100 cover data below, at and across one and several blocks of each block size; a
  // full page is added.
  for (size_t n = 0; n <= 100; ++n) Lengths.push_back(n);
  Lengths.push_back(PageDataSize);
  for (uint8_t Algorithm = 0; Algorithm < CryptoAlgorithmCount; ++Algorithm) {
    for (size_t Length : Lengths) {
      const Bytes Plain = RandomBytes(Length, static_cast<uint32_t>(Length));
      const Bytes Cipher = Encrypted(Algorithm, Plain, "pw");
      // Length 0 always gives two equal empty vectors, and very short data could match by chance,
      // so a difference is asserted only from 8 bytes up.
      if (Length >= 8) {
        EXPECT_NE(Cipher, Plain) << CryptoAlgorithmName(Algorithm) << " " << Length;
      }
      EXPECT_EQ(Decrypted(Algorithm, Cipher, "pw"), Plain) << CryptoAlgorithmName(Algorithm) << " " << Length;
    }
  }
}

// 4056 bytes with a 16-byte cipher: 253 whole blocks, whose cipher text does
// not depend on what follows, and an 8-byte tail xored with E(feedback).
TEST(EncryptBuffer, PageDataIsWholeBlocksAndAnEightByteTail) {
  // 253 x 16 = 4048 bytes in whole blocks, and 4048 + 8 = 4056.
  constexpr size_t WholeBytes = 253 * 16;
  static_assert(PageDataSize == WholeBytes + 8);
  const Bytes Plain = RandomBytes(PageDataSize, 3);
  const Bytes Cipher = Encrypted(0, Plain, "tail");
  const Bytes Whole = Encrypted(0, Bytes(Plain.begin(), Plain.begin() + WholeBytes), "tail");
  // The first 4048 cipher bytes must equal the encoding of the whole blocks alone.
  EXPECT_TRUE(std::equal(Whole.begin(), Whole.end(), Cipher.begin()));

  // Coding the whole blocks moves this cipher's feedback to the value in force when the tail is
  // reached.
  std::unique_ptr<TCipher> Keyed = CreateKeyedCipher(0, "tail");
  Bytes Scratch(Plain.begin(), Plain.begin() + WholeBytes);
  Keyed->EncodeBuffer(Scratch.data(), Scratch.data(), Scratch.size());
  THash_RipeMD128 Hash;
  Hash.CalcBuffer("tail", 4);
  TCipher_Rijndael Primitive;
  const Bytes Zero(16, 0);
  // The bare Rijndael is keyed with the same digest and a zero initial vector; its one-block
  // output is used as E(feedback) for the tail.
  Primitive.Init(Hash.DigestKey(), 16, Zero.data());
  Bytes T(Keyed->Feedback(), Keyed->Feedback() + 16);
  Primitive.EncodeBuffer(T.data(), T.data(), T.size());
  // Each of the 8 tail bytes must be the plain byte xored with the matching byte of T.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(Cipher[WholeBytes + i], Plain[WholeBytes + i] ^ T[i]);

  EXPECT_EQ(Decrypted(0, Cipher, "tail"), Plain);
}

// Pages are not chained: equal plain data gives equal cipher data whatever
// was coded before, on any thread, and equals a freshly keyed cipher's output.
TEST(EncryptBuffer, EqualPlainDataGivesEqualCipherData) {
  const Bytes Plain = RandomBytes(PageDataSize, 4);
  for (uint8_t Algorithm = 0; Algorithm < CryptoAlgorithmCount; ++Algorithm) {
    // The calls in between use other data, other passwords and another algorithm. Repeating the
    // first call afterwards must still give First, so no state carries from one call to the next.
    const Bytes First = Encrypted(Algorithm, Plain, "same");
    Encrypted(Algorithm, RandomBytes(77, 5), "same");
    Decrypted(Algorithm, RandomBytes(90, 6), "same");
    EXPECT_EQ(Encrypted(Algorithm, Plain, "same"), First) << CryptoAlgorithmName(Algorithm);
    Encrypted((Algorithm + 1) % CryptoAlgorithmCount, Plain, "other");
    EXPECT_EQ(Encrypted(Algorithm, Plain, "same"), First) << CryptoAlgorithmName(Algorithm);

    Bytes Fresh = Plain;
    // A freshly keyed cipher must give the same bytes as EncryptBuffer.
    CreateKeyedCipher(Algorithm, "same")->EncodeBuffer(Fresh.data(), Fresh.data(), Fresh.size());
    EXPECT_EQ(Fresh, First) << CryptoAlgorithmName(Algorithm);
  }
  // Four threads code with algorithm 4 while switching passwords. Each thread's last result must
  // equal the one made on this thread.
  const Bytes Expected = Encrypted(4, Plain, "threads");
  std::vector<Bytes> Results(4);
  std::vector<std::thread> Threads;
  for (Bytes& Result : Results)
    Threads.emplace_back([&Result, &Plain] {
      for (int i = 0; i < 20; ++i) Result = Encrypted(4, Plain, i % 2 ? "threads" : "other");
      Result = Encrypted(4, Plain, "threads");
    });
  for (auto& T : Threads) T.join();
  for (const Bytes& Result : Results) EXPECT_EQ(Result, Expected);
}

TEST(EncryptBuffer, UnknownAlgorithmFailsWithoutRaising) {
  uint8_t Data[16] = {};
  // Ids 8 and 255 lie outside the table, so the buffer calls return false without raising.
  // CreateKeyedCipher raises error 30447 instead.
  EXPECT_FALSE(EncryptBuffer(8, Data, sizeof Data, "pw"));
  EXPECT_FALSE(DecryptBuffer(255, Data, sizeof Data, "pw"));
  test::ExpectError(30447, "", [] { CreateKeyedCipher(8, "pw"); });
}

TEST(PasswordCheckBlock, OnlyTheRightPasswordAndAlgorithmMatch) {
  for (uint8_t Algorithm = 0; Algorithm < CryptoAlgorithmCount; ++Algorithm) {
    SCOPED_TRACE(CryptoAlgorithmName(Algorithm));
    std::array<uint8_t, PasswordCheckBlockSize> Block{};
    // The return value is the CRC32 of the block's plain bytes; the block itself holds them
    // enciphered.
    const uint32_t CheckCRC = MakePasswordCheckBlock({"goed", Algorithm}, Block);

    const Bytes Plain = Decrypted(Algorithm, Bytes(Block.begin(), Block.end()), "goed");
    EXPECT_EQ(CalcCRC32(0, Plain.data(), Plain.size()), CheckCRC);
    // Every plain byte of the check block is at most 254.
    EXPECT_LE(*std::max_element(Plain.begin(), Plain.end()), 254);
    EXPECT_NE(Plain, Bytes(Block.begin(), Block.end()));  // stored enciphered

    EXPECT_TRUE(PasswordCheckBlockMatches(Algorithm, Block, CheckCRC, "goed"));
    EXPECT_NO_THROW(VerifyPasswordCheckBlock(Algorithm, Block, CheckCRC, "goed"));
    // A wrong password, a change of letter case, the next algorithm and an id outside the table
    // must all fail the check.
    EXPECT_FALSE(PasswordCheckBlockMatches(Algorithm, Block, CheckCRC, "fout"));
    EXPECT_FALSE(PasswordCheckBlockMatches(Algorithm, Block, CheckCRC, "Goed"));
    EXPECT_FALSE(PasswordCheckBlockMatches((Algorithm + 1) % CryptoAlgorithmCount, Block, CheckCRC, "goed"));
    EXPECT_FALSE(PasswordCheckBlockMatches(200, Block, CheckCRC, "goed"));
    // VerifyPasswordCheckBlock raises on a mismatch where PasswordCheckBlockMatches returns false.
    EXPECT_EQ(test::ErrorMessageOf([&] { VerifyPasswordCheckBlock(Algorithm, Block, CheckCRC, "fout"); }),
              "Cannot open database - incorrect password - Native error: 30445");
  }
}

TEST(PasswordCheckBlock, EachBlockIsFreshRandomData) {
  std::array<uint8_t, PasswordCheckBlockSize> A{}, B{};
  MakePasswordCheckBlock({"pw", 0}, A);
  MakePasswordCheckBlock({"pw", 0}, B);
  // Two blocks made with the same password and algorithm differ, so each call draws new content.
  EXPECT_NE(A, B);
}

TEST(PasswordCheckBlock, UnknownAlgorithmIsRefusedWhenMaking) {
  std::array<uint8_t, PasswordCheckBlockSize> Block{};
  // An unknown id raises the same error as CreateKeyedCipher.
  test::ExpectError(30447, "", [&] { MakePasswordCheckBlock({"pw", 8}, Block); });
}

}  // namespace
}  // namespace vev
