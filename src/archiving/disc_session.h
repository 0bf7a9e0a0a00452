#pragma once
// The CD/DVD session of an archiving run: the burner checked at the start, the library opened
// and closed on the window thread, the disc made ready for each medium, the files put into the
// image with their CRC (buffered through a private folder or straight from the backups), the
// burn with its watchdog, the verification that reads every file back, and the texts of a disc.
//
// Its methods are in disc_session.cpp (the library and the image) and disc_medium.cpp (one
// disc: readiness, burn, verification).
//
// What the burner's thread writes is atomic or under `textMutex_`; everything else belongs to
// the worker.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "archiving/medium_state.h"
#include "archiving/run_context.h"
#include "platform/burn/burner.h"

namespace archiving {

class DiscSession {
 public:
  explicit DiscSession(RunContext& run) : run_(run) {}
  DiscSession(const DiscSession&) = delete;
  DiscSession& operator=(const DiscSession&) = delete;

  // A run to a burner that cannot be opened never starts: the user learns which address failed.
  // Sets the run's destination to the disc's folder in the private folder.
  bool CheckBurner();
  // A burn that the watchdog gave up on still reports to this session until it ends.
  void WaitIdle() { burner_.WaitIdle(); }
  // The share of the progress bar that the files take: writing and verifying the disc follow.
  double FilesShare() const;

  // ---- One disc
  // The disc of the medium `m` is made ready; `base` becomes its free space unless the size is
  // set by hand, `shown` the name shown for the medium. FALSE: the medium ends.
  bool StartMedium(MediumState& m, long long& base, MyCString& shown);
  // An FTP source cannot feed a running burner: such a medium is buffered from the start.
  void BufferRemoteSources(const std::vector<MyCString>& dayList);
  // The label file's name on the disc, free among the earlier sessions.
  MyCString DiscLabelName(bool& existed);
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
  bool ImageSizeCheck();
  // A disc with files is burnt and read back; a disc that does not read back is an error.
  void FinishMedium();
  // The disc was closed and read back: its result texts are the verify's.
  bool Checked() const { return closing_ && run_.options.disc.Verify() && verifyRan_; }
  void DiscResultTexts();
  // The verify's lines go into the run's summary.
  void AppendVerifyLines();
  // The library is closed (the disc ejected when asked); a late abort takes effect now.
  void CloseAfterMedium();
  bool AskNextDisc();

 private:
  struct Item {
    MyCString source;  // drive form
    MyCString target;  // below the disc's root, with backslashes
    DWORD crc = 0;
  };

  int OpenBurnLibrary();
  int CloseBurnLibrary();
  bool DiscReady();
  int DiscReadyRound(MyCString& userText, MyCString& logText, bool& tooFull);
  // Waits until 2 s have passed since the run started: a disc just put in gets its time.
  void WaitOutDiscSpinUp();
  bool AddFileToBurnProject(const MyCString& source, const MyCString& target, bool record, DWORD crc);
  std::string DiscPath(const MyCString& staged) const;
  bool ReAddCommittedFiles();
  void SwitchToBuffering();
  void OnBurnProgress(float percent, double written, double total);
  void OnBurnFinalize();
  void OnBurnDone(const std::string& error);
  void BurnDisc();
  void VerifyDisc();
  bool ReadDiscFileCrc(const MyCString& target, DWORD& crc, DWORD& error, ULONGLONG& total);
  void AfterBurning();
  std::string ErrorText();
  void SetErrorText(const std::string& text);

  RunContext& run_;
  MediumState* m_ = nullptr;  // the medium being written
  cdburn::Burner& burner_ = cdburn::TheBurner();
  long long discFree_ = 0;  // bytes free on the disc, as the readiness found them
  std::atomic<bool> libraryOpen_{false}, burning_{false}, closing_{false}, lateAbort_{false}, abortHandled_{false},
      burnErrorReported_{false};
  std::atomic<int> eventCounter_{0};
  // Progress of a burn: start a (-1 before the first event), end of writing w, end of burn e.
  std::atomic<double> a_{-1.0}, w_{0.0}, e_{0.95}, total_{1.0}, lastWritten_{-1.0};
  std::mutex textMutex_;
  std::string burnErrorText_;
  std::mutex doneMutex_;
  std::condition_variable doneSignal_;

  bool bufferFirst_ = true;
  bool ftpData_ = false;
  bool restart_ = false;
  int handled_ = 0;  // files handed to the image
  std::vector<Item> pending_, committed_;
  MyCString currentDayDir_;
  MyCString staging_;       // the private folder of buffered copies (drive form, trailing backslash)
  MyCString subdirectory_;  // the run's folder on the disc ("" or ending in a backslash)
  cdburn::MediumInformation info_;
  long long imageThreshold_ = 0;
  long long burnStartBytes_ = 0;
  bool burnTried_ = false;
  bool verifyRan_ = false;  // the disc was read back after its burn
  bool verifyAborted_ = false;
  bool verifyFailed_ = false;
  DWORD verifyCode_ = 0;  // the first failure's code
  bool reloaded_ = false;
  MyCString firstVerifyError_;
  Lines verifyLines_;
};

}  // namespace archiving
