// The engine's message boxes: the repair question, the old-format information, warnings and errors.
#include "app/dialogs/message_boxes.h"

#include "engine/base/code_page.h"

namespace vevapp {

namespace {

// Each public box maker goes through here, so every box is application modal and gets its text
// converted from the engine's 8-bit text; the caller owns the returned box and chooses when to
// exec() it.
std::unique_ptr<QMessageBox> MakeBox(QMessageBox::Icon Icon, const char* Caption, const std::string& Text,
                                     QMessageBox::StandardButtons Buttons) {
  auto Box = std::make_unique<QMessageBox>(Icon, Caption, FromEngineText(Text), Buttons);
  Box->setWindowModality(Qt::ApplicationModal);
  return Box;
}

}  // namespace

QString FromEngineText(const std::string& Text) {
  // Widened to UTF-16 first, because QString's own 8-bit constructors read UTF-8, and Windows-1252
  // characters above 127 (such as "ï") would come out wrong that way.
  const std::u16string Wide = vev::Win1252ToUtf16(Text);
  return QString::fromUtf16(Wide.data(), static_cast<qsizetype>(Wide.size()));
}

std::unique_ptr<QMessageBox> MakeQuestionBox(const std::string& Text) {
  auto Box = MakeBox(QMessageBox::Question, "Confirm", Text, QMessageBox::Yes | QMessageBox::No);
  // With Yes as default, Enter answers the repair question with "repair".
  Box->setDefaultButton(QMessageBox::Yes);
  return Box;
}

std::unique_ptr<QMessageBox> MakeInformationBox(const std::string& Text) {
  return MakeBox(QMessageBox::Information, "Information", Text, QMessageBox::Ok);
}

std::unique_ptr<QMessageBox> MakeWarningBox(const std::string& Text) {
  return MakeBox(QMessageBox::Warning, "Warning", Text, QMessageBox::Ok);
}

std::unique_ptr<QMessageBox> MakeErrorBox(const std::string& Text) {
  return MakeBox(QMessageBox::Critical, "Error", Text, QMessageBox::Ok);
}

}  // namespace vevapp
