/*
 * Looks up message texts by number in one constant table and can put a single argument into them.
 * Some entries are whole messages, others are pieces that callers join: 2410 ends with a blank
 * line so that a question can follow it, while 3910 and 3911 begin with one so that they can be
 * appended. The numbers are the link to the callers, which also pass them to the prompts as the
 * message id.
 */
#include "repair/operation_texts.h"

#include <map>
#include <string>

namespace {

// The table is built on the first call and kept until the program ends. C++ guarantees that this
// happens once even when several threads arrive together, and as the map is const afterwards,
// lookups need no lock. The map sorts by number, so the order of the lines does not matter, but a
// second line with a number already present would be ignored without notice. An entry may hold one
// "%s" at most, because one argument is all that gets filled in. Line ends differ between entries
// ("\n" in most, "\r\n" in 5077 to 5079) and are passed on as they stand.
const std::map<int, const char*>& Texts() {
  static const std::map<int, const char*> texts = {
      {2315, "Saving the Data Base."},
      {2328, "Deleting the backup data."},
      {2360, "The file >%s<\ncannot be read.\n\nPlease re-install Chronoarchive."},
      {2361, "The output file >%s<\ncannot be written."},
      {2362, "The statistics have been written to the web page\n>%s<\n\nNo program to show web pages was "
             "found. Please open this file in a web browser."},
      {2394, "The data base repair operation has been aborted. \n\nNo changes have been done"},
      {2395, "Warning: The files 'Chronoarchive.txt' are not complete.\n\nDo you want to overwrite the existing "
             "data base with this information anyway?"},
      {2396, "The data base repair operation has been aborted. \n\nReloading the data base in the original state."},
      {2397, "The data base has been reconstructed."},
      {2401, "Warning: This function will delete backup data.\nAfter this, the data cannot be recovered.\n\nDo you "
             "really want to delete the backup of %s\nfor the selected Source Paths from the primary disk?"},
      {2402, "No backup job has been selected.\n\nNothing has been deleted."},
      {2403, "The deletion process has been aborted.\n\nThe backup data have been removed partly."},
      {2404, "Updating the Data Base."},
      {2405, "For the backup date %s, there are only externally archived backups.\n\nExternally archived backups "
             "cannot be deleted.\nNo change has been done."},
      {2406, "For the backup date %s, no data have been found in the selected \\Source Paths, which could be "
             "deleted."},
      {2407, "The backup of %s has been deleted on the primary disk."},
      {2408, "Error accessing:"},
      {2409, "The deletion process has been aborted.\n\nNo data have been deleted."},
      {2410, "Warning: This function will delete backup data.\nAfter this, the data cannot be recovered.\n\n"},
      {2411, "Do you want to delete all day backups or only some day backups of the Source Path\n          %s\ndelete "
             "from the primary backup archive?"},
      {2412, "Do you want to delete all day backups or only some day backups \nof the directory >%s<\ndelete from "
             "the primary backup archive?"},
      {2413, "Do you want to delete all day backups or only some day backups \nof the file >%s<\ndelete from the "
             "primary backup archive?"},
      {2414, "Do you want to delete all day backups or only some day backups \nof the selected files and/or "
             "directories delete from the primary backup archive?"},
      {2415, "The deletion process has been aborted.\n\nNo files have been deleted."},
      {2417, "The deletion process has been interrupted.\n\nProbably some, but not all versions have been "
             "deleted.\nThis state cannot be stored in the data base exactly. Therefore, the Backup-Browser will "
             "continue displaying all file versions (including the deleted ones)."},
      {2418, "During the deletion process, an error has occurred.\n\nProbably some, but not all versions have been "
             "deleted.\nThis state cannot be stored in the data base exactly. Therefore, the Backup-Browser will "
             "continue displaying all file versions (including the deleted ones)."},
      {2419, "The selected file is stored only on external media."},
      {2744, "Checking the Existence Regions."},
      {2985, "Checking the list of primary backups."},
      {2986, "Do you want to delete all day backups or only some day backups of the Source Path\n          %s\nfrom "
             "the primary disk?"},
      {2987, "Do you want to delete all day backups or only some day backups \nof the directory >%s<\nfrom the "
             "primary disk?"},
      {2988, "Do you want to delete all day backups or only some day backups \nof the file >%s<\nfrom the primary "
             "disk?"},
      {2989, "Do you want to delete all day backups or only some day backups \nof the selected files and/or "
             "directories from the primary disk?"},
      {2992, "No file versions for the given selection found."},
      {2993, "You did not select any backup version for the deletion.\n\nTherefore, nothing is deleted."},
      {2994, "There are no more any backups from the selected Source Path on the primary disk.\n\nOnly on the "
             "external archive media, there are backups from this Source Path."},
      {2995, "The backups from the selected Source Path are deleted on the primary disk.\n\nAdditionally, there are "
             "backups on the external archive media."},
      {2996, "\nIt is not possible deleting files on these media.\n\nDo you want to suppress the display of these "
             "backups?\n\nIf you click on >Yes<, then the backups of this Source Path will be no more displayed."},
      {2997, "Data assign element not found.\n\nThe Source Path cannot be deleted."},
      {2998, "Deletion is not possible, because there is no FTP connection."},
      {3906, "The selected files are stored only on external media."},
      {3908, "The selected file versions have been deleted on the primary disk."},
      {3910, "\n\nFurthermore, there are backup versions of this file on the external archive media."},
      {3911, "\n\nBackups on the external archive media cannot be deleted."},
      {3947, "Archiving currently switched off"},
      {5075, "Currently, a backup creation process is running.\nPlease start again, when the backup creation is "
             "finished."},
      {5074, "Data Base Repair"},
      {5077, "Do you want to add missing entries to the Data Base\r\nor reconstruct the Data Base without the old "
             "entries?"},
      {5078, "Add missing Entries\r\n(the current content will be kept)"},
      {5079, "Reconstruct the Data Base\r\n(At first, the current content will be deleted)"},
      {5084, "Loading Backup Data Base."},
  };
  // Returning a reference is fine because the map is static and outlives the call.
  return texts;
}

}  // namespace

// Gives the raw text, so a "%s" in it is still there. A caller that shows 2412 without the other
// overload would show the placeholder to the user.
MyCString OperationText(int id) {
  // find is used rather than operator[], which would insert an entry for an unknown number and
  // does not compile on a const map.
  auto it = Texts().find(id);
  return it == Texts().end() ? MyCString() : MyCString(it->second);
}

// Fills the placeholder by plain text replacement, not by a printf call. A percent sign in a file
// name is therefore copied as it is and cannot be read as a format. With 2413 and the argument
// a%s.txt the message contains >a%s.txt<.
MyCString OperationText(int id, const MyCString& arg) {
  // Works on a copy, so the table entry keeps its placeholder for the next call. An unknown number
  // gives an empty string here, and the result is then empty too.
  std::string text = OperationText(id).str();
  const size_t at = text.find("%s");
  // Just the first "%s" is replaced, and its two characters make room for an argument of any
  // length, including an empty one. A text without a placeholder comes back unchanged and the
  // argument is dropped, so a number with the wrong text shows up as a missing name rather than as
  // an error.
  if (at != std::string::npos) text.replace(at, 2, arg.str());
  // The conversion goes through a C string, so the text would end at an embedded zero character.
  return MyCString(text.c_str());
}
