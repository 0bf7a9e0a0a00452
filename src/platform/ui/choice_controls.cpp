// Combo boxes over QComboBox and trees over QTreeWidget.
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QTreeWidget>
#include <map>

#include "platform/ui/controls.h"
#include "platform/ui/host.h"
#include "platform/ui/pictures.h"

using platform::ui::WndHost;
using platform::ui::WndHostBase;
using platform::ui::OwnerOf;

namespace {

// One past Qt::UserRole, which QComboBox uses itself for the user data of its entries.
constexpr int kDataRole = Qt::UserRole + 1;

// The parent hears CBN_DROPDOWN before the list opens, so a list it fills then is the list shown.
class ComboHost : public WndHost<QComboBox> {
 public:
  using WndHost<QComboBox>::WndHost;
  void showPopup() override {
    // The parent's handler may destroy the combo box; the QPointer then turns null and the popup
    // is not opened on a dead widget.
    QPointer<QComboBox> alive(this);
    if (auto* self = dynamic_cast<CComboBox*>(owner())) self->NotifyParent(CBN_DROPDOWN);
    if (alive) QComboBox::showPopup();
  }

 protected:
  // Placed with the height it has with its list open (templates, layout rows): the closed box
  // keeps its own height, so that it does not lie over the controls below it.
  void resizeEvent(QResizeEvent* e) override {
    // The resize inside the handler brings a second event, which has the closed height and goes on
    // to Qt. Example: placed at 100 x 200 with a hint of 24, the box is set to 100 x 24 and the
    // next event passes the test.
    const int closed = sizeHint().height();
    if (e->size().height() != closed) {
      resize(e->size().width(), closed);
      return;
    }
    QComboBox::resizeEvent(e);
  }
};

}  // namespace

// ---- combo boxes

WndHostBase* CComboBox::CreateHost(QWidget* parent, bool) { return new ComboHost(this, parent); }

void CComboBox::OnHostCreated() {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  // The two low style bits hold the kind as a number, not as flags, so they are compared as a
  // whole. The remaining kind, the drop-down list, stays without an edit line.
  const DWORD kind = GetStyle() & 0x3;
  combo->setEditable(kind == CBS_DROPDOWN || kind == CBS_SIMPLE);
  combo->setMaxVisibleItems(12);
  // The template's height is the height with the list open; the closed box keeps its own.
  combo->resize(combo->width(), combo->sizeHint().height());
  // Qt emits activated for a choice by the user and not for setCurrentIndex, so SetCurSel and
  // SelectString do not send CBN_SELCHANGE.
  QObject::connect(combo, &QComboBox::activated, combo, [combo](int) {
    // The owner is looked up when the signal arrives instead of being captured, and the signal is
    // dropped if there is none.
    if (CComboBox* self = OwnerOf<CComboBox>(combo)) self->NotifyParent(CBN_SELCHANGE);
  });
  // The line edit exists only after setEditable(true), so this must follow that call. It is an
  // object of its own: a QSignalBlocker on the combo does not silence it.
  if (combo->lineEdit()) {
    QObject::connect(combo->lineEdit(), &QLineEdit::textChanged, combo, [combo](const QString& t) {
      if (CComboBox* self = OwnerOf<CComboBox>(combo)) self->StoreWindowText(t.toStdString());
    });
  }
  // Without an edit line the window text follows the chosen entry, and becomes empty for index -1.
  // Qt changes the index before it emits activated, so a CBN_SELCHANGE handler already reads the
  // new text.
  QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo](int index) {
    if (CComboBox* self = OwnerOf<CComboBox>(combo); self && !combo->isEditable()) {
      self->StoreWindowText(index >= 0 ? combo->itemText(index).toStdString() : std::string());
    }
  });
}

LRESULT CComboBox::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CWnd::DefWindowProc(message, wParam, lParam);
  if (message == WM_SETTEXT) {
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    // Only an editable box shows free text; in a plain list the display stays with the selected
    // entry.
    if (combo && combo->isEditable()) combo->setEditText(QString::fromUtf8(reinterpret_cast<LPCTSTR>(lParam)));
  }
  return result;
}

// Returns the index at which the entry landed, which in a sorted box need not be the last one.
int CComboBox::AddString(LPCTSTR text) {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  if (!combo) return CB_ERR;
  const QString t = QString::fromUtf8(text ? text : "");
  int index = combo->count();
  // Sorting ignores case and puts a new entry behind equal ones: "pear" added to "apple", "Pear",
  // "plum" passes the first two and lands at 2. The scan relies on the entries being in order,
  // which InsertString does not ensure.
  if (GetStyle() & CBS_SORT) {
    index = 0;
    while (index < combo->count() && combo->itemText(index).compare(t, Qt::CaseInsensitive) <= 0) ++index;
  }
  QSignalBlocker block(combo);
  combo->insertItem(index, t);
  // Qt selects the first entry put into an empty box by itself. Here a box has no selection until
  // one is made, so this is undone, and the blocker keeps the listeners from hearing either step.
  if (combo->count() == 1) combo->setCurrentIndex(-1);
  return index;
}

// A negative index appends; one past the end is still valid, and anything larger is refused.
int CComboBox::InsertString(int index, LPCTSTR text) {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  if (!combo || index > combo->count()) return CB_ERR;
  if (index < 0) index = combo->count();
  QSignalBlocker block(combo);
  const int current = combo->currentIndex();
  combo->insertItem(index, QString::fromUtf8(text ? text : ""));
  // As in AddString, takes back a selection that Qt made itself. An existing selection needs no
  // care, as Qt moves its index along with the entry.
  if (current < 0) combo->setCurrentIndex(-1);
  return index;
}

// Returns the number of entries left, not the index.
int CComboBox::DeleteString(UINT index) {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  if (!combo || static_cast<int>(index) >= combo->count()) return CB_ERR;
  QSignalBlocker block(combo);
  combo->removeItem(static_cast<int>(index));
  return combo->count();
}

void CComboBox::ResetContent() {
  if (auto* combo = qobject_cast<QComboBox*>(GetWidget())) {
    QSignalBlocker block(combo);
    combo->clear();
  }
  // The blocker held back the signal that would have emptied the window text, so it is emptied
  // here.
  StoreWindowText("");
}

int CComboBox::GetCount() const {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  return combo ? combo->count() : CB_ERR;
}

int CComboBox::GetCurSel() const {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  return combo && combo->currentIndex() >= 0 ? combo->currentIndex() : CB_ERR;
}

// An index out of range clears the selection and returns CB_ERR, so SetCurSel(-1) is the way to
// select nothing and its CB_ERR is no failure.
int CComboBox::SetCurSel(int index) {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  if (!combo) return CB_ERR;
  const bool valid = index >= 0 && index < combo->count();
  {
    QSignalBlocker block(combo);
    combo->setCurrentIndex(valid ? index : -1);
  }
  // The index signal was blocked, so the window text is set by hand. Without this line it would
  // keep the former entry in a box without an edit line.
  StoreWindowText(valid ? combo->itemText(index).toStdString() : std::string());
  return valid ? index : CB_ERR;
}

// Returns the length of the text as CString counts it; GetLBTextLen relies on this and agrees with
// it.
int CComboBox::GetLBText(int index, CString& text) const {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  if (!combo || index < 0 || index >= combo->count()) return CB_ERR;
  text = combo->itemText(index).toStdString();
  return text.GetLength();
}

int CComboBox::GetLBTextLen(int index) const {
  CString text;
  return GetLBText(index, text);
}

int CComboBox::SetItemData(int index, std::uintptr_t data) {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  if (!combo || index < 0 || index >= combo->count()) return CB_ERR;
  // Stored as a 64-bit number under the private role, wide enough for a pointer. The box does not
  // own what such a pointer refers to.
  combo->setItemData(index, QVariant::fromValue<qulonglong>(data), kDataRole);
  return 0;
}

std::uintptr_t CComboBox::GetItemData(int index) const {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  // A bad index gives CB_ERR converted to unsigned, which a caller cannot tell from the same value
  // stored as data. An entry without data gives 0.
  if (!combo || index < 0 || index >= combo->count()) return static_cast<std::uintptr_t>(CB_ERR);
  return static_cast<std::uintptr_t>(combo->itemData(index, kDataRole).toULongLong());
}

// Compares the whole text without regard to case, starting behind `startAfter` and wrapping round;
// -1 starts at the first entry.
int CComboBox::FindStringExact(int startAfter, LPCTSTR text) const {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  if (!combo) return CB_ERR;
  const QString t = QString::fromUtf8(text ? text : "");
  const int n = combo->count();
  for (int k = 1; k <= n; ++k) {
    // With 3 entries, startAfter 1 visits 2, 0, 1, so the start entry comes last; startAfter -1
    // visits 0, 1, 2. Adding n keeps the sum from going negative at -1, and an empty box never
    // reaches the division.
    const int index = (startAfter + k + n) % n;
    if (combo->itemText(index).compare(t, Qt::CaseInsensitive) == 0) return index;
  }
  return CB_ERR;
}

// Searches in the same order as FindStringExact but accepts an entry that merely begins with
// `text`. An empty text therefore matches the first entry visited.
int CComboBox::SelectString(int startAfter, LPCTSTR text) {
  auto* combo = qobject_cast<QComboBox*>(GetWidget());
  if (!combo) return CB_ERR;
  const QString t = QString::fromUtf8(text ? text : "");
  const int n = combo->count();
  for (int k = 1; k <= n; ++k) {
    const int index = (startAfter + k + n) % n;
    if (combo->itemText(index).startsWith(t, Qt::CaseInsensitive)) return SetCurSel(index);
  }
  return CB_ERR;
}

void CComboBox::ShowDropDown(BOOL show) {
  // showPopup is virtual, so opening the list from code also passes through ComboHost and sends
  // CBN_DROPDOWN.
  if (auto* combo = qobject_cast<QComboBox*>(GetWidget())) show ? combo->showPopup() : combo->hidePopup();
}

// ---- trees

namespace {

// A handle is the item's address itself, with no table behind it. It is valid until the item is
// deleted, and the methods below cannot detect an old one.
QTreeWidgetItem* ItemOf(HTREEITEM h) { return reinterpret_cast<QTreeWidgetItem*>(h); }
HTREEITEM HandleOf(QTreeWidgetItem* item) { return reinterpret_cast<HTREEITEM>(item); }
// The TVI_ constants are marker values and not addresses, so each method tests a handle here
// before it is turned into an item and used.
bool IsSpecial(HTREEITEM h) { return h == TVI_ROOT || h == TVI_FIRST || h == TVI_LAST || h == TVI_SORT || !h; }

}  // namespace

namespace {

// A tree's mouse input arrives at its viewport, past the host's own events: it is turned into
// the tree's messages here, in the tree's client coordinates (frame included), as HitTest and
// GetItemRect take them. Without this a tree's handlers never heard a click (its popup menu
// never opened); Default() hands the event on to Qt's own handling of the viewport.
class TreeHost : public WndHost<QTreeWidget> {
 public:
  using WndHost<QTreeWidget>::WndHost;

 protected:
  bool viewportEvent(QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        // The copy carries the same event with its position moved from the viewport to the tree.
        // With a frame of 1 pixel, (0, 0) in the viewport becomes (1, 1) in the tree.
        QMouseEvent inTree(m->type(), viewport()->mapTo(this, m->position()), m->scenePosition(), m->globalPosition(),
                           m->button(), m->buttons(), m->modifiers(), m->pointingDevice());
        // The callback passes on the original event and not the copy, as Qt's handling expects
        // viewport coordinates.
        const bool handled = Translate(&inTree, [this, e](QEvent*) { return QTreeWidget::viewportEvent(e); });
        // Handlers accept or ignore the copy, while Qt looks at the original to decide on further
        // delivery, so the outcome is carried back.
        e->setAccepted(inTree.isAccepted());
        return handled;
      }
      default:
        return QTreeWidget::viewportEvent(e);
    }
  }
};

}  // namespace

WndHostBase* CTreeCtrl::CreateHost(QWidget* parent, bool) { return new TreeHost(this, parent); }

void CTreeCtrl::OnHostCreated() {
  auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  tree->setRootIsDecorated((GetStyle() & TVS_LINESATROOT) != 0);
  tree->setIndentation(19);
  // A user's expanding or collapsing, clicks and double-clicks reach the parent as WM_NOTIFY
  // (TVN_ITEMEXPANDING with the item, NM_CLICK, NM_DBLCLK); Expand() sends nothing.
  auto notify = [tree](UINT code, QTreeWidgetItem* item) {
    CTreeCtrl* self = OwnerOf<CTreeCtrl>(tree);
    CWnd* parent = self ? self->GetParent() : nullptr;
    if (!parent) return;
    NMTREEVIEW notice;
    notice.hdr.hwndFrom = self->m_hWnd;
    notice.hdr.idFrom = static_cast<UINT_PTR>(self->GetDlgCtrlID());
    notice.hdr.code = code;
    notice.itemNew = HandleOf(item);
    parent->SendMessage(WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice));
  };
  // Both signals use the one code, so the parent must ask IsExpanded for the direction. Qt emits
  // them after the change, and the parent's answer is not used, so it cannot prevent the change.
  QObject::connect(tree, &QTreeWidget::itemExpanded, tree, [notify](QTreeWidgetItem* item) { notify(TVN_ITEMEXPANDING, item); });
  QObject::connect(tree, &QTreeWidget::itemCollapsed, tree, [notify](QTreeWidgetItem* item) { notify(TVN_ITEMEXPANDING, item); });
  QObject::connect(tree, &QTreeWidget::itemClicked, tree, [notify](QTreeWidgetItem* item, int) { notify(NM_CLICK, item); });
  QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree, [notify](QTreeWidgetItem* item, int) { notify(NM_DBLCLK, item); });
  // Either item may be null, for example `before` at the first selection. SelectItem does not
  // block signals, so a selection made from code is reported here as well.
  QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [tree](QTreeWidgetItem* now, QTreeWidgetItem* before) {
    CTreeCtrl* self = OwnerOf<CTreeCtrl>(tree);
    CWnd* parent = self ? self->GetParent() : nullptr;
    if (!parent) return;
    NMTREEVIEW notice;
    notice.hdr.hwndFrom = self->m_hWnd;
    notice.hdr.idFrom = static_cast<UINT_PTR>(self->GetDlgCtrlID());
    notice.hdr.code = TVN_SELCHANGED;
    notice.itemOld = HandleOf(before);
    notice.itemNew = HandleOf(now);
    parent->SendMessage(WM_NOTIFY, notice.hdr.idFrom, reinterpret_cast<LPARAM>(&notice));
  });
}

// Inserts under `parent`, or at the top level for TVI_ROOT and null. TVI_FIRST, TVI_SORT or a
// sibling's handle in `after` choose the place; TVI_LAST and null append.
HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after) {
  auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
  if (!tree) return nullptr;
  auto* item = new QTreeWidgetItem(QStringList(QString::fromUtf8(text ? text : "")));
  // The style is read at each insertion; items already in the tree do not gain a check box when it
  // is set later.
  if (GetStyle() & TVS_CHECKBOXES) item->setCheckState(0, Qt::Unchecked);
  QTreeWidgetItem* under = IsSpecial(parent) ? tree->invisibleRootItem() : ItemOf(parent);
  int index = under->childCount();
  if (after == TVI_FIRST) {
    index = 0;
  } else if (after == TVI_SORT) {
    // As in a sorted combo box, equal texts keep their order of insertion. Only the siblings under
    // `under` are compared.
    index = 0;
    while (index < under->childCount() &&
           under->child(index)->text(0).compare(item->text(0), Qt::CaseInsensitive) <= 0) {
      ++index;
    }
  } else if (!IsSpecial(after)) {
    // If `after` is not a child of this parent, indexOfChild gives -1 and the item lands at 0, in
    // front.
    index = under->indexOfChild(ItemOf(after)) + 1;
  }
  QSignalBlocker block(tree);
  // From here the tree owns the item and deletes it with its parent.
  under->insertChild(index, item);
  return HandleOf(item);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
  if (IsSpecial(item)) return item == TVI_ROOT ? DeleteAllItems() : FALSE;
  // Deleting the current item makes Qt choose another one; with signals blocked the parent hears
  // no TVN_SELCHANGED for it.
  QSignalBlocker block(GetWidget());
  // The drop target may lie anywhere below the deleted item and dies with it, so its whole chain
  // of parents is searched. Otherwise the next SelectDropTarget would touch a deleted item.
  for (QTreeWidgetItem* it = ItemOf(dropTarget_); it; it = it->parent())
    if (it == ItemOf(item)) dropTarget_ = nullptr;
  delete ItemOf(item);
  return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems() {
  auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
  if (!tree) return FALSE;
  QSignalBlocker block(tree);
  tree->clear();
  // The mark goes with the items, for the same reason as in DeleteItem.
  dropTarget_ = nullptr;
  return TRUE;
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  return IsSpecial(item) ? CString() : CString(ItemOf(item)->text(0).toStdString());
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text) {
  if (IsSpecial(item)) return FALSE;
  ItemOf(item)->setText(0, QString::fromUtf8(text ? text : ""));
  return TRUE;
}

std::uintptr_t CTreeCtrl::GetItemData(HTREEITEM item) const {
  // An item whose data was not set gives 0, the same as a special handle.
  return IsSpecial(item) ? 0 : static_cast<std::uintptr_t>(ItemOf(item)->data(0, kDataRole).toULongLong());
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, std::uintptr_t data) {
  if (IsSpecial(item)) return FALSE;
  ItemOf(item)->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
  return TRUE;
}

HTREEITEM CTreeCtrl::GetRootItem() const {
  auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
  return tree && tree->topLevelItemCount() ? HandleOf(tree->topLevelItem(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const { return IsSpecial(item) ? nullptr : HandleOf(ItemOf(item)->parent()); }

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
  if (item == TVI_ROOT) return GetRootItem();
  return !IsSpecial(item) && ItemOf(item)->childCount() ? HandleOf(ItemOf(item)->child(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
  auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
  if (!tree || IsSpecial(item)) return nullptr;
  // Qt reports no parent for a top-level item, so its siblings are found under the invisible root.
  QTreeWidgetItem* under = ItemOf(item)->parent() ? ItemOf(item)->parent() : tree->invisibleRootItem();
  const int index = under->indexOfChild(ItemOf(item)) + 1;
  return index < under->childCount() ? HandleOf(under->child(index)) : nullptr;
}

HTREEITEM CTreeCtrl::GetSelectedItem() const {
  auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
  // The selection is Qt's current item, which is also what SelectItem sets and TVN_SELCHANGED
  // reports.
  return tree ? HandleOf(tree->currentItem()) : nullptr;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
  auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
  if (!tree) return FALSE;
  // A special handle, null included, removes the current item instead of failing.
  tree->setCurrentItem(IsSpecial(item) ? nullptr : ItemOf(item));
  return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
  if (IsSpecial(item)) return FALSE;
  QTreeWidgetItem* it = ItemOf(item);
  // TVE_TOGGLE reverses the present state; a code other than TVE_EXPAND and TVE_TOGGLE collapses.
  const bool expand = code == TVE_EXPAND || (code == TVE_TOGGLE && !it->isExpanded());
  QSignalBlocker block(GetWidget());
  it->setExpanded(expand);
  return TRUE;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
  if (item == TVI_ROOT) return GetRootItem() != nullptr;
  return !IsSpecial(item) && ItemOf(item)->childCount() > 0;
}

UINT CTreeCtrl::GetCount() const {
  auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
  if (!tree) return 0;
  UINT count = 0;
  // Counts the items of all levels, whether or not their parents are expanded.
  for (QTreeWidgetItemIterator it(tree); *it; ++it) ++count;
  return count;
}

BOOL CTreeCtrl::GetCheck(HTREEITEM item) const { return !IsSpecial(item) && ItemOf(item)->checkState(0) == Qt::Checked; }

BOOL CTreeCtrl::SetCheck(HTREEITEM item, BOOL check) {
  if (IsSpecial(item)) return FALSE;
  ItemOf(item)->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
  return TRUE;
}

HTREEITEM CTreeCtrl::HitTest(CPoint point, UINT* flags) const {
  auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
  // The point comes in tree coordinates with the frame included, while itemAt wants viewport ones;
  // TreeHost maps the opposite way. A point beside the items gives null and flags of 0.
  QTreeWidgetItem* item = tree ? tree->itemAt(tree->viewport()->mapFrom(tree, QPoint(point.x, point.y))) : nullptr;
  if (flags) *flags = item ? static_cast<UINT>(TVHT_ONITEM) : 0u;
  return HandleOf(item);
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL) const {
  auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
  if (!tree || IsSpecial(item)) return FALSE;
  const QRect r = tree->visualItemRect(ItemOf(item));
  // Qt gives an empty rectangle for an item that is not laid out, such as one under a collapsed
  // parent; `rect` is then left untouched.
  if (r.isEmpty()) return FALSE;
  // An item at (0, 20) in the viewport with a frame of 1 pixel is reported at (1, 21). Right and
  // bottom are left plus width and top plus height, so they lie just outside the item.
  const QPoint origin = tree->viewport()->mapTo(tree, r.topLeft());
  *rect = CRect(origin.x(), origin.y(), origin.x() + r.width(), origin.y() + r.height());
  return TRUE;
}

namespace {
// Holds the bitmap id beside the icon, as the id cannot be read back from a QIcon. It must differ
// from kDataRole, or the image would overwrite the item's data.
constexpr int kImageRole = Qt::UserRole + 2;
}  // namespace

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, UINT bitmapId) {
  if (IsSpecial(item)) return FALSE;
  // Each picture is made once; a tree of thousands of folders shares them.
  static std::map<UINT, QIcon> icons;
  // The cache is keyed by bitmap id, shared by all trees and kept until the program ends. Id 0 is
  // cached as an empty icon, so setting it removes an item's picture.
  auto found = icons.find(bitmapId);
  if (found == icons.end()) {
    QIcon icon;
    if (bitmapId) {
      QImage image = platform::ui::LoadBitmapImage(bitmapId).convertToFormat(QImage::Format_ARGB32);
      // Pure green (0x00FF00) is the transparent colour: such pixels are set to 0, with alpha 0.
      // The mask leaves alpha out of the comparison, and the conversion to ARGB32 gives the image
      // an alpha channel to write to.
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          if ((image.pixel(x, y) & 0xFFFFFF) == 0x00FF00) image.setPixel(x, y, 0);
      icon = QIcon(QPixmap::fromImage(image));
    }
    found = icons.emplace(bitmapId, icon).first;
  }
  ItemOf(item)->setIcon(0, found->second);
  ItemOf(item)->setData(0, kImageRole, bitmapId);
  return TRUE;
}

UINT CTreeCtrl::GetItemImage(HTREEITEM item) const {
  return IsSpecial(item) ? 0 : ItemOf(item)->data(0, kImageRole).toUInt();
}

// Marks one item at a time with the selection colours, without changing the selection itself. A
// special handle, null included, just removes the mark.
BOOL CTreeCtrl::SelectDropTarget(HTREEITEM item) {
  if (dropTarget_) {
    // Empty brushes bring back the default colours, so colours an item had of its own are not
    // restored.
    ItemOf(dropTarget_)->setBackground(0, QBrush());
    ItemOf(dropTarget_)->setForeground(0, QBrush());
  }
  dropTarget_ = IsSpecial(item) ? nullptr : item;
  if (dropTarget_) {
    const QPalette palette = GetWidget()->palette();
    ItemOf(dropTarget_)->setBackground(0, palette.brush(QPalette::Highlight));
    ItemOf(dropTarget_)->setForeground(0, palette.brush(QPalette::HighlightedText));
  }
  return TRUE;
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
  auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
  if (!tree || IsSpecial(item)) return FALSE;
  // The parents opened on the way are not the user's doing, so no TVN_ITEMEXPANDING is sent for
  // them.
  QSignalBlocker block(tree);
  for (QTreeWidgetItem* p = ItemOf(item)->parent(); p; p = p->parent()) p->setExpanded(true);
  tree->scrollToItem(ItemOf(item));
  return TRUE;
}

BOOL CTreeCtrl::IsExpanded(HTREEITEM item) const { return !IsSpecial(item) && ItemOf(item)->isExpanded(); }
