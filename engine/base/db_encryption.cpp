// Database encryption: algorithm table, keyed ciphers with a per-thread cache, and the password check block.
#include "engine/base/db_encryption.h"

#include <crypto++/misc.h>

#include <array>
#include <random>

#include "engine/base/cipher.h"
#include "engine/base/crc32.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace {

constexpr int32_t ErrorInvalidAlgorithm = 30447;
constexpr int32_t ErrorIncorrectPassword = 30445;

struct TAlgorithmEntry {
  std::string_view Name;
  std::unique_ptr<TCipher> (*NewCipher)();
  THashClass KeyHash;
};

template <class TCipherClass>
std::unique_ptr<TCipher> NewCipher() {
  return std::make_unique<TCipherClass>();
}

// Indexed by the algorithm id.
const std::array<TAlgorithmEntry, CryptoAlgorithmCount> Algorithms = {{
    {"Rijndael_128", &NewCipher<TCipher_Rijndael>, &THash_RipeMD128::Create},
    {"Rijndael_256", &NewCipher<TCipher_Rijndael>, &THash_RipeMD256::Create},
    {"DES_Single", &NewCipher<TCipher_1DES>, &THash_RipeMD128::Create},
    {"DES_Triple", &NewCipher<TCipher_3TDES>, &THash_RipeMD128::Create},
    {"Blowfish", &NewCipher<TCipher_Blowfish>, &THash_RipeMD256::Create},
    {"Twofish_128", &NewCipher<TCipher_Twofish>, &THash_RipeMD128::Create},
    {"Twofish_256", &NewCipher<TCipher_Twofish>, &THash_RipeMD256::Create},
    {"Square", &NewCipher<TCipher_Square>, &THash_RipeMD128::Create},
}};

bool SameTextAscii(std::string_view A, std::string_view B) {
  auto Lower = [](char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; };
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (Lower(A[i]) != Lower(B[i])) return false;
  return true;
}

// Keying a cipher hashes the password and expands a key schedule, which costs
// far more than enciphering one page. Each thread keeps the cipher of the last
// (algorithm, password) it used and only sets its feedback back to the initial
// vector before each buffer, which is exactly the state a new cipher starts in.
class TKeyedCipherCache {
 public:
  ~TKeyedCipherCache() { Forget(); }

  TCipher& Get(uint8_t Algorithm, std::string_view Password) {
    if (!Cipher || Algorithm != CachedAlgorithm || Password != CachedPassword) {
      Forget();
      Cipher = CreateKeyedCipher(Algorithm, Password);
      CachedAlgorithm = Algorithm;
      CachedPassword.assign(Password);
    }
    Cipher->ResetFeedback();
    return *Cipher;
  }

  void Forget() noexcept {
    Cipher.reset();
    CryptoPP::SecureWipeBuffer(CachedPassword.data(), CachedPassword.size());
    CachedPassword.clear();
  }

 private:
  std::unique_ptr<TCipher> Cipher;
  uint8_t CachedAlgorithm = 0;
  std::string CachedPassword;
};

bool CodeBuffer(uint8_t Algorithm, void* Buffer, size_t Size, std::string_view Password, TPAction Action) noexcept {
  thread_local TKeyedCipherCache Cache;
  try {
    TCipher& Cipher = Cache.Get(Algorithm, Password);
    if (Action == TPAction::Encode)
      Cipher.EncodeBuffer(Buffer, Buffer, Size);
    else
      Cipher.DecodeBuffer(Buffer, Buffer, Size);
    return true;
  } catch (...) {
    Cache.Forget();
    return false;
  }
}

}  // namespace

std::string_view CryptoAlgorithmName(uint8_t Algorithm) {
  return Algorithm < Algorithms.size() ? Algorithms[Algorithm].Name : std::string_view();
}

std::optional<uint8_t> CryptoAlgorithmFromName(std::string_view Name) {
  for (size_t Id = 0; Id < Algorithms.size(); ++Id)
    if (SameTextAscii(Algorithms[Id].Name, Name)) return static_cast<uint8_t>(Id);
  return std::nullopt;
}

namespace {

const TAlgorithmEntry& AlgorithmEntry(uint8_t Algorithm) {
  if (Algorithm >= Algorithms.size())
    throw EVEVException(ErrorInvalidAlgorithm, "Invalid encryption algorithm %d", {static_cast<int32_t>(Algorithm)});
  return Algorithms[Algorithm];
}

}  // namespace

std::unique_ptr<TCipher> NewAlgorithmCipher(uint8_t Algorithm) { return AlgorithmEntry(Algorithm).NewCipher(); }

THashClass AlgorithmKeyHash(uint8_t Algorithm) { return AlgorithmEntry(Algorithm).KeyHash; }

std::unique_ptr<TCipher> CreateKeyedCipher(uint8_t Algorithm, std::string_view Password) {
  const TAlgorithmEntry& Entry = AlgorithmEntry(Algorithm);
  std::unique_ptr<TCipher> Cipher = Entry.NewCipher();
  // A cipher is first keyed with its default hash and then keyed again with
  // the algorithm's; the first keying leaves no trace, so it is not done.
  Cipher->SetHashClass(Entry.KeyHash);
  // The cipher's own initial vector holds one block of 0xFF bytes here.
  Cipher->InitKey(Password, Cipher->InitVector());
  return Cipher;
}

bool EncryptBuffer(uint8_t Algorithm, void* Buffer, size_t Size, std::string_view Password) noexcept {
  return CodeBuffer(Algorithm, Buffer, Size, Password, TPAction::Encode);
}

bool DecryptBuffer(uint8_t Algorithm, void* Buffer, size_t Size, std::string_view Password) noexcept {
  return CodeBuffer(Algorithm, Buffer, Size, Password, TPAction::Decode);
}

uint32_t MakePasswordCheckBlock(const TVEVPassword& Password, std::span<uint8_t, PasswordCheckBlockSize> Block) {
  std::unique_ptr<TCipher> Cipher = CreateKeyedCipher(Password.CryptoAlgorithm, Password.Password);
  std::random_device RandomSource;
  std::uniform_int_distribution<int> Byte(0, 254);
  for (uint8_t& B : Block) B = static_cast<uint8_t>(Byte(RandomSource));
  const uint32_t CheckCRC = CalcCRC32(0, Block.data(), Block.size());
  Cipher->EncodeBuffer(Block.data(), Block.data(), Block.size());
  return CheckCRC;
}

bool PasswordCheckBlockMatches(uint8_t Algorithm, std::span<const uint8_t, PasswordCheckBlockSize> StoredBlock,
                               uint32_t CheckCRC, std::string_view Password) {
  std::array<uint8_t, PasswordCheckBlockSize> Plain;
  std::copy(StoredBlock.begin(), StoredBlock.end(), Plain.begin());
  const bool Matches =
      DecryptBuffer(Algorithm, Plain.data(), Plain.size(), Password) && CalcCRC32(0, Plain.data(), Plain.size()) == CheckCRC;
  CryptoPP::SecureWipeBuffer(Plain.data(), Plain.size());
  return Matches;
}

void VerifyPasswordCheckBlock(uint8_t Algorithm, std::span<const uint8_t, PasswordCheckBlockSize> StoredBlock,
                              uint32_t CheckCRC, std::string_view Password) {
  if (!PasswordCheckBlockMatches(Algorithm, StoredBlock, CheckCRC, Password))
    throw EVEVException(ErrorIncorrectPassword, "Cannot open database - incorrect password");
}

}  // namespace vev
