#pragma once
// Style bits of the controls and dialogs, with the platform's numbers, as the templates in
// resources/dialogs/ name them (the window styles WS_* are in platform/ui/messages.h).
#include "platform/errors/wintypes.h"

enum : DWORD {
  // buttons
  BS_PUSHBUTTON = 0x0,
  BS_DEFPUSHBUTTON = 0x1,
  BS_CHECKBOX = 0x2,
  BS_AUTOCHECKBOX = 0x3,
  BS_RADIOBUTTON = 0x4,
  BS_GROUPBOX = 0x7,
  BS_AUTORADIOBUTTON = 0x9,
  BS_OWNERDRAW = 0xB,
  BS_TYPEMASK = 0xF,
  BS_BITMAP = 0x80,
  BS_FLAT = 0x8000,
  // edits
  ES_CENTER = 0x1,
  ES_RIGHT = 0x2,
  ES_MULTILINE = 0x4,
  ES_PASSWORD = 0x20,
  ES_AUTOHSCROLL = 0x80,
  ES_READONLY = 0x800,
  ES_WANTRETURN = 0x1000,
  ES_NUMBER = 0x2000,
  // statics
  SS_LEFT = 0x0,
  SS_CENTER = 0x1,
  SS_RIGHT = 0x2,
  SS_ETCHEDFRAME = 0x12,
  SS_BITMAP = 0xE,
  SS_TYPEMASK = 0x1F,
  SS_NOTIFY = 0x100,
  SS_CENTERIMAGE = 0x200,
  SS_SUNKEN = 0x1000,
  // list boxes
  LBS_NOTIFY = 0x1,
  LBS_SORT = 0x2,
  LBS_OWNERDRAWFIXED = 0x10,
  LBS_OWNERDRAWVARIABLE = 0x20,
  LBS_HASSTRINGS = 0x40,
  LBS_NOINTEGRALHEIGHT = 0x100,
  LBS_EXTENDEDSEL = 0x800,
  // combo boxes
  CBS_SIMPLE = 0x1,
  CBS_DROPDOWN = 0x2,
  CBS_DROPDOWNLIST = 0x3,
  CBS_OWNERDRAWFIXED = 0x10,
  CBS_AUTOHSCROLL = 0x40,
  CBS_SORT = 0x100,
  CBS_HASSTRINGS = 0x200,
  // trees
  TVS_HASBUTTONS = 0x1,
  TVS_HASLINES = 0x2,
  TVS_LINESATROOT = 0x4,
  TVS_SHOWSELALWAYS = 0x20,
  TVS_CHECKBOXES = 0x100,
  // up-down controls
  UDS_WRAP = 0x1,
  UDS_SETBUDDYINT = 0x2,
  UDS_ALIGNRIGHT = 0x4,
  UDS_ALIGNLEFT = 0x8,
  UDS_AUTOBUDDY = 0x10,
  UDS_ARROWKEYS = 0x20,
  UDS_HORZ = 0x40,
  UDS_NOTHOUSANDS = 0x80,
  // dialogs
  DS_MODALFRAME = 0x80,
  DS_CENTER = 0x800,
};
