// The side files of a demo administration's old folder: logo picture, logo-name file, settings, letter templates.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/demo_tables.h"

namespace vev {

namespace demo_error {
constexpr int32_t FileWrite = 41010;  // a file of the demo cannot be written
}  // namespace demo_error

// Writes "contribuutlogo.bmp" (a 24-bit picture in the association's colour),
// "logonaam.dat" naming that picture under WindowsFolder (the old folder as
// the old edition names it, "c:\quil+"), "instellst.dat" and a few "*.rtf"
// letters into the existing Folder. Answers the names written, in order.
// Throws EVEVException 41010 when a file cannot be written.
std::vector<std::string> WriteDemoSideFiles(const std::filesystem::path& Folder, const TDemoAssociation& Association,
                                            const std::string& WindowsFolder);

}  // namespace vev
