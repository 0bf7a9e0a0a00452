// The pictures of the toolkit's fields: the date field's arrow buttons (415..420), the check
// boxes (five styles, with the list boxes' marked pictures) and the radio buttons (two styles), each look at its fixed size.
#include <QPainter>
#include <QPainterPath>
#include <tuple>

#include "generated_picture.h"

namespace {

// Builds a list of small pictures without painting yet: ControlPictures pairs ids and sizes with
// callbacks, and the drawing happens when the generator calls them. The callbacks end in Arrow,
// Box, MarkedBox or Radio, which draw in the coordinates of a picture whose rectangle starts at
// 0,0. Edge and Fill turn a look into colours, so a change there reaches several kinds of control.
enum class Look { kPlain, kHover, kPressed, kDisabled };

// Plain and pressed share the dark default, so a pressed control differs from a plain one only by
// its fill.
QColor Edge(Look look) {
  switch (look) {
    case Look::kHover: return QColor(0x31, 0x6A, 0xC5);
    case Look::kDisabled: return QColor(0xB0, 0xB0, 0xB0);
    default: return QColor(0x40, 0x40, 0x40);
  }
}

QColor Fill(Look look) {
  switch (look) {
    case Look::kHover: return QColor(0xEB, 0xF1, 0xFB);
    case Look::kPressed: return QColor(0xC8, 0xD6, 0xEE);
    case Look::kDisabled: return QColor(0xF0, 0xF0, 0xF0);
    default: return Qt::white;
  }
}

void Arrow(QPainter& p, QRect r, bool up, Look look) {
  p.fillRect(r, look == Look::kHover ? Fill(look) : QColor(0xF0, 0xF0, 0xF0));
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Edge(look));
  // For 13x9 this gives cx 6.5, top 2 and bottom 7: an up arrow has its tip at 6.5,2 and its base
  // from x 3 to 10 at y 7.
  const double cx = r.width() / 2.0, top = 2, bottom = r.height() - 2;
  QPainterPath path;
  path.moveTo(cx, up ? top : bottom);
  path.lineTo(cx - 3.5, up ? bottom : top);
  path.lineTo(cx + 3.5, up ? bottom : top);
  path.closeSubpath();
  p.drawPath(path);
}

void Box(QPainter& p, QRect r, bool checked, Look look) {
  const int side = std::min(r.width(), r.height()) - 1;
  // A one-pixel outline covers side + 1 pixels, hence the - 1 above: 20x20 gives side 19, drawn on
  // 0 to 19. At 13x14 the top is (14 - 12 - 1) / 2 = 0, so the spare row lies below the box.
  const QRect box(0, (r.height() - side - 1) / 2, side, side);
  p.fillRect(r, QColor(0xF0, 0xF0, 0xF0));
  p.fillRect(box, Fill(look));
  p.setPen(Edge(look));
  p.drawRect(box);
  if (!checked) return;
  // Smoothing starts only here, so the frame stays sharp on whole pixels.
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(look == Look::kDisabled ? Edge(look) : QColor(0x20, 0x50, 0xA0), side > 14 ? 2.2 : 1.6));
  const double s = side;
  p.drawLine(QPointF(box.left() + s * 0.22, box.top() + s * 0.52), QPointF(box.left() + s * 0.42, box.top() + s * 0.74));
  p.drawLine(QPointF(box.left() + s * 0.42, box.top() + s * 0.74), QPointF(box.left() + s * 0.80, box.top() + s * 0.26));
}

// The third state of a list's check box: a filled square in the box.
void MarkedBox(QPainter& p, QRect r, Look look) {
  Box(p, r, false, look);
  const int side = std::min(r.width(), r.height()) - 1;
  const int top = (r.height() - side - 1) / 2;
  // Repeats Box's geometry and must change with it. With side 12 the square covers pixels 3 to 9
  // inside a frame on 0 and 12, leaving two pixels of fill all round.
  p.fillRect(QRect(3, top + 3, side - 5, side - 5), QColor(0x20, 0x50, 0xA0));
}

void Radio(QPainter& p, QRect r, bool checked, Look look) {
  p.fillRect(r, QColor(0xF0, 0xF0, 0xF0));  // the dialog's face beside the circle
  p.setRenderHint(QPainter::Antialiasing);
  // The height alone sets the circle: 15 gives a diameter of 13 with a pixel of margin for the
  // smoothed edge.
  const double d = r.height() - 2;
  const QRectF circle(1, 1, d, d);
  p.setPen(Edge(look));
  p.setBrush(Fill(look));
  p.drawEllipse(circle);
  if (!checked) return;
  p.setPen(Qt::NoPen);
  p.setBrush(look == Look::kDisabled ? Edge(look) : QColor(0x20, 0x50, 0xA0));
  p.drawEllipse(circle.adjusted(d * 0.28, d * 0.28, -d * 0.28, -d * 0.28));
}

void AddArrows(std::vector<GeneratedPicture>& out) {
  const Look looks[3] = {Look::kPlain, Look::kHover, Look::kDisabled};
  for (int i = 0; i < 3; ++i) {
    // The look is copied into the callback because the array is gone by the time it runs.
    out.push_back({"bitmaps", 415 + i, 13, 9, [look = looks[i]](QPainter& p, QRect r) { Arrow(p, r, true, look); }});
    out.push_back({"bitmaps", 418 + i, 13, 9, [look = looks[i]](QPainter& p, QRect r) { Arrow(p, r, false, look); }});
  }
}

// One check set: plain, hover, pressed, disabled picture ids.
void AddChecks(std::vector<GeneratedPicture>& out, const int ids[4], int w, int h, bool checked) {
  const Look looks[4] = {Look::kPlain, Look::kHover, Look::kPressed, Look::kDisabled};
  for (int i = 0; i < 4; ++i) {
    out.push_back({"bitmaps", ids[i], w, h, [look = looks[i], checked](QPainter& p, QRect r) { Box(p, r, checked, look); }});
  }
}

void AddRadios(std::vector<GeneratedPicture>& out, const int ids[4], int w, int h, bool checked, bool withPressed) {
  const Look looks[4] = {Look::kPlain, Look::kHover, Look::kPressed, Look::kDisabled};
  for (int i = 0; i < 4; ++i) {
    // Skipping here keeps the four-entry id order while leaving the shared picture to the other
    // set.
    if (looks[i] == Look::kPressed && !withPressed) continue;
    out.push_back({"bitmaps", ids[i], w, h, [look = looks[i], checked](QPainter& p, QRect r) { Radio(p, r, checked, look); }});
  }
}

}  // namespace

std::vector<GeneratedPicture> ControlPictures() {
  std::vector<GeneratedPicture> out;
  AddArrows(out);
  // The heights are separate because the last set is 14 high unchecked but 13 high checked.
  struct CheckSet {
    int unchecked[4], checked[4];
    int w, h, checkedH;
  };
  // Ids stand in the order AddChecks expects, not in numeric order: in the first three sets the
  // pressed id is the higher one, as 316 before 315.
  const CheckSet checks[] = {
      {{313, 314, 316, 315}, {317, 318, 320, 319}, 20, 20, 20},
      {{321, 322, 324, 323}, {325, 326, 328, 327}, 20, 20, 20},
      {{3997, 3998, 4000, 3999}, {4001, 4002, 4004, 4003}, 20, 20, 20},
      {{6199, 6200, 6201, 6202}, {6203, 6204, 6205, 6206}, 13, 13, 13},
      {{6209, 6210, 6211, 6212}, {6213, 6214, 6215, 6216}, 13, 14, 13},
  };
  for (const CheckSet& c : checks) {
    AddChecks(out, c.unchecked, c.w, c.h, false);
    AddChecks(out, c.checked, c.w, c.checkedH, true);
  }
  // The list check boxes' marked pictures (plain, hovered) on white and on the selection.
  for (const auto& [id, look, h] : {std::tuple{6207, Look::kPlain, 13}, std::tuple{6208, Look::kHover, 13},
                                    std::tuple{6217, Look::kPlain, 14}, std::tuple{6218, Look::kHover, 14}}) {
    out.push_back({"bitmaps", id, 13, h, [look = look](QPainter& p, QRect r) { MarkedBox(p, r, look); }});
  }
  // Radio sets: the pressed picture is shared by both states.
  const int radio0Unchecked[4] = {100, 311, 102, 201}, radio0Checked[4] = {103, 312, 102, 200};
  const int radio1Unchecked[4] = {3990, 3992, 3994, 3991}, radio1Checked[4] = {3993, 3996, 3994, 3995};
  AddRadios(out, radio0Unchecked, 26, 15, false, true);
  // With true here, 102 would be drawn a second time, with a dot, over the unchecked pressed
  // picture.
  AddRadios(out, radio0Checked, 26, 15, true, false);
  AddRadios(out, radio1Unchecked, 26, 16, false, true);
  AddRadios(out, radio1Checked, 26, 16, true, false);
  return out;
}
