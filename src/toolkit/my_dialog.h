#pragma once
// CMyDialog: the base of every dialog of the program. The template only says which controls
// exist; the dialog's layout row (layout_row.h, the string with the template's number) sizes
// the dialog and places each control when the concrete dialog calls PlaceControl for it.
// Controls carry hot-key letters: Alt+letter (or the plain letter when plainKeyHotkeys is set)
// runs the handlers bound to the letter's element and is consumed; keypad digits with Alt and
// the Alt key itself pass on. F1 opens the help of the current help context.
//
// Elements live in a budget of `arenaSize` bytes: a row entry takes 64, an element appended by
// SetHotkey 48 (3000 bytes hold 46 entries). An exhausted budget drops the rest of the row and
// the dialog keeps its template size; an append that does not fit is dropped silently.
#include <functional>
#include <list>

#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"

class CWindowApp;

struct LayoutElement {
  int id = 0;
  int x = -1, y = -1, w = -1, h = -1;
  int letter = kNoLetter;  // upper-cased; kNoLetter: the element has no letter of its own
  CWnd* window = nullptr;
  BOOL windowAnswersHotkey = FALSE;  // the bound window is a live picture button
  std::function<void()> handler1, handler2;

  static constexpr int kNoLetter = 255;
};

class CMyDialog : public CDialog {
 public:
  using Handler = std::function<void()>;
  static constexpr int kRowEntryBytes = 64;
  static constexpr int kAppendedEntryBytes = 48;

  CMyDialog(UINT templateId, CWnd* parent, int arenaSize);
  ~CMyDialog() override;

  BOOL showPictures = TRUE;      // the two decorative pictures 5001 and 5002
  BOOL plainKeyHotkeys = FALSE;  // also dispatch key presses without Alt

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  // Whether `hwnd` is this dialog or one of its controls (not a window it owns).
  BOOL IsOwnWindow(HWND hwnd) const;
  virtual int OnCreate(LPCREATESTRUCT cs);
  // Runs the handlers of the first element that answers `key`; nonzero when one did.
  virtual int OnHotkey(int key);
  // The help page of the current help context, through the application's help call.
  virtual void OnHelp();

  void LoadLayout();
  // Takes n bytes of the budget; FALSE (nothing taken) when they do not fit.
  BOOL AllocLayout(int n);
  void PlaceControl(int elementId, CWnd* window);
  // The letter behind the first '&' of row `stringId` (none for a negative id: the bound picture
  // button brings its own); nothing is registered when the row has no usable '&'.
  void RegisterHotkey(int elementId, int stringId, Handler handler1, Handler handler2 = {}, BOOL append = FALSE);
  void SetHotkey(int elementId, int letter, Handler handler1, Handler handler2 = {}, BOOL append = FALSE);

  const LayoutElement* FindElement(int elementId) const;
  const std::list<LayoutElement>& Elements() const { return elements_; }
  int ArenaUsed() const { return arenaUsed_; }
  // The string row LoadLayout reads (the template number unless set before creation).
  void SetLayoutRowId(UINT id) { layoutRowId_ = id; }

 protected:
  CWindowApp* app_ = nullptr;
  DECLARE_MESSAGE_MAP()

 private:
  LayoutElement* Find(int elementId);
  CFont* DialogFont() const;
  void CreatePicture(CStatic& picture, CBitmap& bitmap, UINT bitmapId, int y);

  int arenaSize_;
  UINT layoutRowId_ = 0;
  int arenaUsed_ = 0;
  std::list<LayoutElement> elements_;
  CStatic picture1_, picture2_;
  CBitmap bitmap1_, bitmap2_;
};

// The hot-key letter of a caption row: the character behind the first '&', upper-cased by
// HotkeyToUpper; -1 when the text is empty, has no '&', ends with it or has a '|' before it.
int CaptionHotkey(const CString& text);
// The dialog base's upper-casing of a pressed key: 'a'..127 lose 32, everything else stays.
int DialogKeyToUpper(int key);
