// Encoding and decoding of the database file's header records.
#include "engine/disk/database_header.h"

#include <cstring>
#include <span>

#include "engine/base/byte_coding.h"

namespace vev {
namespace {

// The records are decoded from buffers of exactly their size, so an overrun
// is a programming error; its code names the header read.
constexpr int32_t HeaderOverrunCode = 20237;

// The zero tail after the 44 field bytes (16+2+8+2+2+4+4+4+1+1), so 44 + 32 fills the 76 bytes of
// Size exactly.
constexpr int32_t DatabaseHeaderReserved = 32;
// Likewise 2+1+1+256+4 = 264 field bytes plus these 16 zero bytes give the record's 280.
constexpr int32_t EncryptionHeaderReserved = 16;

}  // namespace

// Only DatabaseSignatureSize bytes are copied, leaving out the literal's terminating NUL, so a
// default-constructed header already passes HasSignature.
TVEVDatabaseHeader::TVEVDatabaseHeader() { std::memcpy(Signature.data(), DatabaseSignature, DatabaseSignatureSize); }

void TVEVDatabaseHeader::Encode(uint8_t* Dest) const {
  // Dest must hold Size bytes, and the order of the writes below is the field order on disk, so
  // moving a line moves a field in the file.
  TVEVByteWriter W(std::span<uint8_t>(Dest, Size), HeaderOverrunCode);
  W.Bytes(Signature.data(), Signature.size());
  W.U16(HeaderSize);
  W.Double(FormatVersion);
  W.U16(PageSize);
  W.U16(ExtentSize);
  W.I32(TotalPageCount);
  W.I32(LastUsedPageNo);
  W.I32(ChangeCounter);
  W.U8(FileState);
  W.U8(Encrypted);
  W.Zeros(DatabaseHeaderReserved);
}

// Starts from a default header and overwrites every field in Encode's order; the reserved tail is
// never read, so non-zero bytes there go unnoticed.
TVEVDatabaseHeader TVEVDatabaseHeader::Decode(const uint8_t* Src) {
  TVEVByteReader R(std::span<const uint8_t>(Src, Size), HeaderOverrunCode);
  TVEVDatabaseHeader H;
  R.Bytes(H.Signature.data(), H.Signature.size());
  H.HeaderSize = R.U16();
  H.FormatVersion = R.Double();
  H.PageSize = R.U16();
  H.ExtentSize = R.U16();
  H.TotalPageCount = R.I32();
  H.LastUsedPageNo = R.I32();
  H.ChangeCounter = R.I32();
  H.FileState = R.U8();
  H.Encrypted = R.U8();
  return H;
}

void TVEVEncryptionHeader::Encode(uint8_t* Dest) const {
  TVEVByteWriter W(std::span<uint8_t>(Dest, Size), HeaderOverrunCode);
  W.U16(RecordSize);
  W.U8(CipherId);
  W.U8(0);
  W.Bytes(PasswordCheckBlock.data(), PasswordCheckBlock.size());
  W.U32(PasswordCheckCRC);
  W.Zeros(EncryptionHeaderReserved);
}

TVEVEncryptionHeader TVEVEncryptionHeader::Decode(const uint8_t* Src) {
  TVEVByteReader R(std::span<const uint8_t>(Src, Size), HeaderOverrunCode);
  TVEVEncryptionHeader H;
  H.RecordSize = R.U16();
  H.CipherId = R.U8();
  // Skips the reserved byte that Encode writes as 0.
  R.Skip(1);
  R.Bytes(H.PasswordCheckBlock.data(), H.PasswordCheckBlock.size());
  H.PasswordCheckCRC = R.U32();
  return H;
}

void TVEVLockAreaHeader::Encode(uint8_t* Dest) const {
  TVEVByteWriter W(std::span<uint8_t>(Dest, Size), HeaderOverrunCode);
  W.U16(RecordSize);
  // The 18 bytes after the size field, including lock bytes 3 and 4, are written as zeros.
  W.Zeros(Size - 2);
}

TVEVLockAreaHeader TVEVLockAreaHeader::Decode(const uint8_t* Src) {
  TVEVLockAreaHeader H;
  // Only the 2-byte size is read, without a bounded reader, so Src needs just those 2 bytes.
  H.RecordSize = DecodeU16(Src);
  return H;
}

}  // namespace vev
