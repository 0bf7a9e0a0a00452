#pragma once
// The answers a question of the copy program may get, by its button set (the message-box flags'
// low four bits): OK 1; OK/Cancel 1, 2; Abort/Retry/Ignore 3, 4, 5; Yes/No/Cancel 6, 7, 2;
// Yes/No 6, 7; Retry/Cancel 4, 2.
#include "platform/errors/wintypes.h"

// The answer of a question closed without a choice (Esc, the close box): Cancel where the set
// has it, else No, Abort; OK for the box that has nothing else.
int SafeAnswer(UINT flags);
// `answer` when the button set has it, else the safe answer: a Yes/No box closed with the close
// box answers No, never Cancel, which the asking code would not take for No.
int AnswerOfSet(UINT flags, int answer);
