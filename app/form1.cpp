// The window's controls, its events and the administration switch with the folder check.
#include "app/form1.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QResizeEvent>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <string>
#include <vector>

#include "app/administration.h"
#include "app/colour_button.h"
#include "app/folder_check.h"
#include "app/form1_progress.h"
#include "app/gradient_background.h"
#include "app/overzetten_application.h"
#include "app/side_file_transfer.h"
#include "app/table_transfer.h"
#include "app/transfer_globals.h"
#include "app/word_mark.h"

namespace vev {

namespace {

using namespace std::chrono_literals;

// The minimum and maximum widths are equal, so the width is fixed at 800; only the height can
// change, between 600 and 700, starting at 622.
constexpr int FormWidth = 800;
constexpr int FormStartHeight = 622;
constexpr int FormMinimumHeight = 600;
constexpr int FormMaximumHeight = 700;
constexpr int DefaultFontPixels = 11;

const QColor WindowColour(0x00, 0x00, 0x40);
const QColor GradientLight(0xD2, 0xD2, 0xFF);
const QColor PanelBlue(0x80, 0x80, 0xC0);
const QColor HintColour(0xB9, 0xB9, 0xDD);
const QColor FolderColour(0xE2, 0xE2, 0xE2);
const QColor NoticeColour(0xD1, 0xD1, 0xE9);

// All three text roles are set so that labels, group box captions, radio items and buttons each
// take the colour, whichever role they paint with.
void SetTextColour(QWidget* Widget, const QColor& Colour) {
  QPalette Palette = Widget->palette();
  Palette.setColor(QPalette::WindowText, Colour);
  Palette.setColor(QPalette::Text, Colour);
  Palette.setColor(QPalette::ButtonText, Colour);
  Widget->setPalette(Palette);
}

// Sizes are set in pixels so that the text matches the fixed pixel geometries given to every
// control below.
QFont PixelFont(const QFont& Base, int PixelSize, bool Bold, bool Italic = false) {
  QFont Font = Base;
  Font.setPixelSize(PixelSize);
  Font.setBold(Bold);
  Font.setItalic(Italic);
  return Font;
}

// The host's sans-serif font may run wider than the one the layout was made
// for; a text that would be cut off at its fixed width is narrowed instead.
void NarrowToFit(QWidget* Widget, const QString& Text, int AvailableWidth) {
  QFont Font = Widget->font();
  for (const QString& Line : Text.split('\n')) {
    const qreal Needed = QFontMetricsF(Font).horizontalAdvance(Line);
    if (Needed <= AvailableWidth) continue;
    // With a stretch of 100, a width of 200 and a line needing 250, the stretch becomes 80; it
    // never drops below 60. Each line narrows the same font further, so a later line is measured
    // with the font already narrowed.
    const int Stretch = std::max(60, static_cast<int>(Font.stretch() * AvailableWidth / Needed));
    Font.setStretch(Stretch);
  }
  Widget->setFont(Font);
}

}  // namespace

// GradientBackground is made before the other controls, so the later children are stacked above
// it.
TForm1::TForm1(TDataModule1& DataModule1, QWidget* Parent) : QWidget(Parent), DataModule1(DataModule1) {
  setObjectName("Form1");
  setWindowTitle(QStringLiteral("Overzetten bestanden Quil+ naar Reruvovi"));
  // System menu and minimise only: no maximise button, since the width is fixed.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setMinimumSize(FormWidth, FormMinimumHeight);
  setMaximumSize(FormWidth, FormMaximumHeight);
  resize(FormWidth, FormStartHeight);
  setFont(PixelFont(QFont(), DefaultFontPixels, false));
  QPalette Palette = palette();
  Palette.setColor(QPalette::Window, WindowColour);
  setPalette(Palette);
  setAutoFillBackground(true);

  GradientBackground = new TGradientBackground(GradientLight, Qt::black, this);
  GradientBackground->setObjectName("GradientBackground");
  GradientBackground->setGeometry(rect());
  BuildHeader();
  BuildChoice();
  BuildStatus();
  BuildButtons();
  // Tab order: the first administration item, then Start, then Stop.
  QWidget::setTabOrder(RadioGroup1Items->button(0), StartButton);
  QWidget::setTabOrder(StartButton, StopButton);
  CentreOnScreen();
}

QLabel* TForm1::AddLabel(const char* Name, const QRect& Geometry, const QString& Text, int PixelSize, bool Bold,
                         const QColor& Colour, QWidget* Parent) {
  auto* Label = new QLabel(Text, Parent ? Parent : this);
  Label->setObjectName(Name);
  Label->setGeometry(Geometry);
  Label->setFont(PixelFont(font(), PixelSize, Bold));
  SetTextColour(Label, Colour);
  // Narrowed after the font is set, so the measurement uses the label's final font and the given
  // width.
  NarrowToFit(Label, Text, Geometry.width());
  return Label;
}

QFrame* TForm1::AddPanel(const char* Name, const QRect& Geometry, const QColor& Colour) {
  auto* Panel = new QFrame(this);
  Panel->setObjectName(Name);
  Panel->setGeometry(Geometry);
  Panel->setFrameShape(QFrame::NoFrame);
  QPalette Palette = Panel->palette();
  Palette.setColor(QPalette::Window, Colour);
  Panel->setPalette(Palette);
  Panel->setAutoFillBackground(true);
  return Panel;
}

void TForm1::BuildHeader() {
  Label30 = AddLabel("Label30", {227, 10, 320, 20}, QStringLiteral("Overzetten vanaf versie 1.3.0  t/m  1.4.7"), 16,
                     true, QColor(0xE3, 0xE3, 0xF2));
  Bevel1 = new QFrame(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setGeometry(216, 34, 353, 63);
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Label25 = AddLabel("Label25", {230, 42, 330, 16},
                     QStringLiteral("Zorg dat versie 1.5.0 of hoger van Quil+ is geïnstalleerd"), 13, false,
                     NoticeColour);
  Label26 = AddLabel("Label26", {256, 58, 251, 16}, QStringLiteral("voordat met het overzetten wordt gestart !!!!"),
                     13, false, NoticeColour);
  Label44 = AddLabel("Label44", {275, 74, 201, 16}, QStringLiteral("Tabellen moeten al aanwezig zijn."), 13, false,
                     NoticeColour);
  Label46 = AddLabel("Label46", {180, 111, 409, 16},
                     QStringLiteral("Reruvovi mag NIET actief zijn met dit overzetprogramma !!!!"), 13, true,
                     QColor(0xFF, 0xF0, 0xF0));

  Image2 = new TWordMark(TWordMark::TEdition::Old, this);
  Image2->setObjectName("Image2");
  Image2->setGeometry(133, 140, 172, 73);
  Label1 = AddLabel("Label1", {333, 164, 84, 29}, QStringLiteral("NAAR"), 24, true, PanelBlue);
  // The italic font is wider than the one AddLabel measured, so the caption is narrowed again with
  // it.
  Label1->setFont(PixelFont(Label1->font(), 24, true, true));
  NarrowToFit(Label1, Label1->text(), Label1->width());
  Image3 = new TWordMark(TWordMark::TEdition::New, this);
  Image3->setObjectName("Image3");
  Image3->setGeometry(445, 140, 169, 73);
  Label5 = AddLabel("Label5", {605, 189, 94, 16}, QStringLiteral("1.5.0 of hoger"), 13, true, HintColour);
}

void TForm1::BuildChoice() {
  Panel1 = AddPanel("Panel1", {82, 228, 143, 25}, PanelBlue);
  Label29 = AddLabel("Label29", {0, 0, 143, 25}, QStringLiteral("Administratie"), DefaultFontPixels, true,
                     QColor(0xDD, 0xDD, 0xEE), Panel1);
  Label29->setAlignment(Qt::AlignCenter);

  RadioGroup1 = new QGroupBox(QStringLiteral(" Kies een administratie "), this);
  RadioGroup1->setObjectName("RadioGroup1");
  RadioGroup1->setGeometry(93, 263, 129, 105);
  SetTextColour(RadioGroup1, QColor(0xC4, 0xC4, 0xE1));
  RadioGroup1Items = new QButtonGroup(RadioGroup1);
  RadioGroup1Items->setExclusive(true);
  // The items share the space under the caption evenly, as a radio group lays them out.
  constexpr int ItemTop = 16, ItemHeight = 17, ItemLeft = 8, IndicatorWidth = 20;
  // One radio item per administration, with the index as button id, so checkedId gives the
  // administration index directly. Item 2 sits at 16 + 2 × 17 = 50.
  for (size_t Index = 0; Index < AdministrationCount; ++Index) {
    const QString Caption = QString::fromUtf8(AdministrationByIndex(Index).RadioItem);
    auto* Item = new QRadioButton(Caption, RadioGroup1);
    const int Top = ItemTop + static_cast<int>(Index) * ItemHeight;
    Item->setGeometry(ItemLeft, Top, RadioGroup1->width() - ItemLeft - 2, ItemHeight);
    // The indicator's width is taken off so the caption fits beside the circle.
    NarrowToFit(Item, Caption, Item->width() - IndicatorWidth);
    RadioGroup1Items->addButton(Item, static_cast<int>(Index));
  }
  // The first item starts checked, so RadioGroup1ItemIndex answers 0 before any click.
  RadioGroup1Items->button(0)->setChecked(true);
  // idClicked comes only from the user's clicks, not from setChecked, so SetRadioGroup1ItemIndex
  // does not run the switch.
  connect(RadioGroup1Items, &QButtonGroup::idClicked, this,
          [this](int) { RunEventHandler([this] { RadioGroup1Click(); }); });

  // Panel2 and Panel3 have the same geometry; controletabellen makes exactly one of them visible.
  Panel2 = AddPanel("Panel2", {280, 272, 265, 73}, QColor(0x00, 0xDD, 0x00));
  Label3 = AddLabel("Label3", {0, 0, 265, 73},
                    QStringLiteral("MAPPEN/BESTANDEN OK\nBestanden kunnen worden overgezet"), DefaultFontPixels,
                    true, Qt::black, Panel2);
  Label3->setAlignment(Qt::AlignCenter);
  Panel3 = AddPanel("Panel3", {280, 272, 265, 73}, QColor(0xD9, 0x00, 0x00));
  Label4 = AddLabel("Label4", {0, 0, 265, 73},
                    QStringLiteral("MAPPEN/BESTANDEN NIET OK\nBestanden kunnen NIET worden overgezet"),
                    DefaultFontPixels, true, Qt::black, Panel3);
  Label4->setAlignment(Qt::AlignCenter);
}

void TForm1::BuildStatus() {
  // Status line, empty until SetStatusText fills it.
  Label45 = AddLabel("Label45", {261, 357, 318, 13}, QString(), DefaultFontPixels, false, HintColour);
  Label45->setAlignment(Qt::AlignCenter);
  Label32 = AddLabel("Label32", {261, 391, 24, 13}, QStringLiteral("Map:"), DefaultFontPixels, false, HintColour);
  // The folder labels start with the first administration's folders; RadioGroup1Click replaces
  // them.
  Label31 = AddLabel("Label31", {317, 389, 57, 16}, QStringLiteral("c:\\quil+"), 13, true, FolderColour);
  Label2 = AddLabel("Label2", {413, 391, 21, 13}, QStringLiteral("naar"), DefaultFontPixels, false, HintColour);
  Label17 = AddLabel("Label17", {485, 390, 78, 16}, QStringLiteral("c:\\reruvovi"), 13, true, FolderColour);
}

void TForm1::BuildButtons() {
  StartButton = new TColourButton(QStringLiteral("Start"), QColor(0x00, 0x80, 0x40),
                                  TColourButton::TShading::Horizontal, TColourButton::TGlyph::None, this);
  StartButton->setObjectName("StartButton");
  StartButton->setGeometry(341, 434, 142, 33);
  connect(StartButton, &QPushButton::clicked, this, [this] { RunEventHandler([this] { StartButtonClick(); }); });

  Gauge1 = new QProgressBar(this);
  Gauge1->setObjectName("Gauge1");
  Gauge1->setGeometry(141, 487, 534, 22);
  Gauge1->setRange(0, 100);
  Gauge1->setValue(0);
  Gauge1->setTextVisible(true);
  Gauge1->setFormat(QStringLiteral("%p%"));
  Gauge1->setAlignment(Qt::AlignCenter);
  Gauge1->setFont(PixelFont(font(), DefaultFontPixels, true));
  Gauge1->setStyleSheet(QStringLiteral(
      "QProgressBar { background: #EAEAEA; color: black; border: 1px solid #808080; text-align: center; }"
      "QProgressBar::chunk { background: #008000; }"));

  Label6 = AddLabel("Label6", {341, 518, 164, 16}, QStringLiteral("Administratie overgezet"), 13, true,
                    QColor(0xFF, 0xFF, 0x80));
  Label6->hide();

  StopButton = new TColourButton(QStringLiteral("        Stop      "), QColor(0xC0, 0xC0, 0xC0),
                                 TColourButton::TShading::Vertical, TColourButton::TGlyph::StopSign, this);
  StopButton->setObjectName("StopButton");
  StopButton->setGeometry(624, 11, 137, 33);
  connect(StopButton, &QPushButton::clicked, this, [this] { RunEventHandler([this] { StopButtonClick(); }); });
}

void TForm1::CentreOnScreen() {
  // Moves the window so its centre lands on the centre of the screen's available area; without a
  // screen the position is left as it is.
  if (const QScreen* Screen = screen()) move(Screen->availableGeometry().center() - rect().center());
}

void TForm1::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // Restoring a minimised window shows it again; the start-up steps run once.
  if (FormShown || Event->spontaneous()) return;
  FormShown = true;
  RunEventHandler([this] { FormShow(); });
}

void TForm1::closeEvent(QCloseEvent* Event) {
  // The tables are closed before the close is accepted; the close itself is never refused.
  RunEventHandler([this] { FormClose(); });
  Event->accept();
}

void TForm1::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // Guarded because the window's size is set in the constructor before GradientBackground exists.
  if (GradientBackground) GradientBackground->setGeometry(rect());
}

// Start-up order: the legacy alias first, a pause, the first administration, then the folder check
// that sets TablesOk and the panels.
void TForm1::FormShow() {
  CreateAlias2();
  Sleep(400ms);
  ChangeAlias(0);
  controletabellen();
}

void TForm1::RadioGroup1Click() {
  Label6->hide();
  const size_t Index = static_cast<size_t>(RadioGroup1ItemIndex());
  // The switched tables are closed before the switch so that none stays open on the old
  // administration's folder.
  anderetabelsluittabellen();
  Sleep(200ms);
  ChangeAlias(Index);
  Sleep(200ms);
  controletabellen();
  // Reopens the tables only when the new folder passed the check, since anderetabelopentabellen
  // returns at once otherwise.
  anderetabelopentabellen();
  // Shows SourceFolder and DestFolder as they stand after ChangeAlias.
  Label31->setText(QString::fromStdString(SourceFolder));
  Label17->setText(QString::fromStdString(DestFolder));
}

void TForm1::StartButtonClick() {
  Label6->hide();
  // Nothing is transferred after a failed folder check, and Label6 stays hidden.
  if (!TablesOk) return;
  TForm1Progress Progress(*this);
  // Tables first, then the side files; Label6 appears only when both return normally, so if either
  // throws it stays hidden.
  TransferTables(DataModule1, Progress);
  TransferSideFiles(DataModule1.LegacySession().PathResolver(), SourceFolder, DestFolder, Progress);
  Label6->show();
}

void TForm1::StopButtonClick() { close(); }

void TForm1::FormClose() { sluittabellen(); }

void TForm1::CreateAlias2() { EnsureLegacyAlias(DataModule1.LegacySession()); }

void TForm1::ChangeAlias(size_t Index) { SwitchAdministration(DataModule1, Index); }

void TForm1::controletabellen() {
  // TablesOk is cleared first, so a throw from LegacyTablesPresent (a folder off drive C:) leaves
  // the transfer blocked; the status and gauge are cleared too.
  TablesOk = false;
  SetStatusText(QString());
  SetGaugePosition(0);
  const TAdministration& Chosen = AdministrationByIndex(static_cast<size_t>(RadioGroup1ItemIndex()));
  TablesOk = LegacyTablesPresent(DataModule1.LegacySession().PathResolver(), Chosen.CheckedFolder);
  Panel2->setVisible(TablesOk);
  Panel3->setVisible(!TablesOk);
}

void TForm1::anderetabelopentabellen() {
  if (!TablesOk) return;
  for (TLegacyTable* Table : DataModule1.SwitchedLegacyTables()) Table->Open();
}

void TForm1::anderetabelsluittabellen() {
  // Close is called on every switched table, open or not.
  for (TLegacyTable* Table : DataModule1.SwitchedLegacyTables()) Table->Close();
}

void TForm1::sluittabellen() {
  // The destination database is disconnected before the legacy tables are closed.
  DataModule1.Database1->SetConnected(false);
  anderetabelsluittabellen();
}

// checkedId answers -1 when no item is checked.
int TForm1::RadioGroup1ItemIndex() const { return RadioGroup1Items->checkedId(); }

void TForm1::SetRadioGroup1ItemIndex(int Index) {
  // An index without an item is ignored and the choice stays as it was.
  if (QAbstractButton* Item = RadioGroup1Items->button(Index)) Item->setChecked(true);
}

void TForm1::SetStatusText(const QString& Text) {
  Label45->setText(Text);
  // Repainted at once so the text shows while a long step keeps the window thread busy.
  Label45->repaint();
}

void TForm1::SetGaugeMaximum(int Maximum) {
  GaugeMaximum = Maximum;
  ShowGauge();
}

void TForm1::SetGaugePosition(int Position) {
  GaugePosition = Position;
  ShowGauge();
  Gauge1->repaint();
}

// A progress bar ignores a value outside its range, and one without a range
// shows a busy indicator: the values are brought into range first.
void TForm1::ShowGauge() {
  // A maximum of 0 would give the range 0..0, which shows a busy indicator; the range 0..1 at 0
  // shows an empty bar instead. With a maximum of 40, a position of 55 shows as 40.
  if (GaugeMaximum <= 0) {
    Gauge1->setRange(0, 1);
    Gauge1->setValue(0);
    return;
  }
  Gauge1->setRange(0, GaugeMaximum);
  Gauge1->setValue(std::clamp(GaugePosition, 0, GaugeMaximum));
}

}  // namespace vev
