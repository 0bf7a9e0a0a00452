#pragma once
// The About dialog (template 100): the product name, the program version, the file version and
// the maker's notice; in portable mode the portable edition's name comes first and the notice
// moves one line down.
#include <array>

#include "toolkit/button_catalogue.h"
#include "toolkit/edit_controls.h"
#include "toolkit/my_dialog.h"

class CAboutDialog : public CMyDialog {
 public:
  enum : int { kTemplate = 100, kHelpId = 668, kIconId = 1239 };
  CAboutDialog(const MyCString& productName, BOOL portable, CWnd* parent = nullptr);
  ~CAboutDialog() override;

  BOOL OnInitDialog() override;
  // The text of line `id` (1060-1064) as OnInitDialog sets it.
  MyCString LineText(int id) const;

 private:
  MyCString productName_;
  BOOL portable_;
  std::array<CLabelEdit, 5> lines_;
  OKButton ok_;
};

// Shows the dialog modally under help context 3841.
void ShowAboutDialog(CWnd* parent, const MyCString& productName, BOOL portable);
