// The pictures of the directory dialogs: the drive box's strip of six 16x9 signs (104:
// removable, fixed, network, CD, RAM disk, FTP server) and the tree's four 20x17 pictures
// (106 root, 107 folder without subfolders, 108 closed folder with subfolders, 109 open folder);
// pure green is the tree pictures' transparent colour.
#include <QPainter>

#include "generated_picture.h"

namespace {

const QColor kGreen(0, 255, 0);
const QColor kFolder(0xF2, 0xC7, 0x4E);
const QColor kFolderEdge(0xA8, 0x7B, 0x12);
const QColor kDark(0x40, 0x40, 0x40);

void Folder(QPainter& p, QRect r, bool open, bool withSubfolders) {
  p.fillRect(r, kGreen);
  p.setPen(kFolderEdge);
  p.setBrush(kFolder);
  p.drawRect(QRect(2, 5, 15, 10));
  p.drawRect(QRect(2, 3, 6, 2));
  if (open) {
    p.setBrush(kFolder.lighter(115));
    const QPoint lid[] = {QPoint(5, 8), QPoint(19, 8), QPoint(16, 15), QPoint(2, 15)};
    p.drawPolygon(lid, 4);
  }
  if (withSubfolders) p.fillRect(QRect(11, 9, 4, 3), kFolderEdge);
}

void Drive(QPainter& p, QRect r) {
  p.fillRect(r, kGreen);
  p.setPen(kDark);
  p.setBrush(QColor(0xC8, 0xC8, 0xC8));
  p.drawRect(QRect(2, 6, 16, 7));
  p.fillRect(QRect(14, 9, 2, 2), QColor(0x20, 0xB0, 0x20));
}

// One sign of the drive box's strip, 16x9 at x.
void Sign(QPainter& p, int x, int kind) {
  const QRect r(x, 0, 16, 9);
  p.fillRect(r, Qt::white);
  p.setPen(kDark);
  switch (kind) {
    case 0:  // removable
      p.setBrush(QColor(0x60, 0x90, 0xD0));
      p.drawRect(r.adjusted(3, 1, -4, -2));
      break;
    case 1:  // fixed
      p.setBrush(QColor(0xC8, 0xC8, 0xC8));
      p.drawRect(r.adjusted(1, 2, -2, -2));
      p.fillRect(QRect(x + 11, 4, 2, 2), QColor(0x20, 0xB0, 0x20));
      break;
    case 2:  // network
      p.setBrush(QColor(0xC8, 0xC8, 0xC8));
      p.drawRect(QRect(x + 2, 0, 11, 5));
      p.drawLine(x + 7, 5, x + 7, 8);
      p.drawLine(x + 1, 8, x + 14, 8);
      break;
    case 3:  // CD
      p.setBrush(QColor(0xE0, 0xE0, 0xF0));
      p.drawEllipse(QRect(x + 4, 0, 8, 8));
      p.drawPoint(x + 8, 4);
      break;
    case 4:  // RAM disk
      p.setBrush(QColor(0x30, 0x90, 0x30));
      p.drawRect(r.adjusted(1, 2, -2, -3));
      for (int i = 3; i < 14; i += 3) p.drawLine(x + i, 7, x + i, 8);
      break;
    default:  // FTP server
      p.setBrush(QColor(0xF0, 0xA0, 0x40));
      p.drawRect(QRect(x + 4, 0, 7, 8));
      p.drawLine(x + 5, 2, x + 9, 2);
      p.drawLine(x + 5, 4, x + 9, 4);
      break;
  }
}

}  // namespace

std::vector<GeneratedPicture> FolderPictures() {
  return {
      {"bitmaps", 104, 96, 9, [](QPainter& p, QRect) {
         for (int k = 0; k < 6; ++k) Sign(p, 16 * k, k);
       }},
      {"bitmaps", 106, 20, 17, [](QPainter& p, QRect r) { Drive(p, r); }},
      {"bitmaps", 107, 20, 17, [](QPainter& p, QRect r) { Folder(p, r, false, false); }},
      {"bitmaps", 108, 20, 17, [](QPainter& p, QRect r) { Folder(p, r, false, true); }},
      {"bitmaps", 109, 20, 17, [](QPainter& p, QRect r) { Folder(p, r, true, true); }},
  };
}
