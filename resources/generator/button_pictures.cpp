// The pictures of the button catalogue: every id of the toolkit's button table in the look it
// stands for (plain, hover, pressed, disabled; the alternate set as the default-button look).
// Captioned buttons show the caption of their row (the text before '|', the hot-key letter
// underlined), read from the string files; the others show a sign or a short title.
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainterPath>
#include <QTextStream>
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "generated_picture.h"

namespace {

using UINT = unsigned int;

// The toolkit's table, read as data (same layout as the toolkit's own record).
struct ButtonPictures {
  const char* name;
  int captionRow;
  UINT plain, hover, pressed, disabled;
  UINT altPlain = 0, altHover = 0, altPressed = 0, altDisabled = 0;
};
#include "../../src/toolkit/button_table.inc"

enum class Look { kPlain, kHover, kPressed, kDisabled, kDefault, kDefaultHover };

// The faces of the three families: dialogs, the main window's frame, the job settings pages.
struct Face {
  QColor top, bottom, edge, ink;
};

Face FaceOf(const QString& name, Look look) {
  QColor base(0xE4, 0xEA, 0xF4), edge(0x5A, 0x78, 0xA8);
  if (name.startsWith("Frame")) base = QColor(0xD8, 0xE4, 0xD0), edge = QColor(0x58, 0x80, 0x50);
  if (name.startsWith("Page")) base = QColor(0xF0, 0xE6, 0xD2), edge = QColor(0x9A, 0x78, 0x40);
  Face f{base.lighter(108), base.darker(106), edge, QColor(0x10, 0x20, 0x40)};
  switch (look) {
    case Look::kHover:
    case Look::kDefaultHover:
      f.top = QColor(0xFF, 0xF6, 0xD8), f.bottom = QColor(0xF6, 0xDC, 0x90), f.edge = QColor(0xC0, 0x90, 0x20);
      break;
    case Look::kPressed:
      std::swap(f.top, f.bottom);
      f.top = f.top.darker(110);
      break;
    case Look::kDisabled:
      f.top = QColor(0xF2, 0xF2, 0xF2), f.bottom = QColor(0xE6, 0xE6, 0xE6), f.edge = QColor(0xB4, 0xB4, 0xB4);
      f.ink = QColor(0xA0, 0xA0, 0xA0);
      break;
    default: break;
  }
  return f;
}

void Face3D(QPainter& p, QRect r, const Face& f, Look look) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, f.top);
  g.setColorAt(1, f.bottom);
  p.fillRect(r, g);
  p.setPen(f.edge);
  p.drawRect(r.adjusted(0, 0, -1, -1));
  if (look == Look::kDefault || look == Look::kDefaultHover) {  // the default button's frame
    p.setPen(QPen(QColor(0x20, 0x50, 0xA0), 1));
    p.drawRect(r.adjusted(1, 1, -2, -2));
  }
}

// The caption with its hot-key letter underlined (the letter after the first '&').
void Caption(QPainter& p, QRect r, const QString& caption, const QColor& ink, bool pressed) {
  QString text = caption;
  const int amp = text.indexOf('&');
  if (amp >= 0 && amp + 1 < text.size()) text.remove(amp, 1);
  QFont font;
  font.setPixelSize(12);
  p.setFont(font);
  const QFontMetrics m(font);
  const QRect box = r.translated(pressed ? 1 : 0, pressed ? 1 : 0);
  p.setPen(ink);
  p.drawText(box, Qt::AlignCenter, text);
  if (amp < 0 || amp >= text.size()) return;
  const int left = box.left() + (box.width() - m.horizontalAdvance(text)) / 2 + m.horizontalAdvance(text.left(amp));
  const int y = box.top() + (box.height() + m.ascent() - m.descent()) / 2 + 2;
  p.drawLine(left, y, left + m.horizontalAdvance(text.mid(amp, 1)) - 1, y);
}

// A filled triangle pointing left, right, up or down, centred in r.
void Arrow(QPainter& p, QRectF r, int direction, const QColor& ink) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  const QPointF c = r.center();
  const double s = std::min(r.width(), r.height()) * 0.3;
  QPainterPath path;
  switch (direction) {
    case 0: path.moveTo(c.x() - s, c.y()), path.lineTo(c.x() + s * 0.7, c.y() - s), path.lineTo(c.x() + s * 0.7, c.y() + s); break;
    case 1: path.moveTo(c.x() + s, c.y()), path.lineTo(c.x() - s * 0.7, c.y() - s), path.lineTo(c.x() - s * 0.7, c.y() + s); break;
    case 2: path.moveTo(c.x(), c.y() - s), path.lineTo(c.x() - s, c.y() + s * 0.7), path.lineTo(c.x() + s, c.y() + s * 0.7); break;
    default: path.moveTo(c.x(), c.y() + s), path.lineTo(c.x() - s, c.y() - s * 0.7), path.lineTo(c.x() + s, c.y() - s * 0.7); break;
  }
  path.closeSubpath();
  p.drawPath(path);
  p.setRenderHint(QPainter::Antialiasing, false);
}

// What a button without a caption shows: size and sign.
struct Sign {
  int width, height;
  std::function<void(QPainter&, QRect, const QColor&)> draw;
};

Sign Titled(int width, int height, const QString& title) {
  return {width, height, [title, height](QPainter& p, QRect r, const QColor& ink) {
            QFont font;
            font.setPixelSize(height > 30 ? 11 : 12);
            font.setBold(height > 30);
            p.setFont(font);
            p.setPen(ink);
            p.drawText(r.adjusted(2, height > 30 ? 30 : 0, -2, 0), Qt::AlignHCenter | (height > 30 ? Qt::AlignTop : Qt::AlignVCenter), title);
          }};
}

// An arrow drawn on 21x21 and scaled to the `size` the window places the button at.
Sign Arrowed(int direction, bool withBar, int size = 21) {
  return {size, size, [direction, withBar, size](QPainter& p, QRect, const QColor& ink) {
            p.save();
            p.scale(size / 21.0, size / 21.0);
            Arrow(p, QRect(0, 0, 21, 21), direction, ink);
            if (withBar) {
              p.fillRect(direction == 0 ? QRect(5, 6, 2, 9) : direction == 1 ? QRect(14, 6, 2, 9) : QRect(6, direction == 2 ? 5 : 14, 9, 2), ink);
            }
            p.restore();
          }};
}

// A group button: a title under a simple emblem (clock, list, gear ...).
Sign Group(const QString& title, int emblem) {
  const Sign text = Titled(56, 52, title);
  return {56, 52, [text, emblem](QPainter& p, QRect r, const QColor& ink) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(ink, 2));
            p.setBrush(Qt::NoBrush);
            const QRect e(18, 6, 20, 20);
            switch (emblem) {
              case 0: p.drawEllipse(e), p.drawLine(e.center(), e.center() + QPoint(0, -7)), p.drawLine(e.center(), e.center() + QPoint(5, 0)); break;
              case 1: for (int i = 0; i < 3; ++i) p.drawLine(e.left(), e.top() + 4 + 6 * i, e.right(), e.top() + 4 + 6 * i); break;
              case 2: p.drawEllipse(e), Arrow(p, e, 1, ink); break;
              case 3: p.drawRect(e.adjusted(0, 4, 0, 0)), p.drawLine(e.left(), e.top() + 9, e.right(), e.top() + 9); break;
              case 4: p.drawEllipse(e.adjusted(4, 4, -4, -4)); for (int a = 0; a < 360; a += 45) { p.save(); p.translate(e.center()); p.rotate(a); p.drawLine(0, 6, 0, 10); p.restore(); } break;
              default: p.drawRect(e.adjusted(0, 2, 0, -2)), p.drawLine(e.left() + 4, e.top() + 8, e.right() - 4, e.top() + 8); break;
            }
            p.setRenderHint(QPainter::Antialiasing, false);
            text.draw(p, r, ink);
          }};
}

// The main window's Backup-Browser button, 42x42 as the frame places it: a window over the title,
// whose size is fitted to the width so that it shows whole.
Sign BrowserSign() {
  return {42, 42, [](QPainter& p, QRect r, const QColor& ink) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(ink, 2));
            p.setBrush(Qt::NoBrush);
            const QRect e(11, 5, 20, 16);
            p.drawRect(e);
            p.drawLine(e.left() + 4, e.top() + 6, e.right() - 4, e.top() + 6);
            p.setRenderHint(QPainter::Antialiasing, false);
            const QString title = "Browser";
            QFont font;
            font.setBold(true);
            int pixels = 11;
            font.setPixelSize(pixels);
            while (pixels > 6 && QFontMetrics(font).horizontalAdvance(title) > r.width() - 4) font.setPixelSize(--pixels);
            p.setFont(font);
            p.setPen(ink);
            p.drawText(QRect(0, 25, r.width(), r.height() - 25), Qt::AlignHCenter | Qt::AlignTop, title);
          }};
}

Sign SignOf(const QString& name) {
  static const std::map<QString, Sign> signs = {
      // The page and job arrows and the tabs in the sizes the main and job settings windows
      // place them at (17x17; tabs 78x42 and 76x30).
      {"PageLeftButton", Arrowed(0, false, 17)}, {"PageRightButton", Arrowed(1, false, 17)},
      {"PrevJobButton", Arrowed(0, true, 17)}, {"NextJobButton", Arrowed(1, true, 17)},
      {"JobUpButton", Arrowed(2, true)}, {"JobDownButton", Arrowed(3, true)},
      {"StartGroupButton", Group("Start", 0)}, {"JobsGroupButton", Group("Jobs", 1)},
      {"RunGroupButton", Group("Run", 2)}, {"ArchivingGroupButton", Group("Archive", 3)},
      {"SettingsGroupButton", Group("Settings", 4)}, {"BackupBrowserButton", BrowserSign()},
      {"JobListTabButton", Titled(76, 30, "Job list")}, {"PathsTabButton", Titled(76, 30, "Paths")},
      {"ExclusionTabButton", Titled(76, 30, "Exclusions")}, {"JobOptionsTabButton", Titled(76, 30, "Options")},
      {"FullBackupTabButton", Titled(76, 30, "Full backup")}, {"DeletionTabButton", Titled(76, 30, "Deletion")},
      {"SimpleDeletionTabButton", Titled(76, 30, "Deletion")},
      // The job list's extend and collapse strips (11x106).
      {"ExtendListButton", Titled(11, 106, "+")}, {"CollapseListButton", Titled(11, 106, "-")},
      {"WebLinkButton", Titled(140, 16, "Chronoarchive online")}, {"ParentFolderButton", Arrowed(2, true)},
      {"JobOrderButton", Titled(21, 21, "1·2")}, {"NoticeModeButton", Arrowed(1, false)},
  };
  const auto it = signs.find(name);
  return it != signs.end() ? it->second : Sign{81, 21, nullptr};
}

// The caption rows of the string files (id -> text before '|', trailing blanks removed).
std::map<int, QString> CaptionRows(const QDir& resources) {
  std::map<int, QString> rows;
  const QDir strings(resources.filePath("strings"));
  for (const QString& file : strings.entryList({"*.txt"}, QDir::Files, QDir::Name)) {
    QFile f(strings.filePath(file));
    if (!f.open(QIODevice::ReadOnly)) continue;
    QTextStream in(&f);
    while (!in.atEnd()) {
      const QString line = in.readLine();
      const int tab = line.indexOf('\t');
      bool ok = false;
      const int id = line.left(tab).toInt(&ok);
      if (!ok || id < 6300 || id > 6399) continue;
      rows[id] = line.mid(tab + 1).section('|', 0, 0).trimmed();
    }
  }
  return rows;
}

GeneratedPicture Make(const QString& name, const QString& caption, UINT id, Look look) {
  const Sign sign = SignOf(name);
  return {"bitmaps", static_cast<int>(id), sign.width, sign.height, [name, caption, sign, look](QPainter& p, QRect r) {
            const Face f = FaceOf(name, look);
            Face3D(p, r, f, look);
            if (sign.draw) {
              p.save();
              if (look == Look::kPressed) p.translate(1, 1);
              sign.draw(p, r, f.ink);
              p.restore();
            } else {
              Caption(p, r, caption, f.ink, look == Look::kPressed);
            }
          }};
}

}  // namespace

std::vector<GeneratedPicture> CataloguePictures(const QDir& resources) {
  const std::map<int, QString> rows = CaptionRows(resources);
  std::vector<GeneratedPicture> out;
  std::set<UINT> drawn;
  auto add = [&](const QString& name, int row, UINT id, Look look) {
    if (id == 0 || !drawn.insert(id).second) return;  // a shared picture is drawn once
    const auto it = rows.find(row);
    out.push_back(Make(name, it != rows.end() ? it->second : QString(), id, look));
  };
  const ButtonPictures extra[] = {
      {"JobOrderButton", 0, 386, 387, 386, 388, 389, 0, 0, 0},
      {"NoticeModeButton", 0, 411, 412, 411, 0, 3122, 3123, 3122, 0},
      {"ErweiternButton", 6349, 3959, 3960, 3959, 3961, 0, 0, 0, 0},
      {"ReduzierenButton", 6350, 3962, 3963, 3962, 3964, 0, 0, 0, 0},
      // The first button of the archiving run's cancel question.
      {"FortsetzenButton", 6316, 357, 358, 357, 359, 360, 361, 360, 0},
      // The first two buttons of the question whether to delete all stored versions or some.
      {"AlleButton", 6352, 1304, 1305, 1304, 0, 1306, 1307, 1306, 0},
      {"EinzelneButton", 6353, 1308, 1309, 1308, 0, 1310, 1311, 1310, 0},
  };
  std::vector<const ButtonPictures*> all = {
#define TALVO_BUTTON_CLASS(Name) &k##Name##Pictures,
#define TALVO_GROUP_BUTTON_CLASS(Name, group) &k##Name##Pictures,
#include "../../src/toolkit/button_classes.inc"
#undef TALVO_GROUP_BUTTON_CLASS
#undef TALVO_BUTTON_CLASS
      &extra[0], &extra[1], &extra[2], &extra[3], &extra[4], &extra[5], &extra[6]};
  for (const ButtonPictures* b : all) {
    const QString name = b->name;
    add(name, b->captionRow, b->plain, Look::kPlain);
    add(name, b->captionRow, b->hover, Look::kHover);
    add(name, b->captionRow, b->pressed, Look::kPressed);
    add(name, b->captionRow, b->disabled, Look::kDisabled);
    add(name, b->captionRow, b->altPlain, Look::kDefault);
    add(name, b->captionRow, b->altHover, Look::kDefaultHover);
    add(name, b->captionRow, b->altPressed, Look::kPressed);
    add(name, b->captionRow, b->altDisabled, Look::kDisabled);
  }
  return out;
}
