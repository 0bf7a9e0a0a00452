/*
 * Appends the text before the thread's file error is taken, so a server reply directly follows its
 * message.
 */
#include "copyrun/run_message_list.h"

#include "fileio/file_system.h"

void AddFtpServerMessage(std::vector<MyCString>& list, const MyCString& text, bool withReply) {
  list.push_back(text);
  const MyCString reply = TakeFileError().serverReply;
  if (withReply && !reply.IsEmpty()) list.push_back("--- Error message from FTP Server:\r\n" + reply);
}
