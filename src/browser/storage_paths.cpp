/*
 * Builds the path of a version's stored data from the index. BaseDirectory yields the date
 * directory, below the node's destination or below its folder on the medium, and both public
 * functions append to it. An empty base means there is no place for the version, and it is passed
 * on as an empty result.
 */
#include "browser/storage_paths.h"

#include "base/string_item.h"
#include "browser/reader_support.h"
#include "catalog/destination_files.h"
#include "fileio/directories.h"

namespace {

// The date directory of the version: destination (or medium folder) + "%Y-%m-%d"; empty when
// the node has no folder on the medium.
MyCString BaseDirectory(const IndexView& view, const CIndexVersion& v, const ArchiveMediumRecord* medium) {
  const SourcePathIndexRecord* node = view.DataBaseNode(v.DataBaseNode);
  MyCString base;
  if (medium && medium->Index > 0) {
    const auto* item = node ? static_cast<const CStringItem*>(node->MediaPaths.GetAt(medium->Index)) : nullptr;
    // An empty folder text is accepted and stands for the medium's DatPath itself; a missing entry
    // means the node has no folder there.
    if (!item || !IsSafeRelativePath(item->GetText().str(), true)) return MyCString();
    base = medium->DatPath;
    if (base.IsEmpty() || base[base.GetLength() - 1] != '\\') base += "\\";
    base += item->GetText();
  } else {
    if (!node) return MyCString();
    base = node->DestPath;
  }
  if (base.IsEmpty() || base[base.GetLength() - 1] != '\\') base += "\\";
  // These two days are not written as dates; the ten question marks are as wide as "2024-03-05".
  if (v.BackupDate == kDay1980 || v.BackupDate == kLastDay)
    base += "??????????";
  else
    base += FormatIsoDay(v.BackupDate);
  return base;
}

}  // namespace

MyCString GetVersionFilePath(const IndexView& view, VersionSlot slot, const ArchiveMediumRecord* medium) {
  const CIndexVersion& v = view.Version(slot);
  const CIndexFileNode& file = view.File(v.File);
  const MyCString base = BaseDirectory(view, v, medium);
  if (base.IsEmpty()) return MyCString();
  const std::string full = view.Dir(file.Parent).Path + file.Name;
  // The source path must end exactly at a backslash. With "C:\Docs\a\b.txt" and a length of 7,
  // full[7] is that backslash and `below` becomes "a\b.txt".
  if (file.SourcePathLength >= full.size() || full[file.SourcePathLength] != '\\') return MyCString();
  const std::string below = full.substr(file.SourcePathLength + 1);  // without its leading backslash
  if (!below.empty() && !IsSafeRelativePath(below.back() == '\\' ? below.substr(0, below.size() - 1) : below, false))
    return MyCString();
  // A negative ZipPart means unpacked. A packed version gets the entry name alone, without the
  // base.
  MyCString result = v.ZipPart < 0 ? base + "\\" + below.c_str() : MyCString(below.c_str());
  if (file.Name.empty()) {
    // The source path is a single file: its own name, under the copy name when it is one of
    // the program's own files.
    if (!result.IsEmpty() && result[result.GetLength() - 1] != '\\') result += "\\";
    std::string source = view.Dir(file.Parent).Path;
    // A directory's Path ends with a backslash, which has to go before the last component can be
    // cut out: "C:\Docs\x.txt\" gives "x.txt".
    source.pop_back();
    result += source.substr(source.rfind('\\') + 1).c_str();
    MakeOwnFileCopyName(result);
  }
  return result;
}

MyCString GetVersionZipPath(const IndexView& view, VersionSlot slot, const ArchiveMediumRecord* medium) {
  const CIndexVersion& v = view.Version(slot);
  const MyCString base = BaseDirectory(view, v, medium);
  if (base.IsEmpty()) return MyCString();
  MyCString name;
  // Part 7 becomes "ChronoarchiveData_007.Zip". ZipPart is not tested here, so the version must be
  // a packed one.
  name.Format("\\ChronoarchiveData_%03d.Zip", static_cast<int>(v.ZipPart));
  return base + name;
}
