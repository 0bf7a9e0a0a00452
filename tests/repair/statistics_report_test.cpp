// The file statistics report: placeholders, loop sections, totals, escaping, the fallback into the
// temporary folder and the opener.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "fileio/screen_paths.h"
#include "platform/process/process.h"
#include "repair/statistics_report.h"
#include "repair_fixture.h"
#include "support/tree_paths.h"

namespace repairtest {
namespace {

// The markup between the loop marks comes out once for each row, the rest once. $$SDirs stands
// both before and after the loop because the sums grow while rows are written: the first line
// gives 0, the later one the total. $$Dirs stands a second time on the line after $$SourcePath,
// and the expected report keeps that one as plain text.
const char* kTemplate =
    "<P>$$ParSet $$ExtMedia $$SDirs</P>\r\n"
    "<!--LoopStart-->\r\n"
    "<TR $$Farbe><TD>$$SourcePath</TD><TD>$$Dirs|$$Files|$$VP|$$VE|$$VT|$$Ct|$$FB|$$Mem|$$Arch|$$OldP|$$OldE</TD>\r\n"
    "<TD>$$Dirs</TD></TR>\r\n"
    "<!--LoopEnd-->\r\n"
    "\r\n"
    "<P>Sum $$SDirs|$$SFiles|$$SVT|$$SCt|$$SFB|$$SMem|$$SArch|$$SOldP|$$SOldE</P><P>media $$ExtMedia</P>\r\n"
    "<P>$$ReportPath</P>\r\n";

// Builds a row whose figures can be told apart in the report: the files are ten times the
// directories and the external versions are fixed at 1, so 7 primary versions give a total of 8. A
// -1 for backups or kb, and kLastDay for the oldest day, mean that there is no value; the report
// then shows blanks.
StatisticsRow Row(const char* path, int dirs, int primary, int backups, int kb, DayNumber oldest) {
  StatisticsRow r;
  r.Path = path;
  r.Dirs = dirs;
  r.Files = dirs * 10;
  r.VersionsPrimary = primary;
  r.VersionsExternal = 1;
  r.PrimaryBackups = backups;
  r.FullBackups = backups == -1 ? -1 : 1;
  r.StoredKB = kb;
  r.ArchiveKB = kb;
  r.OldestPrimary = oldest;
  return r;
}

class StatisticsReportTest : public RepairTest {
 protected:
  // Puts the template on disk, runs the report and returns the text that was written. The report
  // falls back to host_.temp when it cannot be created in the data folder, so the file to read is
  // chosen by the path that came back. The data folder is not made here: a test that wants its
  // report there creates it first.
  std::string Write(const StatisticsReportInput& in, ReportResult expected = ReportResult::kWritten,
                    const std::string& templateText = kTemplate) {
    const std::string templ = dir_.WriteFile("prog/FileStatProto_e.html", templateText);
    MyCString written;
    EXPECT_EQ(WriteStatisticsReport(DriveForm(templ), DriveForm(dir_ / "data/FileStatistics.html"), host_.temp, in,
                                    &written),
              expected);
    written_ = written.str();
    return Read(expected == ReportResult::kWritten && written_.find("temp") != std::string::npos
                    ? "temp/FileStatistics.html"
                    : "data/FileStatistics.html");
  }
  // The path the last report went to, in drive form with backslashes; empty until Write has run.
  std::string written_;
};

TEST_F(StatisticsReportTest, RowsTotalsAndEscapedTexts) {
  StatisticsReportInput in;
  in.ParSet = 3;
  in.ExternalMedia = 2;
  // 2048000 kB are 2000 MB, which needs the gap between thousands. The missing values of the
  // second row must leave the totals alone: 1234 + 2 directories, 12340 + 20 files and 8 + 4
  // versions, but still 2 backups, 2000 MB and 08-11-10.
  in.Rows = {Row("C:\\a<script>alert(\"x\")</script>", 1234, 7, 2, 2048000, Day(2008, 11, 10)),
             Row("C:\\b & c", 2, 3, -1, -1, kLastDay)};
  // Matches the first path alone. Its archive volume gets the *) mark, and the footnote comes
  // right after the totals paragraph, ahead of the media paragraph on the same template line.
  in.ArchivingOff = [](const MyCString& p) { return p.Find("<script>") >= 0; };
  fs::create_directories(dir_ / "data");
  const std::string html = Write(in);
  // Pads the figures and also separates their thousands, so the comparison depends on the exact
  // number of them in each cell.
  const std::string n = "&nbsp;";
  const std::string white = "STYLE=\"background-color: rgb(255,255,255);\"";
  const std::string blue = "STYLE=\"background-color: rgb(230,233,245);\"";
  // The source paths and the report's path are named as the Linux paths the user knows.
  const std::string home = ScreenPathOf("C:\\").str();
  ASSERT_EQ(home.front(), '/');
  const std::string expected =
      "<P>ParSet 3 2 0" + n + n + "</P>\r\n"
      "<TR " + white + "><TD>" + home + "/a&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;</TD><TD>1" + n + "234" + n + n +
      "|12" + n + "340" + n + "|7" + n + "|1" + n + "|8" + n + "|2" + n + n + n + n + "|1" + n + n + n + n + n + n +
      "|2" + n + "000.0" + n + "MB" + n + n + "|2" + n + "000" + n + "MB*)|08-11-10|" + n + "</TD>\r\n"
      "<TD>$$Dirs</TD></TR>\r\n"
      "<TR " + blue + "><TD>" + home + "/b &amp; c</TD><TD>2" + n + n + "|20" + n + "|3" + n + "|1" + n + "|4" + n + "|" + n +
      "|" + n + "|" + n + "|" + n + "|" + n + "|" + n + "</TD>\r\n"
      "<TD>$$Dirs</TD></TR>\r\n"
      "<P>Sum 1" + n + "236" + n + n + "|12" + n + "360" + n + "|12" + n + "|2" + n + n + n + n + "|1" + n + n + n +
      n + n + n + "|2" + n + "000.0" + n + "MB" + n + n + "|2" + n + "000" + n + "MB" + n + n + "|08-11-10|" + n +
      "</P>*) Archiving currently switched off<br><br><P>media 2</P>\r\n"
      "<P>" + ScreenPathOf(MyCString(written_)).str() + "</P>\r\n";
  EXPECT_EQ(html, expected);
}

// A template saved by a Linux editor ends its lines with LF alone; the shipped one does too.
TEST_F(StatisticsReportTest, TemplatesWithLineFeedsAloneGiveTheWholeReport) {
  StatisticsReportInput in;
  in.Rows = {Row("C:\\Docs", 3, 7, 2, 2048, Day(2008, 11, 10)), Row("C:\\Mail", 1, 1, 1, 10, Day(2009, 1, 5))};
  fs::create_directories(dir_ / "data");
  const std::string withCrLf = Write(in);
  std::string lfTemplate = kTemplate;
  // Erases the CR of the first pair found and searches again, until no pair is left.
  for (size_t at; (at = lfTemplate.find("\r\n")) != std::string::npos;) lfTemplate.erase(at, 1);
  // Both runs write to the same path, so even the line with $$ReportPath agrees. The report has
  // the same line ends whichever kind the template uses.
  EXPECT_EQ(Write(in, ReportResult::kWritten, lfTemplate), withCrLf);

  std::ifstream shipped(tree::Source() + "/resources/FileStatProto_e.html", std::ios::binary);
  const std::string html =
      Write(in, ReportResult::kWritten, std::string(std::istreambuf_iterator<char>(shipped), {}));
  const std::string home = ScreenPathOf("C:\\").str();
  for (const std::string& part : {std::string("<TITLE>"), home + "/Docs", home + "/Mail", std::string("<TH>Total</TH>"), std::string("</HTML>")})
    EXPECT_NE(html.find(part), std::string::npos) << part << "\n" << html;
}

TEST_F(StatisticsReportTest, ReportPathWithMarkupIsEscapedAndALockedReportGoesToTheTemporaryFolder) {
  // A folder in the report's place: the report cannot be created there.
  fs::create_directories(dir_ / "data/FileStatistics.html");
  StatisticsReportInput in;
  const std::string html = Write(in);
  EXPECT_NE(written_.find("temp\\FileStatistics.html"), std::string::npos);
  // The path printed in the report is that of the fallback file, not the one that was asked for.
  EXPECT_NE(html.find("<P>" + (dir_ / "temp/FileStatistics.html") + "</P>"), std::string::npos) << html;

  // The folder still blocks the first place, so without a temporary folder there is nowhere left
  // to write.
  host_.temp = "";
  Write(in, ReportResult::kReportNotWritable);
}

TEST_F(StatisticsReportTest, CommandOpensTheReportAsQuotedFileAddress) {
  const std::string prog = dir_ / "run dir";
  fs::create_directories(prog);
  dir_.WriteFile("run dir/FileStatProto_e.html", kTemplate);
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\ForcedRunPath",
                      DriveForm(prog) + "\\");
  // The space and the quotes need two kinds of escaping: %20 and %22 in the address, and a
  // character entity for the quotes inside the page.
  const std::string data = dir_ / "my \"data\"";
  fs::create_directories(data);
  WriteParSetRegistryString(0, "Settings", "DataPath", DriveForm(data) + "\\", FALSE);
  SourcePathRecord* job = AddJob("C:\\Docs", "dest", 0);
  const uint16_t node = AddNode(job);
  AddFile("C:\\Docs", "sub\\x.txt", node, {{Day(2009, 1, 5)}});
  std::vector<std::string> opened;
  // The callback takes the place of the page opener, so the address is collected and no browser
  // starts.
  FileStatisticsReport(ctx_, [&](const MyCString& url) { opened.push_back(url.str()); });
  ASSERT_EQ(opened.size(), 1u) << ::testing::PrintToString(prompts_.Log());
  EXPECT_EQ(opened[0], "file://" + dir_.path() + "/my%20%22data%22/FileStatistics.html");
  const std::string html = Read("my \"data\"/FileStatistics.html");
  EXPECT_NE(html.find("my &quot;data&quot;"), std::string::npos) << html;
}

TEST_F(StatisticsReportTest, MissingTemplateIsReported) {
  // The template is looked up in the folder named here, and this one does not exist.
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\ForcedRunPath",
                      DriveForm(dir_ / "nowhere") + "\\");
  bool opened = false;
  FileStatisticsReport(ctx_, [&](const MyCString&) { opened = true; });
  EXPECT_FALSE(opened);
  EXPECT_EQ(prompts_.ToldIds(), std::vector<int>{2360});
  // The missing file is named as its Linux path.
  const std::string told = ::testing::PrintToString(prompts_.Log());
  EXPECT_NE(told.find(">" + (dir_ / "nowhere") + "/FileStatProto_e.html<"), std::string::npos) << told;
}

// With no page opener (none installed, or the configured one missing) the user is told where the
// report was written, as a Linux path.
TEST_F(StatisticsReportTest, WithoutAPageOpenerTheUserIsToldWhereTheReportIs) {
  const std::string prog = dir_ / "run dir";
  fs::create_directories(prog);
  dir_.WriteFile("run dir/FileStatProto_e.html", kTemplate);
  WriteRegistryString(HKEY_LOCAL_MACHINE, "Software\\Talvo\\Chronoarchive\\Settings\\ForcedRunPath",
                      DriveForm(prog) + "\\");
  fs::create_directories(dir_ / "data");
  WriteParSetRegistryString(0, "Settings", "DataPath", DriveForm(dir_ / "data") + "\\", FALSE);
  // The opener is one setting for the whole process. It is put back before the first assertion
  // that can leave the test, so that a failure here does not change later tests.
  const std::string before = platform::UrlOpener();
  platform::SetUrlOpener(dir_ / "no such opener");
  // Without a callback the command goes through the opener of the process, which points to a
  // missing program here.
  FileStatisticsReport(ctx_);
  platform::SetUrlOpener(before);
  ASSERT_EQ(prompts_.ToldIds(), std::vector<int>{kStatisticsNotOpened}) << ::testing::PrintToString(prompts_.Log());
  const std::string told = ::testing::PrintToString(prompts_.Log());
  EXPECT_NE(told.find(">" + (dir_ / "data/FileStatistics.html") + "<"), std::string::npos) << told;
  EXPECT_TRUE(fs::exists(dir_ / "data/FileStatistics.html"));
}

}  // namespace
}  // namespace repairtest
