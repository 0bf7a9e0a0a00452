#pragma once
// The run's message list (the lines the run report writes into the copy log) as the pipeline
// appends to it.
#include <vector>

#include "base/mycstring.h"

// Appends `text`; with `withReply` a stored FTP server reply follows as an entry of its own
// ("--- Error message from FTP Server:" and the reply). The stored reply is cleared either way.
void AddFtpServerMessage(std::vector<MyCString>& list, const MyCString& text, bool withReply);

// "yyyy-mm-dd hh:mm:ss" of now.
MyCString NowText();
