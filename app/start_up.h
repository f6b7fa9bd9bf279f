// The program's start before the window exists: loading the data module.
#pragma once

#include <memory>

#include "app/data_module1.h"
#include "app/overzetten_application.h"

namespace vev {

// Creates DataModule1; loading it opens the standard administration's
// database file. When it cannot load (the file is missing, for one), App's
// error box shows why and the answer is nullptr: the program then ends
// without showing the window.
std::unique_ptr<TDataModule1> CreateDataModule1(const TOverzettenApplication& App, TLegacySession& Session);

}  // namespace vev
