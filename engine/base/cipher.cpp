// TCipher family: mode 0, key set-up and the DES constructions over the Crypto++ primitives.
#include "engine/base/cipher.h"

#include <crypto++/blowfish.h>
#include <crypto++/des.h>
#include <crypto++/misc.h>
#include <crypto++/rijndael.h>
#include <crypto++/secblock.h>
#include <crypto++/square.h>
#include <crypto++/twofish.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/base/format.h"

namespace vev {

class TKeySchedule {
 public:
  virtual ~TKeySchedule() = default;
  // Keys the primitive with Size bytes (at most the cipher's largest key).
  virtual void SetKey(const uint8_t* Key, size_t Size) = 0;
  virtual void Encipher(uint8_t* Block) = 0;
  virtual void Decipher(uint8_t* Block) = 0;
  // Forgets the key; the primitive's key tables are zeroed as they are freed.
  virtual void Clear() = 0;
};

namespace {

// One Crypto++ block cipher. A key shorter than the primitive accepts is
// zero-padded to its next valid length. The decipher direction is keyed on
// first use, because enciphering a buffer in mode 0 never needs it.
template <class TPrimitive>
class TPrimitiveSchedule final : public TKeySchedule {
 public:
  void SetKey(const uint8_t* Key, size_t Size) override {
    Clear();
    KeyBytes.CleanNew(TPrimitive::StaticGetValidKeyLength(Size));
    std::memcpy(KeyBytes.data(), Key, std::min(Size, KeyBytes.size()));
    Encryption.emplace(KeyBytes.data(), KeyBytes.size());
  }
  void Encipher(uint8_t* Block) override {
    assert(Encryption);
    Encryption->ProcessBlock(Block);
  }
  void Decipher(uint8_t* Block) override {
    if (!Decryption) Decryption.emplace(KeyBytes.data(), KeyBytes.size());
    Decryption->ProcessBlock(Block);
  }
  void Clear() override {
    Encryption.reset();
    Decryption.reset();
    KeyBytes.CleanNew(0);
  }

 private:
  CryptoPP::SecByteBlock KeyBytes;
  std::optional<typename TPrimitive::Encryption> Encryption;
  std::optional<typename TPrimitive::Decryption> Decryption;
};

// One to three DES keys from a key zero-padded to 8 bytes per key. As a
// whole it codes 8-byte blocks with the first key; the triple-DES classes
// combine the keys themselves.
class TDESSchedule final : public TKeySchedule {
 public:
  explicit TDESSchedule(int KeyCount) : Keys(KeyCount) {}

  void SetKey(const uint8_t* Key, size_t Size) override {
    CryptoPP::SecByteBlock Padded(Keys.size() * DESKeySize);
    Padded.CleanNew(Padded.size());
    std::memcpy(Padded.data(), Key, std::min(Size, Padded.size()));
    for (size_t i = 0; i < Keys.size(); ++i) Keys[i].SetKey(Padded.data() + i * DESKeySize, DESKeySize);
  }
  void Encipher(uint8_t* Block) override { Keys[0].Encipher(Block); }
  void Decipher(uint8_t* Block) override { Keys[0].Decipher(Block); }
  void Clear() override {
    for (auto& Key : Keys) Key.Clear();
  }
  TPrimitiveSchedule<CryptoPP::DES>& Key(int KeyIndex) { return Keys.at(KeyIndex); }

 private:
  static constexpr size_t DESKeySize = 8;
  std::vector<TPrimitiveSchedule<CryptoPP::DES>> Keys;
};

// Target ^= Source over Size bytes, eight at a time where it can: block
// sizes are multiples of 8, and word-sized stores let the primitive's block
// loads be served from the store buffer.
void XorInto(uint8_t* Target, const uint8_t* Source, size_t Size) {
  size_t i = 0;
  for (; i + 8 <= Size; i += 8) {
    uint64_t T, S;
    std::memcpy(&T, Target + i, 8);
    std::memcpy(&S, Source + i, 8);
    T ^= S;
    std::memcpy(Target + i, &T, 8);
  }
  for (; i < Size; ++i) Target[i] ^= Source[i];
}

}  // namespace

TCipher::TCipher(const char* ClassName, size_t BlockSize, size_t MaxKeySize, size_t ScheduleSize,
                 std::unique_ptr<TKeySchedule> Schedule)
    : Schedule(std::move(Schedule)),
      Name(ClassName),
      BlockBytes(BlockSize),
      MaxKeyBytes(MaxKeySize),
      ScheduleBytes(ScheduleSize),
      KeyHashClass(&THash_RipeMD256::Create) {
  assert(BlockSize <= MaxBlockSize);
  Wipe();
}

TCipher::~TCipher() {
  Schedule->Clear();
  CryptoPP::SecureWipeBuffer(Vector.data(), Vector.size());
  CryptoPP::SecureWipeBuffer(FeedbackBlock.data(), FeedbackBlock.size());
  CryptoPP::SecureWipeBuffer(WorkBlock.data(), WorkBlock.size());
}

void TCipher::SetHashClass(THashClass HashClass) {
  if (HashClass == KeyHashClass) return;
  KeyHashClass = HashClass;
  HashObject.reset();
}

THash& TCipher::Hash() {
  if (!HashObject) HashObject = KeyHashClass();
  return *HashObject;
}

void TCipher::SetFlag(TCipherFlag Flag, bool On) {
  Flags = On ? (Flags | Flag) : (Flags & ~Flag);
}

void TCipher::Wipe() {
  Vector.fill(0xFF);
  FeedbackBlock.fill(0xFF);
  CryptoPP::SecureWipeBuffer(WorkBlock.data(), WorkBlock.size());
  Schedule->Clear();
}

void TCipher::InitKey(std::string_view Key, const uint8_t* InitialVector) {
  THash& KeyHash = Hash();
  KeyHash.CalcBuffer(Key.data(), Key.size());
  const size_t DigestSize = KeyHash.DigestKeySize();
  Init(KeyHash.DigestKey(), std::min(DigestSize, MaxKeyBytes), InitialVector);
  // The plain digest is the key: overwrite it so it does not stay in memory.
  EncodeBuffer(KeyHash.DigestKey(), KeyHash.DigestKey(), DigestSize);
  ResetFeedback();
  SetFlag(KeyInitialised, true);
}

void TCipher::Init(const void* Key, size_t KeyLength, const uint8_t* InitialVector) {
  SetFlag(KeyInitialised, false);
  SetFlag(Ready, false);
  Wipe();
  if (KeyLength > MaxKeyBytes) {
    if (StrictKeySize)
      throw ECipherException(ECipherException::KeyLengthError,
                             FormatText("Length from Encryptionkey is invalid.\r\nKeysize for %s must be to %d-%d bytes",
                                        {Name, 0, static_cast<int32_t>(MaxKeyBytes)}));
    KeyLength = MaxKeyBytes;
  }
  Schedule->SetKey(static_cast<const uint8_t*>(Key), KeyLength);
  FinishInit(InitialVector);
}

void TCipher::FinishInit(const uint8_t* InitialVector) {
  if (InitialVector)
    std::memmove(Vector.data(), InitialVector, BlockBytes);
  else
    EncodeBlock(Vector.data());
  ResetFeedback();
  SetFlag(Ready, true);
}

void TCipher::ResetFeedback() { std::memcpy(FeedbackBlock.data(), Vector.data(), BlockBytes); }

void TCipher::CheckReady() const {
  if (!HasFlag(Ready))
    throw ECipherException(ECipherException::NotInitializedError,
                           FormatText("%s is not initialized call Init() or InitKey() before.", {Name}));
}

void TCipher::EncodeBuffer(const void* Source, void* Dest, size_t Size) {
  CheckReady();
  const auto* In = static_cast<const uint8_t*>(Source);
  auto* Out = static_cast<uint8_t*>(Dest);
  uint8_t* F = FeedbackBlock.data();
  uint8_t* W = WorkBlock.data();
  // Each block is coded in the work block, so that the caller's buffer is
  // only read once and written once whatever its address.
  for (; Size >= BlockBytes; Size -= BlockBytes, In += BlockBytes, Out += BlockBytes) {
    std::memcpy(W, In, BlockBytes);
    XorInto(W, F, BlockBytes);
    EncodeBlock(W);
    XorInto(F, W, BlockBytes);
    std::memcpy(Out, W, BlockBytes);
  }
  if (Size > 0) CodeTail(In, Out, Size);
}

void TCipher::DecodeBuffer(const void* Source, void* Dest, size_t Size) {
  CheckReady();
  const auto* In = static_cast<const uint8_t*>(Source);
  auto* Out = static_cast<uint8_t*>(Dest);
  uint8_t* F = FeedbackBlock.data();
  uint8_t* W = WorkBlock.data();
  for (; Size >= BlockBytes; Size -= BlockBytes, In += BlockBytes, Out += BlockBytes) {
    std::memcpy(W, In, BlockBytes);
    DecodeBlock(W);
    XorInto(W, F, BlockBytes);
    XorInto(F, In, BlockBytes);  // In is still the cipher block: Out is written last
    std::memcpy(Out, W, BlockBytes);
  }
  if (Size > 0) CodeTail(In, Out, Size);
}

// The final partial block, the same in both directions: the input xor the
// first Size bytes of E(F), and F becomes E(F) xor F.
void TCipher::CodeTail(const uint8_t* In, uint8_t* Out, size_t Size) {
  uint8_t* F = FeedbackBlock.data();
  uint8_t* T = WorkBlock.data();
  std::memcpy(T, F, BlockBytes);
  EncodeBlock(T);
  for (size_t i = 0; i < Size; ++i) Out[i] = In[i] ^ T[i];
  XorInto(F, T, BlockBytes);
}

void TCipher::CodeBuf(void* Buffer, size_t Size, TPAction Action) {
  if (Action == TPAction::Encode)
    EncodeBuffer(Buffer, Buffer, Size);
  else if (Action == TPAction::Decode)
    DecodeBuffer(Buffer, Buffer, Size);
}

void TCipher::EncodeBlock(uint8_t* Block) { Schedule->Encipher(Block); }
void TCipher::DecodeBlock(uint8_t* Block) { Schedule->Decipher(Block); }

TCipher_Rijndael::TCipher_Rijndael()
    : TCipher("TCipher_Rijndael", 16, 32, 480, std::make_unique<TPrimitiveSchedule<CryptoPP::Rijndael>>()) {}

TCipher_Blowfish::TCipher_Blowfish()
    : TCipher("TCipher_Blowfish", 8, 56, 4168, std::make_unique<TPrimitiveSchedule<CryptoPP::Blowfish>>()) {}

TCipher_Twofish::TCipher_Twofish()
    : TCipher("TCipher_Twofish", 16, 32, 4256, std::make_unique<TPrimitiveSchedule<CryptoPP::Twofish>>()) {}

TCipher_Square::TCipher_Square()
    : TCipher("TCipher_Square", 16, 16, 288, std::make_unique<TPrimitiveSchedule<CryptoPP::Square>>()) {}

TCipher_1DES::TCipher_1DES() : TCipher_1DES("TCipher_1DES", 8, 8, 256, 1) {}

TCipher_1DES::TCipher_1DES(const char* ClassName, size_t BlockSize, size_t MaxKeySize, size_t ScheduleSize,
                           int DESKeyCount)
    : TCipher(ClassName, BlockSize, MaxKeySize, ScheduleSize, std::make_unique<TDESSchedule>(DESKeyCount)) {}

void TCipher_1DES::DESEncode(int KeyIndex, uint8_t* Block) {
  static_cast<TDESSchedule&>(*Schedule).Key(KeyIndex).Encipher(Block);
}

void TCipher_1DES::DESDecode(int KeyIndex, uint8_t* Block) {
  static_cast<TDESSchedule&>(*Schedule).Key(KeyIndex).Decipher(Block);
}

TCipher_3DES::TCipher_3DES() : TCipher_1DES("TCipher_3DES", 8, 24, 768, 3) {}

void TCipher_3DES::EncodeBlock(uint8_t* Block) {
  DESEncode(0, Block);
  DESDecode(1, Block);
  DESEncode(2, Block);
}

void TCipher_3DES::DecodeBlock(uint8_t* Block) {
  DESDecode(2, Block);
  DESEncode(1, Block);
  DESDecode(0, Block);
}

namespace {

// Exchanges bytes 4-7 with bytes 8-11: the second half of the first DES block
// with the first half of the second.
void ExchangeMiddle(uint8_t* Block) { std::swap_ranges(Block + 4, Block + 8, Block + 8); }

}  // namespace

TCipher_3TDES::TCipher_3TDES() : TCipher_3DES("TCipher_3TDES", 24, 24, 768, 3) {}

void TCipher_3TDES::DESEncodeAll(int KeyIndex, uint8_t* Block) {
  for (int i = 0; i < 3; ++i) DESEncode(KeyIndex, Block + 8 * i);
}

void TCipher_3TDES::DESDecodeAll(int KeyIndex, uint8_t* Block) {
  for (int i = 0; i < 3; ++i) DESDecode(KeyIndex, Block + 8 * i);
}

void TCipher_3TDES::EncodeBlock(uint8_t* Block) {
  DESEncodeAll(0, Block);
  ExchangeMiddle(Block);
  DESDecodeAll(1, Block);
  ExchangeMiddle(Block);
  DESEncodeAll(2, Block);
}

void TCipher_3TDES::DecodeBlock(uint8_t* Block) {
  DESDecodeAll(2, Block);
  ExchangeMiddle(Block);
  DESEncodeAll(1, Block);
  ExchangeMiddle(Block);
  DESDecodeAll(0, Block);
}

}  // namespace vev
