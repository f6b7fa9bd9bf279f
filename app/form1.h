// The transfer tool's window: the choice of administration, the folder check, Start and Stop.
//
// Events, as the user drives them:
//   shown (once)      FormShow: make sure the legacy alias exists, point it and
//                     the destination database at the standard administration,
//                     check its old folder.
//   radio item click  RadioGroup1Click: close the legacy tables, switch alias
//                     and database to the chosen administration, check its
//                     folder, open the tables when the check passed.
//   Start             StartButtonClick: hide the completion label; with a
//                     passed check, copy the tables, then the side files,
//                     then show "Administratie overgezet".
//   Stop / close      StopButtonClick closes the window; FormClose closes the
//                     tables and the database, by Stop and by the system menu alike.
// No handler catches an error: the application's error box shows it and the
// handler stops where it failed, leaving the steps before it done.
#pragma once

#include <QString>
#include <QWidget>

#include <cstddef>

#include "app/administration_switch.h"
#include "app/data_module1.h"
#include "app/waits.h"

class QButtonGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;

namespace vev {

class TColourButton;
class TGradientBackground;
class TWordMark;

class TForm1 : public QWidget {
 public:
  // DataModule1 and its legacy session must outlive the window.
  explicit TForm1(TDataModule1& DataModule1, QWidget* Parent = nullptr);

  // ---- Controls, owned by the window ----
  TGradientBackground* GradientBackground = nullptr;
  QLabel* Label30 = nullptr;
  QFrame* Bevel1 = nullptr;
  QLabel* Label25 = nullptr;
  QLabel* Label26 = nullptr;
  QLabel* Label44 = nullptr;
  QLabel* Label46 = nullptr;
  TWordMark* Image2 = nullptr;
  QLabel* Label1 = nullptr;
  TWordMark* Image3 = nullptr;
  QLabel* Label5 = nullptr;
  QFrame* Panel1 = nullptr;
  QLabel* Label29 = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  QFrame* Panel2 = nullptr;
  QLabel* Label3 = nullptr;
  QFrame* Panel3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label45 = nullptr;
  QLabel* Label32 = nullptr;
  QLabel* Label31 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label17 = nullptr;
  TColourButton* StartButton = nullptr;
  QProgressBar* Gauge1 = nullptr;
  QLabel* Label6 = nullptr;
  TColourButton* StopButton = nullptr;

  // ---- Events ----
  void FormShow();
  void RadioGroup1Click();
  void StartButtonClick();
  void StopButtonClick();
  void FormClose();

  // ---- Choosing an administration and checking its folder ----
  // Makes sure the alias "reruvovi" exists in the legacy engine's persistent
  // configuration (PATH "c:\quil+", driver DBASE).
  void CreateAlias2();
  // Points SourceFolder, DestFolder, the alias path and the destination
  // database at administration Index (0 to 4), and connects Database1 to
  // that administration's file. A missing file raises "Database1: Database
  // file '...' does not exist" with the earlier steps done.
  void ChangeAlias(size_t Index);
  // Checks the old folder of the selected administration: sets TablesOk, shows
  // Panel2 (OK) or Panel3 (NOT OK), clears the status text and the gauge.
  void controletabellen();
  // Opens the seven legacy tables, only when TablesOk.
  void anderetabelopentabellen();
  // Closes the seven legacy tables.
  void anderetabelsluittabellen();
  // Disconnects the destination database, then closes the seven legacy tables.
  void sluittabellen();

  // The selected item of RadioGroup1 (0 to 4), and setting it without a click.
  int RadioGroup1ItemIndex() const;
  void SetRadioGroup1ItemIndex(int Index);

  // The status line and the gauge repaint at once: a run does not go back to
  // the event loop until it ends. The gauge keeps its position between 0 and
  // its maximum: a larger position shows a full bar, and a maximum of 0 an
  // empty one.
  void SetStatusText(const QString& Text);
  void SetGaugeMaximum(int Maximum);
  void SetGaugePosition(int Position);

  // The pause between two steps of a run or a switch: the window's sleep.
  void Pause(std::chrono::milliseconds Duration) { Sleep(Duration); }
  // Replaces the blocking sleep of the waits between steps.
  void SetSleepFunction(TSleepFunction Function) { Sleep = std::move(Function); }

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void BuildHeader();
  void BuildChoice();
  void BuildStatus();
  void BuildButtons();
  QLabel* AddLabel(const char* Name, const QRect& Geometry, const QString& Text, int PixelSize, bool Bold,
                   const QColor& Colour, QWidget* Parent = nullptr);
  QFrame* AddPanel(const char* Name, const QRect& Geometry, const QColor& Colour);
  void CentreOnScreen();
  // Shows GaugeMaximum and GaugePosition on Gauge1.
  void ShowGauge();

  TDataModule1& DataModule1;
  QButtonGroup* RadioGroup1Items = nullptr;
  TSleepFunction Sleep = BlockingSleep;
  bool FormShown = false;
  int GaugeMaximum = 100;
  int GaugePosition = 0;
};

}  // namespace vev
