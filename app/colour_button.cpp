// Painting the colour button's face, caption and picture.
#include "app/colour_button.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <numbers>

namespace vev {

// Only the bold font and the hand cursor are set here; paintEvent draws everything else. Its
// caption measurements use this same font().
TColourButton::TColourButton(const QString& Caption, QColor Face, TShading Shading, TGlyph Glyph, QWidget* Parent)
    : QPushButton(Caption, Parent), Face(Face), Shading(Shading), Glyph(Glyph) {
  QFont Bold = font();
  Bold.setBold(true);
  setFont(Bold);
  setCursor(Qt::PointingHandCursor);
}

void TColourButton::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  Painter.setRenderHint(QPainter::Antialiasing);
  // Insetting by half a pixel puts the one-pixel border on pixel centres, so antialiasing draws it
  // as one sharp line instead of spreading it over two pixels.
  const QRectF Box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

  // A pressed button is shaded the other way round, so it looks pushed in.
  const bool Down = isDown();
  const QColor Lit = Face.lighter(Down ? 100 : 150);
  const QColor Shade = Face.darker(Down ? 100 : 140);
  // Horizontal shading runs from the left edge to the right edge; vertical shading runs from top
  // to bottom.
  QLinearGradient Gradient = Shading == TShading::Horizontal ? QLinearGradient(Box.topLeft(), Box.topRight())
                                                             : QLinearGradient(Box.topLeft(), Box.bottomLeft());
  Gradient.setColorAt(0.0, Down ? Shade : Lit);
  Gradient.setColorAt(0.5, Face);
  Gradient.setColorAt(1.0, Down ? Lit : Shade);
  Painter.setPen(QPen(Face.darker(180), 1));
  Painter.setBrush(Gradient);
  Painter.drawRoundedRect(Box, 3, 3);
  // The focus mark is a dotted white rounded rectangle 3 pixels inside the border.
  if (hasFocus()) {
    Painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawRoundedRect(Box.adjusted(3, 3, -3, -3), 2, 2);
  }

  Painter.setPen(Qt::white);
  Painter.setFont(font());
  // While the button is held down, the caption and the stop sign shift one pixel right and down
  // together.
  const QRectF TextBox = Box.translated(Down ? 1 : 0, Down ? 1 : 0);
  Painter.drawText(TextBox, Qt::AlignCenter | Qt::TextSingleLine, text());

  if (Glyph == TGlyph::StopSign) {
    // Right of the caption's visible letters (the caption is padded with spaces).
    const QFontMetricsF Metrics(font());
    const QString Caption = text();
    // WordEnd is the index just past the last visible letter. For "  Stop  " the trimmed "Stop" is
    // found at index 2 and has size 4, so WordEnd is 6.
    const qsizetype WordEnd = Caption.indexOf(Caption.trimmed()) + Caption.trimmed().size();
    // The caption is drawn centred, so its left edge is the centre minus half its full width,
    // padding included. Adding the width of the first WordEnd characters gives the right end of
    // the visible word.
    const qreal CaptionLeft = TextBox.center().x() - Metrics.horizontalAdvance(Caption) / 2;
    const qreal CaptionRight = CaptionLeft + Metrics.horizontalAdvance(Caption.left(WordEnd));
    // The picture is at most 16 pixels square and otherwise leaves 5 pixels above and below. A
    // 24-pixel-high button gives Side 14.
    const qreal Side = std::min<qreal>(16, Box.height() - 10);
    const QRectF Picture(CaptionRight + 8, TextBox.center().y() - Side / 2, Side, Side);
    PaintStopSign(Painter, Picture);
  }
}

void TColourButton::PaintStopSign(QPainter& Painter, const QRectF& Box) const {
  // A red octagon with a white rim and bar.
  QPolygonF Octagon;
  const QPointF Centre = Box.center();
  const qreal Radius = Box.width() / 2;
  for (int Corner = 0; Corner < 8; ++Corner) {
    // Starting at pi/8 and stepping pi/4 puts the corners between the axes, so the octagon has
    // flat top, bottom and side edges. Radius is half the box width, so the corners stay inside
    // the box.
    const qreal Angle = std::numbers::pi / 8 + Corner * std::numbers::pi / 4;
    Octagon << Centre + QPointF(Radius * std::cos(Angle), Radius * std::sin(Angle));
  }
  Painter.setPen(QPen(Qt::white, 1.2));
  Painter.setBrush(QColor(0xC8, 0x10, 0x10));
  Painter.drawPolygon(Octagon);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(Qt::white);
  // The bar is centred, 1.1 radii wide and 0.28 radii high.
  Painter.drawRect(QRectF(Centre.x() - Radius * 0.55, Centre.y() - Radius * 0.14, Radius * 1.1, Radius * 0.28));
}

}  // namespace vev
