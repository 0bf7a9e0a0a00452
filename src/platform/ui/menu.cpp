/*
 * Keeps menus as trees of plain items and builds a QMenu from them only while one is shown. Items
 * from a template or from AppendMenu all pass through InsertMenu, which copies a submenu with its
 * whole content instead of keeping the caller's object. Lookups go by position within one menu or
 * by command id through its submenus too. TrackPopupMenu runs the Qt menu until it closes, then
 * returns the picked id or posts it to the owner. A menu must be created or loaded before it
 * accepts items.
 */
#include "platform/ui/menu.h"

#include <QAction>
#include <QMenu>

#include "platform/errors/errors.h"
#include "platform/resources/templates.h"

namespace {

// The popup running now, the innermost one if they are nested; null when none is open.
QMenu* g_activePopup = nullptr;

void Fill(CMenu& menu, const std::vector<platform::resources::MenuItemTemplate>& items) {
  for (const auto& t : items) {
    if (t.separator) {
      menu.AppendMenu(MF_SEPARATOR);
      continue;
    }
    const UINT state = (t.grey ? MF_GRAYED : 0u) | (t.checked ? MF_CHECKED : 0u) | (t.isDefault ? MF_DEFAULT : 0u);
    std::string text = t.text;
    // Qt shows the part after the tab in the shortcut column of the menu.
    if (!t.shortcut.empty()) text += "\t" + t.shortcut;
    if (t.popup) {
      CMenu sub;
      sub.CreatePopupMenu();
      // The submenu must be complete before it is appended: AppendMenu takes a copy, which later
      // additions to the local object would not reach. The copy also lets the object end with this
      // block.
      Fill(sub, t.items);
      menu.AppendMenu(MF_POPUP | state, reinterpret_cast<UINT_PTR>(&sub), text.c_str());
    } else {
      menu.AppendMenu(MF_STRING | state, t.id, text.c_str());
    }
  }
}

std::unique_ptr<CMenu> CopyOf(const CMenu& source);

void Build(QMenu* qmenu, CMenu& menu, UINT* picked) {
  // A menu that was not created reports -1 items, so the loop does not run.
  for (int k = 0; k < menu.GetMenuItemCount(); ++k) {
    const UINT id = menu.GetMenuItemID(k);
    const UINT state = menu.GetMenuState(static_cast<UINT>(k), MF_BYPOSITION);
    CString text;
    menu.GetMenuString(static_cast<UINT>(k), text, MF_BYPOSITION);
    if (state & MF_SEPARATOR) {
      qmenu->addSeparator();
      continue;
    }
    const QString label = QString::fromUtf8(static_cast<LPCTSTR>(text));
    if (CMenu* sub = menu.GetSubMenu(k)) {
      QMenu* child = qmenu->addMenu(label);
      child->setEnabled(!(state & (MF_GRAYED | MF_DISABLED)));
      // Submenus share the same target, so a pick at any depth ends up in the one variable of
      // TrackPopupMenu.
      Build(child, *sub, picked);
      continue;
    }
    QAction* action = qmenu->addAction(label);
    action->setEnabled(!(state & (MF_GRAYED | MF_DISABLED)));
    if (state & MF_CHECKED) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    if (state & MF_DEFAULT) {
      QFont bold = action->font();
      bold.setBold(true);
      action->setFont(bold);
    }
    // The pointer is kept by the action, so the variable must live as long as the Qt menu can be
    // triggered.
    QObject::connect(action, &QAction::triggered, qmenu, [picked, id] { *picked = id; });
  }
}

}  // namespace

CMenu::CMenu() = default;
CMenu::~CMenu() = default;

BOOL CMenu::LoadMenu(UINT id) {
  const platform::resources::MenuTemplate* t = platform::resources::FindMenuTemplate(id);
  // Checked before the old content is dropped, so a failed load leaves the menu as it was.
  if (!t) {
    SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return FALSE;
  }
  DestroyMenu();
  // Must come before Fill, since InsertMenu refuses items while the menu is not created.
  created_ = true;
  Fill(*this, t->items);
  return TRUE;
}

BOOL CMenu::CreatePopupMenu() {
  DestroyMenu();
  created_ = true;
  return TRUE;
}

BOOL CMenu::DestroyMenu() {
  const bool was = created_;
  items_.clear();
  created_ = false;
  return was;
}

namespace {

// Copies all levels: appending a submenu leads through InsertMenu back to this function. The
// const_cast is needed only to call GetSubMenu; the source is not changed.
std::unique_ptr<CMenu> CopyOf(const CMenu& source) {
  auto copy = std::make_unique<CMenu>();
  copy->CreatePopupMenu();
  auto& from = const_cast<CMenu&>(source);
  for (int k = 0; k < from.GetMenuItemCount(); ++k) {
    CString text;
    from.GetMenuString(static_cast<UINT>(k), text, MF_BYPOSITION);
    const UINT state = from.GetMenuState(static_cast<UINT>(k), MF_BYPOSITION);
    if (CMenu* sub = from.GetSubMenu(k)) {
      copy->AppendMenu(MF_POPUP | state, reinterpret_cast<UINT_PTR>(sub), text);
    } else {
      copy->AppendMenu(state, from.GetMenuItemID(k), text);
    }
  }
  return copy;
}

}  // namespace

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR item, LPCTSTR text) {
  return InsertMenu(static_cast<UINT>(items_.size()), flags | MF_BYPOSITION, item, text);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR item, LPCTSTR text) {
  if (!created_) return FALSE;
  Item entry;
  // MF_POPUP is not stored; GetMenuState derives it from the presence of a submenu.
  entry.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT | MF_SEPARATOR);
  entry.text = text ? text : "";
  if (flags & MF_POPUP) {
    const auto* source = reinterpret_cast<const CMenu*>(item);
    if (!source) return FALSE;
    entry.popup = CopyOf(*source);
  } else if (!(flags & MF_SEPARATOR)) {
    entry.id = static_cast<UINT>(item);
  }
  size_t at = items_.size();
  if (flags & MF_BYPOSITION) {
    // A position past the end appends.
    at = std::min(static_cast<size_t>(position), items_.size());
  } else {
    // By command, the new item goes before the one with that id. Only this menu's own items are
    // searched, not its submenus, and without a match the item is appended.
    for (size_t k = 0; k < items_.size(); ++k) {
      if (!items_[k].popup && items_[k].id == position) at = k;
    }
  }
  items_.insert(items_.begin() + static_cast<long>(at), std::move(entry));
  return TRUE;
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags) {
  if (flags & MF_BYPOSITION) {
    if (position >= items_.size()) return FALSE;
    items_.erase(items_.begin() + position);
    return TRUE;
  }
  for (size_t k = 0; k < items_.size(); ++k) {
    // A submenu removes the match from its own items, so nothing is erased at this level in that
    // case. A submenu entry itself can be deleted only by position.
    if (items_[k].popup ? items_[k].popup->DeleteMenu(position, flags) : items_[k].id == position && !(items_[k].state & MF_SEPARATOR)) {
      if (!items_[k].popup) items_.erase(items_.begin() + static_cast<long>(k));
      return TRUE;
    }
  }
  return FALSE;
}

// By command the search goes depth first and the first match wins; submenu entries and separators
// are never the result. The pointer refers into the item vector, so it is good only until items
// are added or removed.
CMenu::Item* CMenu::Find(UINT item, UINT flags, CMenu**) {
  if (flags & MF_BYPOSITION) return item < items_.size() ? &items_[item] : nullptr;
  for (Item& entry : items_) {
    if (entry.popup) {
      if (Item* inner = entry.popup->Find(item, flags)) return inner;
    } else if (entry.id == item && !(entry.state & MF_SEPARATOR)) {
      return &entry;
    }
  }
  return nullptr;
}

const CMenu::Item* CMenu::Find(UINT item, UINT flags) const { return const_cast<CMenu*>(this)->Find(item, flags, nullptr); }

UINT CMenu::EnableMenuItem(UINT item, UINT flags) {
  Item* entry = Find(item, flags, nullptr);
  if (!entry) return kMenuItemNotFound;
  // The old bits are returned so that a caller can restore them; 0 means the item was enabled.
  const UINT previous = entry->state & (MF_GRAYED | MF_DISABLED);
  entry->state = (entry->state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

BOOL CMenu::SetDefaultItem(UINT item, BOOL byPosition) {
  Item* entry = Find(item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, nullptr);
  if (!entry) return FALSE;
  // Cleared before the new mark is set, because the chosen item is usually one of these.
  for (Item& other : items_) other.state &= ~static_cast<UINT>(MF_DEFAULT);
  entry->state |= MF_DEFAULT;
  return TRUE;
}

UINT CMenu::CheckMenuItem(UINT item, UINT flags) {
  Item* entry = Find(item, flags, nullptr);
  if (!entry) return kMenuItemNotFound;
  const UINT previous = entry->state & MF_CHECKED;
  entry->state = (entry->state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
  const Item* entry = Find(item, flags);
  if (!entry) return kMenuItemNotFound;
  return entry->state | (entry->popup ? MF_POPUP : 0u);
}

// -1 tells a menu that was not created from an empty one, which gives 0.
int CMenu::GetMenuItemCount() const { return created_ ? static_cast<int>(items_.size()) : -1; }

UINT CMenu::GetMenuItemID(int position) const {
  if (position < 0 || position >= static_cast<int>(items_.size())) return kMenuItemNotFound;
  const Item& entry = items_[position];
  // Entries that open a submenu have no command id.
  return entry.popup ? kMenuItemNotFound : entry.id;
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  const Item* entry = Find(item, flags);
  text = entry ? CString(entry->text) : CString();
  return text.GetLength();
}

CMenu* CMenu::GetSubMenu(int position) {
  if (position < 0 || position >= static_cast<int>(items_.size())) return nullptr;
  // The submenu stays owned by this menu; an ordinary item gives null.
  return items_[position].popup.get();
}

QMenu* CMenu::ActivePopup() { return g_activePopup; }

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT) {
  if (!created_ || items_.empty()) return FALSE;
  QMenu popup(owner ? owner->GetWidget() : nullptr);
  UINT picked = 0;
  Build(&popup, *this, &picked);
  // exec runs its own event loop, in which another popup may open, so the previous one is
  // remembered and put back afterwards.
  QMenu* outer = g_activePopup;
  g_activePopup = &popup;
  QPoint at(x, y);
  // Here y is the bottom edge: at y = 500 a menu 120 pixels high starts at 380.
  if (flags & TPM_BOTTOMALIGN) at.ry() -= popup.sizeHint().height();
  popup.exec(at);
  g_activePopup = outer;
  // The result is the command id itself, or 0 when the menu was closed without a choice; nothing
  // is posted in this mode.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(picked);
  // Posted rather than sent, so the command is handled after this function has returned and the
  // popup is gone.
  if (picked && owner && !(flags & TPM_NONOTIFY)) owner->PostMessage(WM_COMMAND, picked, 0);
  return picked != 0;
}
