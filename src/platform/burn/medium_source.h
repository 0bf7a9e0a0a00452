#pragma once
// Inside the burner only: reading blocks of the medium in the grabbed drive, and a libisofs data
// source on top of it that reads in chunks of 32 blocks. A pseudo-drive's file is read through
// the file itself, a real medium through libburn. The caller holds the library mutex while the
// source is read, and drops every image imported from it before the drive is given back.
#include <stdint.h>
#include <sys/types.h>

#include <libisofs/libisofs.h>

#include <string>

namespace burn {
struct burn_drive;
}

namespace cdburn {

// The medium's block (an ISO 9660 logical block).
inline constexpr int kBlock = 2048;

struct MediumAccess {
  burn::burn_drive* drive = nullptr;
  std::string file;  // the pseudo-drive's file; empty for a real drive
};

// Reads up to `blocks` blocks from `lba` on; the number of whole blocks read.
int ReadBlocks(const MediumAccess& medium, uint32_t lba, int blocks, uint8_t* buffer);

// A new source with one reference (iso_data_source_unref gives it up).
IsoDataSource* NewMediumSource(const MediumAccess& medium);

// The block count recorded in a primary volume descriptor at block 16 of a 64 KiB system area,
// or 0 when the area holds none.
uint32_t VolumeBlocks(const uint8_t* area);

}  // namespace cdburn
