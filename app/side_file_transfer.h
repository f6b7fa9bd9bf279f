// Copying an administration's side files from its old folder into its new one.
//
// Besides its tables an administration keeps two logo pictures, the logo-name
// file, a settings file and letter templates (*.rtf) in its folder. After the
// tables, the transfer copies them into the new folder, replacing files of the
// same name there, and points the stored logo path into the new folder.
// Steps, with the status text and gauge position each shows (maximum 12):
//
//   status text                                   gauge  wait    then
//   "contribuutlogo.jpg naar contribuutlogo.jpg"  0             copy the picture
//   "contribuutlogo.bmp naar contribuutlogo.bmp"  2      300 ms copy the picture
//   "logonaam.dat naar logonaam.dat"              4      300 ms copy, rewrite the path
//   "instellst.dat naar instellst.dat"            8      300 ms copy
//   "*.rtf naar *.rtf"                            10     300 ms copy every *.rtf
//   (unchanged)                                   12
//
// A side file missing from the old folder is skipped without a message, so
// the new folder keeps its own copy, if any. The logo-name file is the
// exception: when the new folder has none after the copy, the rewrite fails
// and the later files are not copied.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/legacy/windows_path.h"
#include "app/transfer_progress.h"

namespace vev {

// The single files, in the order they are copied; the letter templates follow.
constexpr std::array<const char*, 4> SideFileNames = {"contribuutlogo.jpg", "contribuutlogo.bmp", "logonaam.dat",
                                                      "instellst.dat"};

constexpr int32_t SideFileGaugeMaximum = 12;

// Where the letter templates of one administration come from and go to.
struct TTemplateCopy {
  std::string SourcePattern;  // a Windows path whose last component may hold * and ?
  std::string DestFolder;     // a Windows folder
};

// The template copy for an old folder, chosen by its exact text ("c:\quil+",
// "c:\quil+01" ... "c:\quil+04"); nothing for any other text. The numbered
// administrations name their folder without a drive letter, which is drive C:.
std::optional<TTemplateCopy> TemplateCopyFor(const std::string& SourceFolder);

// Copies every regular file of the pattern's folder whose name matches the
// pattern's last component (* and ?, letter case ignored) into DestFolder,
// replacing files of the same name (letter case ignored) there; folders are
// never copied. A file that cannot be copied is skipped and the others still
// go. A missing source folder copies nothing; a missing DestFolder is made
// when there is something to copy. Both are Windows paths resolved by Resolver.
void CopyFiles(const TWindowsPathResolver& Resolver, const std::string& SourcePattern,
               const std::string& DestFolder);

// Whether Name matches the wildcard Pattern (* any run, ? one character),
// ignoring the letter case of ASCII letters as the file system does.
bool MatchesFilePattern(std::string_view Name, std::string_view Pattern);

// Runs the side-file transfer from SourceFolder to DestFolder (Windows
// folders without a trailing backslash, as the administration's globals hold
// them), reporting each step to Progress.
// Throws what RewriteLogoNameFile throws (41001 to 41003) when the new folder
// has no usable "logonaam.dat"; the later files are then not copied.
void TransferSideFiles(const TWindowsPathResolver& Resolver, const std::string& SourceFolder,
                       const std::string& DestFolder, TTransferProgress& Progress);

}  // namespace vev
