// Loading the data module at start, and what the user sees when it cannot load.
#include "app/start_up.h"

#include <exception>

namespace vev {

std::unique_ptr<TDataModule1> CreateDataModule1(const TOverzettenApplication& App, TLegacySession& Session) {
  try {
    return std::make_unique<TDataModule1>(Session);
  } catch (const std::exception& Error) {
    // Without its data module the tool can do nothing: the message, then the end.
    App.ShowErrorMessage(ErrorMessageText(Error.what()));
    return nullptr;
  }
}

}  // namespace vev
