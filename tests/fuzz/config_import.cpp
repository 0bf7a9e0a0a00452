// The configuration import on any file: nothing may crash, whatever the registry gets.
#include "config_io/config_file.h"
#include "fileio/temp_directory.h"
#include "fuzz_support.h"
#include "settings/app_context.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    fuzz::EmptyFolder("tmp");
    SetAppTempDir(fuzz::DriveForm(fuzz::Folder() + "/tmp") + "\\");
    App().parSet = 0;
    return true;
  }();
  (void)ready;
  const std::string path = fuzz::WriteInput("import.CXC", data, size);
  LoadRegistryConfiguration(fuzz::DriveForm(path), FALSE);
  return 0;
}
