// The engine's message boxes: the repair question, the old-format information, warnings and errors.
#pragma once

#include <QMessageBox>
#include <memory>
#include <string>

namespace vevapp {

// Built, not shown, so that a caller can exec() them and a test can look at them.
// The question Text with "Yes" and "No" (default "Yes").
std::unique_ptr<QMessageBox> MakeQuestionBox(const std::string& Text);
// The information Text with "OK".
std::unique_ptr<QMessageBox> MakeInformationBox(const std::string& Text);
std::unique_ptr<QMessageBox> MakeWarningBox(const std::string& Text);
std::unique_ptr<QMessageBox> MakeErrorBox(const std::string& Text);

// The engine's 8-bit text (Windows-1252) as a QString.
QString FromEngineText(const std::string& Text);

}  // namespace vevapp
