/*
 * Saves a test picture, compares it with the reference of the same file name and rebuilds an HTML
 * page showing the two side by side. The widget overload only grabs the window and passes the
 * image to the other overload, where the work is done. The artifact folder is the only state
 * carried between calls: picture and status file must be written before the gallery is built,
 * because the gallery is read back from that folder. Pictures left there by earlier runs therefore
 * stay listed.
 */
#include "ui/screenshot.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextStream>
#include <QWidget>

namespace ui_test {
namespace {

QString ArtifactFolder() { return QStringLiteral(TALVO_BINARY_DIR "/test-artifacts/ui"); }
QString ReferenceFolder() { return QStringLiteral(TALVO_SOURCE_DIR "/tests/ui/reference"); }

const char* CheckName(PictureCheck check) {
  switch (check) {
    case PictureCheck::kNew: return "new";
    case PictureCheck::kMatches: return "matches";
    case PictureCheck::kDiffers: return "DIFFERS";
  }
  return "";
}

// Rewrites the gallery from the pictures and their .status files in the folder.
void WriteGallery() {
  QDir folder(ArtifactFolder());
  QFile file(folder.filePath("index.html"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  QTextStream out(&file);
  out << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Window pictures</title>"
      << "<style>td{vertical-align:top;padding:6px}img{border:1px solid #888}</style></head><body>"
      << "<h1>Window pictures</h1><table><tr><th>name</th><th>status</th><th>picture</th><th>reference</th></tr>";
  for (const QString& png : folder.entryList({"*.png"}, QDir::Files, QDir::Name)) {
    // Drops the four characters of ".png", so "main.png" leads to "main.status".
    const QString name = png.left(png.size() - 4);
    QFile statusFile(folder.filePath(name + ".status"));
    // Stays "?" when the picture has no readable status file.
    QString status = "?";
    if (statusFile.open(QIODevice::ReadOnly)) status = QString::fromUtf8(statusFile.readAll()).toHtmlEscaped();
    const QString reference = QDir(ReferenceFolder()).filePath(png);
    out << "<tr><td>" << name.toHtmlEscaped() << "</td><td>" << status << "</td><td><img src=\"" << png
        << "\"></td><td>";
    // The reference lies in the source tree, outside the gallery's folder, so it needs an absolute
    // file address; the picture beside index.html needs only its name.
    if (QFile::exists(reference)) out << "<img src=\"file://" << reference.toHtmlEscaped() << "\">";
    out << "</td></tr>";
  }
  out << "</table></body></html>\n";
}

}  // namespace

PictureCheck ComparePictures(const QImage& picture, const QImage& reference, std::string* details) {
  // Sizes must agree first, since the loop below reads both images at the same coordinates.
  if (picture.size() != reference.size()) {
    if (details) {
      *details = "size " + std::to_string(picture.width()) + "x" + std::to_string(picture.height()) +
                 ", reference " + std::to_string(reference.width()) + "x" + std::to_string(reference.height());
    }
    return PictureCheck::kDiffers;
  }
  // One common format without alpha, so that only the colour channels are compared.
  const QImage a = picture.convertToFormat(QImage::Format_RGB32);
  const QImage b = reference.convertToFormat(QImage::Format_RGB32);
  long differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      // A channel difference of exactly 32 still passes and 33 counts; a pixel counts once,
      // however many of its channels differ.
      if (std::abs(qRed(p) - qRed(q)) > kChannelTolerance || std::abs(qGreen(p) - qGreen(q)) > kChannelTolerance ||
          std::abs(qBlue(p) - qBlue(q)) > kChannelTolerance) {
        ++differing;
      }
    }
  }
  // The cast rounds down: 15x10 pixels give 1.5, so 1 may differ, and a picture under 100 pixels
  // allows none.
  const long allowed = static_cast<long>(kMaxDifferingShare * a.width() * a.height());
  if (differing > allowed) {
    if (details) *details = std::to_string(differing) + " pixels differ, " + std::to_string(allowed) + " allowed";
    return PictureCheck::kDiffers;
  }
  return PictureCheck::kMatches;
}

ScreenshotResult SaveScreenshot(QWidget* widget, const std::string& name) {
  return SaveScreenshot(widget->grab().toImage(), name);
}

ScreenshotResult SaveScreenshot(const QImage& picture, const std::string& name) {
  ScreenshotResult result;
  QDir().mkpath(ArtifactFolder());
  const QString file = QString::fromStdString(name) + ".png";
  result.path = QDir(ArtifactFolder()).filePath(file).toStdString();
  picture.save(QString::fromStdString(result.path));
  const QImage reference(QDir(ReferenceFolder()).filePath(file));
  // A reference that is absent or cannot be loaded gives a null image and so counts as new, with
  // no details.
  result.check = reference.isNull() ? PictureCheck::kNew : ComparePictures(picture, reference, &result.details);
  QFile status(QDir(ArtifactFolder()).filePath(QString::fromStdString(name) + ".status"));
  if (status.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    status.write(CheckName(result.check));
    if (!result.details.empty()) status.write((" (" + result.details + ")").c_str());
  }
  // Closing flushes the status to disk, where WriteGallery opens the file again.
  status.close();
  WriteGallery();
  return result;
}

}  // namespace ui_test
