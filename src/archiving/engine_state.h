#pragma once
// Inside the archiving library only: the state of the medium being written and of the day being
// archived, shared by the engine's medium and day operations.
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "archiving/archiving_engine.h"
#include "archiving/disc_session.h"
#include "archiving/medium_state.h"
#include "archiving/work_folders.h"
#include "base/hash_string_list.h"
#include "fileio/text_files.h"
#include "platform/burn/burner.h"

namespace archiving {

}  // namespace archiving
