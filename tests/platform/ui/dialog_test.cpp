// Dialogs from templates: every control kind at its place with its text, how Enter, Esc and
// the close box end DoModal, data exchange, member controls taking over template controls, and
// where a dialog opens.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>

#include "platform/resources/templates.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_box.h"
#include "platform/ui/placement.h"
#include "ui/gui_test.h"
#include "ui/screenshot.h"

namespace {

constexpr UINT kEveryControl = 9900;
constexpr UINT kPlain = 9901;

class TestPanel : public CWnd {};

// Runs `step` once the modal loop that starts next is running.
void WhenModal(std::function<void()> step) { QTimer::singleShot(0, qApp, std::move(step)); }

QWidget* ActiveDialog() { return QApplication::activeModalWidget(); }
// Where the dialog's keys go: its focused control, else the dialog itself.
QWidget* Focused(CDialog& d) {
  QWidget* focus = d.GetWidget()->focusWidget();
  return focus ? focus : d.GetWidget();
}

class DialogTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    platform::ui::RegisterControlClass("CTestPanel", [] { return static_cast<CWnd*>(new TestPanel); });
  }
};

TEST_F(DialogTest, EveryControlKindStandsAtItsPlaceWithItsText) {
  CDialog dialog(kEveryControl);
  ASSERT_TRUE(dialog.Create(kEveryControl));
  dialog.ShowWindow(SW_SHOW);
  const auto* t = platform::resources::FindDialogTemplate(kEveryControl);
  ASSERT_NE(t, nullptr);
  CRect client;
  dialog.GetClientRect(&client);
  EXPECT_EQ(client.Size(), CSize(t->rect.width, t->rect.height)) << "layout sizes are client sizes";
  CString caption;
  dialog.GetWindowText(caption);
  EXPECT_EQ(caption, t->caption.c_str());
  for (const auto& c : t->controls) {
    if (c.id == -1) continue;
    CWnd* control = dialog.GetDlgItem(c.id);
    ASSERT_NE(control, nullptr) << c.id;
    const QRect g = control->GetWidget()->geometry();
    const bool sized = c.kind == platform::resources::ControlKind::kPicture || c.kind == platform::resources::ControlKind::kCombo;
    EXPECT_EQ(g.topLeft(), QPoint(c.rect.x, c.rect.y)) << c.id;
    if (!sized) {
      EXPECT_EQ(g.size(), QSize(c.rect.width, c.rect.height)) << c.id;
    }
    EXPECT_EQ(control->IsWindowVisible() != FALSE, !c.hidden) << c.id;
    EXPECT_EQ(control->IsWindowEnabled() != FALSE, !c.disabled) << c.id;
    if (c.kind != platform::resources::ControlKind::kPicture) {
      CString text;
      control->GetWindowText(text);
      EXPECT_EQ(text, c.text.c_str()) << c.id;
    }
  }
  EXPECT_NE(dynamic_cast<TestPanel*>(dialog.GetDlgItem(1012)), nullptr) << "toolkit classes come from their factory";
  EXPECT_NE(dynamic_cast<CListBox*>(dialog.GetDlgItem(1007)), nullptr);
  auto* picture = dynamic_cast<CStatic*>(dialog.GetDlgItem(1006));
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(picture->GetBitmap(), nullptr);
  EXPECT_EQ(picture->GetWidget()->size(), QSize(52, 25)) << "a picture takes its bitmap's size";

  auto* list = static_cast<CListBox*>(dialog.GetDlgItem(1007));
  for (const char* row : {"First row", "Second row", "Third row"}) list->AddString(row);
  list->SetCurSel(1);
  auto* combo = static_cast<CComboBox*>(dialog.GetDlgItem(1008));
  combo->AddString("Choice");
  combo->SetCurSel(0);
  auto* tree = static_cast<CTreeCtrl*>(dialog.GetDlgItem(1009));
  HTREEITEM root = tree->InsertItem("Root");
  tree->InsertItem("Leaf", root);
  tree->Expand(root, TVE_EXPAND);
  auto* spin = static_cast<CSpinButtonCtrl*>(dialog.GetDlgItem(1011));
  spin->SetBuddy(dialog.GetDlgItem(1010));
  spin->SetPos(5);
  ui_test::ProcessEvents();
  const ui_test::ScreenshotResult shot = ui_test::SaveScreenshot(dialog.GetWidget(), "platform_ui_every_control");
  EXPECT_NE(shot.check, ui_test::PictureCheck::kDiffers) << shot.details << " in " << shot.path;
}

struct EndCase {
  const char* what;
  std::function<void(CDialog&)> act;
  INT_PTR result;
};

TEST_F(DialogTest, EnterEscAndTheCloseBoxEndDoModal) {
  const EndCase cases[] = {
      {"Enter clicks the default button", [](CDialog& d) { QTest::keyClick(Focused(d), Qt::Key_Return); }, IDOK},
      {"Esc cancels", [](CDialog& d) { QTest::keyClick(Focused(d), Qt::Key_Escape); }, IDCANCEL},
      {"the close box cancels", [](CDialog&) { ActiveDialog()->close(); }, IDCANCEL},
      {"Enter on the focused Cancel button",
       [](CDialog& d) {
         QWidget* cancel = d.GetDlgItem(IDCANCEL)->GetWidget();
         cancel->setFocus();
         QTest::keyClick(cancel, Qt::Key_Return);
       },
       IDCANCEL},
      {"Enter in the edit", [](CDialog& d) { QTest::keyClick(d.GetDlgItem(1001)->GetWidget(), Qt::Key_Return); }, IDOK},
  };
  for (const EndCase& c : cases) {
    CDialog dialog(kPlain);
    WhenModal([&] { c.act(dialog); });
    EXPECT_EQ(dialog.DoModal(), c.result) << c.what;
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr) << "DoModal destroys the window: " << c.what;
  }
}

TEST_F(DialogTest, DoModalOfAMissingTemplateFails) {
  CDialog dialog(4242);
  EXPECT_EQ(dialog.DoModal(), -1);
}

// A number exchanged with edit 1001; OK is refused while the edit holds no number.
class NumberDialog : public CDialog {
 public:
  NumberDialog() : CDialog(kPlain) {}
  int number = 7;
  int oks = 0;
  void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, 1001, number); }
  void OnOK() override {
    ++oks;
    CDialog::OnOK();
  }
};

TEST_F(DialogTest, DataExchangeFillsTheControlsAndReadsThemBackOnOk) {
  NumberDialog dialog;
  WhenModal([&] {
    CString shown;
    dialog.GetDlgItem(1001)->GetWindowText(shown);
    EXPECT_EQ(shown, "7");
    QWidget* edit = dialog.GetDlgItem(1001)->GetWidget();
    edit->setFocus();
    QTest::keyClicks(edit, "x");
    QTest::keyClick(edit, Qt::Key_Return);  // "7x" is no number: the dialog stays
    EXPECT_EQ(dialog.oks, 1);
    EXPECT_NE(dialog.GetSafeHwnd(), nullptr);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, "2");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.number, 72);
}

// A member button takes over the template's OK button and sees its clicks first.
class CountingButton : public CButton {
 public:
  int clicks = 0;
  void OnClicked() { ++clicks; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CountingButton, CButton)
  ON_BN_CLICKED_REFLECT(OnClicked)
END_MESSAGE_MAP()

class SubclassingDialog : public CDialog {
 public:
  SubclassingDialog() : CDialog(kPlain) {}
  CountingButton ok;
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDOK, ok); }
};

TEST_F(DialogTest, AMemberControlTakesOverTheTemplateControl) {
  SubclassingDialog dialog;
  ASSERT_TRUE(dialog.Create(kPlain));
  ASSERT_NE(dialog.ok.GetSafeHwnd(), nullptr);
  EXPECT_EQ(dialog.GetDlgItem(IDOK), &dialog.ok);
  CString text;
  dialog.ok.GetWindowText(text);
  EXPECT_EQ(text, "OK");
  dialog.ok.Click();
  EXPECT_EQ(dialog.ok.clicks, 1);
  EXPECT_NE(dialog.GetSafeHwnd(), nullptr) << "the reflected click did not reach the dialog";
}

// Sizes itself while it initialises, as the program's dialogs do by their layout rows.
class GrowingDialog : public CDialog {
 public:
  explicit GrowingDialog(CWnd* owner) : CDialog(kPlain, owner) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetWindowPos(nullptr, 0, 0, 420, 260, SWP_NOMOVE | SWP_NOZORDER);
    return TRUE;
  }
};

CPoint Centre(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

TEST_F(DialogTest, ADialogOpensCentredOverTheWindowTheUserSees) {
  CWnd owner;
  ASSERT_TRUE(owner.CreateEx(0, "Owner", "Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, CRect(40, 30, 740, 540), nullptr, 0));
  // Like the main dialog behind its pages: never shown, at the corner of the screen.
  CWnd hiddenOwner;
  ASSERT_TRUE(hiddenOwner.CreateEx(0, "Hidden", "Hidden", WS_POPUP | WS_CAPTION, CRect(0, 0, 701, 510), nullptr, 0));
  CRect ownerRect;
  owner.GetWindowRect(&ownerRect);

  GrowingDialog overOwner(&owner);
  ASSERT_TRUE(overOwner.Create(kPlain, &owner));
  CRect r;
  overOwner.GetWindowRect(&r);
  EXPECT_EQ(r.Width(), 420);
  EXPECT_LE(std::abs(Centre(r).x - Centre(ownerRect).x), 1) << "centred with the size it took while initialising";
  EXPECT_LE(std::abs(Centre(r).y - Centre(ownerRect).y), 1);
  overOwner.DestroyWindow();

  // A hidden owner is not where the user looks: the window the user works in is, else the screen.
  owner.GetWidget()->activateWindow();
  const bool active = QTest::qWaitForWindowActive(owner.GetWidget());
  GrowingDialog overHidden(&hiddenOwner);
  ASSERT_TRUE(overHidden.Create(kPlain, &hiddenOwner));
  overHidden.GetWindowRect(&r);
  const CRect expected = active ? ownerRect : GetDesktopRect();
  EXPECT_LE(std::abs(Centre(r).x - Centre(expected).x), 1) << (active ? "over the active window" : "on the screen");
  EXPECT_LE(std::abs(Centre(r).y - Centre(expected).y), 1);
  EXPECT_GT(r.left, 0);
}

// The rule itself: the centre over the owner's, moved as little as it takes onto the screen; a
// window larger than the screen keeps its top-left corner on it.
TEST(Placement, OverTheOwnersCentreAndOnTheScreen) {
  const CRect screen(0, 0, 1000, 800);
  const struct {
    const char* what;
    CRect window, owner, placed;
  } cases[] = {
      {"centred", CRect(0, 0, 200, 100), CRect(100, 100, 700, 500), CRect(300, 250, 500, 350)},
      {"the template's place does not count", CRect(640, 480, 840, 580), CRect(100, 100, 700, 500), CRect(300, 250, 500, 350)},
      {"past the right and bottom", CRect(0, 0, 400, 300), CRect(800, 700, 1100, 900), CRect(600, 500, 1000, 800)},
      {"past the left and top", CRect(0, 0, 400, 300), CRect(-200, -100, 100, 100), CRect(0, 0, 400, 300)},
      {"larger than the screen", CRect(0, 0, 1200, 900), CRect(100, 100, 700, 500), CRect(0, 0, 1200, 900)},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::ui::PlacedOver(c.window, c.owner, screen), c.placed) << c.what;
}

// Every dialog, whatever place its template names, opens over its owner's centre: opened without
// and with a modal loop, twice each, over an owner in the screen's middle and over one that reaches
// past the screen's corner (kept on the screen there).
TEST_F(DialogTest, EveryDialogOpensOverItsOwnersCentreEachTime) {
  const CRect screen = GetDesktopRect();
  const CRect middle(screen.left + screen.Width() / 4, screen.top + screen.Height() / 4, screen.right - screen.Width() / 4,
                     screen.bottom - screen.Height() / 4);
  const CRect corner(screen.right - 150, screen.bottom - 100, screen.right + 250, screen.bottom + 200);
  for (const CRect& place : {middle, corner}) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, "Owner", "Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, place, nullptr, 0));
    CRect ownerRect;
    owner.GetWindowRect(&ownerRect);
    for (UINT templateId : {kPlain, kEveryControl}) {
      for (int opening = 0; opening < 4; ++opening) {
        SCOPED_TRACE("template " + std::to_string(templateId) + ", opening " + std::to_string(opening) +
                     (place == middle ? ", middle" : ", corner"));
        CRect r;
        CDialog dialog(templateId, &owner);
        if (opening < 2) {
          ASSERT_TRUE(dialog.Create(templateId, &owner));
          dialog.GetWindowRect(&r);
          dialog.DestroyWindow();
        } else {
          WhenModal([&] {
            dialog.GetWindowRect(&r);
            dialog.EndDialog(IDOK);
          });
          ASSERT_EQ(dialog.DoModal(), IDOK);
        }
        ASSERT_GT(r.Width(), 0);
        // A shown window has gained its frame since it was placed: a few pixels.
        constexpr int kFrame = 8;
        if (place == middle) {
          EXPECT_LE(std::abs(Centre(r).x - Centre(ownerRect).x), kFrame);
          EXPECT_LE(std::abs(Centre(r).y - Centre(ownerRect).y), kFrame);
        } else {
          // As near the owner's centre as the screen lets it be: flush with its right and bottom.
          EXPECT_LE(std::abs(r.right - screen.right), kFrame);
          EXPECT_LE(std::abs(r.bottom - screen.bottom), kFrame);
        }
      }
    }
  }
}

}  // namespace
