/*
 * Checks how errno values turn into Win32 codes, with the path deciding whether ENOENT means a
 * missing file (2) or a missing folder (3), and that each thread has its own last error.
 */
#include "platform/errors/errors.h"

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

TEST(Errors, ErrnoMapsToWin32Codes) {
  struct Case { int err; DWORD code; } cases[] = {
      {EACCES, 5}, {EPERM, 5}, {EBUSY, 32}, {EEXIST, 183}, {ENOSPC, 112}, {EDQUOT, 112},
      {ENOTEMPTY, 145}, {ENAMETOOLONG, 206}, {EROFS, 19}, {EIO, 23}, {ENETUNREACH, 53},
      {ECANCELED, 1223}, {0, 0},
  };
  for (auto c : cases) EXPECT_EQ(platform::Win32FromErrno(c.err), c.code) << c.err;
}

TEST(Errors, MissingFileOrMissingFolder) {
  TempDir dir;
  EXPECT_EQ(platform::Win32FromErrno(ENOENT, (dir / "nofile").c_str()), 2u);
  EXPECT_EQ(platform::Win32FromErrno(ENOENT, (dir / "nodir/nofile").c_str()), 3u);
}

TEST(Errors, LastErrorIsPerThread) {
  SetLastError(112);
  // A new thread starts at 0, and its 5 must not replace the 112 set outside.
  std::thread([] {
    EXPECT_EQ(GetLastError(), 0u);
    SetLastError(5);
  }).join();
  EXPECT_EQ(GetLastError(), 112u);
  EXPECT_EQ(platform::SetLastErrorFromErrno(EEXIST), 183u);
  EXPECT_EQ(GetLastError(), 183u);
}
