// The system's name for log headers: the kernel from uname and the distribution from
// os-release, in a form that fits into a bracketed header line.
#include "platform/process/system_version.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <fstream>

#include "support/temp_dir.h"

namespace {

TEST(SystemVersionTest, OsReleaseTexts) {
  const struct {
    const char* text;
    const char* name;
  } rows[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"NAME=Fedora\r\nPRETTY_NAME='Fedora Linux 40 (Workstation Edition)'\r\n", "Fedora Linux 40 (Workstation Edition)"},
      {"# comment\nNAME=\"Alpine Linux\"\nVERSION=\"3.20\"\n", "Alpine Linux 3.20"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" [beta]\"\n", "Say \"hi\" (beta)"},
      {"PRETTY_NAME=\"two\nlines\"\n", "\"two"},
      {"PRETTY_NAME=\"\"\nNAME=Solo\n", "Solo"},
      {"", ""},
      {"garbage without equals\n", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(platform::OsReleaseName(r.text), r.name) << r.text;
}

TEST(SystemVersionTest, KernelAndDistributionOfARootFolder) {
  TempDir dir;
  struct utsname u {};
  ASSERT_EQ(::uname(&u), 0);
  const std::string kernel = std::string("Linux ") + u.release;
  // No os-release at all: the kernel alone.
  EXPECT_EQ(platform::SystemVersionName(dir.path()), kernel);
  // The one under /usr/lib when /etc has none, /etc's when both are there.
  dir.WriteFile("usr/lib/os-release", "PRETTY_NAME=\"Vendor OS 1\"\n");
  EXPECT_EQ(platform::SystemVersionName(dir.path()), kernel + " Vendor OS 1");
  dir.WriteFile("etc/os-release", "PRETTY_NAME=\"Admin OS 2\"\n");
  EXPECT_EQ(platform::SystemVersionName(dir.path()), kernel + " Admin OS 2");
  // The machine's own.
  const std::string own = platform::SystemVersionName();
  EXPECT_EQ(own.rfind(kernel, 0), 0u) << own;
  EXPECT_EQ(own.find_first_of("[]\r\n"), std::string::npos) << own;
}

}  // namespace
