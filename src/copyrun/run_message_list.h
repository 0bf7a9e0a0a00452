#pragma once
// The run's message list (the lines the run report writes into the copy log) as the run appends
// to it.
#include <vector>

#include "base/mycstring.h"

// Appends `text`; with `withReply` the reply a server gave to the thread's failure (see
// TakeFileError) follows as an entry of its own ("--- Error message from FTP Server:" and the
// reply). The reply is taken either way, so it goes with one message only.
void AddFtpServerMessage(std::vector<MyCString>& list, const MyCString& text, bool withReply);
