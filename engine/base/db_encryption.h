// Database encryption: the password record, the eight algorithms, buffer enciphering and the password check block.
//
// A database with a non-empty password has the data area of every page
// enciphered with a block cipher keyed by a hash of the password. Every buffer
// is enciphered from the same starting state, so pages are independent of each
// other and equal plain data gives equal cipher data.
//
//   id  name            cipher            key hash          block  key bytes
//   0   "Rijndael_128"  TCipher_Rijndael  THash_RipeMD128   16     16
//   1   "Rijndael_256"  TCipher_Rijndael  THash_RipeMD256   16     32
//   2   "DES_Single"    TCipher_1DES      THash_RipeMD128    8      8
//   3   "DES_Triple"    TCipher_3TDES     THash_RipeMD128   24     16 (third DES key zero)
//   4   "Blowfish"      TCipher_Blowfish  THash_RipeMD256    8     32
//   5   "Twofish_128"   TCipher_Twofish   THash_RipeMD128   16     16
//   6   "Twofish_256"   TCipher_Twofish   THash_RipeMD256   16     32
//   7   "Square"        TCipher_Square    THash_RipeMD128   16     16
//
// Key = the first min(digest size, largest key of the cipher) bytes of the
// hash of the password's bytes; initial feedback = one block of 0xFF bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/hash.h"

namespace vev {

class TCipher;

// The password of a database, passed by value from the session down to the
// page manager. An empty Password means the database is not encrypted.
struct TVEVPassword {
  std::string Password;          // the text's 8-bit bytes, hashed as they are
  uint8_t CryptoAlgorithm = 0;   // a TVEVCryptoAlgorithm id

  bool IsEncrypted() const { return !Password.empty(); }
};

// The algorithm ids as stored in the file and page headers.
enum class TVEVCryptoAlgorithm : uint8_t {
  Rijndael_128 = 0,
  Rijndael_256 = 1,
  DES_Single = 2,
  DES_Triple = 3,
  Blowfish = 4,
  Twofish_128 = 5,
  Twofish_256 = 6,
  Square = 7,
};

inline constexpr int CryptoAlgorithmCount = 8;

// The engine's name of an algorithm id ("Rijndael_128" ...); empty for an
// unknown id.
std::string_view CryptoAlgorithmName(uint8_t Algorithm);
// The id of an algorithm name, compared without regard to ASCII letter case;
// nothing for an unknown name.
std::optional<uint8_t> CryptoAlgorithmFromName(std::string_view Name);

// Enciphers Size bytes of Buffer in place with the algorithm's cipher keyed by
// Password. Never throws: false when the algorithm is unknown or any step
// failed (the buffer's contents are then undefined). An empty password is a
// key like any other; callers skip enciphering for unencrypted databases.
// Thread-safe.
bool EncryptBuffer(uint8_t Algorithm, void* Buffer, size_t Size, std::string_view Password) noexcept;
// The inverse of EncryptBuffer, with the same contract.
bool DecryptBuffer(uint8_t Algorithm, void* Buffer, size_t Size, std::string_view Password) noexcept;

// The algorithm's cipher class as a new, unkeyed object, and its key hash
// class. Throw EVEVException 30447 for an unknown algorithm.
std::unique_ptr<TCipher> NewAlgorithmCipher(uint8_t Algorithm);
THashClass AlgorithmKeyHash(uint8_t Algorithm);

// A new cipher of the algorithm's class, keyed with the hash of Password and
// its feedback set to the initial vector: the state every buffer starts from.
// Throws EVEVException 30447 for an unknown algorithm.
std::unique_ptr<TCipher> CreateKeyedCipher(uint8_t Algorithm, std::string_view Password);

// The password check block of the file's encryption header.
inline constexpr size_t PasswordCheckBlockSize = 256;

// Fills Block with random bytes 0..254, enciphers it in place with
// Password.CryptoAlgorithm and Password.Password, and returns the CRC-32 of
// the plain block (the header's check value). Throws EVEVException 30447 for
// an unknown algorithm, so that no file is made whose pages cannot be
// enciphered.
uint32_t MakePasswordCheckBlock(const TVEVPassword& Password, std::span<uint8_t, PasswordCheckBlockSize> Block);

// True when StoredBlock, deciphered with Algorithm and Password, has the CRC
// CheckCRC. StoredBlock is not changed.
bool PasswordCheckBlockMatches(uint8_t Algorithm, std::span<const uint8_t, PasswordCheckBlockSize> StoredBlock,
                               uint32_t CheckCRC, std::string_view Password);
// As PasswordCheckBlockMatches, raising EVEVException 30445 "Cannot open
// database - incorrect password" when the password does not match.
void VerifyPasswordCheckBlock(uint8_t Algorithm, std::span<const uint8_t, PasswordCheckBlockSize> StoredBlock,
                              uint32_t CheckCRC, std::string_view Password);

}  // namespace vev
