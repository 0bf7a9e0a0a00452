#include "recovery/recovery_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>

#include "base/error_texts.h"
#include "base/path_strings.h"
#include "base/waits.h"
#include "browser/storage_paths.h"
#include "fileio/crc_copy.h"
#include "fileio/directories.h"
#include "fileio/drive_queries.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/log_files.h"
#include "fileio/program_paths.h"
#include "fileio/screen_paths.h"
#include "fileio/system_paths.h"
#include "fileio/temp_directory.h"
#include "fileio/trace.h"
#include "platform/errors/errors.h"
#include "platform/files/guarded_folders.h"
#include "platform/volumes/volumes.h"
#include "recovery/archive_reader.h"
#include "fileio/destination_folder.h"
#include "fileio/source_file_reader.h"
#include "recovery/local_copies.h"
#include "recovery/medium_identification.h"
#include "recovery/recovery_report.h"
#include "recovery/recovery_target.h"
#include "settings/app_context.h"
#include "settings/registry_access.h"

bool IsFileDataError(uint32_t code) {
  switch (code) {
    case 23: case 32: case 33: case 46: case 82: case 206: case 267: case 275:
    case ERROR_CANT_ACCESS_FILE:  // a stored link: no other version stands in for it
      return true;
    default:
      return false;
  }
}

namespace {

constexpr size_t kBufferSize = 1000000;
constexpr int kSecondExtractionWaitMs = 100;
constexpr uint64_t kMostReportRoom = 256ull << 20;
// The copy workers' share: copies handed out at most, and at most this many in one run.
constexpr size_t kMostCopiesOut = 1024;
constexpr size_t kCopiesPerRun = 64;

std::string FormatMinute(MinuteNumber m) {
  const CivilDate d = CivilFromDays(DayOfMinute(m));
  char text[32];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, (m % 1440) / 60, m % 60);
  return text;
}

// A removable, CD, network or FTP location: its archives are read from a local copy.
bool IsRemoteLocation(const MyCString& path) {
  if (FileSystemFor(path).IsRemote() || path.Left(2) == "\\\\") return true;
  const UINT type = GetDriveTypeA(path.Left(3).str().c_str());
  return type == DRIVE_REMOVABLE || type == DRIVE_CDROM || type == DRIVE_REMOTE;
}

// The ZIP part the entries of one group come from, opened once.
struct OpenArchive {
  MyCString Path;
  MyCString LocalCopy;  // a temporary copy, deleted at the end
  ArchiveReader Reader;
  int OpenError = 0;
  size_t NextPassword = 0;
};

class RecoveryRun {
 public:
  RecoveryRun(RecoveryEnvironment& env, const RecoveryRequest& request, RecoverySelection& selection)
      : env_(env), request_(request), sel_(selection), settings_(ReportSettings::Load()) {
    primary_.Index = 0;
    passwords_ = request_.ZipPasswords;
  }

  RecoveryOutcome Run() {
    out_.Selected = sel_.SelectedFileCount;
    out_.NotRestored = static_cast<int>(sel_.OlderOnlyFiles.size() + sel_.NewerOnlyFiles.size());
    reportPath_ = env_.ReportPath.IsEmpty() ? GetRecoveryLogPath() : env_.ReportPath;
    folder_ = GetWithoutTrailingBackslash(request_.Folder).str();
    destination_ = GetWithoutTrailingBackslash(request_.Destination);
    if (settings_.Enabled) OpenReport();
    trimReport_ = !FileSystemFor(reportPath_).IsRemote();
    if (settings_.Enabled) report_ = FormatReportHeader(Header());
    // Room for the kept tail at once: a growing report would double its memory on every step.
    if (settings_.Enabled && trimReport_ && 2 * KeptReportBytes() <= kMostReportRoom)
      report_.reserve(2 * KeptReportBytes());
    if (!OpenDestination()) return out_;
    buffer_.resize(kBufferSize);
    view_.emplace(env_.Index.Read());
    if (request_.OldestMedia)
      OldestMediaOrder();
    else
      DefaultOrder();
    Finish();
    return out_;
  }

 private:
  bool Stopped() const { return userStop_ || (env_.UserStop && env_.UserStop->load()); }
  void StopByUser() { userStop_ = true; }

  ReportHeader Header() const {
    ReportHeader h;
    h.VersionTag = GetVersionTag(App().parSet);
    h.Now = request_.ReportTime == MinimumTime ? GetCurrentDateTime() : request_.ReportTime;
    h.OldestMedia = request_.OldestMedia;
    h.DisplayFrom = request_.DisplayFrom;
    h.DisplayTo = request_.DisplayTo;
    h.DateText = sel_.DateText;
    h.Destination = request_.Destination;
    h.ShowPrimary = request_.ShowPrimary;
    h.ShowExternal = request_.ShowExternal;
    h.OlderOnly = &sel_.OlderOnlyFiles;
    h.NewerOnly = &sel_.NewerOnlyFiles;
    h.FullBackupMissing = sel_.FullBackupMissing;
    return h;
  }

  // Reaches and creates the destination; on failure the report ends with the reason.
  bool OpenDestination() {
    std::string linux;
    if (destination_.IsEmpty() || !SystemPathOf(destination_, &linux)) {
      const DWORD code = GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND;
      return DestinationFailed("*** Destination Access Error (" + ReportedPath(destination_.str()) + ")\r\n     " +
                                   GetErrorText(code).str() + "\r\n\r\n",
                               code, "The path for the recovery destination\n>" + ReportedPath(destination_.str()) +
                                         "<\ncan not be accessed.\n\n");
    }
    if (CreateDirectoryPath(destination_ + "\\") <= 0 || !dest_.Open(destination_)) {
      const DWORD code = GetLastError() ? GetLastError() : 40;
      return DestinationFailed("*** Directory creation error: " + GetErrorText(code).str() + "\r\n\r\n", code,
                               "The recovery directory could not be created.\n\n");
    }
    return true;
  }

  bool DestinationFailed(const std::string& line, DWORD code, const std::string& message) {
    out_.Result = kRecoveryDestinationFailed;
    out_.LastError = code;
    if (settings_.Enabled) {
      report_ += line;
      WriteReport();
    }
    env_.Ui.ShowMessage(MyCString(message) + GetErrorText(code, TRUE), true);
    return false;
  }

  ArchiveMediumRecord* Record(int medium) {
    if (medium == 0) return &primary_;
    auto it = env_.Media.find(medium);
    return it == env_.Media.end() ? nullptr : it->second;
  }

  // ---- Orders of the media

  void DefaultOrder() {
    if (sel_.Pending.HasWork(0)) RestoreFromMedium(0);
    if (request_.ShowExternal) {
      for (auto& [index, record] : env_.Media) {
        if (abort_) break;
        int ask = 0;
        if (index > 0 && sel_.Pending.HasWork(index) && IdentifyMedium(*record, ask, false, env_.Ui, env_.Media))
          RestoreFromMedium(index);
      }
    }
    bool round = false;
    while (!abort_ && !Stopped()) {
      std::vector<ArchiveMediumRecord*> missing;
      for (auto& [index, record] : env_.Media)
        if (index > 0 && sel_.Pending.HasWork(index)) missing.push_back(record);
      if (missing.empty()) return;
      std::stable_sort(missing.begin(), missing.end(), [this](const ArchiveMediumRecord* a, const ArchiveMediumRecord* b) {
        return sel_.Pending.Entries(a->Index).size() > sel_.Pending.Entries(b->Index).size();
      });
      ArchiveMediumRecord& first = *missing.front();
      MyCString chosen;
      if (missing.size() > 1) {
        bool differentPaths = false;
        std::vector<MyCString> rows;
        for (ArchiveMediumRecord* m : missing) {
          differentPaths |= !IsSamePath(m->DatPath, first.DatPath);
          MyCString row;
          row.Format("%d\t%s\t%s", m->Index, MediumTimeText(m->Time).c_str(), m->Comment.str().c_str());
          rows.push_back(row);
        }
        const char letter = round ? FindRemovableMediumDrive(&first, env_.Media) : ' ';
        if (!env_.Ui.ChooseMediaPath(rows, round ? 3 : 2, letter, differentPaths ? MyCString() : first.DatPath, chosen))
          StopByUser();
        chosen = GetWithoutTrailingBackslash(chosen);
      } else {
        int ask = 2;
        if (!IdentifyMedium(first, ask, round, env_.Ui, env_.Media)) StopByUser();
      }
      if (Stopped()) return;
      round = true;
      for (ArchiveMediumRecord* m : missing) {
        const MyCString original = m->DatPath;
        if (!chosen.IsEmpty()) m->DatPath = chosen;
        int ask = 0;
        bool found = IdentifyMedium(*m, ask, false, env_.Ui, env_.Media);
        if (!found) {
          const char letter = FindRemovableMediumDrive(m, env_.Media);
          if (letter != ' ' && !m->DatPath.IsEmpty() && m->DatPath[0] != letter) {
            MyCString moved = m->DatPath;
            moved.SetAt(0, letter);
            const MyCString before = m->DatPath;
            m->DatPath = moved;
            found = IdentifyMedium(*m, ask, false, env_.Ui, env_.Media);
            if (!found) m->DatPath = before;
          }
        }
        if (!found) {
          m->DatPath = original;
          continue;
        }
        round = false;
        if (RestoreFromMedium(m->Index) && m->DatPath != original) StoreMediumLocation(*m);
        break;
      }
    }
  }

  void OldestMediaOrder() {
    std::vector<ArchiveMediumRecord*> byTime{&primary_};
    for (auto& [index, record] : env_.Media)
      if (index > 0) byTime.push_back(record);
    std::stable_sort(byTime.begin(), byTime.end(), [](const ArchiveMediumRecord* a, const ArchiveMediumRecord* b) {
      return a->Time < b->Time;
    });
    ArchiveMediumRecord* initial = nullptr;
    if (request_.ShowExternal)
      for (auto& [index, record] : env_.Media) {
        int ask = 0;
        if (index > 0 && sel_.Pending.HasWork(index) && IdentifyMedium(*record, ask, false, env_.Ui, env_.Media)) {
          initial = record;
          break;
        }
      }
    size_t at = 0;
    ArchiveMediumRecord* current = initial ? initial : byTime.front();
    passCount_ = 0;
    while (passCount_ < static_cast<int>(byTime.size())) {
      ++passCount_;
      if (sel_.Pending.HasWork(current->Index)) {
        int ask = 3;
        if (!IdentifyMedium(*current, ask, false, env_.Ui, env_.Media)) {
          if (ask == 1)
            SkipMedium(*current);
          else
            StopByUser();
          if (Stopped()) break;
        } else {
          RestoreFromMedium(current->Index);
          if (abort_) break;
        }
      }
      if (initial) {
        initial = nullptr;
        --passCount_;
        at = 0;
      } else {
        at = (at + 1) % byTime.size();
      }
      current = byTime[at];
    }
  }

  void SkipMedium(ArchiveMediumRecord& medium) {
    bool moved = false;
    const std::vector<PendingEntry> entries = sel_.Pending.Entries(medium.Index);
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].Live) continue;
      const CIndexVersion* v = view_->Resolve(entries[i].Version);
      if (v) moved |= QueueNextCopy(*view_, entries[i].Version.Slot, request_, env_.Media, sel_.Pending) >= 0;
      sel_.Pending.Remove(medium.Index, i);
    }
    passCount_ = 0;
    if (!moved) StopByUser();
    if (settings_.Enabled) report_ += SkippedMediumLine(medium);
  }

  // ---- One medium

  // Restores what waits on the medium: unpacked versions first, then each ZIP part's versions
  // together, the part opened once. TRUE when something was restored.
  bool RestoreFromMedium(int medium) {
    const int copiedBefore = out_.Copied;
    while (!abort_ && sel_.Pending.HasWork(medium)) {
      std::vector<size_t> unpacked;
      std::vector<std::pair<MyCString, std::vector<size_t>>> archives;
      const std::vector<PendingEntry>& entries = sel_.Pending.Entries(medium);
      for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].Live) continue;
        const CIndexVersion* v = view_->Resolve(entries[i].Version);
        if (!v || v->ZipPart < 0) {
          unpacked.push_back(i);
          continue;
        }
        const MyCString zip = GetVersionZipPath(*view_, entries[i].Version.Slot, Record(medium));
        auto group = std::find_if(archives.begin(), archives.end(), [&](const auto& g) { return g.first == zip; });
        if (group == archives.end()) group = archives.insert(archives.end(), {zip, {}});
        group->second.push_back(i);
      }
      RestoreUnpacked(medium, unpacked);
      for (auto& [zip, list] : archives) {
        if (abort_) break;
        OpenArchive archive;
        archive.Path = zip;
        OpenZip(archive);
        for (size_t i : list) {
          if (abort_) break;
          HandleEntry(medium, i, &archive);
        }
        archive.Reader.Close();
        if (!archive.LocalCopy.IsEmpty()) DeleteFile_(archive.LocalCopy, 100);
      }
    }
    return out_.Copied > copiedBefore;
  }

  void OpenZip(OpenArchive& archive) {
    MyCString local = archive.Path;
    if (archive.Path.IsEmpty()) {
      archive.OpenError = ERROR_FILE_NOT_FOUND;
      return;
    }
    if (IsRemoteLocation(archive.Path)) {
      const MyCString temp = TempDir();
      if (!temp.IsEmpty()) {
        const std::string name = archive.Path.str().substr(archive.Path.str().rfind('\\') + 1);
        local = temp + name.c_str();
        if (!CopyFile_(archive.Path, local, nullptr)) {
          archive.OpenError = static_cast<int>(GetLastError() ? GetLastError() : 40);
          MyCString line;
          line.Format("Error %d copying file >%s< to >%s<\r\n", archive.OpenError, archive.Path.str().c_str(),
                      local.str().c_str());
          Log(line.str());
          DeleteFile_(local, 100);
          return;
        }
        archive.LocalCopy = local;
      }
    }
    int code = archive.Reader.OpenReadOnly(local);
    if (code == 0 && !archive.Reader.IsOpen()) code = ERROR_FILE_NOT_FOUND;
    if (code == ERROR_PATH_NOT_FOUND) code = ERROR_FILE_NOT_FOUND;
    archive.OpenError = code;
    // The stored password first; one that does not fit is refused and the next one asked for.
    if (code == 0 && !passwords_.empty()) archive.Reader.SetPassword(passwords_.front());
    archive.NextPassword = 1;
  }

  MyCString TempDir() {
    if (!env_.TempDir.IsEmpty()) return GetWithTrailingBackslash(env_.TempDir);
    const MyCString t = GetTempDirectory();
    return t.IsEmpty() ? t : GetWithTrailingBackslash(t);
  }

  // Lines that go to the report where they occur.
  void Log(const std::string& text) {
    if (!settings_.Enabled) return;
    // The file keeps only the report's last LimitBytes, cut at a line start: the text before
    // them is never read again, so a restore of a million files does not hold it all. A server
    // file is not cut and gets the whole report.
    const uint64_t keep = KeptReportBytes();
    if (trimReport_ && report_.size() + text.size() > 2 * keep) {
      const uint64_t stays = text.size() >= keep ? 0 : std::min<uint64_t>(report_.size(), keep - text.size());
      report_.erase(0, report_.size() - stays);
    }
    report_ += ScreenPathsIn(MyCString(text)).str();
  }
  // One byte more than the limit: the cut looks at the byte before its start for the line start.
  uint64_t KeptReportBytes() const { return settings_.LimitBytes + 1; }

  struct Target : RecoveryTarget {
    MyCString path;  // destination + relative, for messages and the report
  };

  // Where the file goes; FALSE (with the error) when it cannot go anywhere safe.
  bool TargetFor(const CIndexFileNode& file, Target& t) const {
    const BOOL made = MakeRecoveryTarget(folder_, view_->Dir(file.Parent).Path, file.Name,
                                         request_.AppendDate ? sel_.DateText.str() : "", t);
    const DWORD code = GetLastError();
    t.path = destination_ + "\\" + t.Relative.c_str();
    SetLastError(code);
    return made != FALSE;
  }

  // The same, with a path outside the folder said in the report.
  bool MakeTarget(const CIndexFileNode& file, Target& t) {
    if (TargetFor(file, t)) return true;
    if (GetLastError() == kErrorOutsideFolder) {
      const std::string& dirPath = view_->Dir(file.Parent).Path;
      Log("*** Path-Error: >" + folder_ + "< != >" + dirPath.substr(0, std::min(dirPath.size(), folder_.size())) +
          "<\r\n");
      SetLastError(kErrorOutsideFolder);
    }
    return false;
  }

  // Opens the target for writing: a free name at once, a taken one after the overwrite rules.
  bool BeginTarget(const Target& t, FileId file, bool& skipped) {
    if (dest_.Begin(t.Names, false)) return true;
    if (GetLastError() != ERROR_FILE_EXISTS) return false;
    if (DecideOverwrite(t, file) == Decision::kSkip) {
      skipped = true;
      return false;
    }
    return dest_.Begin(t.Names, true) != FALSE;
  }

  enum class Decision { kCopy, kSkip };

  Decision DecideOverwrite(const Target& t, FileId file) {
    DestinationFolder::Existing existing;
    if (!dest_.Inspect(t.Names, existing) || !existing.exists || request_.OverwriteProtected || overwriteProtected_)
      return Decision::kCopy;
    if (overwriteNone_) return Decision::kSkip;
    const bool confirmed = confirmed_.count(file) > 0;
    if (existing.readOnly) {
      if (protectedNone_) return Decision::kSkip;
      if (confirmed) return Decision::kCopy;
    } else if (request_.OverwriteAll || overwriteAll_ || confirmed) {
      return Decision::kCopy;
    }
    switch (env_.Ui.AskOverwrite(t.path, existing.readOnly)) {
      case RecoveryUi::kCancel:
        StopByUser();
        return Decision::kSkip;
      case RecoveryUi::kYesToAll:
        overwriteAll_ = true;
        if (existing.readOnly) overwriteProtected_ = true;
        return Decision::kCopy;
      case RecoveryUi::kYes:
        confirmed_.insert(file);
        return Decision::kCopy;
      case RecoveryUi::kNoToAll:
        (existing.readOnly ? protectedNone_ : overwriteNone_) = true;
        return Decision::kSkip;
      default:
        return Decision::kSkip;
    }
  }

  void HandleEntry(int medium, size_t entry, OpenArchive* archive) {
    if (!sel_.Pending.Entries(medium)[entry].Live) return;
    passCount_ = 0;
    const VersionHandle handle = sel_.Pending.Entries(medium)[entry].Version;
    const CIndexVersion* v = view_->Resolve(handle);
    if (!v) {
      sel_.Pending.Remove(medium, entry);
      return;
    }
    const CIndexFileNode& file = view_->File(v->File);
    if (settings_.Enabled && settings_.VersionLists) Log(VersionList(v->File, handle.Slot));
    const ArchiveMediumRecord* record = Record(medium);
    const MyCString stored = GetVersionFilePath(*view_, handle.Slot, record);
    if (!SourceReachable(stored)) return;
    Target target;
    SetLastError(0);
    bool copied = false, skipped = false, pathError = false;
    if (!MakeTarget(file, target)) {
      pathError = true;
    } else if (archive && archive->OpenError == 0 && archive->Reader.IsSpecialEntry(stored)) {
      // A link that another tool packed: nothing is made for it, the report names it.
      SetLastError(ERROR_CANT_ACCESS_FILE);
    } else if (BeginTarget(target, v->File, skipped)) {
      copied = archive ? Extract(*archive, stored) : CopyStored(stored);
      if (!copied) {
        const DWORD code = GetLastError();
        dest_.Discard();
        SetLastError(code);
      }
    }
    std::string outcome;
    if (skipped) {
      ++out_.Skipped;
      outcome = "   Not copied because it has not been allowed to overwrite existing file";
    } else if (copied) {
      outcome = CountCopied(target);
    } else {
      DWORD code = GetLastError() ? GetLastError() : 40;
      if (code == ERROR_PATH_NOT_FOUND) code = ERROR_FILE_NOT_FOUND;
      if (code == ERROR_CANCELLED && Stopped()) {
        // A stopped copy is no restore: the version stays pending and the old file as it was.
        abort_ = true;
        return;
      }
      outcome = Failed(medium, entry, handle.Slot, target, code, pathError);
    }
    Conclude(medium, entry, v->ZipPart >= 0, archive, stored, outcome);
  }

  std::string CountCopied(const Target& target) {
    ++out_.Copied;
    ++processed_;
    return "    Copied to   " + ReportedFolder(target.path.str());
  }

  // The entry is done with: out of the pending set, its block in the report.
  void Conclude(int medium, size_t entry, bool zipped, const OpenArchive* archive, const MyCString& stored,
                const std::string& outcome) {
    if (sel_.Pending.Entries(medium)[entry].Live) sel_.Pending.Remove(medium, entry);
    if (settings_.Enabled) {
      std::string block = MediumSourceText(medium, Record(medium));
      if (zipped) block += (archive ? ReportedPath(archive->Path.str()) : std::string()) + " :\r\n" + std::string(17, ' ');
      block += ReportedPath(stored.str()) + "\r\n" + outcome + "\r\n";
      Log(block);
    }
    if (Stopped() || fatal_) abort_ = true;
  }

  // ---- Unpacked versions on local disks, written by the copy workers

  // An entry on its way: handed out to the workers, or left for the run to restore itself when
  // its turn comes.
  struct Ahead {
    size_t Entry = 0;
    bool HandedOut = false;
    VersionHandle Version;
    MyCString Stored;
    Target To;
  };

  // Restores the unpacked versions in their order. With workers, the entries ahead of the one
  // being concluded are handed out in runs of one folder while the run concludes them one by
  // one; a name found taken ends the handing out, so overwrite questions come one at a time.
  void RestoreUnpacked(int medium, const std::vector<size_t>& entries) {
    const int threads = env_.CopyThreads;
    if (threads <= 0 || entries.size() < 2) {
      for (size_t i : entries) {
        if (abort_) break;
        HandleEntry(medium, i, nullptr);
      }
      return;
    }
    LocalCopyWorkers workers(destination_, threads, request_.RemoveWriteProtection, env_.UserStop);
    std::deque<Ahead> ahead;
    std::unordered_set<std::string> targets;  // of the entries handed out and not concluded
    size_t next = 0;
    bool handOut = true;
    auto progress = [this](uint64_t bytes) {
      if (env_.Progress) env_.Progress(bytes);
    };
    while (!abort_) {
      if (handOut) HandOutAhead(medium, entries, next, ahead, targets, workers);
      if (ahead.empty()) {
        if (next == entries.size()) break;
        HandleEntry(medium, entries[next++], nullptr);
        continue;
      }
      Ahead a = std::move(ahead.front());
      ahead.pop_front();
      if (!a.HandedOut) {
        HandleEntry(medium, a.Entry, nullptr);
        continue;
      }
      targets.erase(a.To.Relative);
      const LocalCopyOutcome outcome = workers.Next(progress);
      if (outcome.Done) {
        ConcludeCopied(medium, a);
        continue;
      }
      if (outcome.Error == ERROR_FILE_EXISTS && handOut) {
        handOut = false;
        workers.Cancel();
      }
      // Made again here, with the run's own rules, messages and retries.
      HandleEntry(medium, a.Entry, nullptr);
    }
    // Stopped: what the workers finished is restored and said so; the rest stays pending.
    workers.Cancel();
    for (Ahead& a : ahead)
      if (a.HandedOut && workers.Next(progress).Done) ConcludeCopied(medium, a);
  }

  // Prepares the entries after `next` and hands them out in runs of one folder, up to the
  // room of the workers; once half of the room is free, so that runs stay long (a worker keeps
  // the folders of a run open). An entry that the workers cannot take stops the round: the run
  // restores it itself when its turn comes.
  void HandOutAhead(int medium, const std::vector<size_t>& entries, size_t& next, std::deque<Ahead>& ahead,
                    std::unordered_set<std::string>& targets, LocalCopyWorkers& workers) {
    if (workers.InFlight() > kMostCopiesOut / 2) return;
    std::vector<LocalCopyJob> run;
    FileId folder = kNoNode;
    bool stop = false;
    while (!stop && next < entries.size() && workers.InFlight() + run.size() < kMostCopiesOut) {
      Ahead a;
      a.Entry = entries[next++];
      FileId parent = kNoNode;
      a.HandedOut = ForWorkers(medium, a, parent) && targets.insert(a.To.Relative).second;
      if (!run.empty() && (!a.HandedOut || parent != folder || run.size() >= kCopiesPerRun))
        workers.HandOut(std::exchange(run, {}));
      if (a.HandedOut) {
        folder = parent;
        run.push_back(LocalCopyJob{a.Stored, a.To.Names});
      } else {
        stop = true;
      }
      ahead.push_back(std::move(a));
    }
    workers.HandOut(std::move(run));
  }

  // Fills in what a worker needs to restore the entry; FALSE when the run must do it itself: a
  // ZIP entry, a copy on a server or behind a test's file system, a drive not yet checked, a
  // target that cannot be made.
  bool ForWorkers(int medium, Ahead& a, FileId& parent) {
    const PendingEntry& entry = sel_.Pending.Entries(medium)[a.Entry];
    if (!entry.Live) return false;
    a.Version = entry.Version;
    const CIndexVersion* v = view_->Resolve(entry.Version);
    if (!v || v->ZipPart >= 0) return false;
    a.Stored = GetVersionFilePath(*view_, entry.Version.Slot, Record(medium));
    if (a.Stored.IsEmpty() || &FileSystemFor(a.Stored) != &LocalFileSystem() || !KnownReachable(a.Stored))
      return false;
    const CIndexFileNode& file = view_->File(v->File);
    parent = file.Parent;
    return TargetFor(file, a.To);
  }

  // A version a worker restored, concluded in the entry's turn as the run's own copy would be.
  void ConcludeCopied(int medium, const Ahead& a) {
    passCount_ = 0;
    const CIndexVersion* v = view_->Resolve(a.Version);
    if (v && settings_.Enabled && settings_.VersionLists) Log(VersionList(v->File, a.Version.Slot));
    Conclude(medium, a.Entry, false, nullptr, a.Stored, CountCopied(a.To));
  }

  // The drive or share a stored copy lies on answers; checked once per drive in a run. A gone
  // medium, an unplugged disk or an unmounted share ends the run with its message rather than
  // listing every file of it as lost.
  bool SourceReachable(const MyCString& stored) {
    if (KnownReachable(stored)) return true;
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(stored[0])));
    if (IsDriveReachable(stored)) {
      if (drive != '\\') reachedDrives_.insert(drive);
      return true;
    }
    const DWORD code = GetLastError() ? GetLastError() : ERROR_NOT_READY;
    out_.LastError = code;
    Log("*** Source Access Error >" + stored.str() + "<\r\n     " + GetErrorText(code).str() + "\r\n\r\n");
    env_.Ui.ShowMessage("The path for the recovery source >" + ReportedPath(stored.str()) + "<\ncan not be accessed.\n\n" +
                            GetErrorText(code, TRUE),
                        true);
    fatal_ = true;
    out_.FatalError = true;
    abort_ = true;
    return false;
  }

  // TRUE when the stored copy's drive needs no check (any more) in this run.
  bool KnownReachable(const MyCString& stored) const {
    if (stored.GetLength() < 2 || (stored[1] != '\\' && stored[1] != ':')) return true;
    return reachedDrives_.count(static_cast<char>(std::toupper(static_cast<unsigned char>(stored[0])))) > 0;
  }

  // What a failure means: another copy, a file not recoverable, or the end of the run.
  std::string Failed(int medium, size_t entry, VersionSlot slot, const Target& target, DWORD code, bool pathError) {
    out_.LastError = code;
    const std::string text = GetErrorText(code).str();
    const bool fileError = IsFileError(code) != FALSE;
    if (!pathError && fileError && !IsFileDataError(code)) {
      int next = -1;
      bool retried;
      if (request_.OldestMedia) {
        next = QueueNextCopy(*view_, slot, request_, env_.Media, sel_.Pending);
        retried = next >= 0;
      } else {
        retried = sel_.Pending.Unlink(medium, entry);
      }
      if (retried) {
        std::string line = "   *** Error trying to copy to   " + ReportedFolder(target.path.str()) + "\r\n       " + text +
                           "    ===== Retry other version";
        if (request_.OldestMedia && next != medium) line += " on medium " + std::to_string(next);
        return line;
      }
    }
    if (pathError || fileError || IsFileDataError(code)) {
      ++out_.Failed;
      ++processed_;
      const std::string full = ReportedPath(target.Full);
      out_.FailedFiles.push_back(full + "\t" + GetErrorText(code, TRUE).str());
      if (failedColumn_ < static_cast<int>(full.size()) + 2) failedColumn_ = static_cast<int>(full.size()) + 8;
      const size_t column = static_cast<size_t>(std::min(failedColumn_, 71));
      failedReport_.push_back(full + std::string(column > full.size() ? column - full.size() : 0, ' ') + text);
    } else {
      fatal_ = true;
      out_.FatalError = true;
    }
    return "   *** Copy Error: " + text;
  }

  // ---- Copies

  // Streams the stored copy, on a disk or on a server, into the target begun by BeginTarget.
  bool CopyStored(const MyCString& stored) {
    if (stored.IsEmpty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return false;
    }
    FileSystem& fs = FileSystemFor(stored);
    if (&fs == &LocalFileSystem()) return CopyLocal(stored);
    FileStatus status;
    if (!fs.Stat(stored, &status)) return false;
    if (status.IsFolder()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    // A copy on a server keeps no mode of its own: the restored file is the user's alone.
    unsigned mode = 0600;
    long owner = -1, group = -1;
    if (!fs.IsRemote() && !platform::GetOwnerAndModeOf(stored.str(), &mode, &owner, &group)) return false;
    ULONGLONG size = 0;
    std::unique_ptr<FileHandle> in = fs.OpenRead(stored, &size);
    if (!in) return false;
    const bool ok = PumpBlocks(dest_, buffer_, watch_, [&](size_t* got) {
      DWORD read = 0;
      const bool done = in->Read(buffer_.data(), static_cast<DWORD>(buffer_.size()), &read);
      *got = read;
      return done;
    });
    if (!ok) {
      LastErrorKeeper keep;
      in->Abort();
      return false;
    }
    // A transfer that broke off shows only when the file is closed.
    if (!in->Close()) return false;
    const ULONGLONG ticks = (static_cast<ULONGLONG>(status.lastWrite.dwHighDateTime) << 32) | status.lastWrite.dwLowDateTime;
    const struct timespec modified = {static_cast<time_t>(platform::UnixFromFileTime(status.lastWrite)),
                                      static_cast<long>(ticks % 10000000ULL) * 100};
    return dest_.Commit(modified, RestoredMode(mode & 07777), owner, group);
  }

  // The same for a copy on a local disk, read through the folder kept open from the file before.
  bool CopyLocal(const MyCString& stored) {
    return CopyLocalFile(source_, dest_, buffer_, stored, request_.RemoveWriteProtection, watch_) != FALSE;
  }

  // The run's own copies stop at the user's stop and tell the progress display each block.
  class RunWatch : public CopyWatch {
   public:
    explicit RunWatch(RecoveryRun& run) : run_(run) {}
    bool Stopped() override { return run_.Stopped(); }
    void Written(size_t bytes) override {
      if (run_.env_.Progress) run_.env_.Progress(bytes);
    }

   private:
    RecoveryRun& run_;
  };

  mode_t RestoredMode(mode_t stored) const { return request_.RemoveWriteProtection ? stored | S_IWUSR : stored; }

  // Extracts the entry into the target begun by BeginTarget.
  bool Extract(OpenArchive& archive, const MyCString& entry) {
    if (archive.OpenError != 0 || entry.IsEmpty()) {
      SetLastError(archive.OpenError ? static_cast<DWORD>(archive.OpenError) : DWORD{ERROR_FILE_NOT_FOUND});
      LogUnzipFailure(entry, archive);
      return false;
    }
    bool secondTry = false;
    for (;;) {
      ArchiveReader::Stored stored;
      const int code = archive.Reader.ReadEntry(
          entry,
          [this](const void* data, size_t size) {
            if (Stopped() || !dest_.Write(data, size)) return false;
            if (env_.Progress) env_.Progress(size);
            return true;
          },
          stored);
      if (code == 0) {
        const struct timespec when = {static_cast<time_t>(stored.modified), 0};
        // An entry of an older part stores no mode: the restored file is the user's alone.
        return dest_.Commit(when, RestoredMode(stored.mode >= 0 ? static_cast<mode_t>(stored.mode) : 0600),
                            stored.owner, stored.group);
      }
      const DWORD writeError = GetLastError();
      if (code == 86 && NextPassword(archive) && dest_.Rewind()) continue;
      if (code != 86 && !secondTry && !Stopped() && dest_.Rewind()) {
        // A medium or a disk that failed once often answers a moment later.
        secondTry = true;
        WaitMilliseconds(kSecondExtractionWaitMs);
        continue;
      }
      SetLastError(code == ERROR_CANCELLED && !Stopped() ? writeError : static_cast<DWORD>(code));
      if (code == ERROR_PATH_NOT_FOUND) SetLastError(ERROR_FILE_NOT_FOUND);
      LogUnzipFailure(entry, archive);
      return false;
    }
  }

  // The next password that the archive takes: the stored ones and those entered during this
  // run, then a new one from the user.
  bool NextPassword(OpenArchive& archive) {
    for (;;) {
      MyCString password;
      if (archive.NextPassword < passwords_.size()) {
        password = passwords_[archive.NextPassword++];
      } else if (!noMorePasswords_) {
        password = env_.Ui.AskZipPassword(archive.Path);
        if (!password.IsEmpty()) passwords_.push_back(password);
        archive.NextPassword = passwords_.size();
      }
      if (password.IsEmpty()) {
        noMorePasswords_ = true;
        return false;
      }
      if (archive.Reader.SetPassword(password)) return true;
    }
  }

  void LogUnzipFailure(const MyCString& entry, const OpenArchive& archive) {
    const DWORD code = GetLastError();
    Log("*** 3: Unable to Unzip File >" + entry.str() + "< from File >" + archive.Path.str() + "<\r\n");
    SetLastError(code);
  }

  // ---- Report pieces

  std::string VersionList(FileId fileId, VersionSlot restored) {
    const CIndexFileNode& file = view_->File(fileId);
    std::string s = "\r\n" + ReportedPath(view_->FullPath(fileId)) + "\r\n" + " Original Save Time  Backup-Date        Medium\r\n";
    for (VersionSlot slot : file.Versions) {
      const CIndexVersion& v = view_->Version(slot);
      if (!IsAcceptedVersion(v, request_) && slot != restored) continue;
      std::string zip = "    ";
      if (v.ZipPart >= 0) {
        char z[16];
        snprintf(z, sizeof z, "Z%03d", static_cast<int>(v.ZipPart));
        zip = z;
      }
      std::string medium = MediumListText(v.Medium, Record(v.Medium));
      if (medium.size() < 14) medium.append(14 - medium.size(), ' ');
      char head[64];
      snprintf(head, sizeof head, " %3d ", static_cast<int>(v.Medium));
      s += "  " + FormatMinute(v.SaveTime) + "   " + FormatIsoDay(v.BackupDate).str() + "  " + zip + head + medium;
      if (slot == restored) s += " <==";
      s += "\r\n";
    }
    return s;
  }

  void Finish() {
    // New files reach the disk before the report names them.
    if (!SyncWrittenFiles() && out_.LastError == 0) out_.LastError = GetLastError();
    out_.UserStopped = Stopped() && !fatal_;
    if (settings_.Enabled) {
      if (fatal_) {
        Log("\r\n-- Break due to fatal error, ErrorCode: " + std::to_string(out_.LastError) + "\r\n");
      } else if (out_.UserStopped) {
        Log("\r\n-- Break by User\r\n");
      }
      if (fatal_ || out_.UserStopped) {
        bool first = true;
        for (int medium : sel_.Pending.Media())
          for (const PendingEntry& e : sel_.Pending.Entries(medium)) {
            if (!e.Live) continue;
            const CIndexVersion* v = view_->Resolve(e.Version);
            if (!v) continue;
            if (first) Log("   Not recovered files:\r\n");
            first = false;
            Log("     " + ReportedPath(view_->FullPath(v->File)) + "\r\n");
          }
      }
      Log("\r\n" + std::to_string(out_.Copied) + " files copied\r\n");
      if (out_.Failed > 0) {
        Log("\r\n***  " + std::to_string(out_.Failed) + " files could not be recovered:\r\n");
        for (const std::string& line : failedReport_) Log(line + "\r\n");
      }
      Log("\r\n");
    }
    sel_.Pending.Clear();
    view_.reset();
    if (settings_.Enabled) WriteReport();
    FinalMessage();
    if (out_.Copied > 0) SetInstInfoBits(0x8000);  // the installation has seen a recovery
  }

  // The report file is opened at the start: one that cannot be opened is said at once, and the
  // run goes on without a report.
  void OpenReport() {
    std::unique_ptr<FileHandle> log = OpenLogForAppend(reportPath_);
    if (log) {
      log->Close();
      return;
    }
    env_.Ui.ShowMessage("The log file  " + ReportedPath(reportPath_.str()) + "\ncould not be opened.\n\n" + GetErrorText(GetLastError(), TRUE),
                        true);
    settings_.Enabled = false;
  }

  void WriteReport() {
    if (!AppendToReport(reportPath_, report_, settings_.LimitBytes))
      env_.Ui.ShowMessage("The log file  " + ReportedPath(reportPath_.str()) + "\ncould not be written.\n\n" + GetErrorText(GetLastError(), TRUE),
                          true);
  }

  void FinalMessage() {
    MyCString text;
    bool error = false;
    if (out_.Failed > 0 && out_.Copied <= 0) {
      text = "Recovery error: \n\n\n" + GetErrorText(out_.LastError, TRUE) + "\n\nNo files have been copied.";
      error = true;
    } else if (out_.Failed > 0) {
      text.Format("Recovery error: %d files could not be recovered.", out_.Failed);
      error = true;
    } else if (fatal_) {
      text = "Recovery error: \n" + GetErrorText(out_.LastError, TRUE);
      error = true;
    } else if (out_.UserStopped) {
      if (out_.Copied == 0)
        text = "Recovery aborted.\nNo files have been recovered.";
      else
        text.Format("Recovery aborted.\nOnly %d of %d files have been recovered.", out_.Copied, out_.Selected);
    } else if (out_.Copied == 0) {
      text = "No files have been recovered.";
    } else if (out_.Copied == 1) {
      text = "1 file has been recovered.";
    } else {
      text.Format("%d files have been recovered.", out_.Copied);
    }
    env_.Ui.ShowFinalMessage(text, error, out_);
  }

  RecoveryEnvironment& env_;
  const RecoveryRequest& request_;
  RecoverySelection& sel_;
  ReportSettings settings_;
  RecoveryOutcome out_;
  ArchiveMediumRecord primary_;
  std::optional<IndexReader> view_;
  DestinationFolder dest_;
  SourceFileReader source_;
  std::vector<char> buffer_;
  RunWatch watch_{*this};
  std::string report_;
  MyCString reportPath_;
  MyCString destination_;
  std::string folder_;
  std::vector<std::string> failedReport_;
  std::set<FileId> confirmed_;
  int failedColumn_ = 0;
  int processed_ = 0;
  int passCount_ = 0;
  bool userStop_ = false;
  bool abort_ = false;
  bool fatal_ = false;
  std::set<char> reachedDrives_;  // drives whose first check in this run answered
  bool overwriteAll_ = false, overwriteNone_ = false, overwriteProtected_ = false, protectedNone_ = false;
  bool noMorePasswords_ = false;
  bool trimReport_ = false;
  std::vector<MyCString> passwords_;
};

}  // namespace

RecoveryOutcome RunRecovery(RecoveryEnvironment& env, const RecoveryRequest& request, RecoverySelection& selection) {
  return RecoveryRun(env, request, selection).Run();
}

RecoveryOutcome RecoverFolder(RecoveryEnvironment& env, const RecoveryRequest& request) {
  RecoverySelection selection = SelectRecoveryVersions(env.Index, request, env.Media, env.UserStop, env.ScanOlder);
  const MyCString inconsistent =
      "The external archive media information in the data base is inconsistent.\n\nThe recovery is not possible "
      "or can be done only in parts.\n\nPlease use the data base repair function.";
  if (selection.SelectedFileCount == 0) {
    env.Ui.ShowMessage(selection.MediaInfoInconsistent ? inconsistent
                                                       : MyCString("The given selection does not contain any file."),
                       true);
    RecoveryOutcome out;
    out.Result = kRecoveryNothingSelected;
    out.NotRestored = static_cast<int>(selection.OlderOnlyFiles.size() + selection.NewerOnlyFiles.size());
    return out;
  }
  if (selection.MediaInfoInconsistent) env.Ui.ShowMessage(inconsistent, true);
  return RunRecovery(env, request, selection);
}
