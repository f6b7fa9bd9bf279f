// A BLOB value stream: the stored form it hands to the storage layer after writes and truncations.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/base/blob_value_stream.h"

namespace vev {
namespace {

// A value cut back to a block boundary leaves its old last block behind in
// the storage; only the blocks still in the chain are the stored form, and
// they read back as the shorter value.
TEST(BlobValueStream, StoredFormEndsWithTheLastBlockOfTheValue) {
  for (uint8_t Algorithm : {uint8_t{0}, uint8_t{1}}) {
    SCOPED_TRACE(int(Algorithm));
    TVEVCompressedStreamHeader Header;
    Header.BlockSize = 1000;
    Header.CompressionAlgorithm = Algorithm;
    Header.CompressionMode = 1;
    TVEVBlobValueStream Stream(std::make_unique<TVEVTemporaryStream>(true), true, Header);
    std::string Text(3000, 'a');
    for (size_t i = 0; i < Text.size(); ++i) Text[i] = static_cast<char>('a' + i * 7 % 26);
    WriteStreamBuffer(Text.data(), 3000, Stream, 1);
    int64_t Written = Stream.Storage().GetSize();
    Stream.SetSize(2000);
    EXPECT_LT(Stream.StoredSize(), Written);

    TVEVTemporaryStream Copy(true);
    Stream.Storage().SetPosition(0);
    Copy.LoadFromStream(Stream.Storage(), Stream.StoredSize(), 0);
    Copy.SetPosition(0);
    TVEVCompressedStreamHeader Stored = Stream.Header();
    TVEVCompressedBLOBStream Reopened(Copy, false, false, Stored);
    std::string Back(2000, '\0');
    ReadStreamBuffer(Back.data(), 2000, Reopened, 1);
    EXPECT_EQ(Back, Text.substr(0, 2000));
    EXPECT_EQ(Reopened.GetSize(), 2000);
  }
}

}  // namespace
}  // namespace vev
