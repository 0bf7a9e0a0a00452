#pragma once
// A small real file system for tests of full and read-only destinations: a tmpfs of a given
// size mounted on a folder (CI runs as root). Where mounting is not allowed, Mounted() is false
// and Why() says so: the test skips with that text.
#include <string>

class SmallFileSystem {
 public:
  // Mounts a tmpfs of `kilobytes` on `folder` (created when missing).
  SmallFileSystem(const std::string& folder, int kilobytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  // Read-only (true) or writable again; false when the remount failed.
  bool SetReadOnly(bool readOnly);
  // Fills the file system to its last block with the file "filler" (removed by Unfill).
  void Fill();
  void Unfill();

 private:
  std::string folder_;
  std::string options_;
  bool mounted_ = false;
  std::string why_;
};
