// The three values the transfer tool's window, check and transfer share for the whole run.
#pragma once

#include <string>

namespace vev {

// Old edition folder of the chosen administration, without a trailing
// backslash ("c:\quil+"). Set by TForm1::ChangeAlias.
extern std::string SourceFolder;
// New edition folder of the chosen administration, without a trailing
// backslash ("c:\reruvovi"). Set by TForm1::ChangeAlias.
extern std::string DestFolder;
// Whether the last folder check found every legacy table. Starts false.
extern bool TablesOk;

}  // namespace vev
