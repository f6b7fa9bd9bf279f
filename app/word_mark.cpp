// Painting a word mark: the edition's name in large letters with a shadow and an underline sweep.
#include "app/word_mark.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vev {

namespace {

struct TMarkStyle {
  const char* Word;
  bool Italic;
  QColor Top;     // letter colour at the top of the letters
  QColor Bottom;  // and at their foot
  QColor Sweep;   // the line under the word
};

TMarkStyle StyleOf(TWordMark::TEdition Edition) {
  if (Edition == TWordMark::TEdition::Old)
    return {"Quil+", true, QColor(0xE8, 0xE8, 0xFF), QColor(0x80, 0x80, 0xC0), QColor(0x80, 0x80, 0xC0)};
  return {"Reruvovi", false, QColor(0xFF, 0xFF, 0xFF), QColor(0xB9, 0xB9, 0xDD), QColor(0xFF, 0xFF, 0x80)};
}

// The largest bold font, up to most of the height, in which Word fits Width.
QFont FittedFont(const QString& Word, bool Italic, qreal Width, qreal Height) {
  QFont Font;
  Font.setBold(true);
  Font.setItalic(Italic);
  for (int PixelSize = static_cast<int>(Height * 0.7); PixelSize > 6; --PixelSize) {
    Font.setPixelSize(PixelSize);
    if (QFontMetricsF(Font).horizontalAdvance(Word) <= Width) break;
  }
  return Font;
}

}  // namespace

TWordMark::TWordMark(TEdition Edition, QWidget* Parent) : QWidget(Parent), Mark(Edition) {
  setAttribute(Qt::WA_TranslucentBackground);
}

QString TWordMark::Word() const { return QString::fromLatin1(StyleOf(Mark).Word); }

void TWordMark::paintEvent(QPaintEvent*) {
  const TMarkStyle Style = StyleOf(Mark);
  QPainter Painter(this);
  Painter.setRenderHint(QPainter::Antialiasing);

  const qreal Margin = 4;
  const QFont Font = FittedFont(Word(), Style.Italic, width() - 2 * Margin, height());
  const QFontMetricsF Metrics(Font);
  const qreal TextWidth = Metrics.horizontalAdvance(Word());
  const qreal Baseline = Margin + Metrics.ascent();
  const qreal Left = (width() - TextWidth) / 2;

  QPainterPath Letters;
  Letters.addText(QPointF(Left, Baseline), Font, Word());

  // Shadow first, then the letters with a top-to-foot shading and a dark rim.
  Painter.fillPath(Letters.translated(2, 2), QColor(0, 0, 0, 150));
  QLinearGradient Shading(0, Baseline - Metrics.ascent(), 0, Baseline);
  Shading.setColorAt(0, Style.Top);
  Shading.setColorAt(1, Style.Bottom);
  Painter.fillPath(Letters, Shading);
  Painter.strokePath(Letters, QPen(QColor(0x20, 0x20, 0x50), 1));

  // A sweep under the word, thicker in the middle.
  const qreal SweepY = Baseline + Metrics.descent() + 4;
  QPainterPath Sweep;
  Sweep.moveTo(Left, SweepY);
  Sweep.quadTo(Left + TextWidth / 2, SweepY + 6, Left + TextWidth, SweepY - 2);
  Sweep.quadTo(Left + TextWidth / 2, SweepY + 2, Left, SweepY);
  Painter.fillPath(Sweep, Style.Sweep);
}

}  // namespace vev
