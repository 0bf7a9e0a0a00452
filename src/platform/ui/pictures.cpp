/*
 * Loads pictures from the Qt resources under :/talvo by number and lists the numbers present in
 * each folder.
 */
#include "platform/ui/pictures.h"

#include <QDir>

#include "platform/errors/errors.h"
#include "platform/ui/gdi.h"

namespace platform::ui {
namespace {

std::vector<UINT> IdsIn(const char* folder) {
  std::vector<UINT> ids;
  for (const QString& name : QDir(QString(":/talvo/") + folder).entryList({"*.png"}, QDir::Files)) {
    bool ok = false;
    // chopped(4) drops the .png ending: 120.png gives 120, while a name that is not a number is
    // skipped.
    const UINT id = name.chopped(4).toUInt(&ok);
    if (ok) ids.push_back(id);
  }
  // Numeric order; sorted by name, 10.png would come before 9.png.
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

QImage LoadBitmapImage(UINT id) { return QImage(QString(":/talvo/bitmaps/%1.png").arg(id)); }

QIcon LoadIconPicture(UINT id) {
  const QString path = QString(":/talvo/icons/%1.png").arg(id);
  // A QIcon built from a missing path need not be null, hence the check.
  return QFile::exists(path) ? QIcon(path) : QIcon();
}

std::vector<UINT> BitmapIds() { return IdsIn("bitmaps"); }
std::vector<UINT> IconIds() { return IdsIn("icons"); }

}  // namespace platform::ui

BOOL CBitmap::LoadBitmap(UINT id) {
  const QImage image = platform::ui::LoadBitmapImage(id);
  if (image.isNull()) {
    SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return FALSE;
  }
  return Attach(image);
}
