// The logo-name file "logonaam.dat" and the rewrite of the logo path it stores.
//
// The old edition names its logo picture by full path in a file of fixed-size
// records; only the first record is used. Record layout:
//
//   Offset  Size  Field
//   0       1     length of the path, 0 to 200 (unsigned)
//   1       200   the path's characters (Windows-1252); bytes after the
//                 length carry no meaning
//
// After the copy into the new folder the path is made to point into the new
// folder, so that the new edition finds its logo where the copy put it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vev {

constexpr const char* LogoNameFileName = "logonaam.dat";
constexpr size_t LogoPathMaxLength = 200;
constexpr size_t LogoNameRecordSize = 1 + LogoPathMaxLength;

using TLogoNameRecord = std::array<uint8_t, LogoNameRecordSize>;

namespace side_file_error {
constexpr int32_t LogoNameFileOpen = 41001;   // the file cannot be opened for reading and writing
constexpr int32_t LogoNameFileShort = 41002;  // the file holds less than one whole record
constexpr int32_t LogoNameFileWrite = 41003;  // the rewritten file cannot be written
}  // namespace side_file_error

// The path stored in a record. A length byte above 200 cannot come from the
// old edition; the path is then taken as the 200 characters the record holds.
std::string DecodeLogoNameRecord(const TLogoNameRecord& Record);
// A record holding Path, cut to 200 characters; the unused bytes are zero.
TLogoNameRecord EncodeLogoNameRecord(const std::string& Path);

// Points a stored logo path at the new edition's folder. Each old folder text
// ("c:\quil+\", "c:\quil+01\" ... "c:\quil+04\"), found anywhere in the path
// with exact letter case, puts the matching new folder ("c:\reruvovi\",
// "c:\reruvovi01\" ...) before the path's characters from the old folder
// text's length on, as if the path began with it. The five rewrites apply in
// that order, each to the result of the one before, and every result is cut
// to 200 characters.
std::string RewriteLogoPath(std::string LogoPath);

// Rewrites the logo path in HostFile and leaves the file with that one
// record; further records are dropped. ShownName names the file in messages.
// Throws EVEVException 41001 when the file cannot be opened for reading and
// writing (a read-only file included), 41002 when it holds less than one
// record, 41003 when the new contents cannot be written (the file is then
// unchanged).
void RewriteLogoNameFile(const std::filesystem::path& HostFile, const std::string& ShownName);

}  // namespace vev
