// The wait window of a long database operation: its text, a progress bar, "Abort" and "Background Mode".
#include "app/dialogs/wait_window.h"

#include <QApplication>
#include <algorithm>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vevapp {

// The window starts hidden: only Start() and the show timer's timeout can make it appear.
TfrmWait::TfrmWait(QWidget* Parent) : QDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setWindowTitle("Please Wait...");
  setCursor(Qt::WaitCursor);
  setWindowModality(Qt::ApplicationModal);
  Message = new QLabel("Wait...", this);
  Message->setAlignment(Qt::AlignCenter);
  Message->setWordWrap(true);
  Bar = new QProgressBar(this);
  Bar->setRange(0, 100);
  Bar->setValue(0);
  Abort = new QPushButton("Abort", this);
  Abort->setDefault(true);
  Background = new QPushButton("Background Mode", this);
  // Abort goes to the overridden reject(), so neither the button nor Escape closes the dialog.
  connect(Abort, &QPushButton::clicked, this, &TfrmWait::reject);
  connect(Background, &QPushButton::clicked, this, &TfrmWait::GoToBackground);

  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(Abort);
  Buttons->addWidget(Background);
  Buttons->addStretch();
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(Message);
  Layout->addWidget(Bar);
  Layout->addLayout(Buttons);

  // Single shot: the window is considered for showing once, ShowDelayMs after Start().
  ShowTimer.setSingleShot(true);
  ShowTimer.setInterval(ShowDelayMs);
  connect(&ShowTimer, &QTimer::timeout, this, &TfrmWait::ShowIfStillEarly);
}

TfrmWait::~TfrmWait() {
  if (InBackground) qApp->removeEventFilter(this);
}

void TfrmWait::SetMessage(const QString& Text) {
  Message->setText(Text);
  // Repainted at once because the operation keeps the window thread busy, so a queued paint would
  // wait for the next event round.
  Message->repaint();
}

// Out-of-range reports are pinned to the bar's range: 130 shows as 100, -5 as 0.
void TfrmWait::SetProgress(int PercentDone) { Bar->setValue(std::clamp(PercentDone, 0, 100)); }

void TfrmWait::Start() { ShowTimer.start(); }

void TfrmWait::ShowIfStillEarly() {
  // A progress of 60 when the timer fires means the operation is nearly done, so the window never
  // appears; an aborted operation is not shown either.
  if (Bar->value() > ShowAtMostPercent || Aborted) return;
  // Kept so that hideEvent can hand the focus back to this window.
  PreviousActive = QApplication::activeWindow();
  show();
  raise();
}

void TfrmWait::reject() {
  // Abort (and Escape): the operation stops at its next progress report;
  // the window stays until the operation ends and closes it.
  Aborted = true;
  Abort->setEnabled(false);
}

void TfrmWait::GoToBackground() {
  InBackground = true;
  hide();
  for (QWidget* Window : QApplication::topLevelWidgets())
    if (Window != this && Window->isVisible()) Window->showMinimized();
  // The filter watches every object of the application, so a window state change of any window
  // reaches eventFilter; it is removed on restore or in the destructor.
  qApp->installEventFilter(this);
}

bool TfrmWait::eventFilter(QObject* Watched, QEvent* Event) {
  // A restored application window brings the wait window back.
  if (InBackground && Event->type() == QEvent::WindowStateChange) {
    auto* Window = qobject_cast<QWidget*>(Watched);
    if (Window && Window != this && Window->isWindow() && !Window->isMinimized()) {
      InBackground = false;
      qApp->removeEventFilter(this);
      show();
      raise();
    }
  }
  // The event is always passed on: the filter only watches and never swallows it.
  return QDialog::eventFilter(Watched, Event);
}

void TfrmWait::hideEvent(QHideEvent* Event) {
  QDialog::hideEvent(Event);
  // In background mode no window is activated; otherwise the hide means the operation ended and
  // the focus returns.
  if (!InBackground && PreviousActive) PreviousActive->activateWindow();
}

}  // namespace vevapp
