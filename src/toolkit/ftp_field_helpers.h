#pragma once
// Helpers of the FTP fields of the configuration pages.
#include "base/mycstring.h"
#include "platform/ui/controls.h"

class CWnd;

inline constexpr int kFtpBlankQuestion = 3094;
inline constexpr int kFtpBlankHideNumber = 27;

// Fills `combo` with the FTP connections (their name, or their address when unnamed); with
// `select`, selects the connection numbered `index`.
void FillFtpConnectionCombo(CComboBox* combo, BOOL select, int index);
// Blanks behind the "]" of an FTP path trouble some servers: asks (question 3094, which the
// user may switch off) whether to replace them by "_". TRUE when the calling step must stop
// (Yes: the paths were changed and the parent's fields refreshed; Cancel), FALSE to go on.
BOOL CheckFtpPathBlanks(CWnd* parent, MyCString& first, MyCString* second = nullptr);
// The path with every blank behind its first "]" (or all, without one) replaced by "_".
MyCString ReplaceFtpPathBlanks(const MyCString& path);
