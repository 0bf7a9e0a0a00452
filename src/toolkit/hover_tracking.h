#pragma once
// The mouse side of bubble help that every toolkit control shares: the control holds the mouse
// capture while the mouse is inside its window, tells its help window on entering (text id) and
// leaving (0), and hands the move to its bubble help.
#include <functional>

#include "platform/ui/wnd.h"
#include "toolkit/bubble_help.h"

// `hoverChanged` (may be empty) runs when the mouse enters or leaves, before the help window
// hears of it. Answers whether the mouse is inside.
BOOL TrackBubbleHover(CWnd* control, CBubbleHelp* help, UINT flags, CPoint point,
                      const std::function<void(BOOL inside)>& hoverChanged = {});

// Hands timer 605 to the bubble help; FALSE for any other timer (the caller's default).
BOOL TakeBubbleTimer(CBubbleHelp* help, UINT_PTR id);

class CButton;
// A click as a press and release on the button: its own handlers see WM_LBUTTONDOWN and
// WM_LBUTTONUP (0, 0), then the button reports BN_CLICKED to its dialog.
void ClickLikeMouse(CButton* button);
