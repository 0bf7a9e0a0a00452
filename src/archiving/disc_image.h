#pragma once
// The image of a disc: the files put into the burner's project with their CRC, buffered through
// the private folder or straight from the backups; the day's pending items and the medium's
// committed ones; the estimate of the room left, measured on the image once it runs low; and the
// switch to buffering when an FTP source cannot feed a running burner.
#include <string>
#include <vector>

#include "archiving/medium_state.h"
#include "archiving/run_context.h"
#include "platform/burn/burner.h"

namespace archiving {

// One file of the image.
struct DiscItem {
  MyCString source;  // drive form
  MyCString target;  // below the disc's root, with backslashes
  DWORD crc = 0;
};

class DiscImage {
 public:
  DiscImage(RunContext& run, cdburn::Burner& burner) : run_(run), burner_(burner) {}
  DiscImage(const DiscImage&) = delete;
  DiscImage& operator=(const DiscImage&) = delete;

  // The private folder starts empty, with the disc's folder in it. FALSE: the run is refused
  // (the reason shown).
  bool PrepareStaging();
  // The disc's folder in the private folder: the run's destination (trailing backslash).
  MyCString Destination() const { return staging_ + subdirectory_; }
  // The run's folder on the disc ("" or ending in a backslash).
  const MyCString& Folder() const { return subdirectory_; }
  // The share of the progress bar that the files take: writing and verifying the disc follow.
  double FilesShare() const;
  bool FtpData() const { return ftpData_; }

  // ---- One disc
  // A new medium: no items, an empty private folder.
  void StartMedium();
  // The disc is ready with `base` bytes for the image.
  void DiscReady(long long base);
  // An FTP source cannot feed a running burner: such a medium is buffered from the start.
  void BufferRemoteSources(const std::vector<MyCString>& dayList);
  // A pass over the days begins: the label leads every disc, whatever happens to the first day.
  void StartPass(const MyCString& labelPath);
  // The medium starts again (buffered, for an FTP source).
  bool Restarted() const { return restart_; }
  bool AddFileToDisk(const MyCString& source, const MyCString& target);
  // The day's files are kept for the disc, or dropped with the day.
  void CommitPendingFiles();
  void DropPendingFiles() { pending_.clear(); }
  // The next file starts the folders of the image afresh.
  void ForgetDayDir() { currentDayDir_.Empty(); }
  // Once the estimate of the `room` left runs low the image itself is measured.
  bool ImageSizeCheck(MediumRoom& room);
  // The medium started again, buffered: the whole `room` is free for the image.
  void RestartRoom(MediumRoom& room);
  // The committed files go into a cleared project again, for the burn.
  bool ReAddCommittedFiles();
  const std::vector<DiscItem>& Committed() const { return committed_; }
  // The path on the disc of an item's target ("/Sub/Job/2008-11-10/a.txt").
  std::string DiscPathOf(const MyCString& target) const { return DiscPath(staging_ + target); }
  // The disc is over: the project and the items go.
  void Clear();

 private:
  bool AddFileToBurnProject(const MyCString& source, const MyCString& target, bool record, DWORD crc);
  std::string DiscPath(const MyCString& staged) const;
  void SwitchToBuffering();

  RunContext& run_;
  cdburn::Burner& burner_;
  bool bufferFirst_ = true;
  bool ftpData_ = false;
  bool restart_ = false;
  int handled_ = 0;  // files handed to the image
  std::vector<DiscItem> pending_, committed_;
  MyCString currentDayDir_;
  MyCString staging_;       // the private folder of buffered copies (drive form, trailing backslash)
  MyCString subdirectory_;  // the run's folder on the disc ("" or ending in a backslash)
  long long imageThreshold_ = 0;
};

}  // namespace archiving
