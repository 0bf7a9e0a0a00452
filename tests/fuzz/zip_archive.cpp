// ZIP archives from anywhere: opened, every entry looked at, checked and extracted into a
// folder of its own; nothing may land outside that folder. The first byte picks a password.
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "platform/zip/zip_archive.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool password = data[0] & 1;
  const std::string archive = fuzz::WriteInput("in.zip", data + 1, size - 1);
  fuzz::EmptyFolder("out/inside");
  const std::string inside = fuzz::Folder() + "/out/inside";
  CZipArchive zip;
  try {
    zip.Open(archive.c_str(), CZipArchive::zipOpenReadOnly);
    if (password) zip.SetPassword("secret");
    const int count = zip.GetCount();
    for (int i = 0; i < count && i < 64; ++i) {
      CZipFileHeader header;
      if (!zip.GetFileInfo(header, i)) continue;
      try {
        zip.GetMyCRC(i);
        zip.ExtractFile(i, inside.c_str());
      } catch (const CZipException&) {
        // A damaged entry: the next one may still be whole.
      }
    }
    zip.Close();
  } catch (const CZipException&) {
    zip.Close(true);
  }
  // Only the one folder may have been written.
  for (const auto& e : fs::directory_iterator(fuzz::Folder() + "/out")) {
    if (e.path().filename() != "inside") std::abort();
  }
  return 0;
}
