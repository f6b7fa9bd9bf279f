// Storage of the transfer tool's shared values.
#include "app/transfer_globals.h"

namespace vev {

std::string SourceFolder;
std::string DestFolder;
bool TablesOk = false;

}  // namespace vev
