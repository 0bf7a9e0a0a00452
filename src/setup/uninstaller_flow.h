#pragma once
// The uninstaller's course as the user goes through its dialog: the choice between repair and
// removal, where a repair comes from, the list of setups found, message 2018, the confirmation
// and the feedback question of a removal. The flow only decides; what it starts (a setup program,
// the installed removal script, a page in the browser) goes to the performer in order, so a
// window, the terminal and the tests share one course.
#include <functional>
#include <string>
#include <vector>

#include "base/mycstring.h"

namespace setup {

enum class UninstallStep {
  kChoice,          // repair / update or uninstall
  kMedium,          // internet, CD or DVD, or a file
  kSetupList,       // several setups found: the user picks one
  kNoSetup,         // message 2018: OK tries again, Cancel gives up
  kConfirmRemoval,  // "remove Chronoarchive?" Yes / No
  kFeedback,        // string 2006: give the reasons (Yes) or not
  kDone,
};

struct UninstallAction {
  enum class Kind { kStartSetup, kStartRemoval, kOpenPage };
  Kind kind;
  MyCString target;  // the program started or the address opened
};

// The maker's pages.
inline constexpr const char* kMakerSite = "https://www.talvo.example/";

class UninstallerFlow {
 public:
  using Performer = std::function<void(const UninstallAction&)>;
  // `usageProfile` gives the feedback page's number when it is opened.
  UninstallerFlow(Performer perform, std::function<DWORD()> usageProfile);

  UninstallStep Step() const { return step_; }
  const std::vector<MyCString>& Found() const { return found_; }

  // kChoice: 0 repair or update, 1 uninstall.
  void Choose(int choice);
  // kMedium: 0 internet, 1 the CD or DVD in `drive` ("E:\"), 2 the file or folder `path`.
  void ChooseMedium(int medium, const MyCString& drive, const MyCString& path);
  // kSetupList: the entry picked.
  void ChooseSetup(int index);
  // kNoSetup: OK (TRUE) back to the medium, Cancel ends.
  void AnswerNoSetup(bool again);
  // kConfirmRemoval.
  void ConfirmRemoval(bool yes);
  // kFeedback: the removal script starts either way; Yes also opens the feedback page.
  void AnswerFeedback(bool give);
  // Cancel or the close box in any step.
  void Cancel() { step_ = UninstallStep::kDone; }

 private:
  void Start(const MyCString& setupPath);

  Performer perform_;
  std::function<DWORD()> usageProfile_;
  UninstallStep step_ = UninstallStep::kChoice;
  std::vector<MyCString> found_;
};

// The drives a setup may come from: removable and optical drives from C on, as "E:\".
std::vector<MyCString> SetupMediumDrives();

}  // namespace setup
