// The window's gradient background: light in the bottom-right corner, fading to black toward the top-left.
#pragma once

#include <QColor>
#include <QWidget>

namespace vev {

class TGradientBackground : public QWidget {
 public:
  // Light is the colour at the bottom-right corner; the gradient reaches Dark
  // at the opposite corner.
  TGradientBackground(QColor Light, QColor Dark, QWidget* Parent);

  QColor LightColour() const { return Light; }
  QColor DarkColour() const { return Dark; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QColor Light;
  QColor Dark;
};

}  // namespace vev
