#pragma once
// The CD/DVD burner of the system, on libburn (drives, writing) and libisofs (the ISO 9660 image
// with Rock Ridge and Joliet). One Burner stands for the process's use of the two libraries:
// every call takes one mutex, so the libraries are only ever entered by one thread at a time.
//
// Drives are named by device address: "/dev/sr0" for a real burner, "stdio:<file>" for a
// pseudo-drive that writes the image into a file (tests, image files). Real drives are found by
// the libraries' scan; pseudo-drives are the caller's (a setting), given with SetPseudoDrives.
//
// The project is the list of files and directories of the next session. Prepare builds the image
// from it: on a medium that already holds a session, that session's tree is imported first, so
// the new session shows the earlier files too. Multi-session works on sequential media (CD-R,
// DVD-R, DVD+R) through the drive's table of contents, and on disk files and overwritable media
// by growing: the first session starts at block 32, later ones follow it, and the first 64 KiB
// are rewritten after every session so that a reader finds the newest one.
//
// Burn returns at once; a poller on the drive status turns the write into events (progress,
// closing, done), called on the poller's thread without the mutex held. Every burn reports 0 %
// first and, once written, 100 %, however fast it is.
//
// Results: 0, or an error number: kNotInitialized, kNotBurner, kNoDisk, kNotWritable, kBusy, or
// one of the libraries' failures (kLibraryFailure, kProjectFailure, kFileFailure).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cdburn {

enum Result : int {
  kOk = 0,
  kNotInitialized = 1,
  kNotBurner = 6,
  kNotWritable = 21,
  kNoDisk = 23,
  kLibraryFailure = 30,
  kProjectFailure = 31,   // a directory or file could not be put into the image
  kFileFailure = 32,      // a file of the medium could not be found or read
  kBusy = 888,            // a burn runs
};

// Capability bits of a drive.
enum : unsigned { kCapRead = 0x1, kCapWrite = 0x200, kCapWriteDvd = 0x400 };

// Kinds of media.
enum MediumType : int {
  kMediumSequential = 2,     // CD-R, DVD-R, DVD+R: sessions appended through the TOC
  kMediumNoMultiSession = 5, // written in one go only (e.g. double layer with layer jump)
  kMediumDiskFile = 1,       // a pseudo-drive's file: grows session by session
  kMediumOverwritable = 10,  // DVD+RW, DVD-RAM, BD-RE, formatted DVD-RW
};

struct MediumInformation {
  int diskStatus = -1;     // 0 blank, 1 appendable, 2 closed
  double sizes[3] = {-1.0, -1.0, -1.0};  // capacity, bytes used, bytes free
  int nextWritable = -1;   // block where the next session starts
  int sessionState = -1;   // 0 empty, 1 open, 2 closed
  int mediumType = -1;
  int lastSessionStart = -1;
};

struct BurnOptions {
  std::string volumeLabel = "BS_NDEF";
  int startAddress = -1;
  int finalize = -1;  // 1: no further session may follow
};

struct BurnEvents {
  // The percentage, the bytes written and the total bytes of the burn.
  std::function<void(float, double, double)> progress;
  std::function<void()> finalize;
  // An empty text: the burn succeeded.
  std::function<void(const std::string&)> done;
};

class Burner {
 public:
  Burner();
  ~Burner();
  Burner(const Burner&) = delete;
  Burner& operator=(const Burner&) = delete;

  int Initialize();
  int DeInitialize();  // kBusy while a burn runs
  bool IsInitialized() const;
  void SetTmpPath(const std::string& linuxFolder);
  int CloseSession();  // gives the drive back

  void SetPseudoDrives(const std::vector<std::string>& addresses);
  // Real burners the scan finds, then the pseudo-drives.
  int GetDevices(std::vector<std::string>& addresses);
  int SetDevice(const std::string& address);
  std::string Device() const;
  int GetDeviceCapabilities(unsigned& mask);
  int GetMediumInformation(MediumInformation& info);
  int IsDeviceReady(bool& ready);
  int GetOptions(BurnOptions& options);
  int SetOptions(const BurnOptions& options);

  // The project. Directory paths on the medium start with '/'.
  int ClearAll();
  int CreateDir(const std::string& name, const std::string& parent);
  int AddFile(const std::string& linuxSource, const std::string& targetDir, const std::string& name);
  // Builds the image of the project (importing the medium's newest session first).
  int Prepare();
  int GetImageSize(double& bytes);
  // Writes the prepared image; the events report how it goes.
  int Burn(BurnEvents events);
  int Abort();
  bool Burning() const;
  // Waits until a burn has ended and its events have been delivered.
  void WaitIdle();
  int EjectDevice();
  int CloseDevice();  // loads the medium again and reads its contents anew

  // Reading the newest session of the medium back, without mounting.
  // Streams one file's content in blocks; the reader may stop by returning false.
  int ReadFile(const std::string& path, const std::function<bool(const uint8_t*, size_t)>& reader);
  // Whether the newest session holds the path (a file or a directory).
  bool Exists(const std::string& path);

  // The text of the library's newest failure message, for logs.
  std::string LastMessage();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The process's burner.
Burner& TheBurner();

}  // namespace cdburn
