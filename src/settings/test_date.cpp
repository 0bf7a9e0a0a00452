#include "settings/test_date.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/date_time.h"
#include "platform/registry/local_writes.h"
#include "settings/app_context.h"

namespace {

// Every date and every traced line asks for the test date, thousands of times in a run over a
// large database: the setting is kept a fifth of a second, and read again at once after this
// process wrote to the registry. Another process's change is seen within that fifth.
struct KeptTestDate {
  std::mutex mutex;
  bool known = false;
  std::chrono::steady_clock::time_point readAt;
  std::uint64_t writes = 0;
  std::string where;
  MyCString text;
};

constexpr std::chrono::milliseconds kKeepFor{200};

}  // namespace

void UseTestDateSetting() {
  auto kept = std::make_shared<KeptTestDate>();
  SetTestDateSource([kept] {
    const AppContext& app = App();
    const std::string where = std::string(app.registryKey) + '\\' + std::string(app.profileName);
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t writes = platform::reg::LocalWriteCount();
    std::lock_guard<std::mutex> lock(kept->mutex);
    if (!kept->known || kept->writes != writes || kept->where != where || now - kept->readAt > kKeepFor) {
      kept->text = MyCString(platform::ProfileGetString(app.registryKey, app.profileName, "Settings", "Testdatum", ""));
      kept->known = true;
      kept->readAt = now;
      kept->writes = writes;
      kept->where = where;
    }
    return kept->text;
  });
}
