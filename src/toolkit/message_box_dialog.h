#pragma once
// CMessageBoxDialog: the base of the program's message box (template 204). The box sizes its
// text area to the text, shows the icon of its type, the product name (and the parameter set)
// as caption, and, for a message with a hide number, a "do not show again" check box whose tick
// switches the number off when the box closes. Keys: the button sets (message_box_buttons.h)
// look at Enter first; then Tab and the arrows move the default button, Esc cancels, Ctrl+C
// copies the caption and the text (to paste a message into a report) and every other key (with
// or without Alt) goes to the buttons' letters.
//
// A box is made with the next-box settings its caller took (box_settings.h), so a box shown
// for a worker thread keeps that worker's width and buttons. Boxes live on the GUI thread.
#include <functional>

#include "base/mycstring.h"
#include "platform/ui/gdi.h"
#include "toolkit/box_settings.h"
#include "toolkit/my_dialog.h"

inline constexpr UINT kMessageBoxTemplate = 204;
inline constexpr UINT kCloseBoxRequest = WM_USER + 4;  // another window asks for the default answer
inline constexpr UINT MB_CLOSEBUTTON = 0x1000000;      // the only button is Close (answers IDCANCEL)
inline constexpr UINT MB_CANCELBUTTON = 0x2000000;     // the only button is Cancel (answers IDCANCEL)
inline constexpr UINT MB_HELPBUTTON = 0x4000;         // the box has a help button

// Sizes worked out from the text and the type (client pixels).
struct BoxGeometry {
  MyCString text;  // CR LF line ends, broken to fit the width setting
  int buttonCount = 2;
  int textWidth = 0, textHeight = 0;
  int windowWidth = 0, windowHeight = 0;
  int extraHeight = 0;
};
BoxGeometry ComputeBoxGeometry(const MyCString& text, UINT type, BOOL helpButton, int hideNumber, int widthSetting,
                               int extraHeight);
// The same sizes made to hold the text as the box's real font draws it (the geometry above
// estimates widths): lines wider than the width setting are broken once more, and the box grows
// until its text area shows each line whole. `text` is the box's text as given, `measure` gives a
// text's size in that font.
void FitBoxToFont(BoxGeometry& g, const MyCString& text, int widthSetting,
                  const std::function<CSize(const MyCString&)>& measure);
// "Chronoarchive", or "Chronoarchive - ParSet n" for a parameter set above 0.
MyCString MessageBoxCaption(int parSet);
// The parameter set the captions name (the application sets it at start-up).
void SetMessageBoxParSet(int parSet);

class CMessageBoxDialog : public CMyDialog {
 public:
  CMessageBoxDialog(CWnd* parent, const NextBoxSettings& settings);
  ~CMessageBoxDialog() override;

  // Stored by the entry points before the box is made.
  void Configure(const MyCString& text, UINT flags, UINT helpId, int hideNumber, BOOL customSingleButton);
  // A modeless box: it ends by destroying its window and deletes itself then.
  void SetModelessMode() { modal_ = FALSE; }
  // Called with the answer when the box closes (after the hide switch was written), so a
  // modeless box's owner learns the answer without waiting in a loop of its own.
  void SetClosedHandler(std::function<void(int result)> handler) { closedHandler_ = std::move(handler); }

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL DestroyWindow() override;
  void OnCancel() override;

  virtual void SetDefaultButton(int index) = 0;
  virtual int OnButtonLetter(int key) = 0;
  virtual void OnBoxClosing();

  // What tests and callers read.
  int Result() const { return result_; }
  int DefaultIndex() const { return defaultIndex_; }
  int ButtonCount() const { return buttonCount_; }
  BOOL Ticked() const { return ticked_; }
  const NextBoxSettings& Settings() const { return settings_; }
  const MyCString& Text() const { return text_; }
  UINT Icon() const { return icon_; }  // the MB_ICON... the box shows

 protected:
  // The caption and the text onto the clipboard, between rules as other desktops' boxes copy them.
  void CopyText();
  // Ends the box with `result`; a modeless box's window goes at once.
  void EndBox(int result);
  void OnCheckBox();
  void OnTimer(UINT_PTR id);
  BOOL HasHelpButton() const { return helpButton_; }
  UINT Type() const { return type_; }
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

  NextBoxSettings settings_;
  int letters_[3] = {kNoOwnLetter, kNoOwnLetter, kNoOwnLetter};
  BOOL button3IsHelp_ = TRUE;
  int windowWidth_ = 0, windowHeight_ = 0;
  int extraHeight_ = 0;
  int textWidth_ = 0, textHeight_ = 0;
  int buttonCount_ = 2;
  int defaultIndex_ = 2;
  UINT icon_ = MB_ICONEXCLAMATION;
  UINT type_ = MB_OK;
  BOOL defButton2_ = FALSE, defButton3_ = FALSE, helpButton_ = FALSE;
  int helpId_ = 0;
  int hideNumber_ = 0;
  BOOL customSingle_ = FALSE;
  MyCString text_;
  BOOL ticked_ = FALSE;
  int result_ = IDCANCEL;

 private:
  void ShowIcon();
  void ShowHideRow();
  CBitmap iconBitmap_;
  std::function<void(int)> closedHandler_;
  BOOL closed_ = FALSE;
  BOOL modal_ = TRUE;
  BOOL contextPushed_ = FALSE;
};

// The box on screen (null when none); GUI thread only.
CMessageBoxDialog* ActiveMessageBox();
