#pragma once
// The record a restore keeps in its destination folder while its files may not all be on the
// disk: a new file takes its name before its data is synced (every few megabytes and once at
// the run's end), so a power cut meanwhile can leave a name over bytes of no version. Each
// restore adds its lines (its date, options and the folders or files it restores) before it
// writes a file and takes them out after its closing sync. A restore that finds lines of
// another replaces without asking the files that carry the time of the version it restores (a
// user's change gives a file a new time), and takes those lines out once it restored all of
// their folders and files as of their date and with their options, whole.
#include <string>
#include <vector>

#include "base/day_numbers.h"
#include "fileio/folder_copies.h"
#include "recovery/recovery_request.h"

class RestoreRecord {
 public:
  // The record's name in the destination folder.
  static constexpr const char* kName = ".Chronoarchive-restore";

  struct Line {
    DayNumber date = 0;
    std::string options;  // the options that change which files come back and their names
    std::string path;     // drive form: the folder restored, or one file or folder chosen in it
    bool operator==(const Line&) const = default;
  };

  // The lines of a request: one per name chosen in its folder, or the folder.
  static std::vector<Line> LinesOf(const RecoveryRequest& request);
  // The record's text: its lines, then the rows of `unread`.
  static std::string Format(const std::vector<Line>& lines, const std::vector<std::string>& unread = {});
  // The lines of a record's text; the rows that are no line (damaged) go to `unread`.
  static std::vector<Line> Parse(const std::string& text, std::vector<std::string>& unread);
  // Whether a run of `own` lines, whole, restored everything of `line`.
  static bool Covers(const std::vector<Line>& own, const Line& line);

  // Reads what other restores left in `writer`'s folder and adds the lines of `request`, on the
  // disk when it returns. FALSE with the error.
  bool Open(FolderWriter& writer, const RecoveryRequest& request);
  // Another restore into the folder did not finish: some of its copies may be damaged.
  bool Unfinished() const { return !left_.empty() || !unread_.empty(); }
  // After the run's closing sync: its own lines out and, when the run was `whole`, the lines
  // of others that it covered (and those that could not be read); the record goes when no line
  // is left. FALSE with the error.
  bool Close(FolderWriter& writer, bool whole);

 private:
  std::vector<Line> own_, left_;
  std::vector<std::string> unread_;
};
