// Catching errors that escape an event handler and showing them in a message box.
#include "app/overzetten_application.h"

#include <QMessageBox>
#include <QStringDecoder>
#include <QWidget>

#include <exception>
#include <string>

#include "engine/base/code_page.h"

namespace vev {

namespace {

// Shown for an exception that carries no message.
const char* const UnknownErrorText = "Onbekende fout";

// The title of the error box; the window's caption stays exactly as it is set.
const char* const ErrorBoxTitle = "Overzetten";

void ShowErrorBox(const QString& Message) {
  QMessageBox::critical(QApplication::activeWindow(), QString::fromLatin1(ErrorBoxTitle), Message);
}

}  // namespace

QString ErrorMessageText(const char* Message) {
  QStringDecoder Utf8(QStringDecoder::Utf8);
  QString Text = Utf8(QByteArrayView(Message));
  if (!Utf8.hasError()) return Text;
  const std::u16string Wide = Win1252ToUtf16(Message);
  return QString::fromUtf16(Wide.data(), static_cast<qsizetype>(Wide.size()));
}

TOverzettenApplication::TOverzettenApplication(int& argc, char** argv)
    : QApplication(argc, argv), ErrorReporter(ShowErrorBox) {
  setApplicationName("overzetten");
}

void TOverzettenApplication::ShowErrorMessage(const QString& Message) const { ErrorReporter(Message); }

bool TOverzettenApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception& Error) {
    ShowErrorMessage(ErrorMessageText(Error.what()));
  } catch (...) {
    ShowErrorMessage(QString::fromLatin1(UnknownErrorText));
  }
  // The event counts as not handled; its handler stopped at the error.
  return false;
}

void RunEventHandler(const std::function<void()>& Handler) {
  auto Show = [](const QString& Message) {
    if (const auto* App = dynamic_cast<const TOverzettenApplication*>(QCoreApplication::instance()))
      App->ShowErrorMessage(Message);
    else
      ShowErrorBox(Message);
  };
  try {
    Handler();
  } catch (const std::exception& Error) {
    Show(ErrorMessageText(Error.what()));
  } catch (...) {
    Show(QString::fromLatin1(UnknownErrorText));
  }
}

}  // namespace vev
