#pragma once
// The read-back check of a burnt disc: every file read from the disc (without mounting) against
// the CRC taken when it went into the image; a disc that cannot be read gives one message, wrong
// files are listed up to a limit. Its results become the medium's result texts and lines of the
// run's summary.
#include <functional>
#include <string>
#include <vector>

#include "archiving/disc_image.h"
#include "archiving/run_context.h"
#include "platform/burn/burner.h"

namespace archiving {

class DiscReadBack {
 public:
  DiscReadBack(RunContext& run, cdburn::Burner& burner) : run_(run), burner_(burner) {}
  DiscReadBack(const DiscReadBack&) = delete;
  DiscReadBack& operator=(const DiscReadBack&) = delete;

  // A new disc: no results.
  void StartMedium();
  // Reads `items` back; `discPath` gives an item target's path on the disc. The progress moves
  // from `burnEnd` towards 0.96 as the bytes read approach `burnStartBytes`.
  void Run(const std::vector<DiscItem>& items, const std::function<std::string(const MyCString&)>& discPath,
           long long burnStartBytes, double burnEnd);
  // The disc was read back after its burn.
  bool Ran() const { return ran_; }
  // A file did not read back as written; `Code` is the first failure's.
  bool Failed() const { return failed_; }
  DWORD Code() const { return code_; }
  // The medium's result texts (log and message).
  void ResultTexts();
  // The check's lines go into the run's summary.
  void AppendLines();

 private:
  bool ReadFileCrc(const std::string& path, DWORD& crc, DWORD& error, ULONGLONG& total);

  RunContext& run_;
  cdburn::Burner& burner_;
  bool ran_ = false;
  bool aborted_ = false;
  bool failed_ = false;
  DWORD code_ = 0;  // the first failure's code
  bool reloaded_ = false;
  MyCString firstError_;
  Lines lines_;
};

}  // namespace archiving
