// Reading memo values from dBase memo files.
#include "app/legacy/dbase_memo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/legacy/legacy_errors.h"
#include "engine/base/byte_coding.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace {

// dBase III blocks are always 512 bytes; a dBase IV header that stores 0 as its block size also
// gets 512.
constexpr uint32_t DBase3BlockSize = 512;
// The block size is a 16-bit value at offset 20, so the header must hold 22 bytes.
constexpr size_t DBase4HeaderEnd = 22;  // the block size is the last field that is read
constexpr uint8_t MemoEnd = 0x1A;
constexpr uint8_t DBase4MemoSignature[4] = {0xFF, 0xFF, 0x08, 0x00};
// The 4-byte signature and a 32-bit length that counts these 8 bytes too.
constexpr size_t DBase4MemoHeaderSize = 8;

[[noreturn]] void ThrowFileError(const std::filesystem::path& Path, const char* What, int Error) {
  throw EVEVException(legacy_error::FileAccess, "Cannot %s file '%s': %s", {What, Path.string(), std::strerror(Error)});
}

// Closes a descriptor on every path.
struct TFileDescriptor {
  // A failed open leaves -1 here, which the destructor does not close.
  int Fd;
  ~TFileDescriptor() {
    if (Fd >= 0) ::close(Fd);
  }
};

std::string BlockError(std::string_view FileName, uint32_t Block, std::string_view Where, std::string_view Problem) {
  return FormatText("Memo block %d of file '%s' (%s) %s", {Block, FileName, Where, Problem});
}

// The caller has checked that Start lies inside File; the text runs to the first 0x1A, which may
// be several blocks further on, and a memo that reaches the end of the file without one throws.
std::string ReadDBase3Memo(std::span<const uint8_t> File, uint64_t Start, uint32_t Block, std::string_view FileName,
                           std::string_view Where) {
  auto Begin = File.begin() + static_cast<std::ptrdiff_t>(Start);
  auto End = std::find(Begin, File.end(), MemoEnd);
  if (End == File.end())
    throw EVEVException(legacy_error::BadMemo, BlockError(FileName, Block, Where, "has no end marker"));
  return std::string(Begin, End);
}

std::string ReadDBase4Memo(std::span<const uint8_t> File, uint64_t Start, uint32_t Block, std::string_view FileName,
                           std::string_view Where) {
  // The subtraction cannot wrap, since ReadMemoBlock has checked that Start lies inside File.
  if (File.size() - Start < DBase4MemoHeaderSize)
    throw EVEVException(legacy_error::BadMemo, BlockError(FileName, Block, Where, "is cut off by the end of the file"));
  const uint8_t* Head = File.data() + Start;
  if (!std::equal(std::begin(DBase4MemoSignature), std::end(DBase4MemoSignature), Head))
    throw EVEVException(legacy_error::BadMemo, BlockError(FileName, Block, Where, "does not start a memo"));
  // The length includes the 8-byte header, so 8 gives an empty memo and 20 gives 12 bytes of data.
  const uint32_t Length = DecodeU32(Head + 4);
  if (Length < DBase4MemoHeaderSize)
    throw EVEVException(legacy_error::BadMemo, BlockError(FileName, Block, Where, "has an invalid length"));
  if (Length > File.size() - Start)
    throw EVEVException(legacy_error::BadMemo, BlockError(FileName, Block, Where, "runs past the end of the file"));
  return std::string(Head + DBase4MemoHeaderSize, Head + Length);
}

}  // namespace

TDbtHeader DecodeDbtHeader(std::span<const uint8_t> File, TDbtStyle Style, std::string_view FileName) {
  // A dBase III memo file needs only the next free block number at offset 0.
  const size_t Needed = Style == TDbtStyle::DBase4 ? DBase4HeaderEnd : 4;
  if (File.size() < Needed)
    throw EVEVException(legacy_error::Truncated, "Memo file '%s' is too short (%d bytes) for its header",
                        {FileName, static_cast<uint64_t>(File.size())});
  TDbtHeader Header;
  Header.NextFreeBlock = DecodeU32(File.data());
  Header.BlockSize = DBase3BlockSize;
  if (Style == TDbtStyle::DBase4) {
    const uint16_t Stored = DecodeU16(File.data() + 20);
    if (Stored != 0) Header.BlockSize = Stored;
  }
  return Header;
}

std::string ReadMemoBlock(std::span<const uint8_t> File, const TDbtHeader& Header, TDbtStyle Style, uint32_t Block,
                          std::string_view FileName, std::string_view Where) {
  // Block 0 is answered with empty text without touching the file.
  if (Block == 0) return {};
  // Computed in 64 bits so that no block number can overflow; for example, block 3 with 512-byte
  // blocks starts at byte 1536.
  const uint64_t Start = uint64_t{Block} * Header.BlockSize;
  if (Start >= File.size())
    throw EVEVException(legacy_error::BadMemo, BlockError(FileName, Block, Where, "lies past the end of the file"));
  return Style == TDbtStyle::DBase4 ? ReadDBase4Memo(File, Start, Block, FileName, Where)
                                    : ReadDBase3Memo(File, Start, Block, FileName, Where);
}

TDbtMemoFile::TDbtMemoFile(const std::filesystem::path& Path, TDbtStyle Style)
    : TDbtMemoFile(ReadWholeFile(Path), Path.string(), Style) {}

// The FileName parameter has been moved from by the time Header is set, so the member is used;
// decoding the header here relies on Bytes and FileName being initialised before Header.
TDbtMemoFile::TDbtMemoFile(std::vector<uint8_t> Contents, std::string FileName, TDbtStyle Style)
    : FileName(std::move(FileName)), Style(Style), Bytes(std::move(Contents)),
      Header(DecodeDbtHeader(Bytes, Style, this->FileName)) {}

// Reads the size fstat reports with pread, retrying after EINTR; if the file ends early, the
// vector is cut to the bytes read, and bytes added after fstat are not read.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& Path) {
  TFileDescriptor File{::open(Path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (File.Fd < 0) ThrowFileError(Path, "open", errno);
  struct stat Info;
  if (::fstat(File.Fd, &Info) != 0) ThrowFileError(Path, "read", errno);
  // A directory or any other non-regular file is reported through the EISDIR message.
  if (!S_ISREG(Info.st_mode)) ThrowFileError(Path, "read", EISDIR);
  std::vector<uint8_t> Bytes(static_cast<size_t>(Info.st_size));
  size_t Done = 0;
  while (Done < Bytes.size()) {
    ssize_t Got = ::pread(File.Fd, Bytes.data() + Done, Bytes.size() - Done, static_cast<off_t>(Done));
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) ThrowFileError(Path, "read", errno);
    if (Got == 0) break;  // the file shrank while being read
    Done += static_cast<size_t>(Got);
  }
  Bytes.resize(Done);
  return Bytes;
}

}  // namespace vev
