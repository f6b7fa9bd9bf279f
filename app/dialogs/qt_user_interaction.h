// The engine's questions and wait window answered with Qt dialogs.
#pragma once

#include <QPointer>
#include <string>

#include "app/dialogs/wait_window.h"
#include "engine/components/user_interaction.h"

namespace vevapp {

// Password: TVEVPassDialog. Repair: the question box (Yes means repair).
// Old format: the information box, after which the conversion goes ahead.
// Wait: a TfrmWait per operation, freed when the operation ends.
// Requires a QApplication; calls come from its thread.
class TQtUserInteraction : public vev::TVEVUserInteraction {
 public:
  ~TQtUserInteraction() override;

  bool AskPassword(std::string& Password) override;
  bool AskRepair(const std::string& Text) override;
  bool ConfirmConversion(const std::string& Text) override;
  void ShowWarning(const std::string& Text) override;
  void ShowError(const std::string& Text) override;
  void ShowWait(const std::string& Text) override;
  bool WaitProgress(int32_t PercentDone) override;
  void HideWait() override;

  TfrmWait* WaitWindow() const { return Wait; }

 private:
  QPointer<TfrmWait> Wait;
};

// Registers the Qt dialogs as the engine's user interaction for the rest of
// the process (once a QApplication exists).
void RegisterQtDialogs();

}  // namespace vevapp
