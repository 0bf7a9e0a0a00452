#pragma once
// Path Input (template 636): one pattern of a job's type rules, typed, picked with the file
// dialog, or built with the three-page path wizard (templates 639, 640, 641), which asks whether
// a file name, a subdirectory or an absolute folder is meant. OK checks the text and brings it
// into the pattern form of the lists (see pages/type_rule_patterns.h).
//
// The caller sets prompt, sourcePath, startDirectory, fromListEditor and text, runs the dialog
// modally and reads `text` after IDOK.
#include "base/mycstring.h"
#include "platform/afx/cstringlist.h"
#include "toolkit/check_buttons.h"
#include "toolkit/edit_controls.h"
#include "toolkit/kit_dialog.h"

class CListBox;

namespace pages {

inline constexpr UINT kPathInputTemplate = 636;

class PathInputDialog : public KitDialog {
 public:
  explicit PathInputDialog(CWnd* parent = nullptr);
  ~PathInputDialog() override;

  MyCString prompt;
  MyCString sourcePath;      // the pattern may not name it
  MyCString startDirectory;  // where Browse and the wizard begin
  BOOL fromListEditor = FALSE;  // a finished wizard confirms at once
  MyCString text;

  enum : int { kPrompt = 1082, kField = 1022, kFrame = 6240, kBrowse = 2767, kWizard = 2766, kHelpButton = 57670 };
  enum : int {
    kNotExisting = 2201, kSameAsSource = 2116, kMatchesEverything = 2117, kAllFiles = 2073,
  };

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnBrowse();
  void OnWizard();
  MyCString FieldText() const;
  void SetFieldText(const MyCString& value);

 protected:
  void OnTimer(UINT_PTR id);
  void OnHelpButton() { OnHelp(); }
  DECLARE_MESSAGE_MAP()

 private:
  void FocusField();
  CHelpEdit field_;
  MyCString shownFrom_;  // the stored pattern the field shows
};

// Shows the patterns of a type-rule list in `box`, sorted without case and without duplicates
// like the list itself, so a row of the box is the list's entry of that row; a pattern with a
// drive or share shows as the Linux path.
void ShowPatternList(CStringList& list, CListBox& box);

// The file-name part of a chosen file ("*" gives an empty text): what Browse puts into a field.
// Empty when the user cancelled (`chosen` FALSE).
MyCString BrowseFileName(CWnd* parent, const MyCString& startDirectory, BOOL* chosen);

// The path wizard: page by page until finished (TRUE) or cancelled (FALSE); `text` becomes the
// built pattern either way.
class PathWizard {
 public:
  enum : int { kChoicePage = 0, kFileNamePage = 1, kSubdirectoryPage = 2, kFinished = 9999 };
  enum : UINT { kChoiceTemplate = 639, kFileNameTemplate = 640, kSubdirectoryTemplate = 641 };
  BOOL Run(CWnd* owner, MyCString& text);

  CWnd* owner = nullptr;
  MyCString inputPath;
  MyCString result;
  int page = kChoicePage;
  int choice = 0;  // 0 none, 1 file name, 2 subdirectory, 3 absolute folder
  CPoint position{-9999, -9999};
  // The page shown now (tests drive it); null between pages.
  static CMyDialog* Shown();
};

// One page of the path wizard.
class PathWizardPage : public KitDialog {
 public:
  PathWizardPage(UINT templateId, PathWizard& wizard, CWnd* parent);
  ~PathWizardPage() override;

  enum : int {
    kBanner = 1141, kBack = 3, kForward = 1062, kHelpButton = 57670, kFileRadio = 1063, kSubdirectoryRadio = 1064,
    kFolderRadio = 1067, kFileField = 2754, kSubdirectoryField = 1022, kBrowse = 2767, kBannerBitmap = 256,
  };

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnBack();
  void OnBrowse();
  void OnRadio(UINT id);
  // The field of an input page (null on the choice page).
  CEdit* Field() const;

 protected:
  void OnFieldChanged();
  void OnHelpButton() { OnHelp(); }
  DECLARE_MESSAGE_MAP()

 private:
  void UpdateForward();
  // Select Directory from `start`; the chosen folder, or nothing when cancelled.
  BOOL ChooseFolder(const MyCString& start, MyCString& chosen);
  PathWizard& wizard_;
  CRadioGroup radios_;
  CRadioButton file_, subdirectory_, folder_;
  CStatic banner_;
  CBitmap bannerBitmap_;
};

}  // namespace pages
