// The stored logo path pointed at the new folder, and the logo-name file written back with one record.
#include "app/logo_name_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/error_code.h"
#include "support/file_bytes.h"
#include "support/temp_file.h"

namespace vev {
namespace {

std::vector<uint8_t> RecordBytes(uint8_t LengthByte, const std::string& Characters) {
  std::vector<uint8_t> Bytes(LogoNameRecordSize, 0);
  Bytes[0] = LengthByte;
  std::copy(Characters.begin(), Characters.end(), Bytes.begin() + 1);
  return Bytes;
}

TEST(LogoPathRewriteTest, PointsOldFoldersAtTheNewOnesAsWritten) {
  const std::string LongTail(200 - 9, 'x');  // "c:\quil+\" plus this is 200 characters
  struct TCase {
    std::string Stored;
    std::string Expected;
  };
  const TCase Cases[] = {
      {"c:\\quil+\\logo.jpg", "c:\\reruvovi\\logo.jpg"},
      {"c:\\quil+02\\x.bmp", "c:\\reruvovi02\\x.bmp"},
      {"c:\\quil+01\\sub\\logo.jpg", "c:\\reruvovi01\\sub\\logo.jpg"},  // not taken for "c:\quil+\"
      {"c:\\quil+04\\", "c:\\reruvovi04\\"},
      // Letter case counts, and other folders stay as they are.
      {"C:\\QUIL+\\LOGO.JPG", "C:\\QUIL+\\LOGO.JPG"},
      {"d:\\plaatjes\\logo.jpg", "d:\\plaatjes\\logo.jpg"},
      {"", ""},
      // The kept tail starts at a fixed place, wherever the old folder was found.
      {"x:c:\\quil+\\logo.jpg", "c:\\reruvovi\\+\\logo.jpg"},
      // Three characters longer, cut back to 200.
      {"c:\\quil+\\" + LongTail, ("c:\\reruvovi\\" + LongTail).substr(0, 200)},
  };
  for (const TCase& Case : Cases) {
    const std::string Result = RewriteLogoPath(Case.Stored);
    EXPECT_EQ(Result, Case.Expected) << Case.Stored;
    EXPECT_LE(Result.size(), LogoPathMaxLength);
  }
}

TEST(LogoNameRecordTest, RoundTripsAndDistrustsTheLengthByte) {
  const TLogoNameRecord Record = EncodeLogoNameRecord("c:\\a.jpg");
  EXPECT_EQ(std::vector<uint8_t>(Record.begin(), Record.end()), RecordBytes(8, "c:\\a.jpg"));
  EXPECT_EQ(DecodeLogoNameRecord(Record), "c:\\a.jpg");

  // Bytes after the length carry no meaning; a length above 200 reads no further than the record.
  TLogoNameRecord Stored{};
  std::fill(Stored.begin(), Stored.end(), 'q');
  Stored[0] = 3;
  EXPECT_EQ(DecodeLogoNameRecord(Stored), "qqq");
  Stored[0] = 255;
  EXPECT_EQ(DecodeLogoNameRecord(Stored), std::string(200, 'q'));
  EXPECT_EQ(EncodeLogoNameRecord(std::string(250, 'z'))[0], 200);
}

class LogoNameFileTest : public ::testing::Test {
 protected:
  test::TTempFolder Folder;
  std::filesystem::path File = Folder / "logonaam.dat";
};

TEST_F(LogoNameFileTest, RewritesTheFirstRecordAndDropsTheRest) {
  const std::string Long = "c:\\quil+\\" + std::string(191, 'p');
  std::vector<uint8_t> Bytes = RecordBytes(200, Long);
  const std::vector<uint8_t> Second = RecordBytes(5, "c:\\b\\");
  Bytes.insert(Bytes.end(), Second.begin(), Second.end());
  test::WriteBytes(File, Bytes);

  RewriteLogoNameFile(File, "c:\\reruvovi\\logonaam.dat");
  EXPECT_EQ(test::ReadBytes(File), RecordBytes(200, ("c:\\reruvovi\\" + std::string(191, 'p')).substr(0, 200)));
  // Nothing is left beside the file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()), {}), 1);
}

TEST_F(LogoNameFileTest, AMissingOrShortFileFailsAndIsLeftAsItWas) {
  test::ExpectError(side_file_error::LogoNameFileOpen, "c:\\reruvovi\\logonaam.dat",
                    [&] { RewriteLogoNameFile(File, "c:\\reruvovi\\logonaam.dat"); });
  EXPECT_FALSE(std::filesystem::exists(File));

  const std::vector<uint8_t> Short(LogoNameRecordSize - 1, 7);
  test::WriteBytes(File, Short);
  test::ExpectError(side_file_error::LogoNameFileShort, "Read beyond end of file",
                    [&] { RewriteLogoNameFile(File, "c:\\reruvovi\\logonaam.dat"); });
  EXPECT_EQ(test::ReadBytes(File), Short);

  // A read-only file is not rewritten.
  test::WriteBytes(File, RecordBytes(17, "c:\\quil+\\logo.jpg"));
  std::filesystem::permissions(File, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  test::ExpectError(side_file_error::LogoNameFileOpen, "Permission denied",
                    [&] { RewriteLogoNameFile(File, "c:\\reruvovi\\logonaam.dat"); });
  EXPECT_EQ(test::ReadBytes(File), RecordBytes(17, "c:\\quil+\\logo.jpg"));
}

}  // namespace
}  // namespace vev
