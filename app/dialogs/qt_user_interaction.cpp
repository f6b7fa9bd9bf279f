// The engine's questions and wait window answered with Qt dialogs.
#include "app/dialogs/qt_user_interaction.h"

#include <QApplication>

#include "app/dialogs/message_boxes.h"
#include "app/dialogs/pass_dialog.h"

namespace vevapp {

TQtUserInteraction::~TQtUserInteraction() {
  // At the end of the process the application may be gone already.
  if (QCoreApplication::instance()) HideWait();
  if (&vev::UserInteraction() == this) vev::SetUserInteraction(nullptr);
}

bool TQtUserInteraction::AskPassword(std::string& Password) {
  TVEVPassDialog Dialog(QApplication::activeWindow());
  if (!Dialog.Execute()) return false;
  Password = Dialog.Password();
  return true;
}

bool TQtUserInteraction::AskRepair(const std::string& Text) {
  return MakeQuestionBox(Text)->exec() == QMessageBox::Yes;
}

bool TQtUserInteraction::ConfirmConversion(const std::string& Text) {
  MakeInformationBox(Text)->exec();
  return true;
}

void TQtUserInteraction::ShowWarning(const std::string& Text) { MakeWarningBox(Text)->exec(); }

void TQtUserInteraction::ShowError(const std::string& Text) { MakeErrorBox(Text)->exec(); }

void TQtUserInteraction::ShowWait(const std::string& Text) {
  HideWait();
  Wait = new TfrmWait(QApplication::activeWindow());
  Wait->setAttribute(Qt::WA_DeleteOnClose);
  Wait->SetMessage(FromEngineText(Text));
  Wait->SetProgress(0);
  Wait->Start();
}

bool TQtUserInteraction::WaitProgress(int32_t PercentDone) {
  if (!Wait) return true;
  Wait->SetProgress(PercentDone);
  // The operation runs on the window thread: the timer, the buttons and the
  // painting get their turn here.
  QCoreApplication::processEvents();
  return !Wait || !Wait->AbortRequested();
}

void TQtUserInteraction::HideWait() {
  if (Wait) Wait->close();
  Wait.clear();
}

void RegisterQtDialogs() {
  static TQtUserInteraction Dialogs;
  vev::SetUserInteraction(&Dialogs);
}

}  // namespace vevapp
