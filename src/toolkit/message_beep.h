#pragma once
// The program's warning beep (the key or command that is refused). Every beep is counted, so
// tests can tell a refused key from one that did nothing.
#include "platform/errors/wintypes.h"

void MessageBeep(UINT type);
int MessageBeepCount();
