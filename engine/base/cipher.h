// TCipher and its classes: block ciphers keyed by a password hash, coding buffers of any length.
//
// Mode 0, the only feedback mode (B = block size, F = feedback, starting as
// the initial vector; E and D the primitive's block encipher and decipher):
//   encipher a whole block P:   C = E(P xor F);   F = C xor F
//   decipher a whole block C:   P = D(C) xor F;   F = C xor F
//   final partial block of n bytes, both directions:
//                               T = E(F); out = in xor T[0..n); F = T xor F
// So a buffer of any length keeps its length, and the tail is never padded.
//
// States: created (no flag) -> Init: key schedule built and feedback set
// (Ready) -> InitKey finished (Ready and KeyInitialised). Coding before Ready
// raises ECipherException code 3.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/hash.h"
#include "engine/base/protection.h"

namespace vev {

// A cipher used wrongly.
class ECipherException : public std::exception {
 public:
  static constexpr int32_t KeyLengthError = 2;       // key longer than allowed (strict mode)
  static constexpr int32_t NotInitializedError = 3;  // coding before Init or InitKey

  ECipherException(int32_t ErrorCode, std::string Message)
      : Code(ErrorCode), Message(std::move(Message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  int32_t ErrorCode() const noexcept { return Code; }

 private:
  int32_t Code;
  std::string Message;
};

// The primitive's keyed state; each cipher class brings its own.
class TKeySchedule;

class TCipher : public TProtection {
 public:
  enum TCipherFlag : uint8_t { KeyInitialised = 1, Ready = 2 };
  static constexpr size_t MaxBlockSize = 24;

  // Wipes the initial vector, feedback, work block and key schedule.
  ~TCipher() override;

  const char* ClassName() const { return Name; }
  size_t BlockSize() const { return BlockBytes; }
  size_t MaxKeySize() const { return MaxKeyBytes; }
  // The size of the key schedule of the class's published algorithm.
  size_t ScheduleSize() const { return ScheduleBytes; }
  bool HasFlag(TCipherFlag Flag) const { return (Flags & Flag) != 0; }

  // The hash that InitKey applies to the key text (THash_RipeMD256 unless set).
  THashClass HashClass() const { return KeyHashClass; }
  void SetHashClass(THashClass HashClass);
  // The hash object of HashClass, made on first use.
  THash& Hash();

  // Off: a key longer than MaxKeySize is cut to it. On: such a key raises
  // ECipherException code 2.
  bool StrictKeySize = false;

  // Keys the cipher with the digest of Key's bytes, cut to MaxKeySize. With
  // InitialVector (BlockSize bytes; may be InitVector() itself, which holds
  // 0xFF bytes at that point) the feedback starts there; without it the
  // initial vector is a block of 0xFF bytes enciphered once.
  void InitKey(std::string_view Key, const uint8_t* InitialVector);
  // Keys the cipher with KeyLength raw key bytes (zero-padded as the primitive
  // needs); InitialVector as for InitKey.
  void Init(const void* Key, size_t KeyLength, const uint8_t* InitialVector);

  // Mode 0 over Size bytes from Source to Dest; Source may equal Dest. The
  // feedback carries on from the previous call until ResetFeedback.
  void EncodeBuffer(const void* Source, void* Dest, size_t Size);
  void DecodeBuffer(const void* Source, void* Dest, size_t Size);
  // Sets the feedback back to the initial vector.
  void ResetFeedback();

  const uint8_t* InitVector() const { return Vector.data(); }
  const uint8_t* Feedback() const { return FeedbackBlock.data(); }

  // TProtection: Encode and Decode run EncodeBuffer and DecodeBuffer.
  void CodeBuf(void* Buffer, size_t Size, TPAction Action) override;

 protected:
  TCipher(const char* ClassName, size_t BlockSize, size_t MaxKeySize, size_t ScheduleSize,
          std::unique_ptr<TKeySchedule> Schedule);

  void SetFlag(TCipherFlag Flag, bool On);
  // Codes one block of BlockSize bytes in place with the key schedule.
  virtual void EncodeBlock(uint8_t* Block);
  virtual void DecodeBlock(uint8_t* Block);

  std::unique_ptr<TKeySchedule> Schedule;

 private:
  void Wipe();
  void FinishInit(const uint8_t* InitialVector);
  void CheckReady() const;
  void CodeTail(const uint8_t* In, uint8_t* Out, size_t Size);

  const char* Name;
  size_t BlockBytes;
  size_t MaxKeyBytes;
  size_t ScheduleBytes;
  uint8_t Flags = 0;
  THashClass KeyHashClass;
  std::unique_ptr<THash> HashObject;
  std::array<uint8_t, MaxBlockSize> Vector{};
  std::array<uint8_t, MaxBlockSize> FeedbackBlock{};
  std::array<uint8_t, MaxBlockSize> WorkBlock{};
};

// Rijndael with 128-bit blocks (AES); 10 rounds for keys up to 16 bytes, 12 up
// to 24, 14 above.
class TCipher_Rijndael final : public TCipher {
 public:
  TCipher_Rijndael();
};

// Blowfish, keys up to 56 bytes.
class TCipher_Blowfish final : public TCipher {
 public:
  TCipher_Blowfish();
};

// Twofish, keys up to 32 bytes.
class TCipher_Twofish final : public TCipher {
 public:
  TCipher_Twofish();
};

// Square, 16-byte keys.
class TCipher_Square final : public TCipher {
 public:
  TCipher_Square();
};

// DES; the key is zero-padded to 8 bytes.
class TCipher_1DES : public TCipher {
 public:
  TCipher_1DES();

 protected:
  TCipher_1DES(const char* ClassName, size_t BlockSize, size_t MaxKeySize, size_t ScheduleSize, int DESKeyCount);
  // One DES pass with DES key KeyIndex over the 8 bytes at Block.
  void DESEncode(int KeyIndex, uint8_t* Block);
  void DESDecode(int KeyIndex, uint8_t* Block);
};

// Triple DES on 8-byte blocks, encipher-decipher-encipher with K1, K2, K3 =
// bytes 0-7, 8-15, 16-23 of the key zero-padded to 24 bytes.
class TCipher_3DES : public TCipher_1DES {
 public:
  TCipher_3DES();

 protected:
  using TCipher_1DES::TCipher_1DES;
  void EncodeBlock(uint8_t* Block) override;
  void DecodeBlock(uint8_t* Block) override;
};

// Triple DES on 24-byte blocks: three DES blocks side by side that exchange
// bytes 4-7 with bytes 8-11 between the passes (bytes 12-15 and 16-19 stay):
//   encipher: E(K1) each, exchange, D(K2) each, exchange, E(K3) each
//   decipher: D(K3) each, exchange, E(K2) each, exchange, D(K1) each
class TCipher_3TDES final : public TCipher_3DES {
 public:
  TCipher_3TDES();

 protected:
  void EncodeBlock(uint8_t* Block) override;
  void DecodeBlock(uint8_t* Block) override;

 private:
  void DESEncodeAll(int KeyIndex, uint8_t* Block);
  void DESDecodeAll(int KeyIndex, uint8_t* Block);
};

}  // namespace vev
