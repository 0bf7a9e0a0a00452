/*
 * Turns the filter, flags and start values into settings of a local QFileDialog, runs it modally
 * and keeps the first chosen path. The name, extension and folder are computed from that path on
 * request. While the dialog runs, a file-level pointer makes it reachable through Active.
 */
#include "platform/ui/file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

QFileDialog* g_active = nullptr;

// "Text (*.txt)|*.txt|All (*.*)|*.*||" -> "Text (*.txt);;All (*)"
QStringList QtFilters(const CString& filter) {
  // Labels and patterns alternate. "A|*.a;*.b||" splits into "A", "*.a;*.b" and two empty parts;
  // the empty label at index 2 ends the loop.
  QStringList parts = QString::fromUtf8(static_cast<LPCTSTR>(filter)).split('|');
  QStringList out;
  for (int k = 0; k + 1 < parts.size(); k += 2) {
    if (parts[k].isEmpty()) break;
    QString patterns = parts[k + 1];
    patterns.replace(';', ' ').replace("*.*", "*");
    // The label is cut at its first " (" because the patterns are appended in parentheses again.
    out << QString("%1 (%2)").arg(parts[k].section(" (", 0, 0), patterns);
  }
  return out;
}

}  // namespace

CFileDialog::CFileDialog(BOOL openDialog, LPCTSTR defaultExtension, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd* parent)
    : open_(openDialog), defaultExt_(defaultExtension), fileName_(fileName), flags_(flags), filter_(filter), parent_(parent) {}

QFileDialog* CFileDialog::Active() { return g_active; }

int CFileDialog::DoModal() {
  QFileDialog dialog(IsValidWindow(parent_) ? parent_->GetWidget() : nullptr);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(open_ ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // OFN_FILEMUSTEXIST counts only when opening; a save dialog accepts a new name.
  dialog.setFileMode(open_ && (flags_ & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!(flags_ & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!m_title.IsEmpty()) dialog.setWindowTitle(QString::fromUtf8(static_cast<LPCTSTR>(m_title)));
  if (!m_initialDir.IsEmpty()) dialog.setDirectory(QString::fromUtf8(static_cast<LPCTSTR>(m_initialDir)));
  if (!defaultExt_.IsEmpty()) dialog.setDefaultSuffix(QString::fromUtf8(static_cast<LPCTSTR>(defaultExt_)));
  const QStringList filters = QtFilters(filter_);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!fileName_.IsEmpty()) dialog.selectFile(QString::fromUtf8(static_cast<LPCTSTR>(fileName_)));
  // The outer dialog is remembered, so a nested DoModal hands Active back to it.
  QFileDialog* outer = g_active;
  g_active = &dialog;
  const int result = dialog.exec();
  g_active = outer;
  // A cancelled run leaves path_ as it was.
  if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 2;  // IDCANCEL
  path_ = dialog.selectedFiles().first().toStdString();
  return 1;  // IDOK
}

CString CFileDialog::GetFileName() const { return QFileInfo(QString::fromUtf8(static_cast<LPCTSTR>(path_))).fileName().toStdString(); }

CString CFileDialog::GetFileExt() const { return QFileInfo(QString::fromUtf8(static_cast<LPCTSTR>(path_))).suffix().toStdString(); }

CString CFileDialog::GetFolderPath() const { return QFileInfo(QString::fromUtf8(static_cast<LPCTSTR>(path_))).absolutePath().toStdString(); }
