#pragma once
// One picture the generator draws: folder ("bitmaps" or "icons"), id, size and painter.
#include <QDir>
#include <QPainter>
#include <QRect>
#include <functional>
#include <vector>

struct GeneratedPicture {
  const char* folder;
  int id;
  int width, height;
  std::function<void(QPainter&, QRect)> draw;
};

// A clock face, the mark of the program (draw_pictures.cpp).
void Clock(QPainter& p, QRect r, const QColor& colour);
// The pictures of the toolkit's fields (control_pictures.cpp).
std::vector<GeneratedPicture> ControlPictures();
// The pictures of the button catalogue, captions read from <resources>/strings (button_pictures.cpp).
std::vector<GeneratedPicture> CataloguePictures(const QDir& resources);
// The pictures of the directory dialogs (folder_pictures.cpp).
std::vector<GeneratedPicture> FolderPictures();
// The pictures of the Backup-Browser's lists (browser_pictures.cpp).
std::vector<GeneratedPicture> BrowserPictures();
// The pictures of the main window, its pages and the tray (window_pictures.cpp).
std::vector<GeneratedPicture> WindowPictures();
