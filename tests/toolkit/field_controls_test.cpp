/*
 * Exercises the smaller input controls: number field, help edit, slider, check boxes, radio
 * buttons, labels, hot spots, tree, list box and tab button. Most tests put a control on the
 * fixture's dialog, send it keys or mouse messages and read back its text, its loaded picture
 * numbers or the messages and clicks the dialog recorded. Where a control reacts after a delay,
 * the test fires its timer by hand, so nothing waits for real time. The last test lays the
 * controls out on one page and compares a picture of it.
 */
#include <gtest/gtest.h>

#include "base/missing_hook.h"
#include "base/text_width.h"
#include "toolkit/check_buttons.h"
#include "toolkit/date_time_edit.h"
#include "toolkit/edit_controls.h"
#include "toolkit/help_lists.h"
#include "toolkit/hot_spots.h"
#include "toolkit/slider_bar.h"
#include "fields_support.h"
#include "ui/screenshot.h"

namespace {

using fields_test::FieldsTest;
using platform::ui::FireTimer;

CString Text(const CWnd& w) {
  CString text;
  w.GetWindowText(text);
  return text;
}

// ---- number field

TEST_F(FieldsTest, NumberFieldStepsWithinItsLimits) {
  // Stepped values land on multiples of the step: with step 5, 7 goes up to 10, not 12, and down
  // to 0, not 2. The limits win over that, so 98 with a maximum of 99 stops at 99. Numbers of one
  // digit are shown with a blank in front.
  const struct {
    int value, step, minimum, maximum;
    Qt::Key key;
    const char* shown;
  } cases[] = {
      {7, 5, 0, 100, Qt::Key_Up, "10"},  {7, 5, 0, 100, Qt::Key_Down, " 0"}, {3, 5, 0, 100, Qt::Key_Down, " 0"},
      {7, 1, 0, 100, Qt::Key_Up, " 8"},  {100, 1, 0, 100, Qt::Key_Up, "100"}, {2, 1, 2, 100, Qt::Key_Down, " 2"},
      {98, 5, 0, 99, Qt::Key_Up, "99"},
  };
  for (const auto& c : cases) {
    CNumberEdit field;
    ASSERT_TRUE(field.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 60, 30), &dialog, 3000));
    field.SetMax(c.maximum);
    field.SetMin(c.minimum);
    field.step = c.step;
    field.SetValue(c.value);
    field.SetFocus();
    Key(field, c.key);
    EXPECT_EQ(Text(field), c.shown) << c.value << " step " << c.step;
    // The spin strip is a window of its own, so it is destroyed by hand along with the field
    // before the next row builds a new pair.
    field.Spin().DestroyWindow();
    field.DestroyWindow();
  }
}

TEST_F(FieldsTest, NumberSpinRepeatsAndAnEmptyFieldStaysEmpty) {
  CNumberEdit field;
  ASSERT_TRUE(field.SubclassDlgItem(1060, &dialog));
  field.CreateSpin(&dialog, TRUE);
  field.SetValue(10);
  CRect spin;
  field.Spin().GetClientRect(&spin);
  // A press at y 1 hits the upper half of the strip and steps at once, 10 to 11. The two timer
  // firings that follow bring 12 and 13.
  field.Spin().SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(2, 1));
  EXPECT_EQ(field.GetValue(), 11);
  ASSERT_TRUE(FireTimer(&field.Spin(), kRepeatTimerId));
  ASSERT_TRUE(FireTimer(&field.Spin(), kRepeatTimerId));
  EXPECT_EQ(field.GetValue(), 13);
  field.Spin().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 1));
  EXPECT_FALSE(platform::ui::IsTimerArmed(field.Spin().m_hWnd, kRepeatTimerId));
  // The last pixel row belongs to the lower half, so this press steps down from 13 to 12.
  field.Spin().SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(2, spin.Height() - 1));
  EXPECT_EQ(field.GetValue(), 12);
  CRect before, after;
  field.GetWindowRect(&before);
  field.ShowSpin(FALSE);
  field.GetWindowRect(&after);
  // Hiding the strip widens the field by moving its right edge 14 pixels outwards.
  EXPECT_EQ(after.right - before.right, 14) << "the field takes the strip's room";
  EXPECT_FALSE(field.Spin().IsWindowVisible());
  field.SetWindowText("");
  // With a minimum of 5, the range check reports the empty field as out of range but does not
  // write 5 into it.
  field.SetMin(5);
  EXPECT_FALSE(field.CheckRange());
  EXPECT_EQ(Text(field), "");
  // Typed letters are dropped.
  field.SetFocus();
  QTest::keyClicks(field.GetWidget(), "4a2-");
  EXPECT_EQ(Text(field), "42");
}

TEST_F(FieldsTest, ReadOnlyAndDigitsOnlyKeys) {
  CHelpEdit edit;
  ASSERT_TRUE(edit.SubclassDlgItem(1060, &dialog));
  edit.SetFocus();
  // The field starts as "a" with the caret behind it, so accepted characters are appended. One
  // notice is due for each accepted character: "1a 2." keeps 1, the blank and 2, which makes
  // three, and "x!" makes two. The digits-only mode lets the blank through.
  const struct {
    BOOL readOnly, digitsOnly;
    const char* typed;
    const char* shown;
    int notices;
  } cases[] = {
      {TRUE, FALSE, "ab1", "a", 0},
      {FALSE, TRUE, "1a 2.", "a1 2", 3},
      {FALSE, FALSE, "x!", "ax!", 2},
  };
  for (const auto& c : cases) {
    fields_test::RecordingDialog& owner = dialog;
    // Emptied for each row, since the counts in the table are per row and the dialog gathers its
    // messages over the whole test.
    owner.messages.clear();
    edit.notifyWindow = &dialog;
    edit.readOnly = c.readOnly;
    edit.digitsOnly = c.digitsOnly;
    edit.SetWindowText("a");
    edit.SetSel(1, 1);
    QTest::keyClicks(edit.GetWidget(), c.typed);
    EXPECT_EQ(Text(edit), c.shown) << c.typed;
    // The dialog records other messages too, so only the typing notices are counted.
    EXPECT_EQ(std::count_if(owner.messages.begin(), owner.messages.end(),
                            [](const auto& m) { return m.first == kNotifyTyped; }),
              c.notices)
        << c.typed;
  }
  // Read-only: the arrows move, Delete does nothing.
  edit.readOnly = TRUE;
  edit.SetWindowText("a");
  edit.SetSel(0, 0);
  Key(edit, Qt::Key_Right);
  Key(edit, Qt::Key_Delete);
  int start = 0, end = 0;
  edit.GetSel(start, end);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(Text(edit), "a");
}

// ---- slider

TEST(SliderRules, Ticks) {
  // A scale from 0 to 100 drawn between x 8 and 208 gets eleven ticks, one per ten units and 20
  // pixels apart, so the second is at 8 + 20 = 28.
  const SliderTicks hundred = ComputeSliderTicks(0, 100, 8, 208, 240);
  ASSERT_EQ(hundred.positions.size(), 11u);
  EXPECT_EQ(hundred.positions[1], 28);
  std::vector<int> majors;
  for (size_t i = 0; i < hundred.major.size(); ++i) {
    // The ticks are ten units apart here, so the index times ten is the value: the long ticks at
    // index 0, 5 and 10 stand for 0, 50 and 100.
    if (hundred.major[i]) majors.push_back(static_cast<int>(i) * 10);
  }
  EXPECT_EQ(majors, std::vector<int>({0, 50, 100}));
  // A range of one unit has no whole value between its ends, so only the two end ticks remain.
  const SliderTicks one = ComputeSliderTicks(0, 1, 8, 208, 240);
  EXPECT_EQ(one.positions, std::vector<int>({8, 208}));
  // Ten times the range does not mean ten times the ticks: 1000 units over 500 pixels give 21, one
  // for each 50 units and 25 pixels.
  EXPECT_EQ(ComputeSliderTicks(0, 1000, 8, 508, 600).positions.size(), 21u);
}

// Starts each test with a slider at 40 whose upper limit, 500, lies far beyond the end of its
// scale. Text id and limit are set before Create and Init.
class SliderTest : public FieldsTest {
 protected:
  void SetUp() override {
    FieldsTest::SetUp();
    slider.textId = 1239;
    slider.upperLimit = 500;
    ASSERT_TRUE(slider.Create(nullptr, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 290, 40), &dialog, 1239));
    slider.Init(&dialog, 40);
    // Drops what creating and initialising sent, so that Changes counts only what the test itself
    // causes.
    dialog.messages.clear();
  }
  int Changes() const {
    return static_cast<int>(std::count_if(dialog.messages.begin(), dialog.messages.end(),
                                          [](const auto& m) { return m.first == kSliderChanged; }));
  }
  // Selects the old text so that the typing replaces it, then fires the timer that makes the
  // slider take the typed value. Without that firing the box would show the new number while the
  // slider could still hold the old one.
  void Type(const char* text) {
    slider.ValueBox().SetFocus();
    slider.ValueBox().SetSel(0, -1);
    QTest::keyClicks(slider.ValueBox().GetWidget(), text);
    ASSERT_TRUE(FireTimer(&slider, kSliderTypedTimerId));
  }
  CSliderBar slider;
};

TEST_F(SliderTest, TypedValuesAndTheThumb) {
  Type("50");
  EXPECT_EQ(slider.Value(), 50);
  // 50 is the middle of the scale, so the thumb is halfway between its end positions; the added 1
  // rounds an odd sum up.
  EXPECT_EQ(slider.ThumbX(), (slider.LeftmostX() + slider.RightmostX() + 1) / 2);
  Type("250");
  EXPECT_EQ(slider.Value(), 250);
  EXPECT_EQ(slider.ThumbX(), slider.RightmostX()) << "beyond the scale the thumb stays at the end";
  // Telling the owner is a second delayed step with its own timer, after the one that takes the
  // typed value. The message carries the new value as its LPARAM.
  ASSERT_TRUE(FireTimer(&slider, kSliderNotifyTimerId));
  EXPECT_EQ(dialog.messages.back(), std::make_pair(kSliderChanged, LPARAM{250}));
  slider.ValueBox().SetWindowText("9x");  // a letter (pasted: the box refuses typed ones)
  // Replacing the text from code is not typing, so the message that the box sends for a typed
  // character is sent by hand to start the delay.
  slider.SendMessage(kNotifyTyped);
  ASSERT_TRUE(FireTimer(&slider, kSliderTypedTimerId));
  EXPECT_EQ(slider.Value(), 250);
  // Text that is no number is thrown away: the slider keeps 250 and writes it back into the box.
  EXPECT_EQ(Text(slider.ValueBox()), "250");
  Type("900");
  EXPECT_EQ(slider.Value(), 500) << "clamped to the upper limit";
}

TEST_F(SliderTest, DragFarOffTheBarRestoresAndOnlyChangesNotify) {
  const int y = 5;
  slider.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(slider.ThumbX(), y));
  ASSERT_TRUE(slider.Dragging());
  // The move follows the thumb 40 pixels to the right, far enough to raise the value above 40, so
  // the restore further down has something to undo.
  slider.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(slider.ThumbX() + 40, y));
  EXPECT_GT(slider.Value(), 40);
  // The slider is 30 pixels high, so y 39 is below it. Leaving the bar that far ends the drag
  // without a button release and brings back the value from before the press.
  slider.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(slider.ThumbX(), 18 + 21));
  EXPECT_FALSE(slider.Dragging());
  EXPECT_EQ(slider.Value(), 40);
  // The drag did arm the notify timer, but when it fires the value is 40 again, the same as the
  // last one told, and no message goes out.
  ASSERT_TRUE(FireTimer(&slider, kSliderNotifyTimerId));
  EXPECT_EQ(Changes(), 0) << "the value is the one notified last";
  // A plain click on the track, without a drag, moves the thumb there; at the left end that means
  // 0. This is a real change, so the next firing sends the one message counted below.
  slider.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(slider.LeftmostX(), slider.TrackTop() + 1));
  slider.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(slider.LeftmostX(), slider.TrackTop() + 1));
  EXPECT_EQ(slider.Value(), 0);
  ASSERT_TRUE(FireTimer(&slider, kSliderNotifyTimerId));
  EXPECT_EQ(Changes(), 1);
}

TEST_F(SliderTest, ADisabledSliderPassesClicksOn) {
  EXPECT_TRUE(slider.SetEnabled(FALSE));
  slider.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 6));
  EXPECT_EQ(slider.Value(), 40);
  ASSERT_FALSE(dialog.messages.empty());
  // The click is passed to the parent in the parent's coordinates. The slider stands at 10,10, so
  // its point 5,6 arrives as 15,16.
  EXPECT_EQ(dialog.messages.back(), std::make_pair(UINT{WM_LBUTTONDOWN}, MAKELPARAM(15, 16)));
}

// ---- check boxes, radios, labels, hot spots

TEST_F(FieldsTest, StylesChooseThePictures) {
  // The loaded numbers are in the order normal, pressed, normal again, disabled, so three numbers
  // per style fill four places.
  const struct {
    int style;
    BOOL checked;
    UINT normal, pressed, disabled;
  } cases[] = {{0, FALSE, 313, 316, 315}, {1, TRUE, 325, 328, 327}, {2, FALSE, 3997, 4000, 3999},
               {3, TRUE, 6203, 6205, 6206}, {4, FALSE, 6209, 6211, 6212}};
  for (const auto& c : cases) {
    CCheckButton box;
    ASSERT_TRUE(box.Create(nullptr, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(5, 5, 25, 25), &dialog, 1300));
    box.SetStyle(c.checked, c.style);
    EXPECT_EQ(box.LoadedPictures(), (CImageButton::PictureIds{c.normal, c.pressed, c.normal, c.disabled})) << c.style;
    box.DestroyWindow();
  }
  CCheckButton box;
  box.SetStyle(TRUE, 3);
  // TRUE asks for the highlighted look, which replaces the first picture: 6204 instead of the 6203
  // seen in the table. The button needs no window for this.
  box.LoadBitmaps(TRUE);
  EXPECT_EQ(box.LoadedPictures()[0], 6204u);
  EXPECT_EQ(RadioPictures(0, TRUE).plain, 103u);
  EXPECT_EQ(RadioPictures(7, FALSE).hover, 3992u);
}

TEST_F(FieldsTest, RadioGroupHoldsAnyNumberOfButtons) {
  CRadioGroup group;
  group.ownerWindow = &dialog;
  group.notifyMessage = WM_USER + 50;
  std::vector<std::unique_ptr<CRadioButton>> buttons;
  for (int i = 0; i < 12; ++i) {
    // The buttons are held by pointer, so their addresses stay the same while the vector grows.
    // The group is later given such an address to find the button to select.
    buttons.push_back(std::make_unique<CRadioButton>());
    buttons.back()->SetGroup(&group, 0, i == 0);
  }
  EXPECT_EQ(group.Count(), 12);
  group.Select(buttons[11].get());
  for (int i = 0; i < 12; ++i) EXPECT_EQ(buttons[static_cast<size_t>(i)]->checked, i == 11) << i;
  CRadioButton stranger;
  // Selecting a button that does not belong to the group clears all its members, and the owner is
  // told of that too. With the first Select this makes two messages; joining the group sent none.
  group.Select(&stranger);
  for (const auto& b : buttons) EXPECT_FALSE(b->checked);
  EXPECT_EQ(dialog.messages.size(), 2u);
}

TEST_F(FieldsTest, LabelClicksTheBoxOnlyOnReleaseInside) {
  CCheckButton box;
  ASSERT_TRUE(box.Create(nullptr, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(5, 5, 25, 25), &dialog, 1171));
  box.SetStyle(FALSE, 0);
  CCheckLabel label;
  ASSERT_TRUE(label.SubclassDlgItem(1061, &dialog));
  label.SetCheckBox(&box);
  // The label passes its hover state on to the box, so the picture of the box changes although the
  // mouse is over the label.
  label.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(box.LoadedPictures()[0], 314u) << "hovering the label lights the box up";
  label.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(-300, -300));
  EXPECT_EQ(box.LoadedPictures()[0], 313u);
  CWnd* widget = &label;
  QTest::mouseClick(widget->GetWidget(), Qt::LeftButton, {}, QPoint(3, 3));
  // The click is reported with the id of the box, 1171, not with the label's 1061.
  EXPECT_EQ(dialog.clicks, std::vector<UINT>({1171}));
  QTest::mousePress(widget->GetWidget(), Qt::LeftButton, {}, QPoint(3, 3));
  // Moving out with the button down cancels the press. The release that follows no longer counts,
  // so the number of clicks stays at one.
  label.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-300, -300));
  QTest::mouseRelease(widget->GetWidget(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(dialog.clicks.size(), 1u) << "released outside: no click";
}

TEST_F(FieldsTest, HotSpotAreasHoverPressAndClick) {
  CRadioButton radio;
  ASSERT_TRUE(radio.Create(nullptr, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 20, 36, 35), &dialog, 1400));
  radio.SetGroup(nullptr, 0, FALSE);
  radio.textId = 1271;
  CHotSpotList spots;
  spots.ownerWindow = &dialog;
  // The four numbers are offsets to the control's rectangle, here 10,20 to 36,35. A left offset of
  // 0 starts the area at the control's right edge: 36 to 36 + 250 = 286, as for a text beside the
  // button. A left offset of -5 starts it before the left edge, 10 - 5 = 5, and the area then
  // covers the control itself; -2 and 2 widen it from 18 to 37.
  const struct {
    int l, r, t, b;
    CRect area;
  } cases[] = {{0, 250, 0, 0, {36, 20, 286, 35}}, {-5, 0, -2, 2, {5, 18, 36, 37}}};
  for (const auto& c : cases) {
    CHotSpotArea* a = spots.AddArea(&radio, c.l, c.r, c.t, c.b);
    EXPECT_EQ(CRect(a->left, a->top, a->right, a->bottom), c.area);
  }
  // The point is in the dialog's coordinates and lies in the first area only, beside the button.
  // Hovering, pressing and releasing there show on the button as pictures 311, 102 and 100.
  EXPECT_TRUE(spots.OnMouseMove(100, 25));
  EXPECT_EQ(radio.LoadedPictures()[0], 311u);
  spots.OnLButtonDown(100, 25);
  EXPECT_EQ(radio.LoadedPictures()[0], 102u);
  // Released at x 400, right of the area's end at 286: the button gets its normal picture back and
  // no click is sent.
  spots.OnLButtonUp(400, 25);
  EXPECT_EQ(radio.LoadedPictures()[0], 100u);
  EXPECT_TRUE(dialog.clicks.empty());
  spots.OnLButtonDown(100, 25);
  spots.OnLButtonUp(100, 25);
  EXPECT_EQ(dialog.clicks, std::vector<UINT>({1400}));
  radio.EnableWindow(FALSE);
  // With its control disabled the area does not take the press, so nothing is waiting for a
  // release.
  spots.OnLButtonDown(100, 25);
  EXPECT_EQ(spots.Pressed(), nullptr);
}

TEST_F(FieldsTest, TreeFindsAChildBeforeItsParentAndTheIcon) {
  CHelpTreeCtrl tree;
  ASSERT_TRUE(tree.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 160), &dialog, 1500));
  HTREEITEM root = tree.InsertItem("Root");
  HTREEITEM child = tree.InsertItem("Child", root);
  // A child in a closed branch is not visible and has no rectangle to ask for, so the root is
  // opened first.
  tree.Expand(root, TVE_EXPAND);
  CRect rootRect, childRect;
  // TRUE limits the rectangle to the label, so its left edge can serve as the reference for the
  // icon beside it.
  ASSERT_TRUE(tree.GetItemRect(root, &rootRect, TRUE));
  ASSERT_TRUE(tree.GetItemRect(child, &childRect, TRUE));
  EXPECT_EQ(tree.ItemFromPoint(childRect.left + 2, childRect.top + 1), child);
  EXPECT_EQ(tree.ItemFromPoint(rootRect.left - 20, rootRect.top + 1), root) << "the icon left of the label";
  // The icon's area ends between 20 and 23 pixels left of the label; beyond it no item is found.
  EXPECT_EQ(tree.ItemFromPoint(rootRect.left - 23, rootRect.top + 1), nullptr);
}

TEST_F(FieldsTest, ListBoxTellsItsHelpOnceAndShowsNoBubbleBelowItsRows) {
  CHelpListBox list;
  ASSERT_TRUE(list.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 160), &dialog, 1600));
  list.AddString("one");
  list.AddString("two");
  list.SetHelp(&dialog, 1271);
  const int row = list.GetItemHeight(0);
  list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, row / 2));
  EXPECT_TRUE(list.mouseInside);
  // Two rows are filled, so a point two pixels under them is still inside the list box but on no
  // row, and the mouse counts as having left.
  list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, 2 * row + 2));
  EXPECT_FALSE(list.mouseInside) << "below the last row";
  EXPECT_EQ(dialog.messages, (std::vector<std::pair<UINT, LPARAM>>{{WM_USER, 1271}}));
  // The help text is sent once and then held back by this flag. Clearing it lets the next move
  // send it a second time, which gives the second WM_USER entry in the list below.
  list.helpTextSent = FALSE;
  list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, 2));
  list.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(20, 2));
  EXPECT_EQ(dialog.messages, (std::vector<std::pair<UINT, LPARAM>>{
                                 {WM_USER, 1271}, {WM_USER, 1271}, {kListDoubleClick, 1271}}));
}

TEST_F(FieldsTest, TabButtonShowsItsGivenPictures) {
  TabButton tab;
  tab.LoadBitmaps(TRUE);
  EXPECT_EQ(tab.LoadedPictures()[0], 0u) << "no pictures before Create";
  // Left edge 40 and width 80 give the right edge 120 checked below. The first picture number
  // given is the pressed one and the second the normal one, so they appear in swapped order in the
  // loaded set.
  ASSERT_TRUE(tab.Create(&dialog, 40, 80, 9002, 9003, 9005, 1700));
  tab.LoadBitmaps(TRUE);
  EXPECT_EQ(tab.LoadedPictures(), (CImageButton::PictureIds{9003, 9002, 9003, 9005}));
  CRect rect;
  tab.GetWindowRect(&rect);
  dialog.ScreenToClient(&rect);
  EXPECT_EQ(rect, CRect(40, 10, 120, 52));
}

// ---- shared members

TEST_F(FieldsTest, SharedMembers) {
  // Each call returns the state before it, so the first FALSE still reports TRUE. After the
  // switch-off for the run, enabling has no effect: the second of the two TRUE calls still finds
  // FALSE.
  EXPECT_TRUE(EnableBubbleHelp(FALSE));
  EXPECT_FALSE(EnableBubbleHelp(FALSE));
  EXPECT_FALSE(EnableBubbleHelp(TRUE));
  SwitchOffBubbleHelpForRun();
  EXPECT_FALSE(EnableBubbleHelp(TRUE)) << "switched off for the run";
  EXPECT_FALSE(EnableBubbleHelp(TRUE));
  // The bubble help state belongs to the process, so it is reset here for the tests that follow.
  ResetBubbleHelpState();
  EXPECT_EQ(dialog.OnHotkey('Q'), 0);
  CCheckLabel label;
  EXPECT_EQ(label.helpWindow, nullptr);
  EXPECT_EQ(label.control, &label);
  CDateEdit date;
  CTimeEdit time;
  EXPECT_TRUE(date.dateField);
  EXPECT_FALSE(time.dateField);
  date.SetHelp(&dialog, 1060);
  EXPECT_EQ(date.parent, &dialog);
  EXPECT_EQ(date.textId, 1060);
  CHelpListBox list;
  list.SetHelp(&dialog, 77);
  EXPECT_EQ(list.helpWindow, &dialog);
  EXPECT_EQ(list.rightMargin, 25);
  CHotSpotList spots;
  CRadioButton radio;
  spots.AddArea(&radio, 0, 10, 0, 0);
  spots.AddArea(&radio, 0, 20, 0, 0);
  // Two areas of the same control are both removed, which leaves no first one.
  spots.RemoveAll();
  EXPECT_EQ(spots.First(), nullptr);
}

TEST_F(FieldsTest, MissingRouteIsReported) {
  // An empty route means nobody takes control notices. The call below must then come back normally
  // and leave one report that names the route.
  SetControlNotifyRoute({});
  std::vector<std::string> lines;
  SetMissingHookHandler([&lines](const std::string& line) { lines.push_back(line); });
  ResetMissingHookReports();
  OnControlNotify(1060, 0, 0);
  // The handler writes to a local vector, so it is taken out before the test ends.
  SetMissingHookHandler({});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("ControlNotifyRoute"), std::string::npos);
}

// ---- one page with every control, plain, focused and disabled

TEST_F(FieldsTest, Screenshot) {
  // Field widths follow the text scale the program calibrates from its font; this one fits ours.
  SetTextScaleFactor(1.3);
  ResetScaleSizeFactor();
  CMyDialog page(9910, nullptr, 3000);
  ASSERT_TRUE(page.Create(9910));
  page.MoveWindow(0, 0, 620, 260);
  // The template's own controls would lie under the new ones and show in the picture.
  for (int id : {1060, 1064, 1063, 1061, 1062, 1239, 1}) page.GetDlgItem(id)->ShowWindow(SW_HIDE);
  CDateEdit dates[3];
  CTimeEdit time;
  CNumberEdit numbers[3];
  CSliderBar sliders[3];
  CCheckButton checks[3];
  CRadioButton radios[3];
  CRadioGroup group;
  CHelpEdit edits[3];
  // Each pass builds one row, 80 pixels below the last. The rows are meant for three states: the
  // first stays plain, the date field of the second gets the focus, and the third is disabled once
  // the page is shown.
  for (int i = 0; i < 3; ++i) {
    const int y = 10 + 80 * i;
    dates[i].Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, y, 100, y + 22), &page, 2000 + i);
    dates[i].value = TimeValue(2005, 12, 31, 0, 0, 0, -1);
    dates[i].SetHelp(&page, 2000 + i);
    dates[i].Init(&page, TRUE);
    numbers[i].Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(140, y, 180, y + 22), &page, 2100 + i);
    numbers[i].SetValue(42);
    sliders[i].unitText = "%";
    sliders[i].Create(nullptr, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(200, y, 460, y + 36), &page, 2200 + i);
    sliders[i].Init(&page, 30);
    checks[i].Create(nullptr, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(480, y, 500, y + 20), &page, 2300 + i);
    checks[i].SetStyle(i != 1, 0);
    radios[i].Create(nullptr, "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(520, y, 546, y + 15), &page, 2400 + i);
    // All three buttons share one group, so just the first is passed as checked.
    radios[i].SetGroup(&group, 0, i == 0);
    edits[i].Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, y + 40, 120, y + 60), &page, 2500 + i);
    edits[i].SetWindowText("Text");
    edits[i].CreateFrame(&page, 2, 0, FALSE);
  }
  time.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(480, 40, 580, 62), &page, 2600);
  time.value = TimeValue(2005, 12, 31, 23, 59, 0, -1);
  time.Init(&page, FALSE);
  page.ShowWindow(SW_SHOW);
  dates[1].SetFocus();
  dates[2].EnableWindow(FALSE);
  numbers[2].EnableWindow(FALSE);
  sliders[2].SetEnabled(FALSE);
  checks[2].EnableWindow(FALSE);
  radios[2].EnableWindow(FALSE);
  edits[2].EnableWindow(FALSE);
  // Lets pending paint and focus events run, so that the picture shows the final state of the
  // page.
  ui_test::ProcessEvents();
  const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(page.GetWidget(), "toolkit_fields_page");
  EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details;
  page.DestroyWindow();
  // The text scale applies to the whole process; it goes back to 1.0, and the size factor is reset
  // along with it, as after the change at the top.
  SetTextScaleFactor(1.0);
  ResetScaleSizeFactor();
}

}  // namespace
