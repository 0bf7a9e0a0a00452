#pragma once
// The browser's engines over backup destinations written with the copy pipeline's writer (the
// archiving tests' jobs): a host that hands over the test's jobs and old jobs, a window stand-in whose
// answers a test sets, and media laid out from the jobs' date directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "archiving/archiving_fixture.h"
#include "browser/archived_media.h"
#include "browser/external_scan.h"
#include "browser/index_scanner.h"
#include "browser/media_list.h"
#include "browser/stored_volume.h"
#include "browser/version_index.h"
#include "fileio/text_files.h"

namespace mediatest {

namespace fs = std::filesystem;

class TestHost : public BrowserHost {
 public:
  std::vector<SourcePathRecord*> jobs;
  std::vector<OldDirectory> old;  // former jobs whose backups remain
  std::vector<std::string> copyLog;
  std::vector<SourcePathRecord*> Jobs() override { return jobs; }
  std::vector<OldDirectory> OldDirectories() override { return old; }
  bool IsCopyRunning() override { return false; }
  bool StartedAtLogon() override { return false; }
  void ClearStartedAtLogon() override {}
  void WriteToCopyLog(StringArray& lines) override {
    for (int i = 0; i < lines.GetCount(); ++i) copyLog.push_back(MyCString(lines.GetAt(i)).str());
    lines.RemoveAll();
  }
};

// Answers as a test sets them; records every question and message.
class ScriptedUi : public HeadlessBrowserUi {
 public:
  bool rescan = false;
  bool storeDuplicate = false;
  MediumChoice choice = MediumChoice::Yes;
  std::vector<int> toDelete;
  std::vector<std::string> asked;
  std::vector<std::string> messages;
  bool AskRescanKnownMedium(const ArchiveMediumRecord&) override {
    asked.push_back("rescan");
    return rescan;
  }
  bool AskStoreDuplicateMedium(const MyCString&) override {
    asked.push_back("duplicate");
    return storeDuplicate;
  }
  MediumChoice ConfirmScannedMedium(ArchiveMediumRecord&, int mode, int, bool) override {
    asked.push_back("mode " + std::to_string(mode));
    return choice;
  }
  std::vector<int> ChooseMediaToDelete(const std::vector<const ArchiveMediumRecord*>&) override { return toDelete; }
  void ShowMessage(const MyCString& text, Icon icon) override {
    messages.push_back(text.str());
    HeadlessBrowserUi::ShowMessage(text, icon);
  }
};

// One browser: index, state, writer, scanners.
struct Browser {
  explicit Browser(const std::vector<SourcePathRecord*>& jobs) { host.jobs = jobs; }
  ~Browser() { writer.WaitIdle(); }
  TestHost host;
  BrowserState state{host};
  ScriptedUi ui;
  VersionIndex index;
  DatabaseWriter writer{index, state, ui};
  IndexScanner scanner{index, state, ui, writer};
  ExternalScan external{index, state, ui, writer, scanner};

  void ScanAll() {
    scanner.FirstScan = false;
    state.RequestedFirstPart = 0;
    state.RequestedLastPart = 9999;
    scanner.ScanIntern();
  }
  // Scan of the medium on this thread, then the finishing step.
  void ScanMedium(const std::string& path) {
    state.UserStop = false;
    external.ScanExtern(MyCString(path));
    external.OnExternalScanFinished();
    writer.WaitIdle();
  }
  // "yymmdd>medium" of every version of the file, "" when the index has none.
  std::string Versions(const std::string& path) {
    std::string out;
    for (const CIndexVersion& v : index.Read().VersionsOfPath(path))
      out += (out.empty() ? "" : " ") + FormatIsoDay(v.BackupDate).str() + ">" + std::to_string(v.Medium);
    return out;
  }
  int CountOnMedium(int medium) {
    IndexReader view = index.Read();
    int n = 0;
    std::vector<DirId> todo(view.Roots().begin(), view.Roots().end());
    while (!todo.empty()) {
      const DirId d = todo.back();
      todo.pop_back();
      for (FileId f : view.Dir(d).Files)
        for (VersionSlot v : view.File(f).Versions) n += view.Version(v).Medium == medium;
      for (DirId s : view.Dir(d).SubDirs) todo.push_back(s);
    }
    return n;
  }
};

inline std::string Label(int id, const std::string& time, const std::string& comment) {
  return "#0 Chronoarchive Archive Media\r\nMediaID: " + std::to_string(id) + "\r\nTime:    " + time +
         "\r\nComment: " + comment + "\r\n";
}

class ExternalMediaTest : public archtest::ArchivingTest {
 protected:
  // Copies the date directories of a job's destination into `rel` below the medium root.
  void LayOut(const std::string& job, const std::string& rel) {
    const fs::path from = dir_ / ("dest/" + job);
    const fs::path to = OnMedium(rel);
    fs::create_directories(to);
    for (const auto& e : fs::directory_iterator(from))
      if (e.is_directory()) fs::copy(e.path(), to / e.path().filename(), fs::copy_options::recursive);
  }
  // A folder on the medium by its relative path in drive form ("Set\\Projects").
  fs::path OnMedium(std::string rel) const {
    std::replace(rel.begin(), rel.end(), '\\', '/');
    return fs::path(dir_ / "medium") / rel;
  }
  void WriteLabel(int id, const std::string& comment = "Box-07") {
    dir_.WriteFile("medium/ArchMark.dat", Label(id, "2008-11-21 10:00:00", comment));
  }
  std::string Medium() const { return DriveForm(dir_ / "medium").str(); }
  // The "# External Media" lines of a job's newest database part.
  std::vector<std::string> MediaLines(const std::string& job) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_ / ("dest/" + job))) {
      const std::string name = e.path().filename().string();
      if (name.rfind("ChronarkData-", 0) != 0) continue;
      const std::string text = TempDir::ReadFile(e.path().string());
      size_t p = text.find("# External Media");
      if (p == std::string::npos) continue;
      p = text.find('\n', p) + 1;
      while (p < text.size() && text[p] != '#') {
        const size_t end = text.find('\n', p);
        std::string line = text.substr(p, end - p);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        p = end + 1;
      }
    }
    return out;
  }
  const std::vector<DateValue> days_{archtest::D(2008, 11, 18), archtest::D(2008, 11, 19)};
};

}  // namespace mediatest
