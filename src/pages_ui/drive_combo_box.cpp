/*
 * Keeps each entry with its type code in a vector parallel to the rows of the box, which show only
 * the text and a sign.
 */
#include "pages_ui/drive_combo_box.h"

#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "platform/ui/pictures.h"

namespace pages {

namespace {

constexpr UINT kSignStrip = 104;
constexpr int kSignWidth = 16;

// Code '4' gives sign 2, the strip's pixels 32 to 47; an unknown code gives no icon.
QIcon SignOf(const MyCString& entry) {
  if (entry.IsEmpty()) return {};
  int sign = entry.GetAt(0) - '2';
  // A removable medium shows the stick's sign; the first sign (a floppy) is no drive on Linux.
  if (entry.GetAt(0) == CDriveComboBox::kRemovable) sign = 5;
  if (sign < 0 || sign > 5) return {};
  static const QImage strip = platform::ui::LoadBitmapImage(kSignStrip);
  if (strip.isNull()) return {};
  return QIcon(QPixmap::fromImage(strip.copy(kSignWidth * sign, 0, kSignWidth, strip.height())));
}

}  // namespace

void CDriveComboBox::ResetEntries() {
  entries_.clear();
  ResetContent();
}

int CDriveComboBox::AddEntry(const MyCString& entry) {
  const int row = AddString(entry.Mid(1));
  if (row < 0) return row;
  // Inserting at the row AddString returned keeps both lists in step even when the new row is not
  // the last.
  entries_.insert(entries_.begin() + row, entry);
  if (auto* combo = qobject_cast<QComboBox*>(GetWidget())) combo->setItemIcon(row, SignOf(entry));
  return row;
}

MyCString CDriveComboBox::Entry(int row) const {
  if (row < 0 || row >= EntryCount()) return MyCString();
  return entries_[static_cast<size_t>(row)];
}

}  // namespace pages
