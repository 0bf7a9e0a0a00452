#pragma once
// Questions of the copy run to the user, asked through the display program: the question
// goes into IText ("<flags> <text>", the flags of a message box), the display program writes
// its answer into IResponse and empties IText. While the question is open the supervisor's
// tick stands still and the semaphore is kept alive; the wait ends after QuestionTimeout
// seconds of Settings (default 3600) with a copy-log line and the default answer. Without a
// display program (or a question the user switched off) the default answer comes at once.
#include "base/mycstring.h"

class CopyApplication;

// The answer given without the user: OK 1; OK/Cancel 2 with a default-button bit, else 1;
// Yes/No 7 with a default-button bit, else 6; any other button set 2.
int DefaultAnswer(UINT flags);

// Called on the worker thread; `helpTopic` and `hideNumber` 0 when none. `answeredByUser` (may
// be null) tells whether a person gave the answer, or it is the default of no answer.
int AskDisplayQuestion(CopyApplication& app, const MyCString& text, UINT flags, int helpTopic, int hideNumber,
                       bool* answeredByUser = nullptr);

constexpr int kDefaultQuestionTimeoutSeconds = 3600;
