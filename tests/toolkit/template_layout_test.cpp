// Every dialog template laid out as the program lays it out: the template's controls placed by the
// dialog's layout row, in the program's dialog font, with the texts the template and the button
// classes carry. No two visible controls may overlap, none may reach past the dialog, no text or
// button picture may be cut. (Texts the dialogs set at run time are checked on the real windows
// by their own tests, see tests/chronoarchive/layout_check_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/mycstring.h"
#include "platform/resources/templates.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/layout_row.h"
#include "toolkit/my_dialog.h"
#include "ui/gui_test.h"
#include "ui/layout_check.h"

namespace {

// Templates that only tests open.
constexpr UINT kFirstTestTemplate = 9900;
// The calibration probe: never shown, it has no size.
constexpr UINT kProbeTemplate = 675;

// Overlaps the templates mean, by template: controls the dialog shows alternately or moves to
// their place at run time.
struct TemplateExceptions {
  UINT templateId;
  std::vector<ui_test::IntendedOverlap> overlaps;
};
const std::vector<TemplateExceptions> kIntended = {
    {281,
     {{1158, 57670, "the medium's index and path row shows only in mode 3, moved 125 pixels up; other modes hide it"},
      {1022, 57670, "the same row, mode 3 only"},
      {1022, 1, "the same row, mode 3 only"},
      {1022, 2, "the same row, mode 3 only"}}},
    {3118,
     {{2347, 2315, "the old password row shows only in the change form, which moves the rows apart"},
      {2347, 1066, "the same row, change form only"},
      {1182, 2315, "the same row, change form only"},
      {1182, 1066, "the same row, change form only"}}},
};
// Templates whose controls share places and show by steps or kinds, laid out at run time: here
// only their edges and texts count, not their overlaps.
struct SteppedTemplate {
  UINT templateId;
  const char* why;
};
const std::vector<SteppedTemplate> kStepped = {
    {138, "the uninstaller's switch dialog shows one step's controls at a time"},
    {467, "the schedule editor shows the fields of the record's day kind and lays them out at run time"},
};

// A dialog of the template with every control on its layout element.
class TemplateProbe : public CMyDialog {
 public:
  explicit TemplateProbe(UINT id) : CMyDialog(id, nullptr, 1 << 20) {}
  BOOL OnInitDialog() override {
    CMyDialog::OnInitDialog();
    for (const LayoutElement& element : Elements()) {
      if (CWnd* control = GetDlgItem(element.id)) PlaceControl(element.id, control);
    }
    return TRUE;
  }
};

class TemplateLayoutTest : public ui_test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    RegisterButtonClasses();
    ui_test::UseProgramFonts(true);
  }
  void TearDown() override {
    ui_test::UseProgramFonts(false);
    GuiTest::TearDown();
  }
};

TEST_F(TemplateLayoutTest, NoControlOfAnyTemplateOverlapsAnotherOrCutsItsText) {
  std::vector<std::string> faults;
  int checked = 0;
  for (UINT id : platform::resources::DialogTemplateIds()) {
    if (id >= kFirstTestTemplate || id == kProbeTemplate) continue;
    const std::string row = static_cast<LPCTSTR>(LoadStr(id));
    std::unique_ptr<CDialog> dialog;
    if (ParseLayoutRow(row).dialog.w > 0) {
      dialog = std::make_unique<TemplateProbe>(id);
    } else {
      dialog = std::make_unique<CDialog>(id);  // no layout row: the template's places
    }
    ASSERT_TRUE(dialog->Create(id, nullptr)) << id;
    dialog->ShowWindow(SW_SHOW);
    ui_test::ProcessEvents();
    std::vector<ui_test::IntendedOverlap> intended;
    for (const TemplateExceptions& e : kIntended) {
      if (e.templateId == id) intended = e.overlaps;
    }
    const bool stepped =
        std::any_of(kStepped.begin(), kStepped.end(), [id](const SteppedTemplate& s) { return s.templateId == id; });
    for (const std::string& fault : ui_test::LayoutFaults(dialog->GetWidget(), std::to_string(id), intended)) {
      if (stepped && fault.find(" overlap at ") != std::string::npos) continue;
      faults.push_back(fault);
    }
    dialog->DestroyWindow();
    ui_test::ProcessEvents();
    ++checked;
  }
  EXPECT_GT(checked, 50);
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << ui_test::JoinFaults(faults);
}

}  // namespace
