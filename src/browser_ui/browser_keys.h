#pragma once
// The browser's keys, without windows: what a key pressed in the frame or its lists does before
// the control under the focus sees it. The menu bar takes its own keys first; Alt with a
// button's letter presses that button; Tab and Shift+Tab move the focus frame; F1 opens the
// help, F3 Find File and F5 reads the index again; Delete does nothing here (deletions have
// their commands); Enter and letters belong to the lists (opening a folder, the tree's
// type-ahead) and to nothing else. In a list, the Menu key and Shift+F10 open the list's
// context menu, as a right click does.
#include "platform/errors/wintypes.h"

// What the keys ask of the window.
class BrowserKeysView {
 public:
  virtual ~BrowserKeysView() = default;
  // The menu bar's key (`plain`: without Alt); TRUE when the menu took it.
  virtual bool MenuKey(int key, bool plain) = 0;
  // An open menu closes before a plain key acts.
  virtual void CloseMenu() = 0;
  // Alt with a button's letter: TRUE when a button has it (it is pressed a moment later).
  virtual bool PressHotButton(int key) = 0;
  // The focus frame moves by `step` panes.
  virtual void MovePane(int step) = 0;
  virtual void ShowHelp() = 0;
  virtual void FindFile() = 0;
  virtual void Rescan() = 0;
  // The context menu of the list under the focus, at its chosen row; TRUE when one opened.
  virtual bool OpenListMenu() = 0;
};

class BrowserKeys {
 public:
  explicit BrowserKeys(BrowserKeysView& view) : view_(view) {}

  // A key pressed with Alt, or F10; TRUE when it was the browser's.
  bool SystemKey(int key, bool shift = false, bool toLists = false);
  // A key pressed without Alt (`toLists`: in one of the three lists); TRUE when the browser took
  // it from the control.
  bool Key(int key, bool shift, bool toLists);

 private:
  BrowserKeysView& view_;
};
