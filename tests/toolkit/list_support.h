#pragma once
// What the list tests share: a dialog owning the list under test, the notices the lists send
// through the value-change route, and mouse and key helpers on the list's rows.
#include <QAbstractScrollArea>
#include <QTest>
#include <array>
#include <vector>

#include "fields_support.h"
#include "toolkit/data_list_box.h"

namespace list_test {

using Notice = std::array<int, 3>;  // id, line, state

class ListTest : public fields_test::FieldsTest {
 protected:
  void SetUp() override {
    FieldsTest::SetUp();
    SetControlNotifyRoute([this](int id, int line, int state) { listNotices.push_back({id, line, state}); });
    dialog.MoveWindow(0, 0, 520, 360);
  }
  // Creates `list` as an owner-drawn child of the dialog at (10, top), 400 x 200.
  void CreateList(CListBox& list, int top = 10, DWORD extra = 0) {
    ASSERT_TRUE(list.Create(nullptr, "", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_NOTIFY | extra,
                            CRect(10, top, 410, top + 200), &dialog, 1700));
    ui_test::ProcessEvents();
  }
  static QWidget* Viewport(CListBox& list) { return static_cast<QAbstractScrollArea*>(list.GetWidget())->viewport(); }
  // The point x on line `line` (rows of the list's height from the top).
  static QPoint At(CListBox& list, int line, int x) { return {x, line * list.GetItemHeight(0) + 3}; }
  static void Click(CListBox& list, int line, int x, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseMove(Viewport(list), At(list, line, x));
    QTest::mouseClick(Viewport(list), Qt::LeftButton, mods, At(list, line, x));
    ui_test::ProcessEvents();
  }
  static void Space(CListBox& list) {
    QTest::keyClick(list.GetWidget(), Qt::Key_Space);
    ui_test::ProcessEvents();
  }
  std::vector<Notice> Checks() const {
    std::vector<Notice> out;
    for (const Notice& n : listNotices) {
      if (n[0] == kCheckChangeNotice) out.push_back(n);
    }
    return out;
  }
  std::vector<Notice> listNotices;
};

}  // namespace list_test
