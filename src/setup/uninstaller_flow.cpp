/*
 * Moves step_ through the course of a repair or a removal and hands the effects outside to
 * perform_. Each answer method first checks that its own step is current and otherwise returns
 * without a change, so a repeated or late call does nothing. A repair goes from the medium to a
 * search that fills found_, then to a start, the list or the no-setup question; a removal goes
 * through confirmation and feedback.
 */
#include "setup/uninstaller_flow.h"

#include "base/numbers.h"
#include "fileio/drive_queries.h"
#include "platform/volumes/volumes.h"
#include "setup/uninstaller.h"

namespace setup {

UninstallerFlow::UninstallerFlow(Performer perform, std::function<DWORD()> usageProfile)
    : perform_(std::move(perform)), usageProfile_(std::move(usageProfile)) {}

void UninstallerFlow::Choose(int choice) {
  if (step_ != UninstallStep::kChoice) return;
  step_ = choice == 1 ? UninstallStep::kConfirmRemoval : UninstallStep::kMedium;
}

void UninstallerFlow::Start(const MyCString& setupPath) {
  perform_({UninstallAction::Kind::kStartSetup, setupPath});
  step_ = UninstallStep::kDone;
}

void UninstallerFlow::ChooseMedium(int medium, const MyCString& drive, const MyCString& path) {
  if (step_ != UninstallStep::kMedium) return;
  found_.clear();
  if (medium == 0) {
    perform_({UninstallAction::Kind::kOpenPage, MyCString(kMakerSite) + "Download.html"});
    step_ = UninstallStep::kDone;
    return;
  }
  if (medium == 1) {
    SearchSetupFiles(drive, found_, 1);
  } else {
    // A setup program itself, else a folder searched like a medium.
    MyCString candidate = path;
    if (IsSetupFile(candidate)) {
      found_.push_back(candidate);
    } else if (!path.IsEmpty()) {
      // An empty path is not searched, since the added backslash would turn it into "\". "D:\sets"
      // is searched as "D:\sets\".
      SearchSetupFiles(path.Right(1) == "\\" ? path : path + "\\", found_, 1);
    }
  }
  // A single hit starts at once, without showing the list.
  if (found_.size() == 1) {
    Start(found_.front());
  } else {
    step_ = found_.empty() ? UninstallStep::kNoSetup : UninstallStep::kSetupList;
  }
}

void UninstallerFlow::ChooseSetup(int index) {
  if (step_ != UninstallStep::kSetupList || index < 0 || index >= static_cast<int>(found_.size())) return;
  Start(found_[static_cast<size_t>(index)]);
}

void UninstallerFlow::AnswerNoSetup(bool again) {
  if (step_ != UninstallStep::kNoSetup) return;
  step_ = again ? UninstallStep::kMedium : UninstallStep::kDone;
}

void UninstallerFlow::ConfirmRemoval(bool yes) {
  if (step_ != UninstallStep::kConfirmRemoval) return;
  step_ = yes ? UninstallStep::kFeedback : UninstallStep::kDone;
}

void UninstallerFlow::AnswerFeedback(bool give) {
  if (step_ != UninstallStep::kFeedback) return;
  perform_({UninstallAction::Kind::kStartRemoval, UninstallScriptPath()});
  // The profile number is asked for only on Yes; without a callback it is 0.
  if (give)
    perform_({UninstallAction::Kind::kOpenPage,
              MyCString(kMakerSite) + "deinstall/index.php?p=" + UIntToString(usageProfile_ ? usageProfile_() : 0)});
  step_ = UninstallStep::kDone;
}

std::vector<MyCString> SetupMediumDrives() {
  std::vector<MyCString> drives;
  const DWORD mask = GetLogicalDrives();
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    // Bit 0 of the mask is drive A, so 'E' tests bit 4.
    if (!(mask & (1u << (letter - 'A')))) continue;
    const MyCString root = MyCString(letter, 1) + ":\\";
    if (IsRemovableDrive(root) || IsCdRomPath(root)) drives.push_back(root);
  }
  return drives;
}

}  // namespace setup
