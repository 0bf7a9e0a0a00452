// What damaged lines of the newest database part cost: the entries they held are taken back from
// the copies of the part that earlier runs left in their date directories.
#include <vector>

#include "base/date_directories.h"
#include "base/path_strings.h"
#include "catalog/database_names.h"
#include "catalog/database_part_search.h"
#include "catalog/zip_database_copy.h"
#include "copyrun/copy_application.h"
#include "fileio/crc_copy.h"
#include "fileio/file_queries.h"
#include "fileio/file_system.h"
#include "fileio/temp_directory.h"
#include "pipeline/job_run_steps.h"

namespace {

// Copies read at most: the newest intact one holds every entry the part had when it was written;
// older ones only for what it lacks.
constexpr int kMostCopies = 3;

}  // namespace

void JobRunDatabase::TakeLostEntriesFromCopies() {
  DatabaseReaderState& reader = run_.db.Reader();
  if (placed_.partRead < 0 || !reader.AnyDamage()) return;
  const int dropped = reader.DroppedLines();
  const MyCString name = MakeDataBaseFileName(placed_.partRead);
  MyCString temp = ProgramTempDirectory();
  if (temp.IsEmpty()) return;
  AppendBackslashIfMissing(temp);
  const MyCString local = temp + name;
  const char separator = FileSystemFor(run_.place.dest).Separator();
  std::vector<MyCString> taken, given;
  int copiesRead = 0;
  bool newest = true;  // the newest date directory's copy: it settles the lines read in doubt
  for (int i = run_.db.Dates().Count() - 1; i >= 0 && copiesRead < kMostCopies; --i) {
    if (run_.app.Flags().StopRequested()) break;
    const DateValue date = run_.db.Dates().At(i)->date;
    // A date before the part's first day holds no copy of it.
    if (GetDataBasePartIndex(date) < placed_.partRead) break;
    const MyCString dateDirPath = GetWithTrailingBackslash(run_.place.dest) + MakeDateDirName(date);
    if (!ExistsOnDisk(dateDirPath, TRUE)) continue;
    const MyCString dateDir = dateDirPath + separator;
    DeleteFile_(local, 0);
    bool fetched = false;
    if (ExistsOnDisk(dateDir + name, FALSE))
      fetched = CopyFileSimple(dateDir + name, local) != FALSE;
    else if (FileSystemFor(run_.place.dest).Characteristics().randomAccess &&
             ExistsOnDisk(dateDir + kZipDataBaseCopyName, FALSE))
      fetched = ExtractFromZipDataBaseCopy(dateDir + kZipDataBaseCopyName, name, temp, temp) > 0;
    if (!fetched) continue;
    const bool settle = newest;
    newest = false;
    // Only a copy that starts and ends as a part does is read: a damaged one could give wrong paths.
    if (!IsDataBaseFileComplete(local)) continue;
    CInFile copy;
    if (!copy.Init(local)) continue;
    const size_t before = taken.size();
    run_.db.ReadDataBaseCopy(copy, dateDir + name, placed_.partRead, settle, taken, given);
    copy.Close();
    ++copiesRead;
    if (taken.size() > before)
      run_.Message("Entries of Data Base File >" + placed_.fileName + "< taken back from its copy >" + dateDir + name +
                   "<:");
    for (size_t t = before; t < taken.size(); ++t) run_.Message("      file >" + taken[t] + "<");
    if (static_cast<int>(taken.size()) >= dropped) break;
  }
  DeleteFile_(local, 0);
  for (const MyCString& path : given)
    run_.Message("Versions of Data Base File >" + placed_.fileName +
            "< left out: a damaged line before them named their folder: file >" + path + "<");
  if (copiesRead == 0) {
    run_.Message("No intact copy of Data Base File >" + placed_.fileName +
            "< in the date directories: the entries of its damaged lines are lost");
  } else if (static_cast<int>(taken.size()) < dropped) {
    MyCString text;
    text.Format("%d damaged lines of Data Base File >%s<, %d entries taken back from its copies: "
                "no copy holds the rest",
                dropped, static_cast<LPCTSTR>(placed_.fileName), static_cast<int>(taken.size()));
    run_.Message(text);
  }
  reader.ClearDroppedLines();
}
