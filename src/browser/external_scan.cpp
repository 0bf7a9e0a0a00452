/*
 * Reads a backup medium into the version index and then settles whether it stays there.
 * StartExternalScan starts a thread on ScanExtern, which builds a medium record, loads the
 * database parts and control files found, has the scanner widen its window where needed, and
 * accepts, replaces or drops the medium. OnExternalScanFinished joins that thread, reports the
 * outcome and requests the database writes for a kept medium. The scan's own members carry no
 * lock, so they are read there only after the join. The record belongs to owned_ until files are
 * found, then to state_.Media; current_ merely points to it.
 */
#include "browser/external_scan.h"

#include <algorithm>

#include "settings/program_settings.h"
#include "base/char_tests.h"
#include "base/path_strings.h"
#include "browser/control_file_reader.h"
#include "browser/database_reader.h"
#include "browser/maintenance_passes.h"
#include "browser/media_list.h"
#include "browser/medium_discovery.h"
#include "browser/medium_label.h"
#include "browser/medium_versions.h"
#include "browser/presence_passes.h"
#include "catalog/database_names.h"
#include "fileio/crc_copy.h"
#include "fileio/file_queries.h"
#include "fileio/server_paths.h"
#include "fileio/file_system.h"
#include "fileio/temp_directory.h"
#include "fileio/text_files.h"
#include "fileio/tree_deletion.h"
#include "platform/volumes/volumes.h"
#include "settings/registry_access.h"
#include "zipfile/zip_archive_interface.h"

namespace {

// "ChronarkData-" + two digits + "-" + a quarter digit + ".dat", letter case aside.
bool IsDataBasePartName(const MyCString& name) {
  const std::string& s = name.str();
  const std::string prefix = kDataBaseFilePrefix;
  // The 8 characters are four for the tag, as in "23-4", and four for ".dat"; this exact length
  // also makes the indexing of `tag` below valid.
  if (s.size() != prefix.size() + 8) return false;
  if (MyCString(s.substr(0, prefix.size())).CompareNoCase(prefix.c_str()) != 0) return false;
  const std::string tag = s.substr(prefix.size(), 4);
  return IsDigit(tag[0]) && IsDigit(tag[1]) && tag[2] == '-' && tag[3] >= '1' && tag[3] <= '4' &&
         MyCString(s.substr(prefix.size() + 4)).CompareNoCase(kDataBaseFileExtension) == 0;
}

// Accepts "C:..." and "\\server..."; the length test comes first because both forms look at the
// second character.
bool IsRootedSourcePath(const MyCString& s) {
  return s.GetLength() >= 2 && (s[1] == ':' || (s[0] == '\\' && s[1] == '\\'));
}

// The folder of the candidate relative to the medium root, cut before its first date directory.
bool RelativeJobFolder(const MyCString& datPath, const MyCString& file, MyCString& rel, MyCString& dateDir) {
  const int slash = file.ReverseFind('\\');
  if (slash < 0 || file.GetLength() <= datPath.GetLength()) return false;
  std::string dir = file.Left(slash).str();
  // Skips the separator only if the root does not already end in one: "E:\" starts at 3,
  // "E:\Backup" at 10. A file lying directly in the root leaves a shorter `dir` and yields false.
  const size_t start = datPath.GetLength() + (datPath[datPath.GetLength() - 1] == '\\' ? 0 : 1);
  if (dir.size() < start) return false;
  dir = dir.substr(start);
  // This is the innermost folder, not necessarily the one at which the loop below stops: with a
  // date directory D, "Docs\D\sub" gives `rel` "Docs" but `dateDir` "sub".
  dateDir = MyCString(dir.substr(dir.rfind('\\') == std::string::npos ? 0 : dir.rfind('\\') + 1));
  std::string out;
  size_t pos = 0;
  while (pos <= dir.size()) {
    size_t end = dir.find('\\', pos);
    if (end == std::string::npos) end = dir.size();
    const std::string part = dir.substr(pos, end - pos);
    if (IsDateDirName(MyCString(part))) break;
    out += (out.empty() ? "" : "\\") + part;
    pos = end + 1;
  }
  // `rel` is filled even when the check fails, so callers must go by the return value.
  rel = MyCString(out);
  return IsSafeRelativePath(out, true);
}

}  // namespace

ExternalScan::ExternalScan(VersionIndex& index, BrowserState& state, BrowserUi& ui, DatabaseWriter& writer,
                           IndexScanner& scanner)
    : index_(index), state_(state), ui_(ui), writer_(writer), scanner_(scanner) {}

ExternalScan::~ExternalScan() {
  // The stop request comes before the join, otherwise destruction would last as long as the rest
  // of the scan.
  state_.RequestUserStop();
  Wait();
}

void ExternalScan::Wait() {
  // The mutex is held during the join, so the scan thread itself must not call Wait or take
  // threadMutex_.
  std::lock_guard<std::mutex> lock(threadMutex_);
  if (thread_.joinable()) thread_.join();
}

bool ExternalScan::StartExternalScan(const MyCString& path) {
  scanner_.StopBackgroundScan();
  if (state_.InternalScanRunning || state_.ExternalScanRunning) return false;
  // A finished scan leaves its thread joinable, and assigning a new std::thread over a joinable
  // one terminates the program.
  Wait();
  state_.UserStop = false;
  state_.OperationType = kOperationExternalScan;
  // The flags go up before the thread exists, so a second call is refused even if the thread has
  // not run yet.
  state_.OperationRunning = true;
  state_.ExternalScanRunning = true;
  ui_.EnableControls(false);
  std::lock_guard<std::mutex> lock(threadMutex_);
  thread_ = std::thread([this, path] { ScanExtern(path); });
  return true;
}

bool ExternalScan::ScanRootReachable() const { return ExistsOnDisk(scanPath_, TRUE) != FALSE; }

void ExternalScan::EmptyScanFolder() {
  if (scanFolder_.IsEmpty()) return;
  LoescheDirKomplettForce(GetWithoutTrailingBackslash(scanFolder_), nullptr, FALSE);
}

void ExternalScan::ScanExtern(const MyCString& path) {
  BeginMediumScan(path);
  if (knownIndex_ > 0 && !ui_.AskRescanKnownMedium(*current_)) {
    declined_ = true;
    // Nothing has been registered yet, so freeing the record is enough; current_ pointed at it and
    // has to go with it.
    owned_.reset();
    current_ = nullptr;
    FinishScanExtern();
    return;
  }
  // An empty range: the first part reported replaces both ends through min and max. If no file
  // reports one, 9999 and -1 let ScanMediumPeriod return at once.
  requestedFirst_ = 9999;
  requestedLast_ = -1;
  MediumFiles found = CollectMediumFiles(scanPath_, current_);
  filesFound_ = found.FilesFound;
  if (found.Files.empty()) {
    owned_.reset();
    current_ = nullptr;
    FinishScanExtern();
    return;
  }
  {
    // The index is taken before MediaMutex, as in DiscardMedium; keep this order wherever both are
    // held. current_ stays valid after the move because only the ownership changes.
    IndexEditor ed = index_.Edit();
    std::lock_guard<std::mutex> lock(state_.MediaMutex);
    state_.Media[current_->Index] = std::move(owned_);
    ed.RegisterMedium(current_);
  }
  ReadMediumFiles(found.Files, found.Latest);
  {
    const std::vector<VersionHandle>* list = index_.Read().WorkingVersions(current_->Index);
    versionsAdded_ = list ? static_cast<long long>(list->size()) : 0;
  }
  ScanMediumPeriod();
  // A known medium has already been confirmed for rereading and skips the duplicate search.
  // Otherwise ResolveDuplicateMedium decides, and may leave current_ null or pointing at another
  // medium.
  if (knownIndex_ >= 0)
    accepted_ = true;
  else
    ResolveDuplicateMedium();
  if (accepted_ && versionsAdded_ > 0 && current_) AddSampleDirs(found.Files);
  {
    IndexEditor ed = index_.Edit();
    for (SourcePathIndexRecord* node : touched_) ed.Presence().ApplyFullBackupDates(*node);
  }
  // The old record goes only after the new one was read to the end; after a stop or a lost medium
  // it stays.
  if (knownIndex_ > 0 && filesFound_ && !state_.UserStop && !lost_) ReplaceKnownMedium();
  {
    IndexEditor ed = index_.Edit();
    // Follows the replacement, so the versions removed there no longer count in the ranges and
    // dates.
    ed.Presence().RecomputeAllPresenceRanges();
    ed.Maintenance().ComputeIncrementalDates();
  }
  StringArray messages = state_.TakeScanMessages();
  state_.Host.WriteToCopyLog(messages);
  FinishScanExtern();
}

void ExternalScan::BeginMediumScan(const MyCString& path) {
  state_.ExternalScanRunning = true;
  // Stripping first and then restoring the backslash for drives gives one form for each root:
  // "E:\" stays "E:\", "E:\Backup\" becomes "E:\Backup".
  scanPath_ = GetWithoutTrailingBackslash(path);
  AppendBackslashToDrive(scanPath_);
  NamePathToFTPPath(scanPath_);
  current_ = nullptr;
  knownIndex_ = -1;
  filesRead_ = 0;
  versionsAdded_ = 0;
  accepted_ = filesFound_ = lost_ = declined_ = false;
  touched_.clear();
  lastSource_.Empty();
  owned_ = std::make_unique<ArchiveMediumRecord>();
  current_ = owned_.get();
  {
    std::lock_guard<std::mutex> lock(state_.MediaMutex);
    // One above the highest number, but at least 1: keys 1, 2, 5 give 6, and a highest key of -3
    // gives 1.
    current_->Index = state_.Media.empty() ? 1 : std::max(1, state_.Media.rbegin()->first + 1);
  }
  current_->DatPath = scanPath_;
  current_->StoredInDataBase = 0;
  current_->Time = MinimumTime;
  ReadMediumLabel(scanPath_, *current_);
  std::lock_guard<std::mutex> lock(state_.MediaMutex);
  // An ID of 0 never matches, nor does a record whose scan was incomplete. The new record is not
  // in Media yet, so it cannot match itself.
  for (auto& [n, m] : state_.Media)
    if (m->MediaID == current_->MediaID && m->MediaID != 0 && !m->ScanIncomplete && n > 0) {
      knownIndex_ = m->Index;
      break;
    }
}

void ExternalScan::ReadMediumFiles(const std::vector<MyCString>& files, DayNumber latest) {
  scanFolder_ = MakeOwnTempSubfolder(state_.Host.TempDirPath());
  size_t count = 0;
  for (const MyCString& file : files) {
    if (file.IsEmpty()) continue;
    // One unreadable file does not end the scan; only when the root has gone too is the medium
    // treated as lost.
    if (!ReadCandidate(file, latest, files.size(), count) && !ScanRootReachable()) {
      lost_ = true;
      state_.AddScanMessage(MyCString("Medium >") + scanPath_ + "< is no longer readable: the scan ends here");
    }
    if (fileHook_) fileHook_(static_cast<int>(count));
    if (state_.UserStop || lost_) break;
  }
  EmptyScanFolder();
  if (!scanFolder_.IsEmpty()) {
    LoescheDirKomplettForce(GetWithoutTrailingBackslash(scanFolder_), nullptr, TRUE);
    scanFolder_.Empty();
  }
}

void ExternalScan::ScanMediumPeriod() {
  if (requestedFirst_ >= state_.ScannedFirstPart && requestedLast_ <= state_.ScannedLastPart) return;
  // Requests the union, so the window never shrinks: scanned parts 10..20 and files touching 8..15
  // give 8..20.
  state_.RequestedFirstPart = std::min(requestedFirst_, state_.ScannedFirstPart.load());
  state_.RequestedLastPart = std::max(requestedLast_, state_.ScannedLastPart.load());
  scanner_.Scan(ScanRequest{.extend = true});
  // The internal scan ended its own framing; the external one still runs.
  state_.ExternalScanRunning = true;
  state_.OperationRunning = true;
}

// Returns the path of the extracted file, or an empty string if nothing usable came out; `ctl` is
// set only on success. A database part takes precedence over the control file.
MyCString ExternalScan::ExtractFromZip(const MyCString& zipPath, bool& ctl) {
  EmptyScanFolder();
  CZipArchiveInterface zip(scanFolder_);
  MyCString copy;
  if (zip.OpenReadOnly(zipPath) != 0) {
    // If the archive does not open in place, a copy in the scan folder is tried. The name is set
    // before copying, so a partial copy is deleted as well.
    copy = scanFolder_ + zipPath.Mid(zipPath.ReverseFind('\\') + 1);
    if (!CopyFileSimple(zipPath, copy) || zip.OpenReadOnly(copy) != 0) {
      if (!copy.IsEmpty()) DeleteFile_(copy, 100);
      return MyCString();
    }
  }
  StringArray names;
  zip.ListZipFileNames(names, MyCString());
  // Only entries named exactly like a database part or the control file, without any folder.
  MyCString newest;
  bool haveControl = false;
  for (int i = 0; i < names.GetCount(); ++i) {
    const MyCString name = names.GetAt(i);
    if (name.Find('\\') >= 0 || name.Find('/') >= 0) continue;
    if (IsDataBasePartName(name)) {
      // A part counts only if its extraction succeeded. Name order decides which is newest: "23-4"
      // sorts before "24-1".
      if (zip.ExtractFile(name, scanFolder_ + name) && (newest.IsEmpty() || name.CompareNoCase(newest) > 0)) newest = name;
    } else if (name.CompareNoCase(kControlFileName) == 0) {
      haveControl = true;
    }
  }
  MyCString result;
  if (!newest.IsEmpty()) {
    result = scanFolder_ + newest;
    ctl = false;
  } else if (haveControl && zip.ExtractFile(kControlFileName, scanFolder_ + kControlFileName)) {
    result = scanFolder_ + kControlFileName;
    ctl = true;
  }
  zip.Close();
  if (!copy.IsEmpty()) DeleteFile_(copy, 100);
  return result;
}

// Loads one file into the index under the node of its source path. False means the file could not
// be reached or opened, which makes ReadMediumFiles test the root; files skipped for their content
// or folder return true and do not raise `count`.
bool ExternalScan::ReadCandidate(const MyCString& path, DayNumber newest, size_t n, size_t& count) {
  const bool zipped = EndsWithNoCase(path, MyCString(".ZIP")) != FALSE;
  bool ctl = EndsWithNoCase(path, MyCString(kControlFileName)) || EndsWithNoCase(path, MyCString(kAutoBackupFileName));
  MyCString rel, dateDir;
  if (!RelativeJobFolder(current_->DatPath, path, rel, dateDir)) {
    state_.AddScanMessage(MyCString("Folder of >") + path + "< is no usable path on the medium: skipped");
    return true;
  }
  MyCString file = path;
  if (zipped) {
    if (scanFolder_.IsEmpty()) {
      state_.AddScanMessage(MyCString("(2) TempDirPath not available"));
      return true;
    }
    file = ExtractFromZip(path, ctl);
    // An archive that is still there but holds nothing usable is skipped; only a vanished one
    // counts as a read failure.
    if (file.IsEmpty()) return ExistsOnDisk(path, FALSE) != FALSE;
  }
  CInFile in;
  if (!in.Init(file)) return false;
  MyCString source = ctl ? GetControlFileSourcePath(in) : GetDataBaseSourcePath(in);
  if (!IsRootedSourcePath(source)) {
    in.Close();
    return true;
  }
  WriteProgramSetting(&ProgramSettings::externMediaPath, scanPath_, TRUE);
  uint16_t ref = 0;
  SourcePathIndexRecord* node = nullptr;
  {
    IndexEditor ed = index_.Edit();
    // Node numbers start at 1. A node that already lists this source path is reused, so the
    // medium's versions join it; otherwise a new external node is made.
    for (size_t i = 1; i <= ed.DataBaseNodeCount() && !node; ++i) {
      SourcePathIndexRecord* candidate = ed.DataBaseNode(static_cast<uint16_t>(i));
      if (candidate->SourcePaths.Find(source)) {
        node = candidate;
        ref = static_cast<uint16_t>(i);
      }
    }
    if (!node) {
      auto made = std::make_unique<SourcePathIndexRecord>();
      made->DataBaseDir = rel;
      made->IsExternal = 1;
      made->SourcePaths.AddTail(source);
      node = made.get();
      ref = ed.AddDataBaseNode(std::move(made));
    }
    if (std::find(touched_.begin(), touched_.end(), node) == touched_.end()) touched_.push_back(node);
    SetMediaPath(*node, current_->Index, rel);
  }
  lastSource_ = source;
  const DayNumber date = ParseIsoDay(dateDir.str().c_str());
  ++count;
  // The third loaded file of 12 gives 0.25. Skipped files do not raise `count`, so the last value
  // may stay below 1.
  state_.ProgressCeiling = static_cast<double>(count) / static_cast<double>(std::max<size_t>(n, 1));
  ReaderContext ctx;
  ctx.Node = ref;
  ctx.Medium = current_;
  ctx.UserStop = &state_.UserStop;
  StringArray errors;
  ctx.Messages = &errors;
  // Reading the source path has moved the position, and the loaders need the file from its start.
  in.SeekToBegin();
  if (ctl) {
    ControlFileArgs args;
    args.SourcePath = GetWithoutTrailingBackslash(source);
    args.DateDirPath = path.Left(path.ReverseFind('\\'));
    args.Date = date;
    args.Zipped = zipped;
    args.Oldest = date;
    args.Newest = std::max(newest, date);
    LoadControlFile(index_, in, ctx, args);
  } else {
    LoadDataBase(index_, in, ctx, dateDir, false);
  }
  in.Close();
  for (int i = 0; i < errors.GetCount(); ++i) state_.AddScanLine(errors.GetAt(i));
  if (ctx.SkippedLines > 0) state_.AddScanMessage(MyCString("Damaged lines left out in >") + path + "<");
  requestedFirst_ = std::min(requestedFirst_, ctx.RequestedFirstPart);
  requestedLast_ = std::max(requestedLast_, ctx.RequestedLastPart);
  ++filesRead_;
  state_.ProgressShown = state_.ProgressCeiling.load();
  state_.ProgressCeiling = 1.01;
  if (date >= 0 && current_->Time != MinimumTime && TimeValue(DateFromDay(date)) < current_->Time)
    current_->Time = TimeValue(DateFromDay(date));
  // OnExternalScanFinished requests writes for the nodes in this list; AddUnique keeps a node
  // single though several files may belong to it.
  if (!state_.UserStop) current_->MediumNodes.AddUnique(node);
  return true;
}

void ExternalScan::ResolveDuplicateMedium() {
  accepted_ = false;
  if (versionsAdded_ == 0) return;
  // The numbers are copied and MediaMutex released before the index is edited, which avoids taking
  // the two in reverse order.
  std::vector<int> media;
  {
    std::lock_guard<std::mutex> lock(state_.MediaMutex);
    for (auto& [n, m] : state_.Media) media.push_back(n);
  }
  TwinSearch twin;
  {
    IndexEditor ed = index_.Edit();
    twin = FindTwinMedium(ed, current_->Index, media);
  }
  if (twin.NewContent) {
    accepted_ = true;
    return;
  }
  if (twin.Twin < 0 && ui_.AskStoreDuplicateMedium(LoadStr(2382))) accepted_ = true;
  if (accepted_) return;
  // This destroys the record current_ points to, so current_ is reassigned at once: to the twin,
  // or to null if there is none.
  DiscardMedium(current_);
  current_ = twin.Twin > 0 ? state_.FindMedium(twin.Twin) : nullptr;
}

// Removes the medium's versions and paths from the index first and erases the record last, since
// its Index is needed throughout. Media owns the record, so every pointer to it dangles
// afterwards.
void ExternalScan::DiscardMedium(ArchiveMediumRecord* medium) {
  IndexEditor ed = index_.Edit();
  for (DirId root : std::vector<DirId>(ed.Roots())) ed.Media().RemoveMediumVersions(root, medium->Index, nullptr);
  for (size_t i = 1; i <= ed.DataBaseNodeCount(); ++i) RemoveMediaPath(*ed.DataBaseNode(static_cast<uint16_t>(i)), medium->Index);
  ed.Media().RebuildExternalDates();
  ed.UnregisterMedium(medium->Index);
  std::lock_guard<std::mutex> lock(state_.MediaMutex);
  state_.Media.erase(medium->Index);
}

void ExternalScan::ReplaceKnownMedium() {
  ArchiveMediumRecord* old = state_.FindMedium(knownIndex_);
  if (old) DiscardMedium(old);
}

void ExternalScan::AddSampleDirs(const std::vector<MyCString>& files) {
  const size_t n = files.size();
  // A bare drive keeps its backslash ("E:\\"): the folders below it start right after it.
  const int cut = GetWithTrailingBackslash(current_->DatPath).GetLength();
  for (size_t i = 0; i < 10; ++i) {
    // Picks ten evenly spread files: 25 files give 0, 2, 5, 7, 10, 12, 15, 17, 20, 22. Fewer than
    // ten repeat some. The list must not be empty, which ScanExtern ensures.
    const MyCString& p = files[n * i / 10];
    const int slash = p.ReverseFind('\\');
    // For "E:\Jobs\x.dat" `cut` is 3 and `slash` 7, giving "Jobs". A file directly in the root has
    // its slash before `cut` and is left out, as the length would be negative.
    if (slash >= 0 && p.GetLength() > current_->DatPath.GetLength() && slash >= cut)
      current_->SampleDirs.AddTail(p.Mid(cut, slash - cut));
  }
}

// Each way out of ScanExtern ends here; the running flags drop before Wake, so whoever is woken
// finds the scan ended.
void ExternalScan::FinishScanExtern() {
  state_.ExternalScanRunning = false;
  state_.OperationRunning = false;
  EndThreadSessions();
  state_.Wake();
}

void ExternalScan::OnExternalScanFinished() {
  Wait();
  state_.OperationType = kOperationNone;
  scanner_.IndexChanged = accepted_;
  if (accepted_) ui_.RefreshLists();
  ui_.EnableControls(true);
  if (declined_) return;  // the user kept the medium read before: nothing to tell
  bool keep = false;
  const bool stopped = state_.UserStop || lost_;
  if (stopped) {
    ui_.ShowMessage(LoadStr(versionsAdded_ >= 1 ? 4630 : 1054), BrowserUi::kInformation);
    // The mark keeps BeginMediumScan from taking this record for a known medium later. `keep`
    // stays false, so nothing is stored or written.
    if (current_) current_->ScanIncomplete = 1;
  } else if (!filesFound_ || versionsAdded_ == 0) {
    if (!(filesFound_ && knownIndex_ >= 0)) ui_.ShowMessage(LoadStr(filesFound_ ? 1056 : 1055), BrowserUi::kInformation);
    if (current_ && state_.FindMedium(current_->Index) == current_) DiscardMedium(current_);
    current_ = nullptr;
  } else if (!current_) {
    return;
  } else if (knownIndex_ < 0) {
    ui_.Beep();
    const MediumChoice choice = ui_.ConfirmScannedMedium(*current_, accepted_ ? 0 : 1, filesRead_, !accepted_);
    // Cancel discards only an accepted medium. Without acceptance current_ is the twin that was
    // there before, and it must stay.
    if (choice == MediumChoice::Cancel && accepted_) {
      DiscardMedium(current_);
      current_ = nullptr;
    }
    keep = choice == MediumChoice::Yes;
  } else {
    keep = true;
  }
  if (current_ && keep) {
    current_->StoredInDataBase = 1;
    WriteMediaListToRegistry(state_);
    for (int i = 0; i < current_->MediumNodes.GetCount(); ++i)
      writer_.RequestDatabaseWrite(static_cast<SourcePathIndexRecord*>(current_->MediumNodes.GetAt(i)), current_->FirstPart,
                                   current_->LastPart);
  }
  index_.Edit().ClearMediaWorkingVersions();
}
