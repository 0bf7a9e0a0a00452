// The dialog templates and menus compiled into the program (resources/CMakeLists.txt): their
// checked texts, read once on first use.
#include <map>
#include <mutex>

#include "platform/resources/embedded_table.h"
#include "platform/resources/templates.h"

extern const TalvoEmbeddedResource kTalvoDialogTemplates[];
extern const TalvoEmbeddedResource kTalvoMenuTemplates[];

namespace platform::resources {
namespace {

template <class Template, class Reader>
std::map<UINT, Template> ReadAll(const TalvoEmbeddedResource* table, Reader read) {
  std::map<UINT, Template> all;
  for (const TalvoEmbeddedResource* r = table; r->text; ++r) {
    Template t;
    t.id = r->id;
    std::string error;
    // The build checked every text; a failure here means a damaged program.
    if (read(r->text, r->file, &t, &error)) all.emplace(r->id, std::move(t));
  }
  return all;
}

const std::map<UINT, DialogTemplate>& Dialogs() {
  static const auto all = ReadAll<DialogTemplate>(kTalvoDialogTemplates, ParseDialogTemplate);
  return all;
}

const std::map<UINT, MenuTemplate>& Menus() {
  static const auto all = ReadAll<MenuTemplate>(kTalvoMenuTemplates, ParseMenuTemplate);
  return all;
}

template <class Map>
std::vector<UINT> Keys(const Map& map) {
  std::vector<UINT> ids;
  for (const auto& [id, t] : map) ids.push_back(id);
  return ids;
}

}  // namespace

const DialogTemplate* FindDialogTemplate(UINT id) {
  const auto it = Dialogs().find(id);
  return it == Dialogs().end() ? nullptr : &it->second;
}

const MenuTemplate* FindMenuTemplate(UINT id) {
  const auto it = Menus().find(id);
  return it == Menus().end() ? nullptr : &it->second;
}

std::vector<UINT> DialogTemplateIds() { return Keys(Dialogs()); }
std::vector<UINT> MenuTemplateIds() { return Keys(Menus()); }

}  // namespace platform::resources
