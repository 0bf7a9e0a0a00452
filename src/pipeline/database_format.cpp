#include "pipeline/database_format.h"

#include <cstdio>
#include <cstring>

#include "foundation/datetexts.h"

namespace dbformat {

MyCString MakeDataBaseFileName(int part) {
  int a = part + 3;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "ChronarkData-%02d-%c.dat", (2002 + a / 4) % 100, '1' + a % 4);
  return MyCString(buffer);
}

DateValue GetDataBasePartStart(int part) {
  int months = part * 3 + 9;  // months after January 2002
  return DateValue(2002 + months / 12, months % 12 + 1, 1);
}

int GetDataBasePartIndex(const TimeValue& date) {
  if (date == MinimumTime) return -1;
  int n = (date.GetYear() - 2002) * 12 + date.GetMonth() - 10;
  return n > 0 ? n / 3 : 0;
}

MyCString MakeLevelPrefix(int level) {
  char buffer[24];
  const char* marks = level >= 1000 ? ">>>" : level >= 100 ? ">>" : level >= 10 ? ">" : "";
  std::snprintf(buffer, sizeof buffer, "%s%d", marks, level);
  return MyCString(buffer);
}

int ParseLevelPrefix(const char* text, int length, int& used) {
  used = 0;
  int k = 0;
  while (k < length && text[k] == '>') ++k;
  if (length < 2 * k + 1) return -1;
  int value = 0;
  for (int i = k; i <= 2 * k; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  used = 2 * k + 1;
  return value;
}

MyCString LogStamp(int stageCode) {
  MyCString s;
  s.Format("%s %03d", static_cast<LPCTSTR>(MyCString(GetCurrentDateTime().Format("%Y-%m-%d %H:%M:%S"))), stageCode);
  return s;
}

BOOL ReadDataBaseEntry(CInFile& in, MyCString& line, int& level, MyCString& name, int& boundary,
                       std::vector<MyCString>* errors, int mode, int stageCode) {
  name.Empty();
  for (;;) {
    if (in.m_bEOF) {
      line.Empty();
      return FALSE;
    }
    in.ReadLine(line);
    std::string& s = line.str();
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    if (s.empty() && in.m_bEOF) return FALSE;
    if (s.size() < 2) continue;
    if (s[0] == '*') {
      level = -1;
      name = MyCString(s.c_str() + 1);
      if (!name.IsEmpty() && name.str().back() == '\\') name.str().pop_back();
      boundary = 0;
      return TRUE;
    }
    int used = 0;
    level = ParseLevelPrefix(s.data(), static_cast<int>(s.size()), used);
    if (level < 0) {
      if (s[0] == '#') return FALSE;
      if (errors) {
        MyCString e;
        e.Format("%s   Format error in Data Base File: %s", static_cast<LPCTSTR>(LogStamp(stageCode)),
                 s.substr(0, 270).c_str());
        errors->push_back(e);
      }
      continue;
    }
    int first = static_cast<int>(s.find('|', static_cast<size_t>(used)));
    int bound = first;
    if (first >= 0 && mode >= 2) bound = static_cast<int>(s.find('|', static_cast<size_t>(first) + 1));
    if (first < 0) first = static_cast<int>(s.find('?', static_cast<size_t>(used)));
    if (bound < first) bound = first;
    if (bound < 0) {
      boundary = static_cast<int>(s.size());
      return TRUE;
    }
    name = MyCString(s.substr(static_cast<size_t>(used), static_cast<size_t>(first - used)).c_str());
    boundary = bound;
    return TRUE;
  }
}

BOOL IsSafeEntryName(const MyCString& name) {
  const std::string& s = name.str();
  if (s.empty()) return TRUE;
  if (s[0] == '\\' || s[0] == '/') return FALSE;
  if (s.size() >= 2 && s[1] == ':') return FALSE;
  if (s.compare(0, 3, "FTP") == 0 && s.find(":\\") != std::string::npos) return FALSE;
  size_t start = 0;
  for (;;) {
    size_t end = s.find_first_of("\\/", start);
    std::string part = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == ".." || part == ".") return FALSE;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return TRUE;
}

int SharedLevels(const MyCString& name, const MyCString& previous, int& restStart) {
  const std::string& a = name.str();
  const std::string& b = previous.str();
  int level = 0;
  restStart = 0;
  for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
    if (a[i] == '\\') {
      ++level;
      restStart = static_cast<int>(i) + 1;
    }
  }
  return level;
}

void AppendVersionEntry(std::string& line, const VersionRecord& v, BOOL reference) {
  line += '|';
  if (reference) {
    line += ' ';
  } else if (v.state == VS_FAILED) {
    line += 'E';
  } else if (v.state == VS_STORED) {
    line += '*';
  } else {
    line += std::to_string(v.state);
    line += ',';
  }
  line += MyCString(v.fileTime.Format("%y%m%d:%H%M")).str();
  line += '>';
  char date[7];
  FormatShortDate(date, v.backupDate);
  line.append(date, 6);
  if (v.zipPart >= 0) {
    line += 'Z';
    line += std::to_string(v.zipPart);
  }
}

MyCString FormatPrimaryBackupLine(const BackupDateRecord& r) {
  DWORD total = r.volume < 1 ? 1 : r.volume;
  DWORD archived = r.archivingPending ? (r.archivedVolume > total ? total : r.archivedVolume) : total;
  MyCString s;
  s.Format("%s %c %u %u%s", static_cast<LPCTSTR>(r.date.Format(0)), (r.flags & BD_FULL_BACKUP) ? 'F' : 'I',
           static_cast<unsigned>(total), static_cast<unsigned>(archived), r.archivingPending ? " A" : "");
  return s;
}

}  // namespace dbformat
