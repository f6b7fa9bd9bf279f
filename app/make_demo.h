// overzetten --make-demo DIR: a drive C: with two sample administrations to try the transfer on.
//
// DIR gets the old folders "quil+" and "quil+01" (dBase tables and side
// files, see demo_tables.h and demo_side_files.h) and the new folders
// "reruvovi" and "reruvovi01", each with a "reruvovi.vev" that holds the
// eight destination tables without records. Nothing that exists is replaced:
// when DIR already holds one of these four folders (letter case ignored, as
// the tool matches names) nothing is written. Everything is first written
// into a hidden folder inside DIR and then moved into place, so a failure
// leaves nothing of the demo in DIR. No GUI toolkit is involved.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

namespace vev {

constexpr int ExitDemoMade = 0;
constexpr int ExitDemoNotMade = 1;

// Writes the demo into Folder (made when missing) and prints what it wrote and
// the commands to run next, naming the program ProgramName. Answers
// ExitDemoMade, or ExitDemoNotMade with the reason on Err.
int MakeDemoDriveC(const std::filesystem::path& Folder, const std::string& ProgramName, std::ostream& Out,
                   std::ostream& Err);

}  // namespace vev
