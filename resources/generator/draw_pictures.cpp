// Draws the program's bitmaps and icons into resources/bitmaps/<id>.png and
// resources/icons/<id>.png. The pictures are checked in; run scripts/draw-pictures after a
// change here and look at them before committing.
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <array>
#include <cstdio>
#include <functional>
#include <set>

#include "generated_picture.h"

namespace {

// Renders pictures off screen and writes them as PNG files, one for each id. The tables here and
// the lists from the other generators pair an id and a size with a drawing callback, and main
// hands them one by one to a single save step that supplies a transparent image and a painter. The
// catalogue must come last, because it skips the bitmap ids already drawn. The first picture that
// cannot be written ends the run with exit code 1.
const QColor kBlue(0x31, 0x6A, 0xC5);
const QColor kLightBlue(0xEB, 0xF1, 0xFB);
const QColor kGrey(0xA0, 0xA0, 0xA0);
const QColor kDialogFace(0xEF, 0xEF, 0xEF);

// An entry of the table below, with the same fields as GeneratedPicture; folder and id together
// form the file name.
struct Picture {
  const char* folder;
  int id;
  int width, height;
  std::function<void(QPainter&, QRect)> draw;
};

// The gradient runs from light at the top to dark at the bottom, and pressed reverses it so that
// the face looks sunken. The pen is left in the edge colour.
void Button(QPainter& p, QRect r, const QColor& fill, const QColor& edge, bool pressed) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, pressed ? fill.darker(115) : fill.lighter(115));
  g.setColorAt(1, pressed ? fill.lighter(105) : fill.darker(105));
  p.fillRect(r, g);
  p.setPen(edge);
  // A one-pixel outline reaches one pixel past the rectangle's width and height, so without the -
  // 1 the right and bottom edges would fall outside the picture.
  p.drawRect(r.adjusted(0, 0, -1, -1));
}


// The message box's sign: a round or triangular badge with one character.
void Sign(QPainter& p, QRect r, const QColor& fill, const QString& mark, bool triangle) {
  p.fillRect(r, kDialogFace);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(fill.darker(140), 1.5));
  p.setBrush(fill);
  if (triangle) {
    // QRect::center rounds down, so the 0.5 puts the tip midway: at 34x34 the corners are 16.5,2
    // and 32,31 and 1,31, and 16.5 is the middle of 1 and 32.
    const QPointF points[] = {QPointF(r.center().x() + 0.5, 2), QPointF(r.right() - 1, r.bottom() - 2),
                              QPointF(r.left() + 1, r.bottom() - 2)};
    p.drawPolygon(points, 3);
  } else {
    // The inset keeps the 1.5-pixel rim inside the picture.
    p.drawEllipse(QRectF(r).adjusted(2, 2, -2, -2));
  }
  QFont font;
  font.setPixelSize(20);
  font.setBold(true);
  p.setFont(font);
  p.setPen(triangle ? Qt::black : Qt::white);
  // Moving the top down by 6 lowers the centre by 3 pixels, to where the triangle is wide enough
  // for the mark.
  p.drawText(triangle ? QRectF(r).adjusted(0, 6, 0, 0) : QRectF(r), Qt::AlignCenter, mark);
}

// A bar segment: the empty or the lit look; the ends close the frame.
void Segment(QPainter& p, QRect r, bool full) {
  p.fillRect(r, Qt::white);
  // Callers that close an end of the bar draw their line with this pen, so it must still be set on
  // return.
  p.setPen(kGrey);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.bottomLeft(), r.bottomRight());
  // At 8x13 the block covers x 1 to 6 and y 2 to 10. The white column on each side shows as a gap
  // between neighbouring segments, and a white row separates it from the grey lines.
  if (full) p.fillRect(r.adjusted(1, 2, -1, -2), kBlue);
}

// The looks of a captioned picture button: up, hover, disabled, and the default button's two.
enum class Look { kUp, kHover, kDisabled, kDefaultUp, kDefaultHover };

// A captioned picture button (81 x 21 for the dialog buttons); the hot-key letter is underlined.
void CaptionButton(QPainter& p, QRect r, const QString& caption, int hotkey, Look look) {
  const bool isDefault = look == Look::kDefaultUp || look == Look::kDefaultHover;
  const bool hover = look == Look::kHover || look == Look::kDefaultHover;
  // Disabled is tested first; the default looks differ from the others by frame and bold text, not
  // by fill.
  const QColor fill = look == Look::kDisabled ? QColor(0xEE, 0xEE, 0xEE) : hover ? QColor(0xFF, 0xEF, 0xEF) : kLightBlue;
  Button(p, r, fill, look == Look::kDisabled ? kGrey : kBlue, false);
  if (isDefault) {
    p.setPen(QPen(kBlue, 1));
    // A second frame directly inside the one Button drew, so the default button's edge is two
    // pixels thick.
    p.drawRect(r.adjusted(1, 1, -2, -2));
  }
  QFont font;
  font.setPixelSize(12);
  font.setBold(isDefault);
  p.setFont(font);
  // Set after the frame, since both the caption and the hot-key line use this pen.
  p.setPen(look == Look::kDisabled ? kGrey : Qt::black);
  p.drawText(r, Qt::AlignCenter, caption);
  // Tabs pass -1 to get no underline.
  if (hotkey < 0) return;
  const QFontMetrics metrics(font);
  // Finds the letter by measuring, as the caption is centred: half its width back from the centre,
  // then forward over the text before the letter. In a picture 81 wide the centre is 40, so a
  // caption measuring 30 with hotkey 0 starts at 40 - 15 + 0 = 25.
  const int left = r.center().x() - metrics.horizontalAdvance(caption) / 2 + metrics.horizontalAdvance(caption.left(hotkey));
  const int y = r.center().y() + metrics.ascent() / 2 + 2;
  // The - 1 is there because a line includes both of its end pixels.
  p.drawLine(left, y, left + metrics.horizontalAdvance(caption.mid(hotkey, 1)) - 1, y);
}

// A group tab: a captioned button on the dialog's face, the current one framed.
void Tab(QPainter& p, QRect r, const QString& title, Look look) {
  p.fillRect(r, kDialogFace);
  // A 114x42 tab leaves a 110x28 button at 2,12, with the face showing above and around it.
  CaptionButton(p, r.adjusted(2, 12, -2, -2), title, -1, look);
}

// A link: underlined blue text, darker under the mouse.
void Link(QPainter& p, QRect r, const QString& text, bool hover) {
  p.fillRect(r, kDialogFace);
  QFont font;
  font.setPixelSize(12);
  font.setUnderline(true);
  p.setFont(font);
  // Only the colour changes with the mouse, so the text keeps its place when the two pictures are
  // swapped.
  p.setPen(hover ? kBlue.darker(150) : kBlue);
  p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, text);
}

// The five looks of a dialog button under their ids.
struct ButtonSet {
  // In the order of the looks array in main: up, hover, disabled, default up, default hover. A 0
  // ends the list, so ids cannot follow it.
  std::array<int, 5> ids;
  const char* caption;
  // Index of the underlined letter in caption, counted from 0.
  int hotkey;
};
const ButtonSet kButtonSets[] = {
    {{203, 204, 205, 206, 207}, "OK", 0},      {{208, 209, 210, 211, 212}, "Cancel", 0},
    {{217, 218, 219, 220, 221}, "Yes", 0},     {{222, 223, 224, 225, 226}, "No", 0},
    {{227, 228, 288, 229, 230}, "Help", 0},    {{146, 147, 242, 281, 282}, "Close", 0},
    {{354, 355, 356, 0, 0}, "Break", 0},  // three looks only
};

// The callbacks use fixed pixel positions that fit the size given beside them, so a changed width
// or height needs its drawing checked too.
const Picture kPictures[] = {
    {"bitmaps", 5001, 52, 25, [](QPainter& p, QRect r) {
       p.fillRect(r, kLightBlue);
       Clock(p, QRect(4, 2, 21, 21), kBlue);
       p.fillRect(QRect(30, 6, 18, 3), kBlue);
       p.fillRect(QRect(30, 12, 12, 3), kBlue);
     }},
    {"bitmaps", 5002, 10, 400, [](QPainter& p, QRect r) {
       QLinearGradient g(r.topLeft(), r.bottomLeft());
       g.setColorAt(0, kLightBlue);
       g.setColorAt(1, Qt::white);
       p.fillRect(r, g);
       p.fillRect(QRect(0, 0, 3, r.height()), kBlue);
     }},
    {"bitmaps", 9001, 52, 25, [](QPainter& p, QRect r) {
       p.fillRect(r, QColor(0xFF, 0xE0, 0x80));
       p.setPen(Qt::black);
       p.drawRect(r.adjusted(0, 0, -1, -1));
       Clock(p, QRect(15, 2, 21, 21), Qt::black);
     }},
    {"bitmaps", 9002, 80, 24, [](QPainter& p, QRect r) { Button(p, r, kLightBlue, kBlue, false); }},
    {"bitmaps", 9003, 80, 24, [](QPainter& p, QRect r) { Button(p, r, kLightBlue, kBlue, true); }},
    {"bitmaps", 9004, 80, 24, [](QPainter& p, QRect r) {
       Button(p, r, kLightBlue, kBlue, false);
       p.setPen(QPen(kBlue, 1, Qt::DotLine));
       // At 80x24 the dotted frame runs from 3,3 to 76,20, three pixels in from each edge.
       p.drawRect(r.adjusted(3, 3, -4, -4));
     }},
    {"bitmaps", 9005, 80, 24, [](QPainter& p, QRect r) { Button(p, r, QColor(0xEE, 0xEE, 0xEE), kGrey, false); }},
    {"bitmaps", 213, 34, 34, [](QPainter& p, QRect r) { Sign(p, r, QColor(0xD0, 0x30, 0x30), "X", false); }},
    {"bitmaps", 214, 34, 34, [](QPainter& p, QRect r) { Sign(p, r, kBlue, "i", false); }},
    {"bitmaps", 215, 34, 34, [](QPainter& p, QRect r) { Sign(p, r, QColor(0xF5, 0xC0, 0x20), "!", true); }},
    {"bitmaps", 216, 34, 34, [](QPainter& p, QRect r) { Sign(p, r, kBlue, "?", false); }},
    {"bitmaps", 115, 8, 13, [](QPainter& p, QRect r) { Segment(p, r, false); }},
    {"bitmaps", 116, 8, 13, [](QPainter& p, QRect r) { Segment(p, r, true); }},
    {"bitmaps", 117, 4, 13, [](QPainter& p, QRect r) {
       Segment(p, r, false);
       // Draws with the grey pen that Segment left set.
       p.drawLine(0, 0, 0, r.bottom());
     }},
    {"bitmaps", 118, 3, 13, [](QPainter& p, QRect r) {
       Segment(p, r, false);
       p.drawLine(r.right(), 0, r.right(), r.bottom());
     }},
    {"bitmaps", 3122, 156, 17, [](QPainter& p, QRect r) { Link(p, r, "www.chronoarchive.org", false); }},
    {"bitmaps", 3123, 156, 17, [](QPainter& p, QRect r) { Link(p, r, "www.chronoarchive.org", true); }},
    {"bitmaps", 411, 156, 17, [](QPainter& p, QRect r) { Link(p, r, "Download page", false); }},
    {"bitmaps", 412, 156, 17, [](QPainter& p, QRect r) { Link(p, r, "Download page", true); }},
    // The program settings group's tabs: General, Performance, Logging (up, hover, current).
    {"bitmaps", 336, 114, 42, [](QPainter& p, QRect r) { Tab(p, r, "General", Look::kUp); }},
    {"bitmaps", 337, 114, 42, [](QPainter& p, QRect r) { Tab(p, r, "General", Look::kHover); }},
    {"bitmaps", 338, 114, 42, [](QPainter& p, QRect r) { Tab(p, r, "General", Look::kDefaultUp); }},
    {"bitmaps", 339, 114, 42, [](QPainter& p, QRect r) { Tab(p, r, "Performance", Look::kUp); }},
    {"bitmaps", 340, 114, 42, [](QPainter& p, QRect r) { Tab(p, r, "Performance", Look::kHover); }},
    {"bitmaps", 341, 114, 42, [](QPainter& p, QRect r) { Tab(p, r, "Performance", Look::kDefaultUp); }},
    {"bitmaps", 342, 114, 42, [](QPainter& p, QRect r) { Tab(p, r, "Logging", Look::kUp); }},
    {"bitmaps", 343, 114, 42, [](QPainter& p, QRect r) { Tab(p, r, "Logging", Look::kHover); }},
    {"bitmaps", 344, 114, 42, [](QPainter& p, QRect r) { Tab(p, r, "Logging", Look::kDefaultUp); }},
    // The run settings group's tabs: Copy time, Dating back, Retries (up, hover, current).
    {"bitmaps", 4270, 114, 42, [](QPainter& p, QRect r) { Tab(p, r, "Copy time", Look::kUp); }},
    {"bitmaps", 4271, 114, 42, [](QPainter& p, QRect r) { Tab(p, r, "Copy time", Look::kHover); }},
    {"bitmaps", 4272, 114, 42, [](QPainter& p, QRect r) { Tab(p, r, "Copy time", Look::kDefaultUp); }},
    {"bitmaps", 4273, 114, 42, [](QPainter& p, QRect r) { Tab(p, r, "Dating back", Look::kUp); }},
    {"bitmaps", 4274, 114, 42, [](QPainter& p, QRect r) { Tab(p, r, "Dating back", Look::kHover); }},
    {"bitmaps", 4275, 114, 42, [](QPainter& p, QRect r) { Tab(p, r, "Dating back", Look::kDefaultUp); }},
    {"bitmaps", 4276, 116, 42, [](QPainter& p, QRect r) { Tab(p, r, "Retries", Look::kUp); }},
    {"bitmaps", 4277, 116, 42, [](QPainter& p, QRect r) { Tab(p, r, "Retries", Look::kHover); }},
    {"bitmaps", 4278, 116, 42, [](QPainter& p, QRect r) { Tab(p, r, "Retries", Look::kDefaultUp); }},
    {"icons", 128, 32, 32, [](QPainter& p, QRect r) {
       p.fillRect(r, Qt::transparent);
       Clock(p, r.adjusted(2, 2, -2, -2), kBlue);
     }},
};

}  // namespace

// A clock face: the mark of the program.
void Clock(QPainter& p, QRect r, const QColor& colour) {
  // Smoothing, the pen and the white brush stay set after the call, so a caller that draws on must
  // set its own.
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, 2));
  p.setBrush(Qt::white);
  p.drawEllipse(r.adjusted(1, 1, -1, -1));
  // Converted to QRectF first because QRect::center rounds down: a 21x21 face at 4,2 has its
  // centre at 14.5,12.5, not 14,12.
  const QPointF c = QRectF(r).center();
  // The longer hand points up and the shorter one right, so the clock reads three o'clock at any
  // size.
  p.drawLine(c, c + QPointF(0, -r.height() * 0.32));
  p.drawLine(c, c + QPointF(r.width() * 0.25, 0));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_pictures <resources folder>\n");
    return 2;
  }
  // Must come before the application object, which picks its platform plugin while it is
  // constructed. With offscreen the run needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Needed although no window opens, since drawing text relies on the font support it sets up.
  QGuiApplication app(argc, argv);
  const QDir root(QString::fromLocal8Bit(argv[1]));
  std::set<int> drawn;  // bitmap ids written so far
  // Shared by all the loops below. It paints at once, so callbacks may refer to the caller's loop
  // variables, and it returns false after reporting a failed write.
  auto save = [&root, &drawn](const char* folder, int id, int width, int height,
                              const std::function<void(QPainter&, QRect)>& draw) {
    // Only bitmaps are noted, so an icon with the same number does not keep a catalogue bitmap
    // from being drawn.
    if (QString(folder) == "bitmaps") drawn.insert(id);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; clearing it makes whatever the callback leaves
    // unpainted transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter, image.rect());
    // Painting has to be finished before the image is saved.
    painter.end();
    // Creates the folder if needed and also succeeds when it already exists.
    root.mkpath(folder);
    const QString path = root.filePath(QString("%1/%2.png").arg(folder).arg(id));
    if (!image.save(path)) {
      std::fprintf(stderr, "%s: cannot be written\n", qPrintable(path));
      return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
  };
  for (const Picture& p : kPictures) {
    if (!save(p.folder, p.id, p.width, p.height, p.draw)) return 1;
  }
  for (const GeneratedPicture& p : ControlPictures()) {
    if (!save(p.folder, p.id, p.width, p.height, p.draw)) return 1;
  }
  for (const GeneratedPicture& p : FolderPictures()) {
    if (!save(p.folder, p.id, p.width, p.height, p.draw)) return 1;
  }
  for (const GeneratedPicture& p : BrowserPictures()) {
    if (!save(p.folder, p.id, p.width, p.height, p.draw)) return 1;
  }
  for (const GeneratedPicture& p : WindowPictures()) {
    if (!save(p.folder, p.id, p.width, p.height, p.draw)) return 1;
  }
  // Parallel to ButtonSet::ids: the same index gives a picture's id and its look, so the two
  // orders must change together.
  const Look looks[] = {Look::kUp, Look::kHover, Look::kDisabled, Look::kDefaultUp, Look::kDefaultHover};
  for (const ButtonSet& set : kButtonSets) {
    // Stops at the first 0, so the Break set yields 354, 355 and 356 and no default looks.
    for (size_t i = 0; i < set.ids.size() && set.ids[i] != 0; ++i) {
      const auto draw = [&set, look = looks[i]](QPainter& p, QRect r) { CaptionButton(p, r, set.caption, set.hotkey, look); };
      if (!save("bitmaps", set.ids[i], 81, 21, draw)) return 1;
    }
  }
  // The catalogue's buttons, but for the pictures drawn above (the message box's own sets).
  for (const GeneratedPicture& p : CataloguePictures(root)) {
    // Since save also adds the ids written in this loop, the first of two equal catalogue ids
    // wins.
    if (drawn.count(p.id)) continue;
    if (!save(p.folder, p.id, p.width, p.height, p.draw)) return 1;
  }
  return 0;
}
