/*
 * Answers each question of a recovery at once with a refusal, and logs it through Note, whose
 * mutex lets Log be called from another thread during the run.
 */
#include "recovery/recovery_ui.h"

RecoveryUi::OverwriteAnswer HeadlessRecoveryUi::AskOverwrite(const MyCString& target, bool writeProtected) {
  Note(std::string(writeProtected ? "protected " : "exists ") + target.str());
  return kNo;
}

RecoveryUi::MediumAnswer HeadlessRecoveryUi::RequestMedium(ArchiveMediumRecord& medium, bool, char) {
  Note("medium " + std::to_string(medium.Index));
  return kMediumCancel;
}

// Logs only how many media are missing; the chosen path is left as it was.
bool HeadlessRecoveryUi::ChooseMediaPath(const std::vector<MyCString>& rows, int, char, const MyCString&,
                                         MyCString&) {
  Note("media list " + std::to_string(rows.size()));
  return false;
}

MyCString HeadlessRecoveryUi::AskZipPassword(const MyCString& archive) {
  Note("password " + archive.str());
  return MyCString();
}

void HeadlessRecoveryUi::ShowMessage(const MyCString& text, bool error) {
  Note(std::string(error ? "error " : "message ") + text.str());
}

// Returns a copy, so the caller can read it while further lines are added.
std::vector<std::string> HeadlessRecoveryUi::Log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

void HeadlessRecoveryUi::Note(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.push_back(line);
}
