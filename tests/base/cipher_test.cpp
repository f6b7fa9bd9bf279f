// The cipher classes: published primitive vectors, mode 0, the triple-DES constructions and misuse errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/base/cipher.h"
#include "support/error_code.h"
#include "support/hex_bytes.h"

namespace vev {
namespace {

using Bytes = std::vector<uint8_t>;

// Default-constructs a cipher of the given class behind the base pointer, so the vector table can
// hold one plain function pointer per cipher class.
template <class TCipherClass>
std::unique_ptr<TCipher> New() {
  return std::make_unique<TCipherClass>();
}

// A cipher keyed with Key whose feedback starts at zero, so that coding one
// whole block is the bare primitive.
std::unique_ptr<TCipher> KeyedWithZeroVector(std::unique_ptr<TCipher> (*NewCipher)(), const Bytes& Key) {
  std::unique_ptr<TCipher> Cipher = NewCipher();
  // Sized by TCipher::MaxBlockSize rather than by the cipher's own block size, so one zero buffer
  // serves every class passed in, including the 24-byte 3TDES.
  const Bytes Zero(TCipher::MaxBlockSize, 0);
  Cipher->Init(Key.data(), Key.size(), Zero.data());
  return Cipher;
}

// Takes Data by value and codes the copy in place, so the caller's bytes stay as they were.
// ResetFeedback runs first, so each call starts from the same feedback instead of going on from
// the chain the last call left.
Bytes Encoded(TCipher& Cipher, Bytes Data) {
  Cipher.ResetFeedback();
  Cipher.EncodeBuffer(Data.data(), Data.data(), Data.size());
  return Data;
}

// Mirrors Encoded in the decipher direction, with the same feedback reset, so a Decoded right
// after an Encoded on one cipher object starts from the same state.
Bytes Decoded(TCipher& Cipher, Bytes Data) {
  Cipher.ResetFeedback();
  Cipher.DecodeBuffer(Data.data(), Data.data(), Data.size());
  return Data;
}

// One known-answer case. Key, Plain and Cipher are hex text for test::FromHex; Source only labels
// a failing expectation.
struct TPrimitiveVector {
  const char* Source;
  std::unique_ptr<TCipher> (*NewCipher)();
  const char* Key;
  const char* Plain;
  const char* Cipher;
};

// Each plaintext here is exactly one block of its cipher. With the zero vector from
// KeyedWithZeroVector, coding it is the bare primitive. The 3DES key is written as three
// space-separated 8-byte parts.
const TPrimitiveVector PrimitiveVectors[] = {
    {"FIPS-197 appendix C.1", &New<TCipher_Rijndael>, "000102030405060708090A0B0C0D0E0F",
     "00112233445566778899AABBCCDDEEFF", "69C4E0D86A7B0430D8CDB78070B4C55A"},
    {"FIPS-197 appendix C.3", &New<TCipher_Rijndael>,
     "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F", "00112233445566778899AABBCCDDEEFF",
     "8EA2B7CA516745BFEAFC49904B496089"},
    {"FIPS 81 example (\"Now is t\")", &New<TCipher_1DES>, "0123456789ABCDEF", "4E6F772069732074",
     "3FA40E8A984D4815"},
    {"NIST SP 800-67 appendix B, first block", &New<TCipher_3DES>,
     "0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123", "5468652071756663", "A826FD8CE53B855F"},
    {"Schneier's Blowfish vectors, zero key", &New<TCipher_Blowfish>, "0000000000000000", "0000000000000000",
     "4EF997456198DD78"},
    {"Schneier's Blowfish vectors, all-ones key", &New<TCipher_Blowfish>, "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF",
     "51866FD5B85ECB8A"},
    {"Twofish paper, 128-bit zero key", &New<TCipher_Twofish>, "00000000000000000000000000000000",
     "00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
    {"Twofish paper, 256-bit key", &New<TCipher_Twofish>,
     "0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF", "00000000000000000000000000000000",
     "37527BE0052334B89F0CFCCAE87CFA20"},
    {"Square reference test vector (Crypto++ TestData/squareva.dat)", &New<TCipher_Square>,
     "000102030405060708090A0B0C0D0E0F", "000102030405060708090A0B0C0D0E0F", "7C3491D94994E70F0EC2E7A5CCB5A14F"},
};

// Both directions run on the same cipher object. Only the reset inside Encoded and Decoded keeps
// the decode from seeing the feedback the encode left behind.
TEST(TCipher, PublishedPrimitiveVectorsThroughModeZero) {
  for (const TPrimitiveVector& V : PrimitiveVectors) {
    auto Cipher = KeyedWithZeroVector(V.NewCipher, test::FromHex(V.Key));
    EXPECT_EQ(test::ToHex(Encoded(*Cipher, test::FromHex(V.Plain))), V.Cipher) << V.Source;
    EXPECT_EQ(test::ToHex(Decoded(*Cipher, test::FromHex(V.Cipher))), V.Plain) << V.Source;
  }
}

// With a zero initial vector, [P, P xor C, P] enciphers to [C, C, C] when
// E(P) = C: the feedback after a whole block is C xor F, not C as in CBC.
TEST(TCipher, ModeZeroFeedbackIsCipherXorFeedback) {
  const Bytes P = test::FromHex("00112233445566778899AABBCCDDEEFF");
  const Bytes C = test::FromHex("69C4E0D86A7B0430D8CDB78070B4C55A");  // FIPS-197 C.1
  Bytes Plain = P;
  // The middle block is P xor C. After block one the feedback is C xor 0 = C, so block two is P
  // once combined with it and again enciphers to C.
  for (size_t i = 0; i < 16; ++i) Plain.push_back(P[i] ^ C[i]);
  // The third block is P again. After block two the feedback is C xor C = 0, so P enciphers to C.
  // Under CBC the feedback would still be C and this block would not come out as C.
  Plain.insert(Plain.end(), P.begin(), P.end());
  auto Cipher = KeyedWithZeroVector(&New<TCipher_Rijndael>, test::FromHex("000102030405060708090A0B0C0D0E0F"));
  EXPECT_EQ(test::ToHex(Encoded(*Cipher, Plain)), test::ToHex(C) + test::ToHex(C) + test::ToHex(C));
  // The round trip restores all 48 bytes, so deciphering follows the same C xor F feedback.
  EXPECT_EQ(Decoded(*Cipher, Encoded(*Cipher, Plain)), Plain);
}

// A partial tail of n bytes is the input xor the first n bytes of E(F), in
// both directions, and the feedback moves on to E(F) xor F.
TEST(TCipher, PartialTailIsXoredWithTheEncipheredFeedback) {
  const Bytes Key = test::FromHex("2B7E151628AED2A6ABF7158809CF4F3C");
  // The vector is nonzero, so the tail visibly depends on E(F) rather than on E(0).
  const Bytes Vector(16, 0xA5);
  TCipher_Rijndael Cipher;
  Cipher.Init(Key.data(), Key.size(), Vector.data());
  // This copy has a zero vector, so Encoded on one 16-byte block gives the bare E. Below,
  // E(Vector) = T.
  auto Primitive = KeyedWithZeroVector(&New<TCipher_Rijndael>, Key);

  // Five bytes is less than one 16-byte block, so the whole input takes the partial-tail path.
  const Bytes Tail = {1, 2, 3, 4, 5};
  Bytes Out = Tail;
  Cipher.EncodeBuffer(Out.data(), Out.data(), Out.size());
  const Bytes T = Encoded(*Primitive, Vector);
  for (size_t i = 0; i < Tail.size(); ++i) EXPECT_EQ(Out[i], Tail[i] ^ T[i]);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(Cipher.Feedback()[i], T[i] ^ Vector[i]);

  // Goes back to the vector, so the decode sees the same F the encode started from.
  Cipher.ResetFeedback();
  Cipher.DecodeBuffer(Out.data(), Out.data(), Out.size());
  EXPECT_EQ(Out, Tail);  // the decipher direction also uses E on the tail
}

TEST(TCipher_3TDES, ExchangesOnlyBytes4To7WithBytes8To11BetweenPasses) {
  const Bytes Key = test::FromHex("0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123");
  // 24 bytes: one 3TDES block, made of three 8-byte DES blocks.
  Bytes Block(24);
  for (size_t i = 0; i < Block.size(); ++i) Block[i] = static_cast<uint8_t>(i * 11 + 3);

  // The construction built from single-DES passes of the three keys.
  std::unique_ptr<TCipher> DES[3];
  for (int k = 0; k < 3; ++k)
    DES[k] = KeyedWithZeroVector(&New<TCipher_1DES>, Bytes(Key.begin() + 8 * k, Key.begin() + 8 * k + 8));
  // Codes each 8-byte part on its own with a zero-vector DES, so every part is the bare single-DES
  // primitive and no feedback crosses the parts.
  auto Pass = [](TCipher& Des, Bytes Data, bool Encipher) {
    for (size_t At = 0; At < Data.size(); At += 8) {
      Bytes Part(Data.begin() + At, Data.begin() + At + 8);
      Part = Encipher ? Encoded(Des, Part) : Decoded(Des, Part);
      std::copy(Part.begin(), Part.end(), Data.begin() + At);
    }
    return Data;
  };
  // Swaps bytes 4..7 with bytes 8..11. Bytes 0..3 and 12..23 stay in place.
  auto Exchange = [](Bytes Data) {
    std::swap_ranges(Data.begin() + 4, Data.begin() + 8, Data.begin() + 8);
    return Data;
  };
  // Read inside out: encipher with key 1, exchange, decipher with key 2, exchange, encipher with
  // key 3.
  const Bytes Expected = Pass(*DES[2], Exchange(Pass(*DES[1], Exchange(Pass(*DES[0], Block, true)), false)), true);

  auto Cipher = KeyedWithZeroVector(&New<TCipher_3TDES>, Key);
  EXPECT_EQ(Cipher->BlockSize(), 24u);
  EXPECT_EQ(test::ToHex(Encoded(*Cipher, Block)), test::ToHex(Expected));
  // Deciphering the expected block must run the passes in reverse and give the input back.
  EXPECT_EQ(Decoded(*Cipher, Expected), Block);
}

TEST(TCipher_3TDES, ShortKeyLeavesTheThirdDESKeyZero) {
  const Bytes Key16 = test::FromHex("0123456789ABCDEF23456789ABCDEF01");
  Bytes Key24 = Key16;
  Key24.resize(24, 0);
  auto Short = KeyedWithZeroVector(&New<TCipher_3TDES>, Key16);
  auto Padded = KeyedWithZeroVector(&New<TCipher_3TDES>, Key24);
  // Two 24-byte blocks, so the comparison also covers the feedback carried from the first block to
  // the second.
  const Bytes Block(48, 0x5A);
  EXPECT_EQ(Encoded(*Short, Block), Encoded(*Padded, Block));
}

TEST(TCipher, CodingBeforeInitRaisesCode3) {
  TCipher_Rijndael Cipher;
  uint8_t Data[16] = {};
  // Compared character for character, so any change to the wording fails the test.
  const std::string NotInitialized = "TCipher_Rijndael is not initialized call Init() or InitKey() before.";
  EXPECT_EQ(test::ExpectCipherError(3, "", [&] { Cipher.EncodeBuffer(Data, Data, sizeof Data); }), NotInitialized);
  EXPECT_EQ(test::ExpectCipherError(3, "", [&] { Cipher.DecodeBuffer(Data, Data, sizeof Data); }), NotInitialized);
}

TEST(TCipher, OverlongKeyIsCutUnlessStrict) {
  Bytes Key(40);
  for (size_t i = 0; i < Key.size(); ++i) Key[i] = static_cast<uint8_t>(i);
  const Bytes Block(16, 7);
  // 40 bytes exceed the 32 the message below allows. Without StrictKeySize the extra 8 are
  // dropped, and the cipher codes exactly like one keyed with the first 32.
  auto Cut = KeyedWithZeroVector(&New<TCipher_Rijndael>, Key);
  auto First32 = KeyedWithZeroVector(&New<TCipher_Rijndael>, Bytes(Key.begin(), Key.begin() + 32));
  EXPECT_EQ(Encoded(*Cut, Block), Encoded(*First32, Block));

  TCipher_Rijndael Strict;
  Strict.StrictKeySize = true;
  // With StrictKeySize the same key is refused with code 2, and the cipher does not become Ready.
  EXPECT_EQ(test::ExpectCipherError(2, "", [&] { Strict.Init(Key.data(), Key.size(), nullptr); }),
            "Length from Encryptionkey is invalid.\r\nKeysize for TCipher_Rijndael must be to 0-32 bytes");
  EXPECT_FALSE(Strict.HasFlag(TCipher::Ready));
}

TEST(TCipher, InitKeyStates) {
  TCipher_Twofish Cipher;
  EXPECT_FALSE(Cipher.HasFlag(TCipher::Ready));
  const Bytes Key(16, 1);
  // A raw-key Init sets Ready but not KeyInitialised.
  Cipher.Init(Key.data(), Key.size(), nullptr);
  EXPECT_TRUE(Cipher.HasFlag(TCipher::Ready));
  EXPECT_FALSE(Cipher.HasFlag(TCipher::KeyInitialised));
  // Without an initial vector it is a block of 0xFF bytes enciphered once.
  auto Primitive = KeyedWithZeroVector(&New<TCipher_Twofish>, Key);
  // The stored vector must equal E of sixteen 0xFF bytes under the same key, computed here by the
  // zero-vector primitive.
  EXPECT_EQ(Bytes(Cipher.InitVector(), Cipher.InitVector() + 16), Encoded(*Primitive, Bytes(16, 0xFF)));

  // InitKey takes text instead of key bytes. It sets KeyInitialised as well as Ready and leaves
  // Feedback equal to the new InitVector.
  Cipher.InitKey("abc", nullptr);
  EXPECT_TRUE(Cipher.HasFlag(TCipher::Ready));
  EXPECT_TRUE(Cipher.HasFlag(TCipher::KeyInitialised));
  EXPECT_TRUE(std::equal(Cipher.Feedback(), Cipher.Feedback() + 16, Cipher.InitVector()));
  // The plain digest (the key) does not stay in the hash object.
  EXPECT_NE(test::ToHex(Cipher.Hash().DigestKey(), 32),
            "AFBD6E228B9D8CBBCEF5CA2D03E6DBA10AC0BC7DCBE4680E1E42D2E975459B65");
}

}  // namespace
}  // namespace vev
