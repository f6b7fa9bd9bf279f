// A push button that draws its own coloured face with a gradient shading and a white bold caption.
#pragma once

#include <QColor>
#include <QPushButton>

namespace vev {

class TColourButton : public QPushButton {
 public:
  enum class TShading { Horizontal, Vertical };
  // An optional small picture drawn right of the caption.
  enum class TGlyph { None, StopSign };

  TColourButton(const QString& Caption, QColor Face, TShading Shading, TGlyph Glyph, QWidget* Parent);

  QColor FaceColour() const { return Face; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  void PaintStopSign(QPainter& Painter, const QRectF& Box) const;

  QColor Face;
  TShading Shading;
  TGlyph Glyph;
};

}  // namespace vev
