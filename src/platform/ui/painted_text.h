#pragma once
// What windows paint as text, for layout checks: a text a window's paint put on the screen, in
// the window's coordinates, with the ink of the text and the clipping in force (none: the whole
// window). The checks find texts cut by their window, their clipping or a control lying over
// them. The programs set no observer.
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace platform::ui {

struct PaintedText {
  QWidget* window = nullptr;
  QString text;
  QRect ink;
  std::optional<QRect> clip;
};
// Watches what windows paint as text (empty: nobody).
void SetPaintedTextObserver(std::function<void(const PaintedText&)> observer);

}  // namespace platform::ui
