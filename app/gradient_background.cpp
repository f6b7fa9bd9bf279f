// Painting the corner gradient.
#include "app/gradient_background.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace vev {

TGradientBackground::TGradientBackground(QColor Light, QColor Dark, QWidget* Parent)
    : QWidget(Parent), Light(Light), Dark(Dark) {
  // Labels and frames on top of it are transparent and show the gradient through.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradientBackground::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  // Circles around the bottom-right corner: the colour runs from that corner
  // up and to the left and reaches Dark at the top-left corner.
  const QPointF Corner(width(), height());
  const qreal Reach = std::hypot(static_cast<qreal>(width()), static_cast<qreal>(height()));
  QRadialGradient Gradient(Corner, Reach);
  Gradient.setColorAt(0.0, Light);
  Gradient.setColorAt(1.0, Dark);
  Painter.fillRect(rect(), Gradient);
}

}  // namespace vev
