#pragma once
// Help: every window the user can ask for help in has a help context number (as a rule its
// template number). The program keeps the current number and a stack of the numbers under it:
// a dialog pushes its own and pops it when it closes. The help call turns the current number
// into a page of the help folder by the topic table and opens it in the desktop's browser
// (xdg-open with the file as its one argument, never through a shell), or in the program's own
// help window where the desktop has no opener or its opener fails. A number without a page
// takes the page of the default context 3841; only files inside the help folder are opened.
#include <functional>
#include <string>
#include <vector>

#include "base/mycstring.h"

inline constexpr int kDefaultHelpContext = 3841;
inline constexpr int kStartPageHelpContext = 668;
inline constexpr const char* kLastResortHelpPage = "help5z1z.htm";

// The page of a context number; empty when the table lacks it.
MyCString GetHelpTopicPage(int context);
// Every context number of the topic table, in table order.
std::vector<int> HelpTopicContexts();
// The page the help call opens: the number's, else the default context's, else the last resort.
MyCString HelpPageForContext(int context);

class HelpContexts {
 public:
  int HelpDialogId = kStartPageHelpContext;
  int HelpFirstDialogId = -1;
  BOOL HelpSuppressed = FALSE;
  std::vector<int> HelpStack;

  // The current number goes on the stack; `remember` notes it as the first when none is noted.
  void PushHelpContext(int context, BOOL remember);
  // The number under the current one comes back (nothing on an empty stack).
  void PopHelpContext();
};

// The program's help contexts (the application object's).
HelpContexts& AppHelpContexts();

// The folder of the help pages: <program folder>/help/ unless set (installation, tests).
std::string HelpFolder();
void SetHelpFolder(const std::string& folder);
// What opens a page file; by default the desktop's opener, else the program's help window.
using HelpOpener = std::function<BOOL(const std::string& path)>;
void SetHelpOpener(HelpOpener opener);  // null restores the default
// The file the help call opens for a context: the page inside the help folder, else the default
// context's page; "" when neither exists there.
std::string HelpFileForContext(int context);
// The help call: opens the page of the current context unless suppressed; FALSE when nothing
// could be opened.
BOOL ShowHelp(const HelpContexts& contexts);
