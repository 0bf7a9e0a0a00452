#include "settings/test_date.h"

#include "base/date_time.h"
#include "settings/app_context.h"

void UseTestDateSetting() {
  SetTestDateSource([] {
    const AppContext& app = App();
    return MyCString(platform::ProfileGetString(app.registryKey, app.profileName, "Settings", "Testdatum", ""));
  });
}
