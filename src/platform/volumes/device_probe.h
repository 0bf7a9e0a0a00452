#pragma once
// What a block device tells of its file system, for the mounts and the volume queries.
#include <string>

#include "platform/errors/wintypes.h"

namespace platform::volumes {

// 32 bits of a file-system UUID: exact for FAT ("ABCD-1234"), the low half of NTFS's 64-bit
// number, the first 8 hex digits of anything longer.
DWORD SerialFromUuid(const std::string& uuid);
// The UUID and label of the file system on `device` (a /dev path) from libblkid, else from
// udev's links; false when neither tells the UUID.
bool ProbeDevice(const std::string& device, std::string* uuid, std::string* label);

}  // namespace platform::volumes
