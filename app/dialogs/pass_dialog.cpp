// The password dialog: asks for the password of an encrypted database file.
#include "app/dialogs/pass_dialog.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/base/code_page.h"

namespace vevapp {

namespace {

// Shows each character of a password edit as "*", whatever the platform's
// own mask character is.
class TStarPasswordStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                QStyleHintReturn* Return) const override {
    if (Hint == QStyle::SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(Hint, Option, Widget, Return);
  }
};

// One style for every password edit, kept by the application: a style must
// outlive each widget that uses it, including the widget's own destruction.
QStyle* StarPasswordStyle() {
  static QPointer<TStarPasswordStyle> Shared;
  if (!Shared) {
    Shared = new TStarPasswordStyle;
    Shared->setParent(QCoreApplication::instance());
  }
  return Shared;
}

}  // namespace

TVEVPassDialog::TVEVPassDialog(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle("Database authentication");
  Name = new QLabel(this);
  Name->setAlignment(Qt::AlignCenter);
  Label = new QLabel("Password:", this);
  Edit = new QLineEdit(this);
  Edit->setEchoMode(QLineEdit::Password);
  Edit->setStyle(StarPasswordStyle());
  Label->setBuddy(Edit);
  Ok = new QPushButton("OK", this);
  Ok->setDefault(true);
  Cancel = new QPushButton("Cancel", this);
  connect(Ok, &QPushButton::clicked, this, &TVEVPassDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &TVEVPassDialog::reject);

  auto* Fields = new QGridLayout;
  Fields->addWidget(Label, 0, 0);
  Fields->addWidget(Edit, 0, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(Ok);
  Buttons->addWidget(Cancel);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Name);
  Layout->addLayout(Fields);
  Layout->addLayout(Buttons);
  setModal(true);
}

bool TVEVPassDialog::Execute() {
  Edit->clear();
  Edit->setFocus();
  return exec() == QDialog::Accepted;
}

void TVEVPassDialog::accept() {
  const QString Text = Edit->text();
  EnteredPassword = vev::Utf16ToWin1252(std::u16string_view(reinterpret_cast<const char16_t*>(Text.utf16()),
                                                            static_cast<size_t>(Text.size())));
  QDialog::accept();
}

}  // namespace vevapp
