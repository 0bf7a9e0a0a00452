#pragma once
// Whole numbers typed into fields: parsed and range-checked, with a message naming the allowed
// range (and the field's label) when they are refused.
//
// The cancel flag goes in and out: non-zero on entry makes the box offer Cancel beside OK; on
// return it is TRUE when the user chose Cancel, and 1 when no message was shown.
#include "base/mycstring.h"

class CWnd;

// TRUE when `value` lies in minimum..maximum (swapped when given the wrong way round).
BOOL CheckIntRange(CWnd* parent, int value, int minimum, int maximum, const MyCString& label, BOOL& cancel,
                   BOOL showMessage);
BOOL CheckIntRange(int value, int minimum, int maximum, const MyCString& label, BOOL& cancel, BOOL showMessage);
// Parses the whole text (blanks around it, an optional sign, nothing else); `value` gets the
// parse's result either way.
BOOL ParseIntWithMessage(CWnd* parent, const MyCString& text, int& value, const MyCString& label, BOOL& cancel,
                         BOOL showMessage);
BOOL ParseIntWithMessage(const MyCString& text, int& value, const MyCString& label, BOOL& cancel, BOOL showMessage);
// Both checks; `value` changes only when both pass.
BOOL ValidateIntInput(const MyCString& text, int& value, int minimum, int maximum, const MyCString& label,
                      BOOL& cancel, BOOL showMessage);
// Silent: TRUE and the new value when the text is a number in minimum..maximum.
BOOL ParseIntInRange(const MyCString& text, int& value, int minimum, int maximum);
