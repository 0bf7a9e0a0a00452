// The report of a run alone: the first error's code stays the run's, the result lines go into
// the result log (and the summary when asked), and the summary into the copy log.
#include <gtest/gtest.h>

#include <algorithm>

#include "archiving/run_report.h"
#include "archiving_fixture.h"
#include "fileio/program_paths.h"

namespace archtest {
namespace {

TEST_F(ArchivingTest, TheReportKeepsTheFirstErrorAndWritesItsLines) {
  archiving::RunReport report(0, ui_);
  report.StartRun();
  report.AddError("*** first", 5);
  report.AddError("*** second", 32);
  EXPECT_EQ(report.firstError, 5u);
  EXPECT_EQ(report.lastErrorText, "*** second");
  report.results.push_back("a result");
  report.WriteLog(true, true);
  EXPECT_TRUE(report.results.empty());
  EXPECT_NE(Read("logs/CX_ArchiveResult.Log").find("a result"), std::string::npos) << Read("logs/CX_ArchiveResult.Log");
  ASSERT_EQ(report.summary.size(), 3u);
  EXPECT_NE(report.summary.back().str().find("a result"), std::string::npos);
  report.WriteCopyLog();
  EXPECT_TRUE(report.summary.empty());
  std::string copyLog = GetCopyLogPath(FALSE, 0).str().substr(2);
  std::replace(copyLog.begin(), copyLog.end(), '\\', '/');
  const std::string copied = TempDir::ReadFile(copyLog);
  for (const char* line : {"*** first", "*** second", "a result"})
    EXPECT_NE(copied.find(line), std::string::npos) << line << "\n" << copied;
}

}  // namespace
}  // namespace archtest
