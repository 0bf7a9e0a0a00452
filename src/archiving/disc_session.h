#pragma once
// The CD/DVD session of an archiving run: the burner checked at the start, each disc made ready,
// filled, burnt and read back, and the texts of a disc. It composes three parts, each in a file
// of its name: the burner (disc_burner.h: the library, the device, the burn's thread and
// progress), the image (disc_image.h: the items and the private folder of buffered copies) and
// the read-back check (disc_read_back.h).
//
// Everything here belongs to the worker; what the burner's thread writes is the burner's.
#include <string>
#include <vector>

#include "archiving/disc_burner.h"
#include "archiving/disc_image.h"
#include "archiving/disc_read_back.h"
#include "archiving/medium_state.h"
#include "archiving/run_context.h"

namespace archiving {

class DiscSession {
 public:
  explicit DiscSession(RunContext& run)
      : run_(run), burner_(run), image_(run, burner_.Device()), readBack_(run, burner_.Device()) {}
  DiscSession(const DiscSession&) = delete;
  DiscSession& operator=(const DiscSession&) = delete;

  // A run to a burner that cannot be opened never starts: the user learns which address failed.
  bool CheckBurner() { return burner_.Check() && image_.PrepareStaging(); }
  // The disc's folder in the private folder: the run's destination.
  MyCString Destination() const { return image_.Destination(); }
  // A burn that the watchdog gave up on still reports to this session until it ends.
  void WaitIdle() { burner_.WaitIdle(); }
  // The share of the progress bar that the files take: writing and verifying the disc follow.
  double FilesShare() const { return image_.FilesShare(); }

  // ---- One disc
  // The disc of a medium is made ready; `base` becomes its free space unless the size is set by
  // hand, `shown` the name shown for the medium. FALSE: the medium ends.
  bool StartMedium(long long& base, MyCString& shown);
  // An FTP source cannot feed a running burner: such a medium is buffered from the start.
  void BufferRemoteSources(const std::vector<MyCString>& dayList) { image_.BufferRemoteSources(dayList); }
  // The label file's name on the disc, free among the earlier sessions.
  MyCString DiscLabelName(bool& existed) { return burner_.LabelName(image_.Folder(), existed); }
  // A pass over the days begins: the label leads every disc, whatever happens to the first day.
  void StartPass(const MyCString& labelPath) { image_.StartPass(labelPath); }
  // The medium starts again (buffered, for an FTP source).
  bool Restarted() const { return image_.Restarted(); }
  // A file into the image; `room`: the medium's room, all free again when the medium starts
  // again buffered.
  bool AddFileToDisk(const MyCString& source, const MyCString& target, MediumRoom& room);
  // The day's files are kept for the disc, or dropped with the day.
  void CommitPendingFiles() { image_.CommitPendingFiles(); }
  void DropPendingFiles() { image_.DropPendingFiles(); }
  // The next file starts the folders of the image afresh.
  void ForgetDayDir() { image_.ForgetDayDir(); }
  bool ImageSizeCheck(MediumRoom& room) { return image_.ImageSizeCheck(room); }
  // A disc with files (`filesOnMedium`) is burnt and read back. FALSE: the burn failed or the
  // disc does not read back as written (logged): the medium ends with an error.
  bool FinishMedium(int filesOnMedium);
  // The disc was closed and read back: its result texts are the verify's.
  bool Checked() const { return burner_.Closed() && run_.options.disc.Verify() && readBack_.Ran(); }
  void DiscResultTexts() { readBack_.ResultTexts(); }
  // The verify's lines go into the run's summary.
  void AppendVerifyLines() { readBack_.AppendLines(); }
  // The library is closed (the disc ejected when asked); a late abort takes effect now.
  void CloseAfterMedium();
  // The next disc of the medium `comment`.
  bool AskNextDisc(const MyCString& comment);

 private:
  // FALSE: the disc could not be burnt (logged and shown).
  bool BurnDisc();
  void AfterBurning();

  RunContext& run_;
  DiscBurner burner_;
  DiscImage image_;
  DiscReadBack readBack_;
  long long burnStartBytes_ = 0;  // the run's bytes when the burn began: the read-back's measure
  bool burnTried_ = false;
};

}  // namespace archiving
