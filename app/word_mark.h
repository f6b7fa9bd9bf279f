// The word marks of the two editions, drawn by the program on a transparent background.
#pragma once

#include <QString>
#include <QWidget>

namespace vev {

class TWordMark : public QWidget {
 public:
  enum class TEdition { Old, New };  // Quil+, Reruvovi

  TWordMark(TEdition Edition, QWidget* Parent);

  TEdition Edition() const { return Mark; }
  // The name the mark spells.
  QString Word() const;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  TEdition Mark;
};

}  // namespace vev
