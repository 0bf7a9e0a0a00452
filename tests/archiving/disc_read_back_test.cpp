// The read-back check alone, on a disc image made by xorriso: files that read back as their CRC
// check the disc; a wrong file is listed and a file the disc lacks ends the check with one
// access error, each with its code and result text.
#include <gtest/gtest.h>

#include "archiving/disc_read_back.h"
#include "disc_fixture.h"
#include "fileio/crc_copy.h"

namespace archtest {
namespace {

class DiscReadBackTest : public OpenBurnerTest {
 protected:
  void SetUp() override {
    OpenBurnerTest::SetUp();
    if (IsSkipped()) return;
    const std::string a = dir_.WriteFile("disc/Job/a.txt", std::string(3000, 'a'));
    const std::string b = dir_.WriteFile("disc/Job/b.txt", std::string(2000, 'b'));
    crcA_ = Crc(a);
    crcB_ = Crc(b);
    std::string out;
    ASSERT_EQ(RunTool({"xorriso", "-outdev", image_, "-map", dir_ / "disc", "/"}, "", &out), 0) << out;
    OpenBurner();
  }

  DWORD crcA_ = 0, crcB_ = 0;
};

TEST_F(DiscReadBackTest, EveryFileIsReadBackAgainstItsCrc) {
  struct Case {
    const char* name;
    bool wrongCrc;       // b.txt's CRC is not the disc's
    bool missing;        // a file that is not on the disc follows
    DWORD code;          // the first failure's
    const char* line;    // in the summary ("" for none)
    const char* result;  // in the result log
  };
  const Case cases[] = {
      {"as written", false, false, 0, "", "successfully checked"},
      {"wrong file", true, false, 23, "File: Job\\b.txt", "an error has been found"},
      {"unreadable", false, true, ERROR_FILE_NOT_FOUND, "--- Verify aborted due to access error ---",
       "an error has been found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_->report.results.clear();
    run_->report.summary.clear();
    std::vector<archiving::DiscItem> items = {{"", "Job\\a.txt", crcA_}, {"", "Job\\b.txt", c.wrongCrc ? ~crcB_ : crcB_}};
    if (c.missing) items.push_back({"", "Job\\c.txt", 0});
    archiving::DiscReadBack check(*run_, burner_);
    check.StartMedium();
    check.Run(items, [](const MyCString& target) {
      std::string path = "/" + std::string(target.str());
      for (char& ch : path)
        if (ch == '\\') ch = '/';
      return path;
    }, 0, 0.9);
    EXPECT_TRUE(check.Ran());
    EXPECT_EQ(check.Failed(), c.code != 0);
    EXPECT_EQ(check.Code(), c.code);
    check.ResultTexts();
    check.AppendLines();
    run_->report.WriteLog(false, false);
    const std::string log = Read("logs/CX_ArchiveResult.Log");
    EXPECT_NE(log.find(c.result), std::string::npos) << log;
    std::string summary;
    for (const MyCString& l : run_->report.summary) summary += l.str() + "\n";
    if (*c.line) EXPECT_NE(summary.find(c.line), std::string::npos) << summary;
    else EXPECT_TRUE(summary.empty()) << summary;
  }
}

}  // namespace
}  // namespace archtest
