// The CD/DVD options as stored in Settings: defaults, the values the dialog deletes instead of
// writing, the name's limit, the pseudo-drive list and the folder on the disc.
#include <gtest/gtest.h>

#include "archiving/archiving_options.h"
#include "settings/registry_access.h"
#include "support/temp_dir.h"

namespace {

using namespace archiving;

TEST(DiscOptions, DefaultsAndWhatIsStoredOrDeleted) {
  TempDir dir;
  IsolateEnvironment(dir);
  DiscOptions o = LoadDiscOptions(0);
  EXPECT_EQ(o.pars, 0u);
  EXPECT_EQ(o.name, "Chronoarchive");
  // Buffering is on unless its flag switches it off, so pars of 0 means buffered.
  EXPECT_TRUE(o.Buffered());
  EXPECT_FALSE(o.Verify());

  o.pars = kMediaVerify | kMediaMultiSession;
  o.name = "Archive-Box-2008-long-name";
  SaveDiscOptions(0, o);
  // Verify is 0x02 and multi session 0x10, stored together as one number. The fallback of -1 can't
  // be mistaken for a stored set of flags.
  EXPECT_EQ(GetParSetRegistryInt(0, "Settings", "ArchiveMediaPars", -1), 0x12);
  const DiscOptions back = LoadDiscOptions(0);
  EXPECT_EQ(back.name, "Archive-Box-2008");  // 16 characters
  EXPECT_TRUE(back.MultiSession());

  o.pars = 0;
  o.name = "";
  SaveDiscOptions(0, o);
  EXPECT_EQ(GetParSetRegistryInt(0, "Settings", "ArchiveMediaPars", -1), -1);
  EXPECT_EQ(GetParSetRegistryString(0, "Settings", "ArchiveMediaName", "<none>"), "<none>");

  WriteParSetRegistryString(0, "Settings", "BurnerDrive", "/dev/sr0", FALSE);
  // The doubled semicolon leaves an empty entry, which must not become a drive; the order of the
  // others is kept.
  WriteParSetRegistryString(0, "Settings", "BurnerPseudoDrives", "stdio:/tmp/a.iso;;stdio:/tmp/b.iso", FALSE);
  const DiscOptions drives = LoadDiscOptions(0);
  EXPECT_EQ(drives.burner, "/dev/sr0");
  EXPECT_EQ(drives.pseudoDrives, (std::vector<std::string>{"stdio:/tmp/a.iso", "stdio:/tmp/b.iso"}));
}

TEST(DiscOptions, FolderOnTheDiscComesFromTheMediaPath) {
  // A bare drive gives no folder. Otherwise the drive or leading backslashes go, and the result
  // ends in exactly one backslash whether or not the stored path did.
  const struct {
    const char* stored;
    const char* folder;
  } cases[] = {
      {"", ""}, {"E:", ""}, {"E:\\", ""}, {"E:\\Archive", "Archive\\"}, {"E:\\Archive\\Run-01\\", "Archive\\Run-01\\"},
      {"\\\\Archive", "Archive\\"}, {"Archive", "Archive\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(DiscSubdirectory(c.stored), c.folder) << c.stored;
}

}  // namespace
