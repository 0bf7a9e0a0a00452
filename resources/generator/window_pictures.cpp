// The pictures of the main window and its pages: the page backgrounds (119, 120, 122, 123, 174,
// 175-179, 348, 364, 365, 4029; 701x510), the group titles of the job list (4018) and the program settings
// (4870), the start page's six command buttons (50x42, plain, hover, disabled from 4005, 4011,
// 4015, 4867, 4871, 4875), its logo (279) and portable mark (4879), the frame's portable picture
// (4890), the archiving tabs (376-384), the path wizard's banner (256), the new-job wizard's
// headings (402-404), the inactive-job light (280), the Backup-Browser's Configuration (1256,
// 28x28), Up (3977) and Find (3980, 27x25) buttons, and the tray icons (293 idle, 4901 copying,
// 4902 loading, 4903 deleting, 4904 archiving).
#include <QLinearGradient>
#include <QPainterPath>

#include "generated_picture.h"

namespace {

const QColor kBlue(0x31, 0x6A, 0xC5);
const QColor kLightBlue(0xEB, 0xF1, 0xFB);
const QColor kFace(0xF0, 0xF0, 0xF0);
const QColor kInk(0x10, 0x20, 0x40);
const QColor kFolder(0xF2, 0xC7, 0x4E);
const QColor kFolderEdge(0xA8, 0x7B, 0x12);

enum class Look { kPlain, kHover, kDisabled };

// The button face of one look, in the colours of the catalogue's dialog buttons.
void Face(QPainter& p, QRect r, Look look) {
  QColor top(0xF2, 0xF5, 0xFA), bottom(0xD6, 0xDF, 0xEC), edge(0x5A, 0x78, 0xA8);
  if (look == Look::kHover) top = QColor(0xFF, 0xF6, 0xD8), bottom = QColor(0xF6, 0xDC, 0x90), edge = QColor(0xC0, 0x90, 0x20);
  if (look == Look::kDisabled) top = QColor(0xF2, 0xF2, 0xF2), bottom = QColor(0xE6, 0xE6, 0xE6), edge = QColor(0xB4, 0xB4, 0xB4);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(r, g);
  p.setPen(edge);
  p.drawRect(r.adjusted(0, 0, -1, -1));
}

// The ink of a sign: its own colour, grey when disabled.
QColor Ink(const QColor& colour, Look look) { return look == Look::kDisabled ? QColor(0xA8, 0xA8, 0xA8) : colour; }

void Magnifier(QPainter& p, QRectF glass, const QColor& ink) {
  p.setPen(QPen(ink, 2));
  p.setBrush(QColor(0xFF, 0xFF, 0xFF, 0xC0));
  p.drawEllipse(glass);
  p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
  const QPointF from = glass.center() + QPointF(glass.width() * 0.36, glass.height() * 0.36);
  p.drawLine(from, from + QPointF(glass.width() * 0.45, glass.height() * 0.45));
}

void Gear(QPainter& p, QPointF c, double radius, const QColor& ink) {
  p.setPen(QPen(ink, radius * 0.35, Qt::SolidLine, Qt::FlatCap));
  for (int a = 0; a < 360; a += 45) {
    p.save();
    p.translate(c);
    p.rotate(a);
    p.drawLine(QPointF(0, radius * 0.7), QPointF(0, radius * 1.15));
    p.restore();
  }
  p.setPen(QPen(ink, radius * 0.3));
  p.setBrush(Qt::white);
  p.drawEllipse(c, radius * 0.65, radius * 0.65);
}

void Folder(QPainter& p, QRectF r, Look look) {
  p.setPen(Ink(kFolderEdge, look));
  p.setBrush(look == Look::kDisabled ? QColor(0xE0, 0xE0, 0xE0) : kFolder);
  p.drawRect(r.adjusted(0, 3, 0, 0));
  p.drawRect(QRectF(r.left(), r.top(), r.width() * 0.4, 3));
}

void ArrowHead(QPainter& p, QPointF tip, double size, int direction, const QColor& ink) {
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  QPainterPath path;
  const double d = direction < 0 ? -1 : 1;  // -1 points up, 1 down
  path.moveTo(tip);
  path.lineTo(tip + QPointF(-size, -d * size));
  path.lineTo(tip + QPointF(size, -d * size));
  path.closeSubpath();
  p.drawPath(path);
}

// The signs of the start page's commands, drawn into a 50x42 face.
enum class Command { kNewJob, kConfiguration, kCopyNow, kArchiving, kBrowser, kUpdate };

void CommandSign(QPainter& p, QRect r, Command command, Look look) {
  p.setRenderHint(QPainter::Antialiasing);
  const QColor blue = Ink(kBlue, look), green = Ink(QColor(0x2E, 0x9A, 0x3C), look);
  const QPointF c = QRectF(r).center();
  switch (command) {
    case Command::kNewJob:  // a page with a green plus
      p.setPen(QPen(Ink(QColor(0x60, 0x60, 0x60), look), 1.5));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(c.x() - 12, c.y() - 15, 20, 27));
      for (int i = 0; i < 3; ++i) p.drawLine(QPointF(c.x() - 8, c.y() - 9 + 5 * i), QPointF(c.x() + 4, c.y() - 9 + 5 * i));
      p.setPen(QPen(green, 4, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(QPointF(c.x() + 8, c.y() + 2), QPointF(c.x() + 8, c.y() + 16));
      p.drawLine(QPointF(c.x() + 1, c.y() + 9), QPointF(c.x() + 15, c.y() + 9));
      break;
    case Command::kConfiguration:  // a list with a gear
      p.setPen(QPen(blue, 2));
      for (int i = 0; i < 4; ++i) p.drawLine(QPointF(c.x() - 16, c.y() - 12 + 7 * i), QPointF(c.x() + 2, c.y() - 12 + 7 * i));
      Gear(p, QPointF(c.x() + 10, c.y() + 5), 8, Ink(QColor(0x60, 0x60, 0x60), look));
      break;
    case Command::kCopyNow:  // a clock with a green start arrow
      Clock(p, QRectF(c.x() - 17, c.y() - 15, 26, 26).toRect(), blue);
      p.setPen(Qt::NoPen);
      p.setBrush(green);
      {
        QPainterPath play;
        play.moveTo(c.x() + 4, c.y() + 1);
        play.lineTo(c.x() + 18, c.y() + 9);
        play.lineTo(c.x() + 4, c.y() + 17);
        play.closeSubpath();
        p.drawPath(play);
      }
      break;
    case Command::kArchiving:  // a disc beside a box of archived backups
      p.setPen(QPen(Ink(QColor(0x80, 0x60, 0x30), look), 1.5));
      p.setBrush(look == Look::kDisabled ? QColor(0xE6, 0xE6, 0xE6) : QColor(0xD8, 0xB8, 0x80));
      p.drawRect(QRectF(c.x() - 18, c.y() - 6, 22, 20));
      p.drawLine(QPointF(c.x() - 18, c.y()), QPointF(c.x() + 4, c.y()));
      p.setPen(QPen(blue, 1.5));
      p.setBrush(look == Look::kDisabled ? QColor(0xF0, 0xF0, 0xF0) : QColor(0xE0, 0xE8, 0xF8));
      p.drawEllipse(QPointF(c.x() + 9, c.y() - 5), 10, 10);
      p.drawEllipse(QPointF(c.x() + 9, c.y() - 5), 2.5, 2.5);
      break;
    case Command::kBrowser:  // a folder under a magnifier
      Folder(p, QRectF(c.x() - 18, c.y() - 11, 26, 20), look);
      Magnifier(p, QRectF(c.x() - 2, c.y() - 6, 13, 13), blue);
      break;
    case Command::kUpdate:  // a globe with a green arrow down
      p.setPen(QPen(blue, 1.5));
      p.setBrush(look == Look::kDisabled ? QColor(0xF0, 0xF0, 0xF0) : QColor(0xDD, 0xEA, 0xFA));
      p.drawEllipse(QPointF(c.x() - 5, c.y()), 14, 14);
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(c.x() - 5, c.y()), 6, 14);
      p.drawLine(QPointF(c.x() - 19, c.y()), QPointF(c.x() + 9, c.y()));
      p.setPen(QPen(green, 4, Qt::SolidLine, Qt::FlatCap));
      p.drawLine(QPointF(c.x() + 13, c.y() - 14), QPointF(c.x() + 13, c.y() + 5));
      ArrowHead(p, QPointF(c.x() + 13, c.y() + 15), 7, 1, green);
      break;
  }
  p.setRenderHint(QPainter::Antialiasing, false);
}

// A page background: the dialog's face with a light band behind the title line.
void PageBackground(QPainter& p, QRect r) {
  p.fillRect(r, kFace);
  QLinearGradient band(QPointF(0, 0), QPointF(r.width(), 0));
  band.setColorAt(0, kLightBlue);
  band.setColorAt(1, kFace);
  p.fillRect(QRect(110, 0, r.width() - 110, 64), band);
  p.fillRect(QRect(110, 64, r.width() - 120, 1), QColor(0xC8, 0xD4, 0xE8));
}

void Text(QPainter& p, QRect r, const QString& text, int pixels, bool bold, const QColor& ink, int flags = Qt::AlignCenter) {
  QFont font;
  font.setPixelSize(pixels);
  font.setBold(bold);
  p.setFont(font);
  p.setPen(ink);
  p.drawText(r, flags, text);
}

// A tab of a page group: the title on a face whose top corners are rounded.
void Tab(QPainter& p, QRect r, const QString& title, Look look) {
  p.fillRect(r, kFace);
  QColor top(0xF2, 0xF5, 0xFA), bottom(0xDA, 0xE3, 0xF0), edge(0x5A, 0x78, 0xA8);
  if (look == Look::kHover) top = QColor(0xFF, 0xF6, 0xD8), bottom = QColor(0xF6, 0xDC, 0x90), edge = QColor(0xC0, 0x90, 0x20);
  if (look == Look::kDisabled) top = Qt::white, bottom = kFace;  // the tab shown
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, 6), 6, 6);
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.setPen(QPen(edge, 1));
  p.setBrush(g);
  p.drawPath(path);
  p.setRenderHint(QPainter::Antialiasing, false);
  Text(p, r, title, 12, look == Look::kDisabled, kInk);
}

// The mark of a portable configuration: a USB stick with its word.
void Portable(QPainter& p, QRect r) {
  p.fillRect(r, kFace);
  p.setRenderHint(QPainter::Antialiasing);
  const double h = r.height();
  p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
  p.setBrush(QColor(0xC8, 0xC8, 0xC8));
  p.drawRect(QRectF(2.5, h * 0.3, h * 0.35, h * 0.4));
  p.setBrush(kBlue);
  p.drawRoundedRect(QRectF(2.5 + h * 0.35, h * 0.15, h * 0.9, h * 0.7), 2, 2);
  p.setRenderHint(QPainter::Antialiasing, false);
  Text(p, r.adjusted(static_cast<int>(h * 1.4), 0, 0, 0), "Portable", static_cast<int>(h * 0.6), true, kBlue,
       Qt::AlignLeft | Qt::AlignVCenter);
}

// A tray icon: the program's clock, with a coloured badge for what it is busy with.
void TrayIcon(QPainter& p, QRect r, const QColor& badge) {
  p.setRenderHint(QPainter::Antialiasing);
  Clock(p, r.adjusted(2, 2, -2, -2), kBlue);
  if (!badge.isValid()) return;
  p.setPen(QPen(badge.darker(140), 1));
  p.setBrush(badge);
  p.drawEllipse(QRectF(18, 18, 13, 13));
}

void Add3(std::vector<GeneratedPicture>& out, int first, int w, int h, const std::function<void(QPainter&, QRect, Look)>& draw) {
  const Look looks[] = {Look::kPlain, Look::kHover, Look::kDisabled};
  for (int i = 0; i < 3; ++i) {
    out.push_back({"bitmaps", first + i, w, h, [draw, look = looks[i]](QPainter& p, QRect r) { draw(p, r, look); }});
  }
}

}  // namespace

std::vector<GeneratedPicture> WindowPictures() {
  std::vector<GeneratedPicture> out;
  for (int id : {119, 120, 121, 122, 123, 174, 175, 176, 177, 178, 179, 348, 362, 363, 364, 365, 4029}) out.push_back({"bitmaps", id, 701, 510, PageBackground});
  // The Archive Size page: the reminder marker over the bar and the pictures of detailed planning.
  out.push_back({"bitmaps", 1255, 5, 18, [](QPainter& p, QRect r) {
                   p.fillRect(r, kBlue);
                 }});
  for (int id = 1259; id <= 1262; ++id) {
    out.push_back({"bitmaps", id, 90, 20, [id](QPainter& p, QRect r) {
                     p.fillRect(r, kFace);
                     Text(p, r, id == 1259 ? QString("Planned") : QString(), 11, false, kBlue, Qt::AlignLeft | Qt::AlignVCenter);
                   }});
  }
  // The group titles left of the groups' tabs: the job list, the program settings.
  for (const auto& [id, title] : {std::pair{4018, "Jobs"}, std::pair{4014, "Run"}, std::pair{4870, "Settings"}}) {
    out.push_back({"bitmaps", id, 80, 28, [title = QString(title)](QPainter& p, QRect r) {
                     p.fillRect(r, kFace);
                     Text(p, r, title, 15, true, kBlue, Qt::AlignLeft | Qt::AlignVCenter);
                   }});
  }
  const std::pair<int, Command> commands[] = {{4015, Command::kNewJob},    {4867, Command::kConfiguration},
                                              {4011, Command::kCopyNow},   {4005, Command::kArchiving},
                                              {4871, Command::kBrowser},   {4875, Command::kUpdate}};
  for (const auto& [first, command] : commands) {
    Add3(out, first, 50, 42, [command = command](QPainter& p, QRect r, Look look) {
      Face(p, r, look);
      CommandSign(p, r, command, look);
    });
  }
  out.push_back({"bitmaps", 279, 200, 56, [](QPainter& p, QRect r) {
                   p.fillRect(r, kFace);
                   p.setRenderHint(QPainter::Antialiasing);
                   Clock(p, QRect(4, 6, 44, 44), kBlue);
                   Text(p, QRect(54, 0, 146, 56), "Chronoarchive", 17, true, kBlue, Qt::AlignLeft | Qt::AlignVCenter);
                 }});
  // The start page's mark stands in the narrow gap between the first command and its text:
  // a USB stick upright.
  out.push_back({"bitmaps", 4879, 8, 24, [](QPainter& p, QRect r) {
                   p.fillRect(r, kFace);
                   p.setPen(QColor(0x40, 0x40, 0x40));
                   p.setBrush(QColor(0xC8, 0xC8, 0xC8));
                   p.drawRect(QRect(2, 0, 3, 5));
                   p.setBrush(kBlue);
                   p.drawRect(QRect(0, 6, 7, 17));
                 }});
  out.push_back({"bitmaps", 4890, 90, 18, Portable});
  const char* tabs[] = {"Source", "Destination", "Planning"};
  for (int i = 0; i < 3; ++i) {
    Add3(out, 376 + 3 * i, i == 2 ? 116 : 114, 42, [title = QString(tabs[i])](QPainter& p, QRect r, Look look) { Tab(p, r, title, look); });
  }
  // The new-job wizard's headings (450x100 from the page's corner, under the page's controls and
  // the dialog's corner pictures): on the dialog's face a light band behind the heading line
  // (x 60, y 12 to 36) fading to the right, a rule under it, and left of the texts (which begin
  // at x 60, y 38) the sign of the part of the run: 402 the job (a folder taking a copy), 403 the
  // start times (a clock), 404 the last step (a check mark).
  for (int id : {402, 403, 404}) {
    out.push_back({"bitmaps", id, 450, 100, [id](QPainter& p, QRect r) {
                     p.fillRect(r, QColor(0xEF, 0xEF, 0xEF));
                     QLinearGradient band(QPointF(52, 0), QPointF(r.width(), 0));
                     band.setColorAt(0, kLightBlue);
                     band.setColorAt(0.7, QColor(kLightBlue.red(), kLightBlue.green(), kLightBlue.blue(), 0x80));
                     band.setColorAt(1, QColor(kLightBlue.red(), kLightBlue.green(), kLightBlue.blue(), 0));
                     p.fillRect(QRect(52, 0, r.width() - 52, 37), band);
                     QLinearGradient rule(QPointF(52, 0), QPointF(r.width(), 0));
                     rule.setColorAt(0, kBlue);
                     rule.setColorAt(1, QColor(kBlue.red(), kBlue.green(), kBlue.blue(), 0));
                     p.fillRect(QRect(52, 36, r.width() - 52, 1), rule);
                     const QRectF sign(12, 34, 40, 40);
                     p.setRenderHint(QPainter::Antialiasing);
                     p.setPen(QPen(kBlue, 1.5));
                     p.setBrush(kLightBlue);
                     p.drawEllipse(sign.adjusted(1, 1, -1, -1));
                     const QPointF c = sign.center();
                     const QColor green(0x2E, 0x9A, 0x3C);
                     if (id == 402) {
                       Folder(p, QRectF(c.x() - 12, c.y() - 8, 24, 17), Look::kPlain);
                       p.setPen(QPen(green, 3, Qt::SolidLine, Qt::FlatCap));
                       p.drawLine(QPointF(c.x() - 4, c.y() + 1), QPointF(c.x() + 5, c.y() + 1));
                       p.setPen(Qt::NoPen);
                       p.setBrush(green);
                       QPainterPath head;
                       head.moveTo(c.x() + 10, c.y() + 1);
                       head.lineTo(c.x() + 4, c.y() - 4);
                       head.lineTo(c.x() + 4, c.y() + 6);
                       head.closeSubpath();
                       p.drawPath(head);
                     } else if (id == 403) {
                       Clock(p, QRectF(c.x() - 13, c.y() - 13, 26, 26).toRect(), kBlue);
                     } else {
                       p.setPen(QPen(green, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                       p.setBrush(Qt::NoBrush);
                       const QPointF tick[] = {c + QPointF(-10, 0), c + QPointF(-3, 8), c + QPointF(11, -9)};
                       p.drawPolyline(tick, 3);
                     }
                     p.setRenderHint(QPainter::Antialiasing, false);
                   }});
  }
  // The path wizard's banner runs down the left of its pages, beside the texts at x 150.
  out.push_back({"bitmaps", 256, 128, 240, [](QPainter& p, QRect r) {
                   QLinearGradient g(r.topLeft(), r.bottomLeft());
                   g.setColorAt(0, kBlue);
                   g.setColorAt(1, kLightBlue);
                   p.fillRect(r, g);
                   p.setRenderHint(QPainter::Antialiasing);
                   Folder(p, QRectF(40, 24, 48, 36), Look::kPlain);
                   Text(p, QRect(0, 72, r.width(), 56), "Path\nWizard", 20, true, Qt::white);
                 }});
  out.push_back({"bitmaps", 280, 140, 50, [](QPainter& p, QRect r) {
                   p.fillRect(r, kFace);
                   p.setRenderHint(QPainter::Antialiasing);
                   p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
                   p.setBrush(QColor(0x40, 0x40, 0x40));
                   p.drawRoundedRect(QRectF(3.5, 1.5, 17, 47), 4, 4);
                   const QColor lamps[] = {QColor(0xE0, 0x20, 0x20), QColor(0x60, 0x50, 0x20), QColor(0x20, 0x50, 0x20)};
                   for (int i = 0; i < 3; ++i) {
                     p.setBrush(lamps[i]);
                     p.drawEllipse(QPointF(12, 10 + 15 * i), 5.5, 5.5);
                   }
                   p.setRenderHint(QPainter::Antialiasing, false);
                   Text(p, r.adjusted(28, 0, 0, 0), "Source Path\nnot active", 13, true, QColor(0xC0, 0x10, 0x10),
                        Qt::AlignLeft | Qt::AlignVCenter);
                 }});
  Add3(out, 1256, 28, 28, [](QPainter& p, QRect r, Look look) {
    Face(p, r, look);
    p.setRenderHint(QPainter::Antialiasing);
    Gear(p, QRectF(r).center(), 8, Ink(QColor(0x50, 0x50, 0x50), look));
  });
  Add3(out, 3977, 27, 25, [](QPainter& p, QRect r, Look look) {
    Face(p, r, look);
    p.setRenderHint(QPainter::Antialiasing);
    Folder(p, QRectF(4, 9, 15, 11), look);
    const QColor ink = Ink(QColor(0x2E, 0x9A, 0x3C), look);
    p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(19, 21), QPointF(19, 10));
    ArrowHead(p, QPointF(19, 3), 5, -1, ink);
  });
  Add3(out, 3980, 27, 25, [](QPainter& p, QRect r, Look look) {
    Face(p, r, look);
    p.setRenderHint(QPainter::Antialiasing);
    Magnifier(p, QRectF(5, 4, 11, 11), Ink(kBlue, look));
  });
  const std::pair<int, QColor> icons[] = {{293, QColor()},
                                          {4901, QColor(0x2E, 0xB0, 0x3C)},
                                          {4902, QColor(0xF0, 0xC0, 0x20)},
                                          {4903, QColor(0xD0, 0x30, 0x30)},
                                          {4904, QColor(0xC5, 0x6A, 0x31)}};
  for (const auto& [id, badge] : icons) {
    out.push_back({"icons", id, 32, 32, [badge = badge](QPainter& p, QRect r) { TrayIcon(p, r, badge); }});
  }
  return out;
}
