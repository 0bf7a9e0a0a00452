#include "pipeline/run_messages.h"

#include "base/date_time.h"
#include "fileio/file_system.h"

void AddFtpServerMessage(std::vector<MyCString>& list, const MyCString& text, bool withReply) {
  list.push_back(text);
  const MyCString reply = TakeServerReply();
  if (withReply && !reply.IsEmpty()) list.push_back("--- Error message from FTP Server:\r\n" + reply);
}

MyCString NowText() { return MyCString(GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S")); }
