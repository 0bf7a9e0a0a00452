/*
 * Turns face names and logical font values into QFont objects. A requested face goes through
 * ResolveFontFamily, which registers the embedded fonts on demand, tries the alias table and then
 * the installed families; CFont::CreateFont builds on its answer. The other CFont creators only
 * convert their arguments and end in CreateFont. Failures leave their text in one shared string.
 */
#include "platform/ui/fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <cmath>
#include <QFontMetrics>
#include <cstring>
#include <strings.h>

#include "platform/errors/errors.h"
#include "platform/ui/gdi.h"

namespace platform::ui {
namespace {

constexpr const char* kSans = "Liberation Sans";
constexpr const char* kMono = "Liberation Mono";

struct FaceAlias {
  const char* face;
  const char* family;
};
// Searched before the installed families, so an alias wins even where the real face is installed.
// The two target families are listed as well and map to themselves.
constexpr FaceAlias kAliases[] = {
    {"MS Sans Serif", kSans}, {"Microsoft Sans Serif", kSans}, {"MS Shell Dlg", kSans},
    {"MS Shell Dlg 2", kSans}, {"Arial", kSans},               {"Helvetica", kSans},
    {"Tahoma", kSans},         {"Verdana", kSans},             {"Segoe UI", kSans},
    {"System", kSans},         {kSans, kSans},                 {"Courier", kMono},
    {"Courier New", kMono},    {"Lucida Console", kMono},      {"Fixedsys", kMono},
    {"Terminal", kMono},       {kMono, kMono},
};

constexpr const char* kEmbeddedFiles[] = {
    ":/talvo/fonts/LiberationSans-Regular.ttf",
    ":/talvo/fonts/LiberationSans-Bold.ttf",
    ":/talvo/fonts/LiberationMono-Regular.ttf",
    ":/talvo/fonts/LiberationMono-Bold.ttf",
};

// Written on failure and not cleared on success, so it is meaningful only right after a call that
// failed.
std::string g_lastError;
bool g_registered = false;

}  // namespace

BOOL RegisterEmbeddedFonts() {
  if (g_registered) return TRUE;
  if (!QGuiApplication::instance()) {
    g_lastError = "Fonts need the application to be started first";
    return FALSE;
  }
  for (const char* file : kEmbeddedFiles) {
    // Qt answers -1 for a font it cannot load. The registered flag then stays false, and the next
    // call goes through the whole list again.
    if (QFontDatabase::addApplicationFont(QString::fromUtf8(file)) < 0) {
      g_lastError = std::string("Embedded font could not be loaded: ") + file;
      return FALSE;
    }
  }
  g_registered = true;
  return TRUE;
}

BOOL RegisterFontFile(const std::string& path) {
  if (!QFile::exists(QString::fromStdString(path))) {
    g_lastError = "Font file not found: " + path;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (QFontDatabase::addApplicationFont(QString::fromStdString(path)) < 0) {
    g_lastError = "Not a usable font file: " + path;
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  return TRUE;
}

std::string ResolveFontFamily(const std::string& face) {
  RegisterEmbeddedFonts();
  const std::string wanted = face.empty() ? "MS Sans Serif" : face;
  for (const FaceAlias& alias : kAliases) {
    if (strcasecmp(alias.face, wanted.c_str()) == 0) return alias.family;
  }
  const QString family = QString::fromStdString(wanted);
  // The match ignores case, but the answer carries the spelling of the installed family.
  for (const QString& installed : QFontDatabase::families()) {
    if (installed.compare(family, Qt::CaseInsensitive) == 0) return installed.toStdString();
  }
  return std::string();
}

const std::string& LastFontError() { return g_lastError; }

QFont DefaultFont() {
  RegisterEmbeddedFonts();
  QFont font(QString::fromUtf8(kSans));
  font.setPixelSize(13);
  font.setKerning(false);
  return font;
}

}  // namespace platform::ui

BOOL CFont::CreateFont(int height, int, int, int, int weight, BYTE italic, BYTE underline, BYTE strikeOut, BYTE,
                       BYTE, BYTE, BYTE, BYTE, LPCTSTR faceName) {
  const std::string face = faceName ? faceName : "";
  const std::string family = platform::ui::ResolveFontFamily(face);
  if (family.empty()) {
    platform::ui::g_lastError = "Font \"" + face + "\" is not available";
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  QFont font(QString::fromStdString(family));
  font.setKerning(false);  // text widths as the layout numbers assume them
  // Without merging, characters the family lacks are not borrowed from other fonts, whose widths
  // would differ.
  font.setStyleStrategy(QFont::NoFontMerging);
  // A negative height is the character height itself: -13 gives 13 pixels.
  if (height < 0) {
    font.setPixelSize(-height);
  } else if (height == 0) {
    font.setPixelSize(13);
  } else {
    // A positive height is the whole cell: the largest character height whose cell fits.
    int pixels = height;
    // For 20 the sizes 20, 19, 18 and so on are tried until the measured cell is at most 20 high;
    // the search stops at 1.
    font.setPixelSize(pixels);
    while (pixels > 1 && QFontMetrics(font).height() > height) font.setPixelSize(--pixels);
  }
  // Qt weights run from 1 to 1000, so zero and negative weights become normal and larger ones are
  // capped. log_ below keeps the weight as requested.
  font.setWeight(static_cast<QFont::Weight>(weight <= 0 ? FW_NORMAL : std::min(weight, 1000)));
  font.setItalic(italic != 0);
  font.setUnderline(underline != 0);
  font.setStrikeOut(strikeOut != 0);
  // Members change only after the family was found, so a failed call leaves the previous font in
  // place.
  font_ = font;
  log_ = LOGFONT();
  log_.lfHeight = height;
  log_.lfWeight = weight;
  log_.lfItalic = italic;
  log_.lfUnderline = underline;
  log_.lfStrikeOut = strikeOut;
  // One byte is held back: a longer face name is cut and the last byte stays as LOGFONT() left it.
  std::strncpy(log_.lfFaceName, face.c_str(), sizeof(log_.lfFaceName) - 1);
  created_ = true;
  return TRUE;
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return FALSE;
  return CreateFont(lf->lfHeight, lf->lfWidth, lf->lfEscapement, lf->lfOrientation, lf->lfWeight, lf->lfItalic,
                    lf->lfUnderline, lf->lfStrikeOut, lf->lfCharSet, lf->lfOutPrecision, lf->lfClipPrecision,
                    lf->lfQuality, lf->lfPitchAndFamily, lf->lfFaceName);
}

BOOL CFont::CreatePointFont(int pointSize, LPCTSTR faceName, CDC*) {
  // The size is in tenths of a point, 720 to the inch, at 96 pixels per inch: 120 gives 16, and 80
  // gives 10.67, rounded to 11. It is passed on negated, as a character height.
  const int pixels = static_cast<int>(std::lround(pointSize * 96.0 / 720.0));
  return CreateFont(-pixels, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, faceName);
}

int CFont::GetLogFont(LOGFONT* logFont) const {
  if (!logFont || !created_) return 0;
  *logFont = log_;
  return static_cast<int>(sizeof(LOGFONT));
}
