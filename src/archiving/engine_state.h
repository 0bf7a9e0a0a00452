#pragma once
// Inside the archiving library only: the state of the medium being written and of the day being
// archived, shared by the engine's medium and day operations.
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "archiving/archiving_engine.h"
#include "base/hash_string_list.h"
#include "fileio/text_files.h"
#include "platform/burn/burner.h"

namespace archiving {

using Pair = std::pair<MyCString, MyCString>;

struct ArchivingEngine::Medium {
  long long capacity = 0;
  long long remaining = 0;
  bool remainingVerified = false;
  bool firstEntry = true;
  bool full = false;
  bool errorOr = false;
  int filesOnMedium = 0;
  int daysOnMedium = 0;
  std::vector<MyCString> dayList;
  std::vector<MyCString> dirNamesUsed;
  std::vector<MyCString> jobDirNames;  // the working archive directory name of each job
  std::vector<MyCString> destinationsSeen;
  // Worked off only after the medium succeeded.
  std::vector<MyCString> completeDays, countedDays, aFiles, tempFiles;
  std::vector<Pair> copyPairs, renamePairs;
  MyCString firstDay, lastComplete, lastReached;  // "%Y-%m-%d"
  std::vector<ArchivedJob> jobs;
  // Primary-backup lines as they were before this medium changed them, by destination.
  std::map<std::string, std::vector<MyCString>> savedLines;
  MyCString extraResult;
  MyCString labelPath;
  bool labelExisted = false;
  bool destExisted = false;  // the destination folder was there before this medium
  bool dayReplaced = false;
};

struct ArchivingEngine::Day {
  MyCString dirName;     // the job's directory on the medium
  MyCString dateDir;     // the date directory in the backup destination
  MyCString destPath;    // the destination without trailing backslash
  MyCString dateText;    // "%Y-%m-%d"
  TimeValue date;
  SourcePathRecord* job = nullptr;
  MyCString target;      // the day's directory on the medium
  MyCString dbPath;      // the day's database file
  bool zip = false;
  bool replaced = false;
  bool didNotFit = false;
  bool dataLeftOut = false;  // a backup file (not the database or control file) is not on the medium
  bool fileFailed = false;  // a file could not be archived: the day is not complete
  int files = 0;
  std::unique_ptr<CHashStringList> earlier;  // files archived on earlier media
  std::unique_ptr<COutFile> list;            // the new archived-file list
  MyCString newListPath;
  bool listInTemp = false;
  bool listHasContent = false;
  DWORD listOpenError = 0;
  Pair dbPair, controlPair;                  // deferred to the end of the day
  long long deferredBytes = 0;
  bool postCopyFailed = false;               // the database or control file is not on the medium
  std::vector<MyCString> copiedNames;        // below the date directory
  // Where the run stood when the day began: a day that is undone goes back there.
  int filesBefore = 0;
  long long remainingBefore = 0;
  long long bytesBefore = 0;
  int mediumFilesBefore = 0;
};

// The CD/DVD session of a run. What the burner's thread writes is atomic or under `textMutex`;
// everything else belongs to the worker.
struct ArchivingEngine::Disc {
  cdburn::Burner& burner = cdburn::TheBurner();
  long long discFree = 0;  // bytes free on the disc, as the readiness found them
  std::atomic<bool> libraryOpen{false}, burning{false}, closing{false}, lateAbort{false}, abortHandled{false},
      burnErrorReported{false};
  std::atomic<int> eventCounter{0};
  // Progress of a burn: start a (-1 before the first event), end of writing w, end of burn e.
  std::atomic<double> a{-1.0}, w{0.0}, e{0.95}, total{1.0}, lastWritten{-1.0};
  std::mutex textMutex;
  std::string burnErrorText;
  std::mutex doneMutex;
  std::condition_variable doneSignal;

  bool bufferFirst = true;
  bool ftpData = false;
  bool restart = false;
  int handled = 0;  // files handed to the image
  struct Item {
    MyCString source;  // drive form
    MyCString target;  // below the disc's root, with backslashes
    DWORD crc = 0;
  };
  std::vector<Item> pending, committed;
  MyCString currentDayDir;
  MyCString staging;       // the private folder of buffered copies (drive form, trailing backslash)
  MyCString subdirectory;  // the run's folder on the disc ("" or ending in a backslash)
  cdburn::MediumInformation info;
  long long imageThreshold = 0;
  long long burnStartBytes = 0;
  bool burnTried = false;
  bool verifyRan = false;  // the disc was read back after its burn
  bool verifyAborted = false;
  bool verifyFailed = false;
  DWORD verifyCode = 0;  // the first failure's code
  bool reloaded = false;
  MyCString firstVerifyError;
  Lines verifyLines;

  std::string ErrorText() {
    std::lock_guard<std::mutex> l(textMutex);
    return burnErrorText;
  }
  void SetErrorText(const std::string& text) {
    std::lock_guard<std::mutex> l(textMutex);
    if (burnErrorText.empty()) burnErrorText = text;
  }
};

// The program's temporary folder + name + a backslash; empty without a temporary folder.
MyCString ProgramTempSubfolder(const char* name);

// "Burn\" below the program's temporary folder: the buffered copies of a CD/DVD medium.
MyCString BurnStagingDirectory();

// "Disk\" below the program's temporary folder: the work copies of lists and databases.
MyCString WorkDirectory();

}  // namespace archiving
