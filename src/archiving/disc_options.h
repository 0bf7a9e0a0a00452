#pragma once
// The options of archiving to CD/DVD, kept in Settings of the parameter set: the switches of the
// burning process (ArchiveMediaPars, deleted when 0), the medium name written as the volume id
// (ArchiveMediaName, at most 16 characters, deleted when it is the product name), the burner's
// device address (BurnerDrive: "/dev/sr0", "stdio:<file>") and the pseudo-drives offered beside
// the real burners (BurnerPseudoDrives, addresses separated by ';').
#include <string>
#include <vector>

#include "base/mycstring.h"

namespace archiving {

enum : unsigned {
  kMediaManualSize = 0x01,   // the medium size is entered by hand (ArchiveMediaSize)
  kMediaVerify = 0x02,       // read every file back after burning and compare its CRC
  kMediaEject = 0x08,        // open the tray when finished
  kMediaMultiSession = 0x10, // do not finalise: further runs add sessions
  kMediaNoBuffering = 0x20,  // put the files into the image straight from the backups
};

inline constexpr const char* kProductName = "Chronoarchive";
inline constexpr int kMediaNameLength = 16;

struct DiscOptions {
  unsigned pars = 0;
  MyCString name = kProductName;
  std::string burner;
  std::vector<std::string> pseudoDrives;

  bool Verify() const { return (pars & kMediaVerify) != 0; }
  bool MultiSession() const { return (pars & kMediaMultiSession) != 0; }
  bool Buffered() const { return (pars & kMediaNoBuffering) == 0; }
};

DiscOptions LoadDiscOptions(int parSet);
// Writes the switches and the name the way the options dialog stores them.
void SaveDiscOptions(int parSet, const DiscOptions& options);

}  // namespace archiving
