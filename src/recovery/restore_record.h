#pragma once
// The record a restore keeps in its destination folder while its files may not all be on the
// disk: a new file takes its name before its data is synced (every few megabytes and once at
// the run's end), so a power cut meanwhile can leave a name over bytes of no version. Each
// restore adds its lines (its date, options and the folders or files it restores) before it
// writes a file and takes them out after its closing sync, the record locked meanwhile against
// the other restores into the folder. The record is the user's alone (0600), as is the work file
// it is written through; a restore killed before that file took the record's name leaves it,
// and the next restore into the folder, or into one above whose files go there, removes those
// that no writer holds.
//
// What another restore left counts wherever it lies on the way of the files: in the destination,
// in a folder above it (which covers the whole destination) or in a folder below it (read when a
// file there finds its name taken). A taken name covered so is compared with its stored versions
// (recovery_run_steps.cpp), whatever the day of the record. A line goes only when a whole run
// restored everything it covers the same way (its day, options and place) and no other restore
// is using the folder; lines of other days stay, and the report says which.
//
// A record that is not the user's own regular file (another user's, a folder, a pipe, a link of
// another, one of over a megabyte) cannot be trusted nor replaced: it counts as an unfinished
// restore of unknown files, and the run keeps its lines in a record of another name (the user's
// number added, then the process's).
#include <map>
#include <string>
#include <vector>

#include "base/day_numbers.h"
#include "base/mycstring.h"
#include "fileio/folder_copies.h"
#include "recovery/recovery_request.h"
#include "recovery/restore_record_folder.h"

class RestoreRecord {
 public:
  // The record's name in the destination folder.
  static constexpr const char* kName = ".Chronoarchive-restore";

  struct Line {
    DayNumber date = 0;
    // The options that change which files come back and their names; 'f' marks a folder restored
    // whole (its files go into the record's folder itself).
    std::string options;
    std::string path;     // drive form: the folder restored, or one file or folder chosen in it
    bool operator==(const Line&) const = default;
  };

  // The lines of a request: one per name chosen in its folder, or the folder.
  static std::vector<Line> LinesOf(const RecoveryRequest& request);
  // The record's text: its lines, then the rows of `unread`.
  static std::string Format(const std::vector<Line>& lines, const std::vector<std::string>& unread = {});
  // The lines of a record's text; the rows that are no line (damaged) go to `unread`.
  static std::vector<Line> Parse(const std::string& text, std::vector<std::string>& unread);
  // Whether a run of `own` lines into its destination, whole, restored everything of `line`, a
  // line of the record in the folder `below` the destination (its names; none: the destination).
  static bool Covers(const std::vector<Line>& own, const Line& line, const std::vector<std::string>& below = {});

  // Reads what other restores left in `writer`'s folder and adds the lines of `request`, on the
  // disk when it returns; the folder is marked used by this run while the record lives. FALSE
  // with the error.
  bool Open(FolderWriter& writer, const RecoveryRequest& request);
  // The records in the folders above `destination` (drive form): any unfinished restore there
  // covers every file of this run.
  void ReadAbove(const MyCString& destination);
  // Another restore into the destination (or above it) did not finish: any of its files may be
  // damaged.
  bool Unfinished() const { return above_ || own_.found; }
  // Whether the folder `folder` below the destination, or one between, holds a record of an
  // unfinished restore (each folder read once).
  bool UnfinishedBelow(FolderWriter& writer, const std::vector<std::string>& folder);
  // The lines of unfinished restores in the destination and the folders below it met (their
  // names) that the run does not cover (another day, other options, another place) and whose
  // files can be chosen again: the run finishes their work itself and tells each one it
  // finished (Finished), which Close then takes out.
  using Place = std::pair<std::vector<std::string>, Line>;
  std::vector<Place> ToFinish() const;
  void Finished(const Place& place) { finished_.push_back(place); }
  // The name the run's lines are kept under (kName unless that is not the user's to write).
  const std::string& OwnName() const { return own_.name; }
  // Records were found that are not the user's own.
  bool Foreign() const { return foreign_; }
  // After the run's closing sync: its own lines out and, when the run was `whole`, the lines
  // of others that it covered (and those that could not be read), in the destination and in the
  // folders below that it met; a record goes when no line is left. FALSE with the error.
  bool Close(FolderWriter& writer, bool whole);
  // What stays after Close: the folders (shown relative to the destination, "" for it, ".." for
  // one above) whose records keep lines of unfinished restores, and the days of those lines.
  std::vector<std::pair<std::string, std::vector<DayNumber>>> LeftUnfinished() const;
  // Unfinished restores found, in the destination, above or below it.
  bool AnyFound() const;

 private:
  // The lines read from one folder's records that are the user's own.
  struct Folder {
    std::string name;                  // of the record the run writes (the destination's) or found
    std::vector<Line> left;            // of other restores
    std::vector<std::string> unread;   // rows no line
    bool foreign = false;              // a record there is not the user's own
    bool removed = false;              // Close took every line out
    bool found = false;                // when read: an unfinished restore
    bool missing = false;              // the folder was not there
  };
  // Reads the records of one folder (through `read(name, text)`).
  template <typename Read>
  bool ReadFolder(Folder& f, Read read);

  std::vector<Line> own_lines_;
  MyCString destination_;  // the request's
  RecordFolder ownFolder_;  // the destination's, held for the run
  std::vector<Place> finished_;
  Folder own_;
  std::map<std::vector<std::string>, Folder> below_;
  bool above_ = false;
  bool foreign_ = false;
};
