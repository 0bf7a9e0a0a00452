#include "recovery/recovery_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/errors/errors.h"
#include "platform/volumes/volumes.h"
#include "settings/registry_access.h"

ReportSettings ReportSettings::Load() {
  ReportSettings s;
  s.Enabled = (GetAppRegistryInt("Settings", "LoggingDisabled", 0) & 0x2) == 0;
  s.VersionLists = (GetAppRegistryInt("Settings", "RecoveryLogFlags", 0) & 0x20) == 0;
  const int limit = GetAppRegistryInt("Settings", "LimitSize", 10000);
  s.LimitBytes = static_cast<uint64_t>(limit > 0 ? limit : 10000) * 1024;
  return s;
}

std::string MediumTimeText(const TimeValue& t) {
  std::string text = MyCString(t.Format("%Y-%m-%d")).str();
  if (t.GetHour() != 0 || t.GetMinute() != 0) text += " " + MyCString(t.Format("%H:%M:%S")).str();
  return text;
}

std::string MediumListText(int medium, const ArchiveMediumRecord* record) {
  if (medium == 0) return ">Primary Disk<";
  if (!record) return "> Media Entry missing <";
  std::string text = MediumTimeText(record->Time);
  if (!record->Comment.IsEmpty()) text += "  " + record->Comment.str();
  return text;
}

std::string MediumSourceText(int medium, const ArchiveMediumRecord* record) {
  std::string text;
  if (medium == 0) {
    text = ">Primary Disk< ";
  } else {
    text = ">" + (record ? MediumTimeText(record->Time) : std::string());
    if (record && !record->Comment.IsEmpty()) text += " " + record->Comment.str();
    text += "<";
  }
  const int pad = text.size() < 15 ? static_cast<int>(15 - text.size()) : 0;
  return text + std::string(pad + 2, ' ');
}

std::string SkippedMediumLine(const ArchiveMediumRecord& medium) {
  std::string line = "-- User skipped media >" + MediumTimeText(medium.Time);
  if (!medium.Comment.IsEmpty()) line += "  " + medium.Comment.str();
  return line + "<\r\n";
}

std::string FormatReportHeader(const ReportHeader& h) {
  std::string s(67, '=');
  s += "\r\n";
  s += "Chronoarchive Recovery     " + h.VersionTag.str() + "\r\n";
  if (h.OldestMedia) s += " oldest Media";
  s += "\r\n";
  s += "Time: " + MyCString(h.Now.Format("%Y-%m-%d %H:%M")).str() + "   Display Range: " +
       FormatIsoDay(h.DisplayFrom).str() + " - " + FormatIsoDay(h.DisplayTo).str() + "\r\n";
  s += "Selected Date: " + h.DateText.str() + "  Destination: >" + h.Destination.str() + "<\r\n";
  if (!h.ShowExternal) s += "Only primary backups  ";
  if (!h.ShowPrimary) s += "Only external backups";
  if (!h.ShowExternal || !h.ShowPrimary) s += "\r\n";
  if (h.OlderOnly && !h.OlderOnly->empty()) {
    s += "\r\nFiles with only older dates (not copied):\r\n";
    for (const std::string& p : *h.OlderOnly) s += p + "\r\n";
  }
  if (h.NewerOnly && !h.NewerOnly->empty()) {
    s += "\r\nFiles with only newer dates";
    if (h.FullBackupMissing) s += " or Full Backup missing";
    s += " (not copied):\r\n";
    for (const std::string& p : *h.NewerOnly) s += p + "\r\n";
  }
  return s;
}

namespace {

BOOL FailErrno(int err) {
  platform::SetLastErrorFromErrno(err);
  return FALSE;
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

BOOL AppendToReport(const MyCString& path, const std::string& text, uint64_t limit) {
  std::string linux;
  if (!platform::ToLinuxPath(path.str(), &linux)) return FALSE;
  const int fd = ::open(linux.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return FailErrno(errno);
  const bool written = WriteAll(fd, text.data(), text.size());
  const int err = errno;
  struct stat st {};
  const bool sized = ::fstat(fd, &st) == 0;
  if (::close(fd) != 0 || !written) return FailErrno(written ? errno : err);
  if (sized && static_cast<uint64_t>(st.st_size) > limit) CutReportToSize(path, limit);
  return TRUE;
}

BOOL CutReportToSize(const MyCString& path, uint64_t limit) {
  std::string linux;
  if (!platform::ToLinuxPath(path.str(), &linux)) return FALSE;
  const int in = ::open(linux.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FailErrno(errno);
  struct stat st {};
  if (::fstat(in, &st) != 0 || static_cast<uint64_t>(st.st_size) <= limit) {
    ::close(in);
    return TRUE;
  }
  const std::string tmp = linux + ".TMP";
  const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    return FailErrno(err);
  }
  bool ok = ::lseek(in, static_cast<off_t>(st.st_size - limit), SEEK_SET) >= 0;
  std::vector<char> buffer(1000000);
  bool atLine = false;  // a line start was met: the rest is kept whole
  while (ok) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    size_t from = 0;
    if (!atLine) {
      const void* lf = memchr(buffer.data(), '\n', static_cast<size_t>(got));
      if (!lf) continue;  // still inside the first, cut line
      from = static_cast<size_t>(static_cast<const char*>(lf) - buffer.data()) + 1;
      atLine = true;
    }
    ok = WriteAll(out, buffer.data() + from, static_cast<size_t>(got) - from);
  }
  ok = ::fsync(out) == 0 && ok;
  const int err = errno;
  ok = ::close(out) == 0 && ok;
  ::close(in);
  // The cut log replaces the old one in one step: the log is never missing.
  if (!ok || ::rename(tmp.c_str(), linux.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return FailErrno(ok ? errno : err);
  }
  return TRUE;
}
