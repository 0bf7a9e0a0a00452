#include "pipeline/run_messages.h"

#include "base/date_time.h"
#include "fileio/server_sessions.h"

void AddFtpServerMessage(std::vector<MyCString>& list, const MyCString& text, bool withReply) {
  list.push_back(text);
  const MyCString reply = GetStoredFtpServerReply();
  if (withReply && !reply.IsEmpty()) list.push_back("--- Error message from FTP Server:\r\n" + reply);
  ClearStoredFtpServerReply();
}

MyCString NowText() { return MyCString(GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S")); }
