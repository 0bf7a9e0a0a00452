/*
 * Collects the texts of a window and the widgets inside it into one list, and picks out those that
 * hold a stored path. WindowTexts first asks each widget for its texts, through the CWnd behind it
 * and through the Qt class it is, then repaints the visible ones while an observer records what
 * they draw. The same words can therefore appear several times, under different prefixes.
 * StoredPathForms works on any such list and needs no window.
 */
#include "ui/window_texts.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <regex>

#include "platform/ui/host.h"
#include "platform/ui/painted_text.h"
#include "platform/ui/wnd.h"

namespace ui_test {
namespace {

// Null for a plain Qt widget, which has no CWnd behind it; callers must check.
CWnd* OwnerOf(QWidget* w) {
  auto* host = dynamic_cast<platform::ui::WndHostBase*>(w);
  return host ? host->owner() : nullptr;
}

// A positive control id gives "control 1072"; without an owner or with an id of 0 or below, the Qt
// class name stands in.
std::string Where(QWidget* w) {
  CWnd* owner = OwnerOf(w);
  const int id = owner ? owner->GetDlgCtrlID() : 0;
  return id > 0 ? "control " + std::to_string(id) : std::string(w->metaObject()->className());
}

void ModelTexts(const QAbstractItemModel* model, const QModelIndex& parent, const std::string& where,
                std::vector<std::string>& out) {
  if (!model) return;
  for (int r = 0; r < model->rowCount(parent); ++r) {
    for (int c = 0; c < model->columnCount(parent); ++c) {
      const QModelIndex index = model->index(r, c, parent);
      for (int role : {Qt::DisplayRole, Qt::ToolTipRole}) {
        const QString text = model->data(index, role).toString();
        if (!text.isEmpty()) out.push_back(where + " row: " + text.toStdString());
      }
      // Descends once per row, from column 0, where Qt models by convention hang their children;
      // doing it for each column could list a subtree repeatedly.
      if (c == 0 && model->hasChildren(index)) ModelTexts(model, index, where, out);
    }
  }
  // Runs at every level of the recursion, so a tree's column titles are repeated for each parent
  // that has children.
  for (int c = 0; c < model->columnCount(parent); ++c) {
    const QString head = model->headerData(c, Qt::Horizontal).toString();
    if (!head.isEmpty()) out.push_back(where + " column: " + head.toStdString());
  }
}

}  // namespace

std::vector<std::string> WindowTexts(QWidget* window) {
  std::vector<std::string> out;
  // findChildren searches all depths but leaves out the window itself, so it is put in first.
  std::vector<QWidget*> widgets{window};
  for (QWidget* w : window->findChildren<QWidget*>()) widgets.push_back(w);
  for (QWidget* w : widgets) {
    const std::string where = Where(w);
    // Only a top-level window shows its title in a frame; a title set on an embedded widget is not
    // collected.
    if (w->isWindow() && !w->windowTitle().isEmpty()) out.push_back("title: " + w->windowTitle().toStdString());
    if (!w->toolTip().isEmpty()) out.push_back(where + " bubble: " + w->toolTip().toStdString());
    if (CWnd* owner = OwnerOf(w)) {
      CString text;
      owner->GetWindowText(text);
      if (!text.IsEmpty()) out.push_back(where + ": " + static_cast<LPCTSTR>(text));
    }
    if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
      out.push_back(where + " label: " + label->text().toStdString());
    if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !edit->text().isEmpty())
      out.push_back(where + " edit: " + edit->text().toStdString());
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) out.push_back(where + " text: " + edit->toPlainText().toStdString());
    if (auto* edit = qobject_cast<QTextEdit*>(w)) out.push_back(where + " text: " + edit->toPlainText().toStdString());
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      for (int i = 0; i < combo->count(); ++i) out.push_back(where + " item: " + combo->itemText(i).toStdString());
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(w)) ModelTexts(view->model(), QModelIndex(), where, out);
  }
  // What the windows paint as text themselves.
  platform::ui::SetPaintedTextObserver([&out](const platform::ui::PaintedText& t) {
    out.push_back("painted: " + t.text.toStdString());
  });
  for (QWidget* w : widgets) {
    // repaint() paints at once, whereas update() would only queue the paint until after the
    // observer is gone.
    if (w->isVisible()) w->repaint();
  }
  // The observer holds a reference to the local list, so it must be removed before returning; a
  // later paint would write into a dead vector.
  platform::ui::SetPaintedTextObserver(nullptr);
  return out;
}

std::vector<std::string> StoredPathForms(const std::vector<std::string>& texts) {
  // A drive letter with its colon (before a backslash, a blank or the end), or two backslashes
  // before a name.
  static const std::regex stored(R"(\b[A-Z]:(\\|\s|$)|\\\\[^\\\s]+\\)");
  std::vector<std::string> found;
  for (const std::string& text : texts) {
    // The search matches anywhere in the text: "Copy to C:" and "\\server\share" are kept, while
    // "ABC:" and "C:/x" are not. A text is added whole and once, however many paths it holds.
    if (std::regex_search(text, stored)) found.push_back(text);
  }
  return found;
}

}  // namespace ui_test
