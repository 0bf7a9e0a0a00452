#pragma once
// How each question of an archiving run is put to the user: its buttons, icon and default
// button, an own first button, its help topic, its hide number and its place. Return answers
// with the default button, Esc with Cancel (No where the box has no Cancel).
#include "archiving/archiving_ports.h"
#include "base/mycstring.h"
#include "platform/afx/message_box_types.h"

class CWnd;

struct RunQuestionBox {
  UINT flags = MB_OKCANCEL | MB_ICONQUESTION;  // buttons, icon and default button
  UINT firstCaptionRow = 0;                    // an own first button: its caption row (0: the box's)
  int firstPictures[2] = {0, 0};               // and its pictures (plain, hover)
  UINT helpId = 0;
  int hideNumber = 0;                          // the user may switch the question off (0: not)
};

const RunQuestionBox& RunQuestionBoxOf(archiving::Question question);

// Shows the box of `question` on the calling (window) thread → the button chosen (IDOK, ...).
int ShowRunQuestion(CWnd* parent, archiving::Question question, const MyCString& text);

// The button chosen as the run's answer (Esc and a closed box are Cancel).
archiving::Answer RunAnswerOf(int button);
