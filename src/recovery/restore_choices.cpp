#include "recovery/restore_choices.h"

#include "settings/registry_access.h"

namespace recovery {

namespace {

constexpr const char* kChoicesKey = "Settings";
constexpr unsigned kOtherFolderBit = 0x40000000;

const RestoreChoiceValue kRestoreChoiceValues[] = {
    {"GenFlags", &RestoreChoices::otherFolder, kOtherFolderBit, nullptr, nullptr, true},
    {"NewRestorePath", nullptr, 0, &RestoreChoices::otherPath, "", false},
};

void SaveChoice(const RestoreChoices& choices, const RestoreChoiceValue& v) {
  if (v.flag) {
    const int flags = GetAppRegistryInt(kChoicesKey, v.name, 0);
    const int updated = choices.*v.flag ? static_cast<int>(static_cast<unsigned>(flags) | v.mask)
                                        : static_cast<int>(static_cast<unsigned>(flags) & ~v.mask);
    if (updated != flags) WriteAppProfileInt(kChoicesKey, v.name, updated, v.changeNotice);
    return;
  }
  WriteAppProfileString(kChoicesKey, v.name, choices.*v.text, v.changeNotice);
}

}  // namespace

std::span<const RestoreChoiceValue> RestoreChoiceValues() { return kRestoreChoiceValues; }

RestoreChoices LoadRestoreChoices() {
  RestoreChoices choices;
  for (const RestoreChoiceValue& v : kRestoreChoiceValues) {
    if (v.flag) choices.*v.flag = (static_cast<unsigned>(GetAppRegistryInt(kChoicesKey, v.name, 0)) & v.mask) != 0;
    else choices.*v.text = GetAppRegistryString(kChoicesKey, v.name, v.textFallback);
  }
  return choices;
}

void SaveRestoreChoices(const RestoreChoices& choices) {
  for (const RestoreChoiceValue& v : kRestoreChoiceValues) SaveChoice(choices, v);
}

void SaveRestoreChoice(const RestoreChoices& choices, bool RestoreChoices::*field) {
  for (const RestoreChoiceValue& v : kRestoreChoiceValues)
    if (v.flag == field) SaveChoice(choices, v);
}

void SaveRestoreChoice(const RestoreChoices& choices, MyCString RestoreChoices::*field) {
  for (const RestoreChoiceValue& v : kRestoreChoiceValues)
    if (v.text == field) SaveChoice(choices, v);
}

}  // namespace recovery
