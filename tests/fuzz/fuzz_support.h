#pragma once
// What the fuzz targets share: one private folder per process (with its own registry files and
// XDG folders, removed at exit), the input written to a file there, and drive-form paths.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/mycstring.h"

// The entry point every target defines (libFuzzer's, also called by the corpus replay).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

// The process's folder (Linux path, no trailing '/'), made and isolated on first use.
const std::string& Folder();
// Writes the bytes to Folder()/name and answers the Linux path.
std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size);
// The drive form ("Z:\...") of a Linux path.
MyCString DriveForm(const std::string& linuxPath);
// Removes everything inside Folder()/name (the folder itself stays, made when missing).
void EmptyFolder(const std::string& name);
// The input as text; a NUL ends it, as it ends every text the system handles.
std::string Text(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
