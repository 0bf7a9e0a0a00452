/*
 * Carries a restore from the command to its run in two trips to a worker. Prepare has the versions
 * selected on the first and leaves the result in prepared_. ConfirmSettings takes it from there,
 * puts the settings question and passes the answers to RunInto, whose worker does the restore and
 * stores the outcome under a mutex. Both workers share the PreparedRecovery, which decides the
 * index, media records, stop flag and older parts' scan they go by.
 */
#include "browser_ui/browser_recover_controller.h"

#include <algorithm>

#include "base/date_texts.h"
#include "base/path_strings.h"
#include "base/text_width.h"
#include "interop/window_messages.h"
#include "platform/afx/message_box_types.h"
#include "fileio/file_queries.h"
#include "settings/source_path_record.h"

namespace {
MyCString RecoverText(UINT id) {
  MyCString s;
  s.LoadString(id);
  return s;
}

// The source path (with its trailing backslash) whose tree holds `folder`; empty when none.
MyCString SourceRootOf(const IndexView& view, const MyCString& folder) {
  // Both sides end in a backslash, so C:\Data2 does not count as inside C:\Data. The longest match
  // wins: with the roots C:\Data and C:\Data\Work, the folder C:\Data\Work\X belongs to the
  // second.
  const std::string inside = GetWithTrailingBackslash(folder).str();
  std::string best;
  for (DirId root : view.Roots()) {
    const std::string path = GetWithTrailingBackslash(MyCString(view.Dir(root).Path)).str();
    if (inside.compare(0, path.size(), path) == 0 && path.size() > best.size()) best = path;
  }
  return MyCString(best);
}
}  // namespace

BrowserRecoverController::BrowserRecoverController(VersionIndex& index, BrowserState& state,
                                                   std::function<bool(int)> scanOlder, BrowserModel& model,
                                                   BrowserListsView& lists, BrowserHost& host, BrowserRecoverView& view)
    : index_(index),
      state_(state),
      scanOlder_(std::move(scanOlder)),
      model_(model),
      lists_(lists),
      host_(host),
      view_(view) {}

void BrowserRecoverController::Recover() {
  if (model_.Pending()) return RecoverBeforeVersions();
  if (lists_.FileRowCount() == 0) return view_.Refuse(2383);
  DayNumber date = kDay1980;
  // The refusals without a selected version go from the general to the particular: no source path
  // in the index, no version listed, none of the listed ones selected.
  if (!lists_.SelectedVersionDate(&date)) {
    if (index_.Read().Roots().empty()) return view_.Refuse(1101);
    if (lists_.VersionCount() == 0) return view_.Refuse(3937);
    return view_.Refuse(2216);
  }
  if (!model_.Filter.ShowPrimary && !model_.Filter.ShowExternal) return;
  // A Cancel left over from an earlier operation would otherwise end this restore at its first
  // check of the flag.
  state_.UserStop = false;
  RecoveryRequest request;
  MyCString dir(model_.CurrentDirPath());
  if (dir.Right(1) == "\\") dir = dir.Left(dir.GetLength() - 1);
  request.Folder = dir;
  request.Names = model_.ChosenNames();
  request.Date = date;
  request.ShowPrimary = model_.Filter.ShowPrimary;
  request.ShowExternal = model_.Filter.ShowExternal;
  request.DisplayFrom = model_.Filter.From;
  request.DisplayTo = model_.Filter.To;
  Prepare(request);
}

void BrowserRecoverController::RecoverBeforeVersions() {
  if (model_.CurrentDirPath().empty()) return view_.Refuse(2383);
  if (!model_.Filter.ShowPrimary && !model_.Filter.ShowExternal) return;
  RecoveryRequest request;
  MyCString dir(model_.CurrentDirPath());
  if (dir.Right(1) == "\\") dir = dir.Left(dir.GetLength() - 1);
  request.Folder = dir;
  // The list shows the folder's subfolders alone: rows chosen there are those subfolders, none
  // the whole folder with the files it does not show yet. The marks are no guide: they hold the
  // files the scan had read when the folder was opened.
  for (const FileRow& row : lists_.SelectedFileRows()) request.Names.push_back(row.Name);
  // No date is listed yet: the folder as the newest backup holds it.
  request.Date = state_.Today();
  request.ShowPrimary = model_.Filter.ShowPrimary;
  request.ShowExternal = model_.Filter.ShowExternal;
  request.DisplayFrom = model_.Filter.From;
  request.DisplayTo = model_.Filter.To;
  // UserStop is left alone here, because this restore runs beside the scan and goes by
  // RestoreStop; see StopOf.
  state_.RestoreStop = false;
  Prepare(request, std::make_shared<FolderIndex>(state_));
}

void BrowserRecoverController::RecoverCommand() {
  view_.CommandStarted();
  if (view_.DaysChangePending()) return;
  Recover();
}

void BrowserRecoverController::FileProperties() {
  if (model_.CurrentDirPath().empty()) {
    view_.Box("Please select the file you are interested in.", MB_OK | MB_ICONINFORMATION);
    return;
  }
  const std::string file = FirstChosenFile();
  if (!file.empty()) view_.ShowFileProperties(file);
}

std::string BrowserRecoverController::FirstChosenFile() const {
  auto view = index_.Read();
  const DirId dir = FindDirByPath(view, model_.CurrentDirPath());
  if (dir == kNoNode) return {};
  const std::vector<std::string> chosen = model_.ChosenNames();
  // Goes in the order of the index, not of the list's sorting. With no names chosen, the first
  // live file of the folder is taken.
  for (FileId f : view.Dir(dir).Files) {
    const std::string& name = view.File(f).Name;
    if (view.File(f).Live && (chosen.empty() || std::find(chosen.begin(), chosen.end(), name) != chosen.end()))
      return view.FullPath(f);
  }
  return {};
}

void BrowserRecoverController::RecoverVersionLater(const std::string& filePath, VersionHandle version) {
  // One version waits at a time: a second call before the timer fires replaces the first.
  forcedVersion_ = std::make_pair(filePath, version);
  view_.ArmForcedTimer();
}

// The version chosen in File Properties, alone, into the place the settings question gives.
bool BrowserRecoverController::RecoverForcedVersion() {
  if (!forcedVersion_) return false;
  const auto [path, handle] = *forcedVersion_;
  // Cleared before the checks below, so a further timer tick does not start the same restore
  // again. The result is TRUE from here on even if the version can no longer be resolved.
  forcedVersion_.reset();
  RecoveryRequest request;
  {
    auto view = index_.Read();
    const CIndexVersion* v = view.Resolve(handle);
    if (!v) return true;
    request.Date = v->BackupDate;
  }
  // C:\Data\a.txt becomes the folder C:\Data and the single name a.txt.
  const size_t slash = path.rfind('\\');
  if (slash == std::string::npos) return true;
  request.Folder = MyCString(path.substr(0, slash));
  request.Names = {path.substr(slash + 1)};
  request.ForcedVersion = handle;
  request.DisplayFrom = model_.Filter.From;
  request.DisplayTo = model_.Filter.To;
  state_.UserStop = false;
  Prepare(request);
  return true;
}

VersionIndex& BrowserRecoverController::IndexOf(const PreparedRecovery& prepared) {
  return prepared.Own ? prepared.Own->Index() : index_;
}

// The media records of the run, taken under the media lock.
MediaMap BrowserRecoverController::MediaOf(const PreparedRecovery& prepared) {
  BrowserState& state = prepared.Own ? prepared.Own->State() : state_;
  MediaMap media;
  std::lock_guard<std::mutex> lock(state.MediaMutex);
  // The map takes raw pointers and the lock covers the copying alone; the records stay owned by
  // the state. For an index of the restore's own, the shared PreparedRecovery keeps that state
  // alive during the work.
  for (auto& [number, record] : state.Media) media[number] = record.get();
  return media;
}

std::atomic<bool>* BrowserRecoverController::StopOf(const PreparedRecovery& prepared) {
  // Asks BesideScan and not Own: Prepare may drop Own and fall back to the browser's index, yet
  // Cancel must still reach this restore through the same flag.
  return prepared.BesideScan ? &state_.RestoreStop : &state_.UserStop;
}

// An index read for one folder holds every part already.
OlderPartScan BrowserRecoverController::ScanOlderOf(const PreparedRecovery& prepared) const {
  return prepared.Own ? OlderPartScan() : scanOlder_;
}

void BrowserRecoverController::Select(PreparedRecovery& prepared) {
  prepared.Selection = SelectRecoveryVersions(IndexOf(prepared), prepared.Request, MediaOf(prepared), StopOf(prepared),
                                              ScanOlderOf(prepared));
}

void BrowserRecoverController::Prepare(const RecoveryRequest& request, std::shared_ptr<FolderIndex> own) {
  auto prepared = std::make_shared<PreparedRecovery>();
  prepared->Request = request;
  // Has to come before the move in the next line, which leaves `own` null.
  prepared->BesideScan = own != nullptr;
  prepared->Own = std::move(own);
  prepared_ = prepared;
  view_.StartSelection([this, prepared] {
    // One name: that file or subfolder alone; more: the folder they lie in.
    const RecoveryRequest& r = prepared->Request;
    if (prepared->Own &&
        !prepared->Own->Read(r.Names.size() == 1 ? GetWithTrailingBackslash(r.Folder) + MyCString(r.Names[0]) : r.Folder)) {
      // A job of the folder keeps its database on a server, which the browser's scan fetches:
      // the restore goes by the browser's index once that scan has ended.
      prepared->Own.reset();
      // Each wait lasts at most about a second before the condition is looked at again. A stop
      // ends the waiting too; the selection is then still called, but ConfirmSettings drops the
      // restore.
      const auto ended = [this] { return !state_.InternalScanRunning || state_.RestoreStop; };
      while (!ended()) state_.WaitFor(1000, ended);
    }
    Select(*prepared);
  });
}

void BrowserRecoverController::FillQuestion(const PreparedRecovery& prepared, RecoverySettingsQuestion& question) {
  const RecoverySelection& selection = prepared.Selection;
  const RecoveryRequest& request = prepared.Request;
  const bool older = !selection.OlderOnlyFiles.empty(), newer = !selection.NewerOnlyFiles.empty();
  // 0: no list, 1: one list, 2: both the older and the newer files have one.
  question.ListMode = older && newer ? 2 : (older || newer ? 1 : 0);
  MyCString date = selection.DateText;
  ConvertIsoDateToDisplay(date);
  {
    auto view = IndexOf(prepared).Read();
    MyCString heading = RecoverText(1063);
    if (selection.SelectedFileCount == 1 && selection.LastSelectedFile != kNoNode) {
      std::string name = view.File(selection.LastSelectedFile).Name;
      if (name.empty()) name = FileRowName(view, selection.LastSelectedFile);
      MyCString with;
      // A name of 220 or more in width is left out, and the heading is then formatted with an
      // empty text in its place.
      if (GetTextWidth(MyCString(name)) < 220) with = MyCString(" >") + MyCString(name) + "<";
      heading.Format(RecoverText(2384).str().c_str(), with.str().c_str());
    }
    question.HeaderText = heading + date;
  }
  question.OriginalPath = request.Folder;
  const MyCString root = SourceRootOf(IndexOf(prepared).Read(), request.Folder);
  // The first job whose source path is that root is taken; with no root found the question keeps
  // no job.
  for (SourcePathRecord* job : host_.Jobs())
    if (job && !root.IsEmpty() && IsSamePath(GetWithTrailingBackslash(job->SourcePath), root)) {
      question.Job = job;
      break;
    }
  const MyCString notAvailable = RecoverText(selection.FullBackupMissing ? 1064 : 1065);
  if (question.ListMode == 2) {
    question.FirstListCaption = notAvailable;
    question.SecondListCaption = RecoverText(1066);
  } else if (question.ListMode == 1) {
    question.FirstListCaption = newer ? notAvailable : RecoverText(1066);
  }
  // These point into the prepared selection, so they must not be read once Select has replaced it
  // or the restore is gone.
  question.OlderOnly = &selection.OlderOnlyFiles;
  question.NewerOnly = &selection.NewerOnlyFiles;
  question.OtherDateChosen = selection.OtherDateChosen;
  question.Forced = request.ForcedVersion.has_value();
  question.OldestMedia = SavedOldestMedia;
  question.SelectedDayOnly = SavedSelectedDayOnly;
  question.AppendDate = SavedAppendDate;
}

void BrowserRecoverController::ConfirmSettings() {
  // Moving it out leaves prepared_ null: a second call finds nothing, and every early return below
  // gives the restore up.
  std::shared_ptr<PreparedRecovery> prepared = std::move(prepared_);
  if (!prepared || *StopOf(*prepared)) return;
  RecoverySelection& selection = prepared->Selection;
  RecoveryRequest& request = prepared->Request;
  const MyCString inconsistent = RecoverText(2738);
  if (selection.SelectedFileCount == 0) {
    view_.Box(selection.MediaInfoInconsistent ? inconsistent : RecoverText(1061), MB_OK | MB_ICONINFORMATION);
    return;
  }
  // With files to restore, inconsistent media information is a warning and the restore goes on;
  // with none, it replaced the usual message above.
  if (selection.MediaInfoInconsistent) view_.Box(inconsistent, MB_OK | MB_ICONEXCLAMATION);
  RecoverySettingsQuestion question;
  FillQuestion(*prepared, question);
  if (!view_.AskSettings(question)) return;
  // A forced version is that version: the copy choices neither apply nor change.
  if (!question.Forced) {
    SavedOldestMedia = question.OldestMedia;
    SavedSelectedDayOnly = question.SelectedDayOnly;
    request.OldestMedia = question.OldestMedia;
    request.SelectedDayOnly = question.SelectedDayOnly;
  }
  SavedAppendDate = question.AppendDate;
  request.Destination = question.Destination;
  request.AppendDate = question.AppendDate;
  request.OverwriteAll = question.OverwriteAll;
  request.OverwriteProtected = question.OverwriteProtected;
  request.RemoveWriteProtection = question.RemoveWriteProtection;
  // The options change which copies come back: the selection again, with them.
  if (request.OldestMedia || request.SelectedDayOnly) Select(*prepared);
  if (request.OverwriteAll && !ConfirmOverwriteWithoutQuestion(request.Destination)) return;
  RunInto(prepared);
}

bool BrowserRecoverController::ConfirmOverwriteWithoutQuestion(const MyCString& destination) {
  const MyCString dest = GetWithTrailingBackslash(destination);
  // A message the user has hidden counts as confirmed.
  if (!ExistsAnythingInDir(dest) || IsDialogHidden(13)) return true;
  return view_.Box(RecoverText(1067) + dest + RecoverText(1068), MB_OKCANCEL | MB_ICONEXCLAMATION, 13) == IDOK;
}

void BrowserRecoverController::RunInto(const std::shared_ptr<PreparedRecovery>& prepared) {
  // Replaces the previous restore's object, whose raw pointer that run's worker used, so the
  // earlier run must have ended by now.
  recoveryUi_ = view_.MakeRecoveryUi();
  RecoveryUi* ui = recoveryUi_.get();
  view_.StartRecoveryRun(static_cast<long long>(prepared->Selection.SelectionTotalBytes), [this, prepared, ui] {
    RecoveryEnvironment env(IndexOf(*prepared), *ui, MediaOf(*prepared));
    env.UserStop = StopOf(*prepared);
    env.ScanOlder = ScanOlderOf(*prepared);
    env.Progress = [this](uint64_t bytes) { view_.AddProgress(bytes); };
    const RecoveryOutcome outcome = RunRecovery(env, prepared->Request, prepared->Selection);
    // Locked just for the copy, so LastOutcome does not wait for a whole run; until then it
    // returns the previous outcome.
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    lastOutcome_ = outcome;
  });
}

RecoveryOutcome BrowserRecoverController::LastOutcome() const {
  std::lock_guard<std::mutex> lock(outcomeMutex_);
  return lastOutcome_;
}
