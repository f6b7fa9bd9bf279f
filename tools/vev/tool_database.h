// The database component a vev command works through.
#pragma once

#include <string>

namespace vev {
class TVEVDatabase;
}

namespace vevtool {

// Connects Database under Name to File with Password. The tool never asks
// anything on the way (a wrong password is an error, not a prompt).
void ConnectToolDatabase(vev::TVEVDatabase& Database, const std::string& Name, const std::string& File,
                         const std::string& Password, bool ReadOnly);

}  // namespace vevtool
