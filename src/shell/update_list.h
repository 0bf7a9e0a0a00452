#pragma once
// The maker's release list ("Updates_eng.txt") and what the update check shows of it. The list
// is read as it arrives, in chunks of any size; the release model and the item-list text are
// plain data, so the dialog and the tests share one reading of the list.
//
// The list: lines ending with CR (an LF after it is skipped, also when the pair is split between
// chunks); the first 26 characters are "FID Chronoarchive Releases"; a line is classified by its
// first three characters, its text starts at index 4:
//   REL <version>        a release, newest first; one not newer than the installed ends the list
//   NAM <file> <bytes>   the installation file of the newest release (the first one counts)
//   SUM <file> <sha256>  the SHA-256 of a file a NAM line names (64 hex digits)
//   DAT <date>           the release date of the release above it
//   ANZ <n>              n items more in the total count
//   E<P|G|M|N><1|2|3>    an item of the release above it at detail level 1, 2 or 3
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

inline constexpr const char* kInstalledVersion = "5.0.1.0";
inline constexpr const char* kUpdateListName = "Updates_eng.txt";
inline constexpr const char* kUpdateListIdentifier = "FID Chronoarchive Releases";
// The longest line the list may hold (without its CR); a longer one makes the list unusable.
inline constexpr size_t kMaxUpdateLineBytes = 2048;

// Compares two release versions part by part ("5.0.10.0" is newer than "5.0.2.0"): each
// dot-separated part by its leading number, then by the rest of the part without case; a
// missing part counts as 0. Negative, 0 or positive like strcmp.
int CompareVersions(std::string_view a, std::string_view b);

struct UpdateFileSum {
  std::string name;
  std::string sha256;  // 64 lower-case hex digits
};

// What the list says about the releases newer than the installed one.
struct UpdateList {
  std::vector<std::string> lines;  // the REL, DAT and item lines kept for display, in order
  int totalItems = 0;              // the sum of the ANZ lines read
  std::string fileName;            // from the first NAM line, blanks trimmed
  uint64_t fileSize = 0;
  std::vector<UpdateFileSum> sums;
  // The SHA-256 the list gives for `name`; empty when it gives none.
  std::string SumFor(const std::string& name) const;
};

enum class UpdateParse {
  kContinue,  // more data is welcome
  kStop,      // a release not newer than the installed one ended the list
  kBad,       // not a release list, or a line longer than kMaxUpdateLineBytes
};

class UpdateListParser {
 public:
  explicit UpdateListParser(std::string installedVersion = kInstalledVersion);

  // The next bytes received. After kStop or kBad further data is ignored and the answer stays.
  UpdateParse Feed(std::string_view chunk);
  // The end of the data: a list that never showed its identifier is bad; an unfinished last line
  // (no CR) is dropped.
  UpdateParse Finish();

  const UpdateList& List() const { return list_; }

 private:
  void HandleLine(const std::string& line);

  std::string installed_;
  UpdateList list_;
  std::string pending_;  // the unfinished line
  bool identified_ = false;
  bool skipLf_ = false;
  bool haveName_ = false;
  UpdateParse state_ = UpdateParse::kContinue;
};

// The item list at detail level 1, 2 or 3, as the dialog shows it.
struct ReleaseListView {
  std::string text;           // the item list (CR LF lines)
  std::string label;          // the label above it, ending with ":"
  std::string newestRelease;  // the first release with items; empty when none
  std::string newestDate;     // the first DAT line's date
  int shown = 0;              // items shown at this level
};
ReleaseListView BuildReleaseList(const UpdateList& list, int level,
                                 const std::string& installedVersion = kInstalledVersion);

// A file name the download may use: [A-Za-z0-9._-]{1,64}, not beginning with a dot.
bool IsSafeDownloadName(std::string_view name);

}  // namespace shell
