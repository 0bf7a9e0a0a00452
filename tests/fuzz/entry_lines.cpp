// The entry lines of a database part: ReadDataBaseEntry over the whole input (the first byte is
// the mode), every line through the line parsers of the format and the entry-line editor.
#include <string>
#include <vector>

#include "catalog/database_format.h"
#include "catalog/database_lines.h"
#include "catalog/entry_line.h"
#include "fuzz_support.h"

namespace {

bool SameVersions(const dbformat::EntryLine& a, const dbformat::EntryLine& b) {
  if (a.Versions().size() != b.Versions().size()) return false;
  for (size_t i = 0; i < a.Versions().size(); ++i) {
    const dbformat::VersionStamp& x = a.Versions()[i];
    const dbformat::VersionStamp& y = b.Versions()[i];
    if (x.state != y.state || x.fileMinute != y.fileMinute || x.backupDay != y.backupDay || x.zipPart != y.zipPart)
      return false;
  }
  return true;
}

bool SameHistory(const dbformat::EntryLine& a, const dbformat::EntryLine& b) {
  const auto x = a.History();
  const auto y = b.History();
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i].first != y[i].first || x[i].last != y[i].last) return false;
  return true;
}

void ReadsBackWhole(const dbformat::EntryLine& entry, int format) {
  const std::string built = entry.Build();
  dbformat::EntryLine again;
  if (!again.Parse(built, format) || !again.Damage().empty() || again.Level() != entry.Level() ||
      again.Name() != entry.Name() || again.HasCrc() != entry.HasCrc() || again.Crc() != entry.Crc() ||
      again.Size() != entry.Size() || !SameVersions(again, entry) || !SameHistory(again, entry) ||
      again.Build() != built)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int mode = data[0] % 4;
  const int format = (data[0] >> 2) % 3;
  const std::string path = fuzz::WriteInput("lines.dat", data + 1, size - 1);
  CInFile file;
  if (!file.Init(fuzz::DriveForm(path))) return 0;
  StringArray errors;
  MyCString line, name;
  int level = 0, boundary = 0;
  dbformat::VersionParser versions;
  std::vector<dbformat::VersionEntry> found;
  MyCString previous;
  for (int guard = 0; guard < 100000; ++guard) {
    if (!ReadDataBaseEntry(file, line, level, name, boundary, &errors, mode)) {
      // A '#' line or the end: the next section may hold more entries.
      if (line.IsEmpty() || line.Left(1) != "#") break;
      dbformat::PrimaryBackupLine backup;
      dbformat::ParsePrimaryBackupLine(line, backup);
      MyCString key, value;
      dbformat::ParseHeaderLine(line, key, value);
      dbformat::ParseFormatNumber(line);
      continue;
    }
    const std::string s = line.str();
    if (boundary >= 0 && static_cast<size_t>(boundary) <= s.size()) {
      dbformat::EntryFields f = dbformat::ParseEntryFields(s, static_cast<size_t>(boundary), format);
      if (f.versionStart <= f.versionEnd && f.versionEnd <= s.size())
        versions.Parse(s, f.versionStart, f.versionEnd, found);
      if (f.historyStart != std::string::npos && f.historyStart <= s.size())
        dbformat::ParsePresenceHistory(s.substr(f.historyStart), true);
    }
    dbformat::ParsePresenceHistory(s, false);
    // The editor builds a line that reads back whole: the same name, fields, versions and
    // history, no damage left; so does the line once its versions are edited or all removed.
    dbformat::EntryLine entry;
    if (entry.Parse(s, format)) {
      ReadsBackWhole(entry, format);
      for (size_t i = 0; i < entry.Versions().size(); i += 2)
        entry.SetMark(i, entry.Versions()[i].state == dbformat::kVersionStored ? dbformat::kVersionReference : 7);
      ReadsBackWhole(entry, format);
      entry.RemoveVersions([](const dbformat::VersionStamp&) { return true; });
      ReadsBackWhole(entry, format);
    }
    int used = 0;
    ParseLevelPrefix(line, used);
    MyCString shortened = name;
    ShortenPathByLevels(shortened, previous);
    int rest = 0;
    dbformat::SharedLevels(name, previous, rest);
    IsSafeEntryName(name);
    dbformat::BoundedIntAt(line, level < 0 ? 0 : level % 16, -1);
    previous = name;
  }
  file.Close();
  return 0;
}
