// The controls on their own: edits (read-only, selection, character filter, Ctrl+C), the list
// box (hit test, item rectangles, extent, visible rows only, owner drawing, keys), up-down,
// combo box (with its notice before the list opens), tree and the bitmap button.
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/ui/controls.h"
#include "platform/ui/list_box.h"
#include "platform/ui/window_messages.h"
#include "ui/gui_test.h"

namespace {

// A parent that records the notices of its controls.
class NoticeWnd : public CWnd {
 public:
  std::vector<std::pair<int, UINT>> notices;  // (id, code)
  std::vector<UINT> scrolls;                  // positions from WM_VSCROLL
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    // For WM_COMMAND a non-zero l marks a message from a control; the low word of w is its id and
    // the high word the notice code. It is recorded before the base class handles it.
    if (message == WM_COMMAND && l) notices.emplace_back(LOWORD(w), HIWORD(w));
    if (message == 0x0115) scrolls.push_back(HIWORD(w));
    return CWnd::WindowProc(message, w, l);
  }
};

// The parent is a fixture member and the controls are locals of the test body, so the controls are
// destroyed first, while their parent still exists.
class ControlsTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_TRUE(parent.CreateEx(0, "Parent", "Parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
  }
  template <class Control>
  void Make(Control& control, DWORD style, const CRect& rect, UINT id, LPCTSTR text = "") {
    // A failed ASSERT leaves Make but not the test that called it. The control becomes a child of
    // parent, which is why its notices land in parent.notices.
    ASSERT_TRUE(control.Create(ClassOf(control), text, WS_CHILD | WS_VISIBLE | style, rect, &parent, id));
  }
  static LPCTSTR ClassOf(const CWnd&) { return "Control"; }
  NoticeWnd parent;
};

// Refuses the letter x, as the number and name fields of the dialogs refuse characters.
class NoXEdit : public CEdit {
 protected:
  void OnChar(UINT ch, UINT repeat, UINT flags) {
    // Not calling the base class is what drops the character; the edit's text never sees it.
    if (ch != 'x') CEdit::OnChar(ch, repeat, flags);
  }
  DECLARE_MESSAGE_MAP()
};
// OnChar overrides nothing virtual here: this map is what routes WM_CHAR to it. Without the entry
// the x would get through.
BEGIN_MESSAGE_MAP(NoXEdit, CEdit)
  ON_WM_CHAR()
END_MESSAGE_MAP()

TEST_F(ControlsTest, EditsFilterSelectCopyAndStayReadOnly) {
  NoXEdit edit;
  Make(edit, WS_BORDER, CRect(10, 10, 200, 32), 11);
  QTest::keyClicks(edit.GetWidget(), "axbx9");
  CString text;
  edit.GetWindowText(text);
  EXPECT_EQ(text, "ab9");
  EXPECT_EQ(parent.notices.back(), std::make_pair(11, static_cast<UINT>(EN_CHANGE)));

  CEdit number;
  // ES_NUMBER filters without a subclass: of "1a2-" the digits 1 and 2 remain.
  Make(number, WS_BORDER | ES_NUMBER, CRect(10, 40, 200, 62), 12);
  QTest::keyClicks(number.GetWidget(), "1a2-");
  number.GetWindowText(text);
  EXPECT_EQ(text, "12");

  CEdit shown;
  Make(shown, WS_BORDER | ES_READONLY, CRect(10, 70, 200, 92), 13, "C:\\Data\\report.txt");
  QTest::keyClicks(shown.GetWidget(), "zz");
  shown.GetWindowText(text);
  EXPECT_EQ(text, "C:\\Data\\report.txt") << "read-only";
  // The start counts and the end does not: positions 3 to 6 of "C:\Data\report.txt" hold "Data",
  // and 7 is the next backslash.
  shown.SetSel(3, 7);
  int start = 0, end = 0;
  shown.GetSel(start, end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(3, 7));
  // Emptied first, so that text left from earlier cannot pass for the copy.
  QApplication::clipboard()->clear();
  QTest::keyClick(shown.GetWidget(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Data") << "Ctrl+C copies from a read-only edit";
  shown.SetReadOnly(FALSE);
  // 0 to -1 selects the whole text, so ReplaceSel swaps all of it for "new".
  shown.SetSel(0, -1);
  shown.ReplaceSel("new");
  shown.GetWindowText(text);
  EXPECT_EQ(text, "new");
}

// Draws each row it is asked for and counts them.
class CountingList : public CListBox {
 public:
  // Row indexes in the order they were painted, so the front is the topmost row drawn.
  std::vector<UINT> drawn;
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    drawn.push_back(dis->itemID);
    dis->hDC->FillSolidRect(&dis->rcItem, (dis->itemState & ODS_SELECTED) ? RGB(0, 0, 255) : RGB(255, 255, 255));
  }
};

TEST_F(ControlsTest, ListBoxHitTestsRectanglesAndPaintsOnlyVisibleRows) {
  CountingList list;
  Make(list, LBS_OWNERDRAWFIXED | LBS_NOTIFY | WS_VSCROLL, CRect(10, 10, 210, 170), 20);
  // Rows of 20 pixels make the expected positions below easy to work out: a row's top is (row -
  // top index) * 20.
  list.SetItemHeight(0, 20);
  for (int i = 0; i < 1000; ++i) list.AddString(("row " + std::to_string(i)).c_str());
  list.SetItemData(5, 55);
  EXPECT_EQ(list.GetCount(), 1000);
  EXPECT_EQ(list.GetItemData(5), 55u);
  list.SetTopIndex(100);
  EXPECT_EQ(list.GetTopIndex(), 100);

  CRect r;
  // Success is 0 here, not TRUE. Row 102 lies two rows below top row 100, so its top is 2 * 20 =
  // 40.
  ASSERT_EQ(list.GetItemRect(102, &r), 0);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.Height(), 20);
  // Points inside map by height: y 45 is in the third row, 45 / 20 = 2, thus 100 + 2 = 102. A
  // point beyond an edge still gets the nearest row, but with outside set: y -3 gives 100, and x
  // 500 is past the 200 pixel wide list.
  const struct {
    CPoint at;
    UINT row;
    BOOL outside;
  } hits[] = {{CPoint(5, 5), 100, FALSE}, {CPoint(5, 45), 102, FALSE}, {CPoint(5, -3), 100, TRUE}, {CPoint(500, 5), 100, TRUE}};
  for (const auto& h : hits) {
    BOOL outside = FALSE;
    EXPECT_EQ(list.ItemFromPoint(h.at, outside), h.row) << h.at.y;
    EXPECT_EQ(outside, h.outside) << h.at.x << "," << h.at.y;
  }

  // Forgets rows painted earlier, so that what follows counts the one grab, which paints the
  // widget at once.
  list.drawn.clear();
  list.GetWidget()->grab();
  ASSERT_FALSE(list.drawn.empty());
  // The extra one allows for a row that is partly visible at the bottom.
  EXPECT_LE(static_cast<int>(list.drawn.size()), list.VisibleRowCount() + 1);
  EXPECT_EQ(list.drawn.front(), 100u);

  // A scroll area takes its mouse input on the viewport, so the click goes there and not to the
  // outer widget. At y 45 it picks row 102, as in the hit test.
  QTest::mouseClick(static_cast<QAbstractScrollArea*>(list.GetWidget())->viewport(), Qt::LeftButton, {}, QPoint(5, 45));
  EXPECT_EQ(list.GetCurSel(), 102);
  EXPECT_EQ(parent.notices.back(), std::make_pair(20, static_cast<UINT>(LBN_SELCHANGE)));
  QTest::keyClick(list.GetWidget(), Qt::Key_End);
  EXPECT_EQ(list.GetCurSel(), 999);
  EXPECT_EQ(list.GetTopIndex(), 1000 - list.VisibleRowCount()) << "the last page stays full";

  list.SetHorizontalExtent(600);
  EXPECT_EQ(list.GetHorizontalExtent(), 600);
  // The extent of 600 is wider than the list, and the item rectangle follows it.
  list.GetItemRect(999, &r);
  EXPECT_EQ(r.Width(), 600);
  // The search from -1 covers the list from its start and ignores case; being exact, it does not
  // settle for "row 70".
  EXPECT_EQ(list.FindStringExact(-1, "ROW 7"), 7);
  // The result is the number of rows left, 1000 - 1, not the index deleted.
  EXPECT_EQ(list.DeleteString(0), 999);
}

TEST_F(ControlsTest, SortedListsAndMultipleSelection) {
  CListBox sorted;
  Make(sorted, LBS_SORT, CRect(10, 10, 110, 110), 21);
  for (const char* s : {"pear", "Apple", "fig"}) sorted.AddString(s);
  CString text;
  sorted.GetText(0, text);
  EXPECT_EQ(text, "Apple");
  sorted.GetText(2, text);
  EXPECT_EQ(text, "pear");

  CListBox multi;
  Make(multi, LBS_EXTENDEDSEL, CRect(120, 10, 220, 110), 22);
  for (const char* s : {"a", "b", "c", "d"}) multi.AddString(s);
  multi.SetSel(1);
  multi.SetSel(3);
  EXPECT_EQ(multi.GetSelCount(), 2);
  int picked[4] = {};
  // Returns how many indexes it wrote, in ascending order: 1, then 3.
  EXPECT_EQ(multi.GetSelItems(4, picked), 2);
  EXPECT_EQ(picked[1], 3);
  // A single current selection has no meaning in a multiple-selection list, so the call reports an
  // error.
  EXPECT_EQ(multi.SetCurSel(0), LB_ERR);
}

TEST_F(ControlsTest, UpDownStepsWithinItsRangeAndShowsTheBuddy) {
  // The edit must be created before the up-down: UDS_AUTOBUDDY picks the control that precedes it.
  CEdit buddy;
  Make(buddy, WS_BORDER, CRect(10, 10, 60, 32), 30);
  CSpinButtonCtrl spin;
  Make(spin, UDS_SETBUDDYINT | UDS_AUTOBUDDY, CRect(60, 10, 76, 32), 31);
  EXPECT_EQ(spin.GetBuddy(), &buddy);
  spin.SetRange32(0, 3);
  spin.SetPos32(2);
  // The control is 22 pixels high: y 3 falls on the upper arrow, y 19 on the lower. From 2 the
  // first click gives 3 and the second changes nothing.
  QTest::mouseClick(spin.GetWidget(), Qt::LeftButton, {}, QPoint(8, 3));
  QTest::mouseClick(spin.GetWidget(), Qt::LeftButton, {}, QPoint(8, 3));
  EXPECT_EQ(spin.GetPos32(), 3) << "stops at the end of the range";
  CString text;
  buddy.GetWindowText(text);
  EXPECT_EQ(text, "3");
  QTest::mouseClick(spin.GetWidget(), Qt::LeftButton, {}, QPoint(8, 19));
  EXPECT_EQ(spin.GetPos32(), 2);
  // Two entries for three clicks: the click at the end of the range sent no scroll message, and
  // neither did SetPos32.
  EXPECT_EQ(parent.scrolls, (std::vector<UINT>{3, 2}));
}

TEST_F(ControlsTest, ComboBoxKeepsItemsDataAndSelection) {
  CComboBox combo;
  Make(combo, CBS_DROPDOWNLIST | CBS_SORT, CRect(10, 10, 160, 200), 40);
  for (const char* s : {"Weekly", "Daily", "Monthly"}) combo.AddString(s);
  EXPECT_EQ(combo.GetCount(), 3);
  EXPECT_EQ(combo.GetCurSel(), CB_ERR);
  // CBS_SORT orders the items Daily, Monthly, Weekly, so "monthly" is at 1 and Weekly, used below,
  // at 2.
  EXPECT_EQ(combo.FindStringExact(-1, "monthly"), 1);
  combo.SetItemData(2, 7);
  EXPECT_EQ(combo.SelectString(-1, "We"), 2);
  EXPECT_EQ(combo.GetItemData(combo.GetCurSel()), 7u);
  CString text;
  combo.GetWindowText(text);
  EXPECT_EQ(text, "Weekly");
  EXPECT_TRUE(parent.notices.empty()) << "no notice for what the program did";
}

// A parent that fills its list only when the list is opened, as a list of devices does.
class RefillingParent : public NoticeWnd {
 public:
  // Null turns the refilling off. Set it after the combo box exists and clear it before that box
  // goes.
  CComboBox* combo = nullptr;
  std::vector<std::string> items;
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    // The refill happens while the notice is being handled, so it is done by the time the sender
    // continues to open the list.
    if (message == WM_COMMAND && HIWORD(w) == CBN_DROPDOWN && combo) {
      combo->ResetContent();
      for (const std::string& item : items) combo->AddString(item.c_str());
    }
    return NoticeWnd::WindowProc(message, w, l);
  }
};

TEST_F(ControlsTest, ComboBoxTellsItsParentBeforeItsListOpens) {
  RefillingParent owner;
  ASSERT_TRUE(owner.CreateEx(0, "Parent", "Parent", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
  CComboBox combo;
  ASSERT_TRUE(combo.Create("Control", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 160, 200), &owner, 41));
  owner.combo = &combo;
  combo.AddString("old");
  // The tests need the Qt widget underneath, since its view tells whether the list is really open
  // and what it holds.
  auto* box = qobject_cast<QComboBox*>(combo.GetWidget());
  ASSERT_NE(box, nullptr);
  struct Opening {
    const char* name;
    std::function<void()> open;
    std::vector<std::string> items;
  };
  const Opening openings[] = {
      {"a click", [&] { QTest::mouseClick(box, Qt::LeftButton); }, {"first", "second"}},
      {"the keyboard", [&] { QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier); }, {"only"}},
      {"the program", [&] { combo.ShowDropDown(TRUE); }, {"third", "fourth", "fifth"}},
  };
  for (const Opening& o : openings) {
    SCOPED_TRACE(o.name);
    // Drops notices from the previous round, including any sent as its list closed, so that
    // exactly one CBN_DROPDOWN may remain.
    owner.notices.clear();
    owner.items = o.items;
    box->setFocus();
    o.open();
    // The popup may need some turns of the event loop to show; this pumps events until it does or
    // the time limit ends.
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return box->view()->isVisible(); }, 20000));
    EXPECT_EQ(owner.notices, (std::vector<std::pair<int, UINT>>{{41, CBN_DROPDOWN}}));
    // The open list is the one the parent filled at the notice.
    ASSERT_EQ(box->view()->model()->rowCount(), static_cast<int>(o.items.size()));
    for (size_t i = 0; i < o.items.size(); ++i)
      EXPECT_EQ(box->view()->model()->index(static_cast<int>(i), 0).data().toString().toStdString(), o.items[i]);
    // The next way of opening has to start from a closed list, otherwise it would prove nothing.
    combo.ShowDropDown(FALSE);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !box->view()->isVisible(); }, 20000));
  }
  // Locals go in reverse order, so combo is destroyed before owner; the pointer must not outlive
  // it.
  owner.combo = nullptr;
}

TEST_F(ControlsTest, TreeItemsHitTestAndSelectionNotice) {
  CTreeCtrl tree;
  Make(tree, TVS_HASBUTTONS | TVS_LINESATROOT | TVS_CHECKBOXES, CRect(10, 10, 210, 210), 50);
  HTREEITEM drive = tree.InsertItem("C:");
  HTREEITEM data = tree.InsertItem("Data", drive);
  // Inserted after "Data" but sorted among the children, so "Apps" becomes the first child and
  // "Data" its next sibling.
  tree.InsertItem("Apps", drive, TVI_SORT);
  tree.SetItemData(data, 9);
  tree.Expand(drive, TVE_EXPAND);
  EXPECT_EQ(tree.GetCount(), 3u);
  EXPECT_EQ(tree.GetItemText(tree.GetChildItem(drive)), "Apps");
  EXPECT_EQ(tree.GetNextSiblingItem(tree.GetChildItem(drive)), data);
  EXPECT_EQ(tree.GetParentItem(data), drive);
  // Lets the pending layout run before rectangles are asked for.
  ui_test::ProcessEvents();
  CRect r;
  ASSERT_TRUE(tree.GetItemRect(data, &r, TRUE));
  UINT flags = 0;
  EXPECT_EQ(tree.HitTest(r.CenterPoint(), &flags), data);
  EXPECT_EQ(flags, static_cast<UINT>(TVHT_ONITEM));
  tree.SetCheck(data);
  EXPECT_TRUE(tree.GetCheck(data));
  EXPECT_EQ(tree.GetItemData(data), 9u);
  tree.SelectItem(data);
  EXPECT_EQ(tree.GetSelectedItem(), data);
  // Deleting the drive takes its two children along, so the count falls from 3 to 0.
  EXPECT_TRUE(tree.DeleteItem(drive));
  EXPECT_EQ(tree.GetCount(), 0u);
}

// A button's underlined letter with Alt clicks it while the key is handled, so a click that
// follows the key comes after it: a job ticked right after Alt+D ("Deselect all") stays ticked.
TEST_F(ControlsTest, AButtonsLetterWithAltClicksItBeforeTheNextInput) {
  CButton none, box;
  Make(none, BS_PUSHBUTTON, CRect(10, 10, 120, 34), 21, "&Deselect all");
  Make(box, BS_AUTOCHECKBOX, CRect(10, 50, 120, 70), 22, "Run");
  QWidget* window = parent.GetWidget();
  window->activateWindow();
  // Qt delivers shortcuts to the active window, so the Alt key below would do nothing before this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  parent.notices.clear();
  QTest::keyClick(window, Qt::Key_D, Qt::AltModifier);
  // Checked without processing events in between: the click must already have happened inside
  // keyClick, not be waiting in the queue.
  EXPECT_EQ(parent.notices, (std::vector<std::pair<int, UINT>>{{21, BN_CLICKED}}));
  QTest::mouseClick(box.GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
  ui_test::ProcessEvents();
  EXPECT_EQ(box.GetCheck(), BST_CHECKED);
  EXPECT_EQ(parent.notices, (std::vector<std::pair<int, UINT>>{{21, BN_CLICKED}, {22, BN_CLICKED}}));
}

TEST_F(ControlsTest, BitmapButtonDrawsThePictureOfItsState) {
  CBitmapButton button;
  Make(button, BS_OWNERDRAW, CRect(10, 10, 90, 34), 60);
  ASSERT_TRUE(button.LoadBitmaps(9002, 9003, 9004, 9005));
  // Makes the button as large as its picture, so the probe point means the same pixel in the
  // grabbed widget and in the bitmap.
  button.SizeToContent();
  CBitmap normal, disabled;
  ASSERT_TRUE(normal.LoadBitmap(9002));
  ASSERT_TRUE(disabled.LoadBitmap(9005));
  const QPoint probe(40, 12);
  EXPECT_EQ(button.GetWidget()->grab().toImage().pixel(probe), normal.Image().pixel(probe));
  // Disabling is enough to switch the picture: the grab now matches 9005, the last of the four
  // loaded, instead of 9002, the first.
  button.EnableWindow(FALSE);
  EXPECT_EQ(button.GetWidget()->grab().toImage().pixel(probe), disabled.Image().pixel(probe));
  CBitmap none;
  EXPECT_FALSE(none.LoadBitmap(4711));
  EXPECT_EQ(GetLastError(), 1814u);
}

}  // namespace

// A page whose button closes the page: the button's widget goes while its own click is handled.
class SelfClosingPage : public CWnd {
 public:
  int clicks = 0;
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    if (message == WM_COMMAND && l && HIWORD(w) == BN_CLICKED) {
      // Counted before DestroyWindow. The handler then returns without the base class, because the
      // window the message was for is gone.
      ++clicks;
      DestroyWindow();
      return 0;
    }
    return CWnd::WindowProc(message, w, l);
  }
};

// The button's click and its underlined letter both end in the page's going, with the button on
// it; the parent goes on taking input (AddressSanitizer sees any touch of the freed button).
TEST_F(ControlsTest, AButtonThatClosesItsOwnPageLeavesNothingBehind) {
  const std::vector<std::pair<const char*, std::function<void(QWidget*, QWidget*)>>> gestures = {
      {"a click", [](QWidget*, QWidget* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 10)); }},
      {"its letter", [](QWidget* window, QWidget*) { QTest::keyClick(window, Qt::Key_C, Qt::AltModifier); }},
  };
  QWidget* window = parent.GetWidget();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  for (const auto& [name, gesture] : gestures) {
    SCOPED_TRACE(name);
    // A new page and button per gesture, since the gesture destroys their windows. The C++ objects
    // live on to the end of the round, which lets the handles be checked.
    SelfClosingPage page;
    ASSERT_TRUE(page.Create("Page", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &parent, 30));
    CButton close;
    ASSERT_TRUE(close.Create("Control", "&Close", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 120, 34),
                             &page, 31));
    gesture(window, close.GetWidget());
    // Runs whatever the click left in the event queue while page and close still exist.
    ui_test::ProcessEvents();
    EXPECT_EQ(page.clicks, 1);
    EXPECT_EQ(page.m_hWnd, nullptr);
    // Destroying the page also destroyed its child and cleared the handle in the button's own
    // object.
    EXPECT_EQ(close.m_hWnd, nullptr);
  }
  // The parent must still work after both pages have gone: a new button on it reports one click,
  // and no late notice from the old ones turns up.
  CButton after;
  Make(after, BS_PUSHBUTTON, CRect(10, 10, 120, 34), 32, "After");
  parent.notices.clear();
  QTest::mouseClick(after.GetWidget(), Qt::LeftButton, {}, QPoint(5, 10));
  EXPECT_EQ(parent.notices, (std::vector<std::pair<int, UINT>>{{32, BN_CLICKED}}));
}
