// The pictures of the Backup-Browser's lists: the tree's source-path pictures (110 closed, 111
// open, 20x17, pure green transparent), the file list's 16x14 file (112) and folder (113) icons,
// the version list's 14x9 kind marks (1298-1303: full or incremental backup on the primary disk,
// on an external medium, on both) and the file rows' 9x7 status marks (3974 a filled disc, 3975
// a triangle standing on a line, 3976 a triangle hanging from a line).
#include <QPainter>

#include "generated_picture.h"

namespace {

const QColor kGreen(0, 255, 0);
const QColor kMarkBlue(107, 115, 198);
const QColor kMarkEdge(160, 166, 226);
const QColor kGround(250, 250, 252);
const QColor kFolder(0xF2, 0xC7, 0x4E);
const QColor kFolderEdge(0xA8, 0x7B, 0x12);
const QColor kPrimary(0x31, 0x6A, 0xC5);
const QColor kExternal(0xC5, 0x6A, 0x31);

// A stack of disks under a folder tab: a source path.
void SourcePath(QPainter& p, QRect r, bool open) {
  p.fillRect(r, kGreen);
  p.setPen(QColor(0x40, 0x40, 0x40));
  p.setBrush(QColor(0xC8, 0xC8, 0xC8));
  p.drawRect(QRect(2, 9, 15, 6));
  p.setPen(kFolderEdge);
  p.setBrush(open ? kFolder.lighter(115) : kFolder);
  p.drawRect(QRect(4, 2, 11, 6));
  p.drawRect(QRect(4, 1, 4, 1));
}

void FileIcon(QPainter& p, QRect r) {
  p.fillRect(r, Qt::white);
  p.setPen(QColor(0x60, 0x60, 0x60));
  p.setBrush(Qt::white);
  const QPoint page[] = {QPoint(3, 0), QPoint(10, 0), QPoint(13, 3), QPoint(13, 13), QPoint(3, 13)};
  p.drawPolygon(page, 5);
  p.drawLine(10, 0, 10, 3);
  p.drawLine(10, 3, 13, 3);
  for (int y = 5; y <= 11; y += 2) p.drawLine(5, y, 11, y);
}

void FolderIcon(QPainter& p, QRect r) {
  p.fillRect(r, Qt::white);
  p.setPen(kFolderEdge);
  p.setBrush(kFolder);
  p.drawRect(QRect(1, 3, 14, 10));
  p.drawRect(QRect(1, 1, 6, 2));
}

// A kind mark: "F" (full) or "I" (incremental) in the colours of the media that hold it.
void KindMark(QPainter& p, QRect r, bool full, bool primary, bool external) {
  p.fillRect(r, Qt::white);
  if (primary) p.fillRect(QRect(0, 1, external ? 7 : 14, 8), kPrimary);
  if (external) p.fillRect(QRect(primary ? 7 : 0, 1, primary ? 7 : 14, 8), kExternal);
  p.setPen(Qt::white);
  QFont font;
  font.setPixelSize(8);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(0, 1, 14, 8), Qt::AlignCenter, full ? "F" : "I");
}

void StatusMark(QPainter& p, QRect r, int kind) {
  p.fillRect(r, kGround);
  p.setPen(kMarkEdge);
  p.setBrush(kMarkBlue);
  if (kind == 0) {
    p.setRenderHint(QPainter::Antialiasing);
    p.drawEllipse(QRectF(1.5, 0.5, 6, 6));
    return;
  }
  // 1: standing on a line at the bottom, point up; 2: hanging from a line at the top.
  const bool up = kind == 1;
  const int base = up ? 6 : 0;
  p.fillRect(QRect(0, base, 9, 1), kMarkBlue);
  const QPoint tri[] = {QPoint(1, up ? 5 : 1), QPoint(7, up ? 5 : 1), QPoint(4, up ? 1 : 5)};
  p.drawPolygon(tri, 3);
}

}  // namespace

std::vector<GeneratedPicture> BrowserPictures() {
  return {
      {"bitmaps", 110, 20, 17, [](QPainter& p, QRect r) { SourcePath(p, r, false); }},
      {"bitmaps", 111, 20, 17, [](QPainter& p, QRect r) { SourcePath(p, r, true); }},
      {"bitmaps", 112, 16, 14, [](QPainter& p, QRect r) { FileIcon(p, r); }},
      {"bitmaps", 113, 16, 14, [](QPainter& p, QRect r) { FolderIcon(p, r); }},
      {"bitmaps", 1298, 14, 9, [](QPainter& p, QRect r) { KindMark(p, r, true, true, false); }},
      {"bitmaps", 1299, 14, 9, [](QPainter& p, QRect r) { KindMark(p, r, false, true, false); }},
      {"bitmaps", 1300, 14, 9, [](QPainter& p, QRect r) { KindMark(p, r, true, false, true); }},
      {"bitmaps", 1301, 14, 9, [](QPainter& p, QRect r) { KindMark(p, r, false, false, true); }},
      {"bitmaps", 1302, 14, 9, [](QPainter& p, QRect r) { KindMark(p, r, true, true, true); }},
      {"bitmaps", 1303, 14, 9, [](QPainter& p, QRect r) { KindMark(p, r, false, true, true); }},
      {"bitmaps", 3974, 9, 7, [](QPainter& p, QRect r) { StatusMark(p, r, 0); }},
      {"bitmaps", 3975, 9, 7, [](QPainter& p, QRect r) { StatusMark(p, r, 1); }},
      {"bitmaps", 3976, 9, 7, [](QPainter& p, QRect r) { StatusMark(p, r, 2); }},
  };
}
