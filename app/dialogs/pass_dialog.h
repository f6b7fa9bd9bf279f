// The password dialog: asks for the password of an encrypted database file.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vevapp {

// Caption "Database authentication", an empty centred name label, the label
// "Password:", an edit that shows "*" for each character, "OK" (default)
// and "Cancel".
class TVEVPassDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TVEVPassDialog(QWidget* Parent = nullptr);

  // Clears the edit and shows the dialog modally; true when it closes with
  // OK, with Password() then holding what was entered.
  bool Execute();
  // The entered text as the engine's 8-bit text (Windows-1252).
  const std::string& Password() const { return EnteredPassword; }

  QLabel* NameLabel() const { return Name; }
  QLabel* PasswordLabel() const { return Label; }
  QLineEdit* PasswordEdit() const { return Edit; }
  QPushButton* OkButton() const { return Ok; }
  QPushButton* CancelButton() const { return Cancel; }

 public slots:
  void accept() override;

 private:
  QLabel* Name;
  QLabel* Label;
  QLineEdit* Edit;
  QPushButton* Ok;
  QPushButton* Cancel;
  std::string EnteredPassword;
};

}  // namespace vevapp
