/*
 * Turns a help context number into a page file and opens it. The number is looked up in the topic
 * table, the page name is resolved inside the help folder, and the resulting path goes to the
 * opener that was set or else to the desktop. Folder and opener are shared by the whole process,
 * so setting them affects each later help call.
 */
#include "toolkit/help_topics.h"

#include <QCoreApplication>
#include <QTimer>

#include "base/numbers.h"
#include "fileio/system_files.h"
#include "platform/process/process.h"
#include "platform/ui/help_viewer.h"

namespace {

struct TopicEntry {
  const char* number;
  const char* page;
};

const TopicEntry kTopics[] = {
#include "toolkit/help_topic_table.inc"
};

// A static inside the function is built on first use, so the setting does not depend on the
// initialisation order of other globals.
std::string& FolderSetting() {
  static std::string folder;
  return folder;
}

HelpOpener& OpenerSetting() {
  static HelpOpener opener;
  return opener;
}

constexpr int kOpenerPollMs = 100;

// The desktop's opener (xdg-open) shows the page; where there is none, or it ends with a failure
// (no program for web pages), the program's own help window does.
BOOL OpenWithDesktop(const std::string& path) {
  const std::string opener = platform::FindExecutable(platform::UrlOpener());
  pid_t pid = -1;
  if (opener.empty() || !platform::StartDetachedProgram(opener, {path}, &pid)) return platform::ui::ShowHelpPage(path);
  // The timer polls the child so that the user interface never waits for it. The application owns
  // the timer in case the child outlives it.
  auto* watch = new QTimer(QCoreApplication::instance());
  QObject::connect(watch, &QTimer::timeout, watch, [watch, pid, path] {
    int code = 0;
    if (!platform::PollChild(pid, &code)) return;
    // Deletion is deferred because this code runs inside the timer's own signal.
    watch->deleteLater();
    if (code != 0) platform::ui::ShowHelpPage(path);
  });
  watch->start(kOpenerPollMs);
  // TRUE means only that the opener was started; its failure shows up later in the timer.
  return TRUE;
}

// The page file when it is a regular file inside the help folder (no way out by "..").
std::string PageInsideFolder(const MyCString& page) { return RegularFileInside(HelpFolder(), page.str()); }

}  // namespace

MyCString GetHelpTopicPage(int context) {
  for (const TopicEntry& entry : kTopics) {
    // An empty number ends the table. When a number occurs twice, the first row wins.
    if (!*entry.number) break;
    if (ParseInt(entry.number) == context) return MyCString(entry.page);
  }
  return MyCString();
}

std::vector<int> HelpTopicContexts() {
  std::vector<int> contexts;
  for (const TopicEntry& entry : kTopics) {
    if (!*entry.number) break;
    contexts.push_back(ParseInt(entry.number));
  }
  return contexts;
}

MyCString HelpPageForContext(int context) {
  MyCString page = GetHelpTopicPage(context);
  if (page.IsEmpty()) page = GetHelpTopicPage(kDefaultHelpContext);
  if (page.IsEmpty()) page = kLastResortHelpPage;
  return page;
}

// From 668, pushing 100 and then 200 with `remember` leaves the stack at 668, 100 and the first
// number at 668. Two pops bring 668 back and reset the first number to -1, so each push needs its
// pop.
void HelpContexts::PushHelpContext(int context, BOOL remember) {
  HelpStack.push_back(HelpDialogId);
  if (remember && HelpFirstDialogId < 0) HelpFirstDialogId = HelpDialogId;
  HelpDialogId = context;
}

void HelpContexts::PopHelpContext() {
  if (HelpStack.empty()) return;
  HelpDialogId = HelpStack.back();
  HelpStack.pop_back();
  if (HelpDialogId == HelpFirstDialogId) HelpFirstDialogId = -1;
}

HelpContexts& AppHelpContexts() {
  static HelpContexts contexts;
  return contexts;
}

std::string HelpFolder() {
  if (!FolderSetting().empty()) return FolderSetting();
  return platform::ProgramFolder() + "/help/";
}

void SetHelpFolder(const std::string& folder) { FolderSetting() = folder; }

void SetHelpOpener(HelpOpener opener) { OpenerSetting() = std::move(opener); }

std::string HelpFileForContext(int context) {
  std::string file = PageInsideFolder(HelpPageForContext(context));
  // This covers a page that the table names but the folder lacks; a number without a table row has
  // already fallen back.
  if (file.empty()) file = PageInsideFolder(HelpPageForContext(kDefaultHelpContext));
  return file;
}

BOOL ShowHelp(const HelpContexts& contexts) {
  if (contexts.HelpSuppressed) return FALSE;
  const std::string file = HelpFileForContext(contexts.HelpDialogId);
  if (file.empty()) return FALSE;
  const HelpOpener& opener = OpenerSetting();
  return opener ? opener(file) : OpenWithDesktop(file);
}
