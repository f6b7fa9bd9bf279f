// The transfer tool's application object, with the application-level error box.
//
// No event handler of the tool catches an error itself. An exception that
// escapes a handler is stopped there and its message shown; the rest of that
// handler is skipped, and the window goes on handling input. The tool's
// handlers run through RunEventHandler, which stops the error at the
// handler's edge: Qt's event delivery is not written to be unwound by an
// exception (a click that throws through it leaves its event points behind,
// and the button half pressed). notify() catches whatever escapes elsewhere.
#pragma once

#include <QApplication>
#include <QString>

#include <functional>

namespace vev {

class TOverzettenApplication : public QApplication {
 public:
  // Shows one error message; the default opens a modal message box.
  using TErrorReporter = std::function<void(const QString& Message)>;

  TOverzettenApplication(int& argc, char** argv);

  bool notify(QObject* Receiver, QEvent* Event) override;

  // Replaces how errors are shown (a test records them instead of opening a box).
  void SetErrorReporter(TErrorReporter Reporter) { ErrorReporter = std::move(Reporter); }
  // Shows Message the way an escaped error is shown.
  void ShowErrorMessage(const QString& Message) const;

 private:
  TErrorReporter ErrorReporter;
};

// Runs one event handler of the tool. An exception that escapes it is shown
// in the application's error box (a message box when the application is not
// a TOverzettenApplication) and goes no further.
void RunEventHandler(const std::function<void()>& Handler);

// The text of an exception message: UTF-8 when it is valid UTF-8, else the
// engine's 8-bit text (Windows-1252).
QString ErrorMessageText(const char* Message);

}  // namespace vev
