/*
 * Chooses the pictures for the catalogue's buttons and makes the classes available by name and as
 * a list. The table files supply the picture sets and class names; the same class list is expanded
 * once for the catalogue and once for registration, so both stay in step. A button's LoadBitmaps
 * turns its current state into picture numbers for the base class.
 */
#include "toolkit/button_catalogue.h"

#include "platform/ui/controls.h"

#include "toolkit/button_table.inc"

namespace {

const ButtonPictures kJobOrderPictures{"JobOrderButton", 0, 386, 387, 386, 388};
constexpr UINT kLatchedPicture = 389;

template <class T>
CImageButton* Make() {
  return new T;
}

}  // namespace

void CatalogueButton::LoadBitmaps(BOOL hover) {
  const ButtonPictures& p = pictures_;
  // A class without an alternate set keeps its normal pictures even while alternate is set.
  if (alternate && p.altPlain) {
    const UINT disabled = p.altDisabled ? p.altDisabled : p.disabled;
    LoadLook(hover, p.altPlain, p.altHover, p.altPressed, disabled);
  } else {
    LoadLook(hover, p.plain, p.hover, p.pressed, p.disabled);
  }
}

JobOrderButton::JobOrderButton() : CatalogueButton(kJobOrderPictures) {}

void JobOrderButton::SetText(int n) {
  // The argument is the latch state, not a caption row; the base class gets row 0.
  latched = n;
  CImageButton::SetText(0);
}

void JobOrderButton::LoadBitmaps(BOOL hover) {
  if (latched) {
    LoadPictures(kLatchedPicture, kLatchedPicture, kLatchedPicture, kLatchedPicture);
  } else {
    CatalogueButton::LoadBitmaps(hover);
  }
}

BEGIN_MESSAGE_MAP(GroupButton, CatalogueButton)
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

void GroupButton::OnMouseMove(UINT flags, CPoint point) {
  if (owner && group >= 0 && owner->DraggingGroups()) {
    owner->SwitchToGroup(group);  // last: the switch may destroy this button's page
    return;
  }
  CImageButton::OnMouseMove(flags, point);
}

// Any mode other than 1 or 2 loads nothing.
void NoticeModeButton::LoadBitmaps(BOOL hover) {
  if (mode == 1) {
    LoadPictures(hover ? 3123 : 3122, 3122, 0, 0);
  } else if (mode == 2) {
    LoadPictures(hover ? 412 : 411, 411, 0, 0);
  }
}

// JobOrderButton is added by hand because its pictures are defined here. NoticeModeButton has no
// entry, as it has no ButtonPictures record.
const std::vector<CatalogueEntry>& ButtonCatalogue() {
  static const std::vector<CatalogueEntry> entries = {
#define TALVO_BUTTON_CLASS(Name) {&k##Name##Pictures, &Make<Name>},
#define TALVO_GROUP_BUTTON_CLASS(Name, group) TALVO_BUTTON_CLASS(Name)
#include "toolkit/button_classes.inc"
#undef TALVO_GROUP_BUTTON_CLASS
#undef TALVO_BUTTON_CLASS
      {&kJobOrderPictures, &Make<JobOrderButton>},
  };
  return entries;
}

void RegisterButtonClasses() {
#define TALVO_BUTTON_CLASS(Name) \
  platform::ui::RegisterControlClass(#Name, []() -> CWnd* { return new Name; });
#define TALVO_GROUP_BUTTON_CLASS(Name, group) TALVO_BUTTON_CLASS(Name)
#include "toolkit/button_classes.inc"
#undef TALVO_GROUP_BUTTON_CLASS
#undef TALVO_BUTTON_CLASS
  platform::ui::RegisterControlClass("JobOrderButton", []() -> CWnd* { return new JobOrderButton; });
  platform::ui::RegisterControlClass("NoticeModeButton", []() -> CWnd* { return new NoticeModeButton; });
}
