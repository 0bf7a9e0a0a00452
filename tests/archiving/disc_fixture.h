#pragma once
// A run to a disc for the tests of the disc parts: the burner is a file pseudo-drive
// ("stdio:<image>") in the test's folder, and the files go into the image straight from the
// backups with their CRC taken when they are added.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "archiving/run_context.h"
#include "archiving_fixture.h"
#include "fileio/crc_copy.h"
#include "platform/burn/burner.h"
#include "support/run_tool.h"

namespace archtest {

class DiscTest : public ArchivingTest {
 protected:
  void SetUp() override {
    if (!HasTool("xorriso")) GTEST_SKIP() << "xorriso is needed";
    ArchivingTest::SetUp();
    image_ = dir_ / "disc.iso";
    options_.disk = true;
    options_.destination = "";
    options_.disc.burner = "stdio:" + image_;
    // Straight from the backups: the CRC is the backup's when it is added.
    options_.disc.pars = archiving::kMediaVerify | archiving::kMediaNoBuffering;
    run_ = std::make_unique<archiving::RunContext>(options_, Jobs(), ui_, browser_);
    run_->wait = [](DWORD) {};
    run_->buffer.reset(new BYTE[archiving::kRunBufferSize]);
  }

  // The files of the image's newest session, as xorriso lists them ('/Job/a.txt').
  std::string FilesOnDisc() const {
    std::string out;
    EXPECT_EQ(RunTool({"xorriso", "-indev", image_, "-find", "/", "-type", "f"}, "", &out), 0) << out;
    return out;
  }

  std::string image_;
  std::unique_ptr<archiving::RunContext> run_;
};

// The same with the burning library opened on the pseudo-drive, for the parts that work through
// it without a burn; the CRC of a file as the run computes it.
class OpenBurnerTest : public DiscTest {
 protected:
  void OpenBurner() {
    ASSERT_EQ(burner_.Initialize(), 0);
    ASSERT_EQ(burner_.SetDevice(run_->options.disc.burner), 0);
  }
  void TearDown() override {
    burner_.CloseSession();
    burner_.DeInitialize();
  }

  DWORD Crc(const std::string& path) {
    DWORD crc = 0;
    EXPECT_TRUE(CalculateFileCRC(DriveForm(path), crc, run_->buffer.get(), 1000000, nullptr));
    return crc;
  }

  cdburn::Burner& burner_ = cdburn::TheBurner();
};

}  // namespace archtest
