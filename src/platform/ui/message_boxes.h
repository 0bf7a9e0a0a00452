#pragma once
// The platform's message box: a Qt box with the buttons, icon and default button of the type
// (platform/afx/message_box_types.h), asked from any thread: a worker waits while the GUI
// thread shows the box and gets the answer. Without a GUI (no application) it answers the safe
// button without showing anything.
#include "platform/afx/cstring.h"
#include "platform/afx/message_box_types.h"

class CWnd;

// The answer IDOK, IDCANCEL, IDYES, IDNO, ... (the close box and Esc answer Cancel, or No, or
// OK where that is the only way out).
int MessageBox(CWnd* parent, LPCTSTR text, LPCTSTR caption, UINT type);
// With the application's name as caption.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);

