// The wait window of a long database operation: its text, a progress bar, "Abort" and "Background Mode".
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vevapp {

// Caption "Please Wait...", stays on top with the busy cursor. Start() arms
// a 500 ms timer; the window appears when it fires only if the progress is
// still at most 50 (a short operation shows nothing). While shown it keeps
// the application's other windows disabled (application modal) and gives
// the focus back to the window that had it when it hides. "Abort" (default,
// also Escape) sets the stop flag; "Background Mode" hides it and minimises
// the application's windows until one of them is restored.
class TfrmWait : public QDialog {
  Q_OBJECT

 public:
  static constexpr int ShowDelayMs = 500;
  static constexpr int ShowAtMostPercent = 50;

  explicit TfrmWait(QWidget* Parent = nullptr);
  ~TfrmWait() override;

  void SetMessage(const QString& Text);
  void SetProgress(int PercentDone);
  // Arms the show timer.
  void Start();
  bool AbortRequested() const { return Aborted; }

  QLabel* MessageLabel() const { return Message; }
  QProgressBar* ProgressBar() const { return Bar; }
  QPushButton* AbortButton() const { return Abort; }
  QPushButton* BackgroundButton() const { return Background; }

 public slots:
  void reject() override;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

 private:
  void ShowIfStillEarly();
  void GoToBackground();

  QLabel* Message;
  QProgressBar* Bar;
  QPushButton* Abort;
  QPushButton* Background;
  QTimer ShowTimer;
  QPointer<QWidget> PreviousActive;
  bool Aborted = false;
  bool InBackground = false;
};

}  // namespace vevapp
