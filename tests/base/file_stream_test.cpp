// File streams, temporary streams and the stream routines with their error codes.
#include <gtest/gtest.h>

#include "support/error_code.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/file_stream.h"
#include "engine/base/temporary_stream.h"
#include "engine/base/vev_exception.h"

namespace vev {
namespace {

// Any stat failure counts as absent, not only a missing file.
bool FileExists(const std::string& Name) {
  struct stat Info;
  return ::stat(Name.c_str(), &Info) == 0;
}

// Each test gets a fresh, already created empty file from the member initialiser; TearDown unlinks
// it whatever the test did, and it ignores the result when the file is already gone.
class FileStreamTest : public ::testing::Test {
 protected:
  void TearDown() override { ::unlink(Name.c_str()); }
  std::string Name = CreateTempFileName();
};

TEST_F(FileStreamTest, CreateWriteReopenAndResize) {
  {
    // The stream lives in its own block so that its destructor closes the file before the
    // read-only stream below reopens it.
    TVEVFileStream S(Name, false, fmCreate);
    EXPECT_EQ(S.BlockSize, 102400);
    EXPECT_EQ(S.Write("0123456789", 10), 10);
    S.SetPosition(8);
    S.SetSize(4);  // the position was beyond: it moves to the new end
    EXPECT_EQ(S.GetPosition(), 4);
    S.SetSize(6);  // extends with zero bytes and keeps the position
    EXPECT_EQ(S.GetPosition(), 4);
  }
  TVEVFileStream R(Name, false, fmOpenRead);
  char Buf[8] = {};
  // Ten bytes were written, cut to 4 ("0123") and then grown to 6, so the file holds "0123" and
  // two zero bytes.
  EXPECT_EQ(R.GetSize(), 6);
  EXPECT_EQ(R.Read(Buf, 8), 6);
  EXPECT_EQ(std::memcmp(Buf, "0123\0\0", 6), 0);
  // A refused write returns a count of 0 instead of raising.
  EXPECT_EQ(R.Write("x", 1), 0);  // opened for reading only
}

TEST_F(FileStreamTest, FailuresCarryTheirCodes) {
  // The path goes through a folder that does not exist, so both opening and creating fail, each
  // with its own code.
  std::string Missing = Name + ".missing/file";
  EXPECT_EQ(test::ErrorMessageOf([&] { TVEVFileStream S(Missing, false, fmOpenReadWrite); }),
            "Cannot open file. FileName = " + Missing + ", Mode = 2 - Native error: 10105");
  EXPECT_EQ(test::ErrorCodeOf([&] { TVEVFileStream S(Missing, false, fmCreate); }), 10104);
}

TEST_F(FileStreamTest, TemporaryFileIsGoneAtOnce) {
  // With true as the second argument the name is removed from the folder at once, while the open
  // stream still writes and reads the contents.
  TVEVFileStream S(Name, true, fmCreate);
  EXPECT_FALSE(FileExists(Name));
  EXPECT_EQ(S.Write("abc", 3), 3);
  EXPECT_EQ(S.GetSize(), 3);
}

// The two names differ and each already exists as an empty file, so both are unlinked afterwards.
TEST(CreateTempFileName, GivesNewEmptyFilesInTheTemporaryFolder) {
  std::string A = CreateTempFileName();
  std::string B = CreateTempFileName();
  EXPECT_NE(A, B);
  struct stat Info;
  ASSERT_EQ(::stat(A.c_str(), &Info), 0);
  EXPECT_EQ(Info.st_size, 0);
  ::unlink(A.c_str());
  ::unlink(B.c_str());
}

TEST(TemporaryStream, SpillsOnceWhenAWriteGoesBeyondTheLimit) {
  std::vector<uint8_t> Data(1049000);
  // Byte i holds i mod 251, so a block copied to the wrong offset during the spill would differ in
  // the comparison.
  for (size_t i = 0; i < Data.size(); ++i) Data[i] = static_cast<uint8_t>(i % 251);
  TVEVTemporaryStream S;
  // 1,048,000 bytes lie below the memory limit, so the data stay in memory.
  EXPECT_EQ(S.Write(Data.data(), 1048000), 1048000);
  S.SetPosition(1048000);
  EXPECT_TRUE(S.InMemory());
  EXPECT_EQ(S.Write(Data.data() + 1048000, 1000), 1000);  // 1049000 > 1048576
  // After the spill the data live in a file whose name is already removed, and the position moves
  // on to 1,049,000.
  EXPECT_FALSE(S.InMemory());
  EXPECT_FALSE(FileExists(S.TempFileName()));
  EXPECT_EQ(S.GetPosition(), 1049000);
  std::vector<uint8_t> Back(Data.size());
  S.SetPosition(0);
  // Reading from 0 spans the bytes written before and after the spill, and all 1,049,000 come back
  // from the file.
  EXPECT_EQ(S.Read(Back.data(), static_cast<int64_t>(Back.size())), 1049000);
  EXPECT_EQ(Back, Data);
}

TEST(TemporaryStream, ExactlyAtTheLimitStaysInMemory) {
  // The data fill the limit exactly; a size equal to the limit still stays in memory.
  std::vector<uint8_t> Data(TVEVTemporaryStream::MemoryLimit, 7);
  TVEVTemporaryStream S;
  S.Write(Data.data(), static_cast<int64_t>(Data.size()));
  EXPECT_TRUE(S.InMemory());
  S.SetPosition(10);
  // A zero-length write changes nothing and does not spill.
  EXPECT_EQ(S.Write(Data.data(), 0), 0);
  EXPECT_TRUE(S.InMemory());
  EXPECT_EQ(S.Write("x", 1), 1);
  EXPECT_FALSE(S.InMemory());
  EXPECT_EQ(S.GetPosition(), 11);  // the spill keeps the position

  // Constructed with true, the stream keeps everything in memory, here twice the limit.
  TVEVTemporaryStream Kept(true);
  Kept.Write(Data.data(), static_cast<int64_t>(Data.size()));
  Kept.Write(Data.data(), static_cast<int64_t>(Data.size()));
  EXPECT_TRUE(Kept.InMemory());
  EXPECT_EQ(Kept.GetSize(), 2 * TVEVTemporaryStream::MemoryLimit);
}

TEST(StreamRoutines, ShortTransfersAndRefusedPositionsRaiseTheGivenCode) {
  TVEVMemoryStream S;
  S.Write("abcdef", 6);
  S.SetPosition(4);
  char Buf[8];
  // From position 4 in six bytes only 2 of the 5 bytes asked for can be read; the message gives
  // position, size, block size and bytes read together with the caller's code.
  EXPECT_EQ(test::ErrorMessageOf([&] { ReadStreamBuffer(Buf, 5, S, 12345); }),
            "Cannot read from stream. Position = 4, Stream size = 6, Block size = 5, Bytes Read = 2 - "
            "Native error: 12345");
  S.SetPosition(0);
  ReadStreamBuffer(Buf, 6, S, 1);
  EXPECT_EQ(std::string(Buf, 6), "abcdef");

  // /dev/null opened read-only refuses the write and the position, so both raise the code given as
  // the second argument.
  TVEVFileStream ReadOnly("/dev/null", false, fmOpenRead);
  EXPECT_EQ(test::ErrorCodeOf([&] { WriteStreamBuffer("abc", 3, ReadOnly, 777); }), 777);
  EXPECT_EQ(test::ErrorCodeOf([&] { SetStreamPosition(ReadOnly, 10079, 5); }), 10079);
  // Position 5 lies inside the six-byte memory stream, so nothing is raised and the code read back
  // is 0.
  EXPECT_EQ(test::ErrorCodeOf([&] { SetStreamPosition(S, 10079, 5); }), 0);
}

}  // namespace
}  // namespace vev
