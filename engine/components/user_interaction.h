// What the engine asks of the user: a password, whether to repair, and what it shows while it repairs.
//
// The engine shows no window of its own. A program with a user interface
// registers its implementation once (app/dialogs does so for Qt); until then,
// and after SetUserInteraction(nullptr), the default answers as a silent
// database does: no password, no repair, nothing shown.
//
// Calls come from the thread that uses the database component.
#pragma once

#include <cstdint>
#include <string>

namespace vev {

// The texts the engine passes.
inline constexpr const char* NeedRepairQuestion =
    "Database file was not correctly closed last time. Do you want to repair it?";
inline constexpr const char* OldFormatInformation =
    "Database file you are opening is of old format. It will be converted to the current Kestrel Database format "
    "now. It is recommended to make a backup of the database before continuing.";
inline constexpr const char* RepairingDatabaseText = "Repairing Database...";

class TVEVUserInteraction {
 public:
  virtual ~TVEVUserInteraction() = default;

  // The password of an encrypted file that refused the current one. True
  // with Password set when the user confirms; false when the user cancels.
  virtual bool AskPassword(std::string& Password);
  // The question Text with the answers yes and no; true for yes.
  virtual bool AskRepair(const std::string& Text);
  // The information Text before an old-format file is converted. True when
  // the conversion goes ahead (the user was told).
  virtual bool ConfirmConversion(const std::string& Text);
  // A warning (the message of a repair that kept less than everything).
  virtual void ShowWarning(const std::string& Text);
  // An error that a component being designed reports instead of raising.
  virtual void ShowError(const std::string& Text);

  // The wait window of a long operation: shown with Text, told the progress
  // (0 to 100), hidden at the end. WaitProgress answers false once the user
  // asked to abort.
  virtual void ShowWait(const std::string& Text);
  virtual bool WaitProgress(int32_t PercentDone);
  virtual void HideWait();
};

// Registers Interaction for the whole process (the caller keeps it alive
// until it registers another or nullptr, which restores the default).
void SetUserInteraction(TVEVUserInteraction* Interaction);
TVEVUserInteraction& UserInteraction();

}  // namespace vev
