#include "archiving_ui/archive_media_page.h"

#include <initializer_list>

#include "archiving/archiving_options.h"
#include "archiving/archiving_settings.h"
#include "archiving/disc_options.h"
#include "archiving_ui/archive_drive_identity.h"
#include "archiving_ui/disc_options_dialog.h"
#include "base/message_box.h"
#include "base/path_strings.h"
#include "fileio/drive_queries.h"
#include "fileio/drive_watcher.h"
#include "fileio/file_queries.h"
#include "fileio/job_paths.h"
#include "fileio/path_checks.h"
#include "fileio/server_connection_edit.h"
#include "fileio/server_paths.h"
#include "pages/job_settings_rules.h"
#include "pages_ui/ftp_connections_dialog.h"
#include "pages_ui/ftp_destination_choice.h"
#include "pages_ui/select_directory_dialog.h"
#include "platform/ui/controls.h"
#include "platform/ui/window_messages.h"
#include "settings/app_context.h"
#include "settings/job_configuration.h"
#include "settings/schedule_records.h"
#include "shell_ui/page_frame.h"
#include "toolkit/bubble_help.h"
#include "toolkit/button_captions.h"
#include "toolkit/button_catalogue.h"
#include "toolkit/ftp_field_helpers.h"
#include "toolkit/help_topics.h"
#include "toolkit/path_fields.h"

using archiving::DestinationKind;

namespace {

constexpr int kAutomaticArchiving = 4;

// An automatic archiving plan is active: the page then keeps the user until its paths are valid.
bool AutomaticArchivingActive() {
  for (const TargetRecord& r : JobConfig().SchedulesSnapshot())
    if (r.Target == kAutomaticArchiving && r.Active) return true;
  return false;
}

// The archive destination's server connection and local root, kept for the program run.
pages::FtpDestinationChoice& ArchiveFtp() { return pages::FtpDestinationChoice::ForArchive(); }

char UpperFirst(const MyCString& text) {
  if (text.IsEmpty()) return ' ';
  const char c = text.GetAt(0);
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

BEGIN_MESSAGE_MAP(CArchiveMediaPage, CArchivingPageBase)
  ON_BN_CLICKED(kDisc, OnDisc)
  ON_BN_CLICKED(kFolder, OnFolder)
  ON_BN_CLICKED(kFtp, OnFtp)
  ON_COMMAND_RANGE(kByLetter, kByName, OnIdentity)
  ON_BN_CLICKED(kRestart, OnRestart)
  ON_BN_CLICKED(kNumbered, OnNumbered)
  ON_BN_CLICKED(kSplit, OnSplit)
  ON_CONTROL_RANGE(BN_CLICKED, kOneMedium, kSeveralMedia, OnMediaCount)
  ON_CONTROL_RANGE(BN_CLICKED, kSplitDay, kKeepDay, OnDaySplit)
  ON_BN_CLICKED(kBrowse, OnBrowse)
  ON_BN_CLICKED(kStart, OnStart)
  ON_BN_CLICKED(kShow, OnShow)
  ON_BN_CLICKED(kDiscSettings, OnDiscSettings)
  ON_BN_CLICKED(kFtpSettings, OnFtpSettings)
  ON_CBN_SELCHANGE(kBurnerList, OnBurnerSelected)
  ON_CBN_DROPDOWN(kBurnerList, FillBurnerList)
  ON_CBN_SELCHANGE(kFtpList, OnFtpSelected)
  ON_EN_CHANGE(kSize, OnSizeChanged)
  ON_EN_CHANGE(kSubdirectory, OnSubdirectoryChanged)
  ON_EN_CHANGE(kPath, OnPathChanged)
  ON_MESSAGE(WM_DRIVES_CHANGED, OnDrivesChanged)
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

// The page's side of its drive identity.
class MediaPageDriveView : public ArchiveDriveView {
 public:
  explicit MediaPageDriveView(CArchiveMediaPage& page) : page_(page) {}
  bool FolderDestination() const override { return page_.Kind() == DestinationKind::Folder; }
  MyCString Path() const override { return page_.path_; }
  void ShowPath(const MyCString& path) override {
    page_.path_ = path;
    page_.SetField(CArchiveMediaPage::kPath, path);
  }
  MyCString FieldText(Field field) const override { return page_.FieldText(Id(field)); }
  void SetFieldText(Field field, const MyCString& text) override { page_.SetField(Id(field), text); }
  bool ByLetter() const override { return page_.byLetter_.checked != FALSE; }
  bool ByName() const override { return page_.byName_.checked != FALSE; }
  void FindByLetterOnly() override {
    page_.identityGroup_.Select(&page_.byLetter_);
    page_.restart_.SetCheck(FALSE);
  }
  void EnableByName(bool enable) override { page_.byName_.EnableWindow(enable); }
  bool AskFollowNewLetter(const MyCString& text) override {
    SetMessageBoxOffset(210, 370);
    return ShowMessageBox(&page_, text, MB_YESNO | MB_ICONQUESTION, CArchiveMediaPage::kLetterHelp) == IDYES;
  }
  bool Portable() const override { return page_.frame && page_.frame->portable; }
  void UpdateControls() override { page_.UpdateControls(); }

 private:
  static int Id(Field field) {
    return field == kLetterField   ? CArchiveMediaPage::kLetterField
           : field == kSerialField ? CArchiveMediaPage::kSerialField
                                   : CArchiveMediaPage::kNameField;
  }
  CArchiveMediaPage& page_;
};

CArchiveMediaPage::CArchiveMediaPage()
    : CArchivingPageBase(kTemplate, 31), driveView_(std::make_unique<MediaPageDriveView>(*this)), drive_(*driveView_) {}

CArchiveMediaPage::~CArchiveMediaPage() = default;

int CArchiveMediaPage::OnCreate(LPCREATESTRUCT cs) {
  if (CArchivingPageBase::OnCreate(cs) == -1) return -1;
  ShowPageBitmap(kPageBitmap);
  return 0;
}

CRadioButton& CArchiveMediaPage::Radio(int id) {
  switch (id) {
    case kDisc: return disc_;
    case kFolder: return folder_;
    case kFtp: return ftp_;
    case kByLetter: return byLetter_;
    case kBySerial: return bySerial_;
    case kByName: return byName_;
    case kOneMedium: return oneMedium_;
    case kSeveralMedia: return severalMedia_;
    case kKeepDay: return keepDay_;
    case kSplitDay: return splitDay_;
    default: return dummyRadio_;
  }
}

CCheckButton& CArchiveMediaPage::Check(int id) { return id == kRestart ? restart_ : id == kNumbered ? numbered_ : split_; }

CComboBox* CArchiveMediaPage::Combo(int id) const { return dynamic_cast<CComboBox*>(GetDlgItem(id)); }

MyCString CArchiveMediaPage::FieldText(int id) const {
  MyCString text;
  // The path is a path field: shown as a Linux path, read in its stored form.
  if (id == kPath) return PathFieldValue(GetDlgItem(id));
  if (CWnd* w = GetDlgItem(id)) w->GetWindowText(text);
  return text;
}

void CArchiveMediaPage::SetField(int id, const MyCString& text) {
  if (CWnd* w = GetDlgItem(id)) {
    const bool was = filling_;
    filling_ = true;
    if (id == kPath) SetPathField(w, text);
    else w->SetWindowText(text);
    filling_ = was;
  }
}

void CArchiveMediaPage::TypeField(int id, const MyCString& text) {
  SetField(id, text);
  SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), 0);
}

BOOL CArchiveMediaPage::OnInitDialog() {
  CArchivingPageBase::OnInitDialog();
  driveNotices_ = RegisterDriveChangeReceiver(this);
  for (int id : {kDisc, kFolder, kFtp, kByLetter, kBySerial, kByName, kOneMedium, kSeveralMedia, kKeepDay, kSplitDay}) {
    Radio(id).SubclassDlgItem(static_cast<UINT>(id), this);
    PlaceControl(id, &Radio(id));
  }
  for (int id : {kRestart, kNumbered, kSplit}) {
    Check(id).SubclassDlgItem(static_cast<UINT>(id), this);
    PlaceControl(id, &Check(id));
  }
  pathEdit_.SubclassDlgItem(kPath, this);
  subdirectory_.SubclassDlgItem(kSubdirectory, this);
  size_.SubclassDlgItem(kSize, this);
  size_.digitsOnly = TRUE;
  letter_.SubclassDlgItem(kLetterField, this);
  serial_.SubclassDlgItem(kSerialField, this);
  name_.SubclassDlgItem(kNameField, this);
  for (const LayoutElement& e : std::list<LayoutElement>(Elements()))
    if (CWnd* w = GetDlgItem(e.id); w && !dynamic_cast<CImageButton*>(w)) PlaceControl(e.id, w);
  for (int id : {kDiscSettings, kBrowse, kFtpSettings, kStart, kShow}) {
    if (auto* b = dynamic_cast<CatalogueButton*>(GetDlgItem(id))) {
      PlaceControl(id, b);
      b->SetText();
    }
  }
  RegisterHotkey(kStart, 6336, [this] { OnStart(); });
  RegisterHotkey(kBrowse, 6311, [this] { OnBrowse(); });
  RegisterHotkey(kShow, 6303, [this] { OnShow(); });
  // One key for the settings of the destination chosen.
  RegisterHotkey(kDiscSettings, 6314, [this] {
    if (Kind() == DestinationKind::Disc) OnDiscSettings();
    else if (Kind() == DestinationKind::Ftp) OnFtpSettings();
  });
  RegisterHotkey(kHelpButtonId, kHelpCaption, [this] { OnHelp(); }, {}, TRUE);
  RegisterHotkey(kCloseButtonId, kCloseCaption, [this] { OnCloseCommand(); }, {}, TRUE);
  if (CWnd* ownTab = GetDlgItem(kFirstGroupTab + 1)) ownTab->EnableWindow(FALSE);
  const auto join = [](CRadioGroup& group, std::initializer_list<CRadioButton*> buttons) {
    for (CRadioButton* b : buttons) {
      group.Add(b);
      b->SetGroup(&group, 1, FALSE);
    }
  };
  join(kindGroup_, {&disc_, &folder_, &ftp_});
  join(identityGroup_, {&byLetter_, &bySerial_, &byName_});
  join(mediaGroup_, {&oneMedium_, &severalMedia_});
  join(dayGroup_, {&keepDay_, &splitDay_});
  restart_.SetStyle(FALSE, 1);
  numbered_.SetStyle(FALSE, 0);
  split_.SetStyle(FALSE, 1);
  // The labels beside the buttons react like the buttons.
  HotSpots().AddArea(&disc_, 0, 50, 0, 0);
  HotSpots().AddArea(&folder_, 0, 80, 0, 0);
  HotSpots().AddArea(&ftp_, 0, 30, 0, 0);
  HotSpots().AddArea(&numbered_, 0, 355, 0, 0);
  HotSpots().AddArea(&oneMedium_, 0, 190, -5, 5);
  HotSpots().AddArea(&severalMedia_, 0, 190, -5, 5);
  HotSpots().AddArea(&keepDay_, 0, 320, -5, 5);
  HotSpots().AddArea(&splitDay_, 0, 300, -5, 5);
  HotSpots().AddArea(&byLetter_, 0, 60, -8, 5);
  HotSpots().AddArea(&bySerial_, 0, 80, -8, 5);
  HotSpots().AddArea(&byName_, 0, 80, -8, 5);
  HotSpots().AddArea(&restart_, 0, 60, 0, 30);
  for (int id : {kDisc, kFolder, kFtp, kOneMedium, kSeveralMedia, kKeepDay, kSplitDay}) Radio(id).SetHelp(this, id);
  byLetter_.SetHelp(this, 4880);
  bySerial_.SetHelp(this, 4881);
  byName_.SetHelp(this, 4882);
  for (int id : {kRestart, kNumbered, kSplit}) Check(id).SetHelp(this, id);
  pathEdit_.SetHelp(this, kPath);
  subdirectory_.SetHelp(this, kSubdirectory);
  size_.SetHelp(this, kSize);
  for (auto [id, help] : {std::pair<int, int>{kDiscSettings, 2793}, {kBrowse, 1023}, {kFtpSettings, 2779}, {kStart, 1024},
                          {kShow, 1026}})
    if (auto* b = dynamic_cast<CImageButton*>(GetDlgItem(id))) b->SetHelp(this, help);
  LoadPageData();
  initialised_ = true;
  if (CArchivingSourcePage* source = SourcePage()) source->SetTimer(CArchivingSourcePage::kDestinationTimer, 50);
  return TRUE;
}

CArchivingSourcePage* CArchiveMediaPage::SourcePage() const {
  return frame ? dynamic_cast<CArchivingSourcePage*>(frame->pages[30]) : nullptr;
}

// ---- Loading

void CArchiveMediaPage::LoadPaths() {
  const archiving::ArchivingSettings& stored = stored_.Reload(App().parSet);
  subdirectoryText_ = archiving::DiscSubdirectoryShown(stored.externMediaPath);
  path_ = stored.DestinationOrBackupPath();
  const unsigned flags = GenFlags();
  const bool folder = !(flags & (archiving::kGenDiskDestination | archiving::kGenFtpDestination));
  if (!stored.archPath.IsEmpty() && folder) path_ = drive_.Resolved(path_);
  if (path_.GetLength() == 2 && path_.GetAt(1) == ':') path_ += "\\";
  SetField(kSubdirectory, subdirectoryText_);
}

void CArchiveMediaPage::LoadPageData() {
  filling_ = true;
  const archiving::DiscOptions disc = archiving::LoadDiscOptions(App().parSet);
  multiSession_ = disc.MultiSession();
  burner_ = disc.burner;
  LoadPaths();
  if (ArchiveFtp().localRoot.IsEmpty())
    ArchiveFtp().localRoot = pages::LocalRootFromLastZielPre(pages::StoredDestinationPrefix(App().parSet), App().parSet);
  unsigned flags = GenFlags();
  if ((flags & archiving::kGenFtpDestination) && ServerConnectionOfPath(path_) < 0) {
    StoreGenFlags(0, archiving::kGenFtpDestination);
    flags = GenFlags();
  }
  if (flags & archiving::kGenFtpDestination) {
    kindGroup_.Select(&ftp_);
    ArchiveFtp().connection = ServerConnectionOfPath(path_);
    ArchiveFtp().FillList(Combo(kFtpList));
    path_ = GetDisplayPath(path_);
  } else {
    kindGroup_.Select(flags & archiving::kGenDiskDestination ? &disc_ : &folder_);
  }
  SetField(kPath, path_);
  FillBurnerList();
  mediaGroup_.Select(flags & archiving::kGenSeveralMedia ? &severalMedia_ : &oneMedium_);
  dayGroup_.Select(flags & archiving::kGenKeepDayTogether ? &keepDay_ : &splitDay_);
  sizeMB_ = stored_.Reload(App().parSet).mediaSizeMB;
  SetField(kSize, "");
  numbered_.SetCheck((flags & archiving::kGenNumberedDestination) != 0);
  numberingRemembered_ = numbered_.checked != FALSE;
  numberingKnown_ = false;
  restartSetThisVisit_ = false;
  identityChosenThisVisit_ = false;
  if (Kind() != DestinationKind::Folder) {
    filling_ = false;
    UpdateControls();
    return;
  }
  identityGroup_.Select(flags & archiving::kGenDriveByName     ? &byName_
                        : flags & archiving::kGenDriveBySerial ? &bySerial_
                                                               : &byLetter_);
  if (byLetter_.checked) {
    SetField(kSerialField, "");
    SetField(kNameField, "");
  } else {
    drive_.ShowStored();
  }
  SetField(kLetterField, path_.IsEmpty() ? MyCString() : MyCString(UpperFirst(path_), 1) + ":");
  restart_.SetCheck((flags & archiving::kGenAutoWhenDriveAppears) != 0);
  filling_ = false;
  drive_.Refresh(false);
}

void CArchiveMediaPage::FillBurnerList() {
  CComboBox* combo = Combo(kBurnerList);
  if (!combo) return;
  const archiving::DiscOptions disc = archiving::LoadDiscOptions(App().parSet);
  burners_ = archiving::ListBurners(disc.pseudoDrives);
  combo->ResetContent();
  int selected = -1;
  for (size_t i = 0; i < burners_.size(); ++i) {
    combo->AddString(burners_[i].c_str());
    if (burners_[i] == burner_) selected = static_cast<int>(i);
  }
  if (selected < 0 && !burners_.empty()) selected = 0;
  if (selected >= 0) combo->SetCurSel(selected);
}

DestinationKind CArchiveMediaPage::Kind() const {
  return disc_.checked ? DestinationKind::Disc : ftp_.checked ? DestinationKind::Ftp : DestinationKind::Folder;
}

// ---- Page 30's questions

bool CArchiveMediaPage::DiscOrFtp() { return Kind() != DestinationKind::Folder; }

bool CArchiveMediaPage::SeveralMediaChosen() { return Kind() != DestinationKind::Ftp && severalMedia_.checked; }

void CArchiveMediaPage::ChooseOneMedium() {
  mediaGroup_.Select(&oneMedium_);
  UpdateControls();
}

void CArchiveMediaPage::EnableShow(bool enable) {
  if (CWnd* show = GetDlgItem(kShow)) show->EnableWindow(enable);
}

// ---- Enabled states

void CArchiveMediaPage::UpdateControls() {
  if (!GetSafeHwnd()) return;
  const DestinationKind kind = Kind();
  const bool disc = kind == DestinationKind::Disc, ftp = kind == DestinationKind::Ftp;
  split_.EnableWindow(!disc);
  split_.SetCheck(disc || !(GenFlags() & archiving::kGenNoSizeBound));
  const bool sizeEditable = !disc || (archiving::LoadDiscOptions(App().parSet).pars & archiving::kMediaManualSize);
  size_.EnableWindow(split_.checked && sizeEditable);
  if (!sizeEditable && !FieldText(kSize).IsEmpty()) SetField(kSize, "");
  if (sizeEditable && FieldText(kSize).IsEmpty()) {
    MyCString text;
    text.Format("%d", sizeMB_);
    SetField(kSize, text);
  }
  for (int id : {kBurnerList, kSubdirectory, kDiscSettings})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(disc);
  for (int id : {kPath, kBrowse})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(!disc);
  for (int id : {kFtpList, kFtpSettings})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(ftp);
  for (CRadioButton* r : {&oneMedium_, &severalMedia_, &keepDay_, &splitDay_}) r->EnableWindow(split_.checked);
  if (CWnd* start = GetDlgItem(kStart)) start->EnableWindow(disc || ftp || !path_.IsEmpty());
  // Numbering needs a directory to number: the remembered choice comes back when it has one.
  const bool possible = archiving::NumberingPossible(kind, path_, subdirectoryText_);
  numbered_.EnableWindow(possible);
  if (!possible && (numbered_.checked || !numberingKnown_)) {
    numberingRemembered_ = numbered_.checked != FALSE;
    numberingKnown_ = true;
    if (numbered_.checked) {
      numbered_.SetCheck(FALSE);
      StoreGenFlags(0, archiving::kGenNumberedDestination);
    }
  } else if (possible && numberingKnown_) {
    numberingKnown_ = false;
    if (numberingRemembered_ && !numbered_.checked) {
      numbered_.SetCheck(TRUE);
      StoreGenFlags(archiving::kGenNumberedDestination, 0);
    }
  }
  const bool folder = kind == DestinationKind::Folder;
  const bool usable = folder && (drive_.Identifiable() || !byLetter_.checked);
  byLetter_.EnableWindow(!ftp && !FieldText(kLetterField).IsEmpty());
  letter_.EnableWindow(folder);
  bySerial_.EnableWindow(usable && !FieldText(kSerialField).IsEmpty());
  serial_.EnableWindow(usable);
  byName_.EnableWindow(usable && !FieldText(kNameField).IsEmpty());
  name_.EnableWindow(usable);
  restart_.EnableWindow(folder && (usable || restartSetThisVisit_ || drive_.Identifiable()));
}

// ---- Drive identity

LRESULT CArchiveMediaPage::OnDrivesChanged(WPARAM gone, LPARAM) {
  drive_.DrivesChanged(static_cast<DWORD>(gone));
  return 0;
}

// ---- Checks

BOOL CArchiveMediaPage::ValidateArchivePath(BOOL save, BOOL messages) {
  if (path_.IsEmpty()) return save ? FALSE : TRUE;
  CWnd* over = frame && frame->mainWindow ? static_cast<CWnd*>(frame->mainWindow) : this;
  if (Kind() == DestinationKind::Folder && !archiving::HasArchiveDriveForm(path_, !byLetter_.checked)) {
    if (messages) {
      SetMessageBoxOffset(30, 80);
      ShowMessageBox(over, LoadStr(kNoDriveTerm), MB_OK | MB_ICONEXCLAMATION);
      if (save) pathEdit_.SetFocus();
    }
    return FALSE;
  }
  if (Kind() == DestinationKind::Ftp && frame && frame->currentPage == 31) {
    int number = ArchiveFtp().connection;
    MyCString checked = path_;
    const BOOL reported = CheckServerLabel(checked, number, LoadStr(kPathName), this);
    if (number != ArchiveFtp().connection) {
      ArchiveFtp().connection = number;
      ArchiveFtp().FillList(Combo(kFtpList));
    }
    if (checked != path_) {
      path_ = checked;
      SetField(kPath, path_);
    }
    if (reported) return FALSE;
    if (CheckFtpPathBlanks(this, path_)) {
      SetField(kPath, path_);
      return FALSE;
    }
  }
  const int bad = archiving::FindIllegalArchivePathChar(path_);
  if (bad < 0) return save ? CheckPathExistsAsk(path_, TRUE, TRUE) : TRUE;
  if (messages) {
    MyCString allowed;
    allowed.Format(static_cast<LPCTSTR>(LoadStr(kNotAllowed)), "/:*?''<>|");
    const MyCString text = LoadStr(kIllegalChar) + MyCString(path_.GetAt(bad), 1) + LoadStr(kInBackupPath) + allowed +
                           LoadStr(kCancelRemoves);
    SetMessageBoxOffset(30, 80);
    if (ShowMessageBox(this, text, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDCANCEL) {
      pathEdit_.SetFocus();
      pathEdit_.SetSel(bad, bad + 1);
      return FALSE;
    }
  }
  path_ = archiving::RemoveIllegalArchivePathChars(path_);
  SetField(kPath, path_);
  return FALSE;
}

BOOL CArchiveMediaPage::SaveDiscSubdirectory(BOOL ask) {
  const MyCString stored = stored_.Reload(App().parSet).externMediaPath;
  MyCString subdirectory = subdirectoryText_;
  if (subdirectory.GetLength() >= 3 && subdirectory.GetAt(1) == ':' && subdirectory.GetAt(2) == '\\')
    subdirectory = subdirectory.Mid(3);
  BOOL cancel = FALSE;
  MyCString checked = subdirectory;
  const bool valid = subdirectory.IsEmpty() ||
                     CheckPathInput(checked, LoadStr(kSubdirectoryName), TRUE, cancel, this, ask) != FALSE;
  if (valid && archiving::FindIllegalArchivePathChar(subdirectory) < 0) {
    const char letter = stored.GetLength() >= 2 && stored.GetAt(1) == ':' ? stored.GetAt(0)
                                                                          : archiving::BurnerDriveLetter(burner_);
    const MyCString value = archiving::DiscMediaPath(letter, subdirectory);
    if (value != stored) {
      stored_.Save(App().parSet, &archiving::ArchivingSettings::externMediaPath, value);
    }
    return TRUE;
  }
  subdirectoryText_ = archiving::DiscSubdirectoryShown(stored);
  SetField(kSubdirectory, subdirectoryText_);
  return FALSE;
}

void CArchiveMediaPage::StorePath() {
  if (Kind() == DestinationKind::Ftp)
    stored_.Save(App().parSet, &archiving::ArchivingSettings::archPath,
                 ServerPathPrefix(ArchiveFtp().connection) + pages::StripServerLabel(path_));
  else if (path_ != kDefaultPath)
    stored_.Save(App().parSet, &archiving::ArchivingSettings::archPath, path_);
}

BOOL CArchiveMediaPage::CheckLeavePage(BOOL leaving) {
  KillTimer(kCommitTimer);
  UpdateData(TRUE);
  const bool automatic = AutomaticArchivingActive();
  const bool shown = frame && frame->records[31].shown;
  if (!automatic && !shown) return TRUE;
  // A refused check keeps the user here only while an automatic run depends on the paths.
  const BOOL refused = automatic ? FALSE : TRUE;
  if (!CArchivingPageBase::CheckLeavePage(leaving)) return refused;
  if (Kind() == DestinationKind::Folder) {
    const MyCString resolved = drive_.Resolved(path_);
    if (!resolved.IsEmpty() && resolved.GetAt(0) != '-') path_ = resolved.GetLength() == 2 ? resolved + "\\" : resolved;
  }
  if (CArchivingSourcePage* source = SourcePage()) source->UpdateEnabledStates();
  if (Kind() == DestinationKind::Disc) {
    if (!SaveDiscSubdirectory(TRUE)) return refused;
    if (leaving && subdirectoryText_.IsEmpty() && multiSession_ && automatic) {
      SetMessageBoxOffset(200, 280);
      if (ShowMessageBox(this, LoadStr(kAttention) + LoadStr(kNoSubdirectory), MB_OKCANCEL | MB_ICONINFORMATION) == IDOK) {
        subdirectoryText_ = kRunSubdirectory;
        SetField(kSubdirectory, subdirectoryText_);
        SaveDiscSubdirectory(FALSE);
      }
      subdirectory_.SetFocus();
      return FALSE;
    }
    return TRUE;
  }
  if (!ValidateArchivePath(FALSE, leaving && shown)) return refused;
  StorePath();
  return TRUE;
}

BOOL CArchiveMediaPage::CheckConsecutiveMedia() {
  const unsigned flags = GenFlags();
  if (!(flags & archiving::kGenAllDays) && !(flags & archiving::kGenNoMarking)) return TRUE;
  if (ShowMessageBox(this, LoadStr(kConsecutiveHead) + LoadStr(kConsecutive), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return FALSE;
  StoreGenFlags(0, archiving::kGenAllDays | archiving::kGenNoMarking);
  if (CArchivingSourcePage* source = SourcePage()) source->LoadPageData();
  return TRUE;
}

// ---- Commands

void CArchiveMediaPage::OnDisc() {
  FillBurnerList();
  if (burners_.empty()) {
    disc_.EnableWindow(FALSE);
    if (CWnd* list = GetDlgItem(kBurnerList)) list->EnableWindow(FALSE);
    return;
  }
  if (Kind() == DestinationKind::Ftp) path_ = ArchiveFtp().Local(path_);
  kindGroup_.Select(&disc_);
  SetField(kPath, path_);
  StoreGenFlags(archiving::kGenDiskDestination, archiving::kGenFtpDestination);
  if (multiSession_) KeepMultiSessionRunsApart();
  for (int id : {kLetterField, kSerialField, kNameField}) SetField(id, "");
  for (CRadioButton* r : {&byLetter_, &bySerial_, &byName_}) r->SetUnchecked(TRUE);
  restart_.SetCheck(FALSE);
  UpdateControls();
}

void CArchiveMediaPage::OnFolder() {
  if (Kind() == DestinationKind::Ftp) path_ = ArchiveFtp().Local(path_);
  kindGroup_.Select(&folder_);
  SetField(kPath, path_);
  StoreGenFlags(0, archiving::kGenDiskDestination | archiving::kGenFtpDestination);
  const unsigned flags = GenFlags();
  drive_.ShowStored();
  identityGroup_.Select(flags & archiving::kGenDriveByName     ? &byName_
                        : flags & archiving::kGenDriveBySerial ? &bySerial_
                                                               : &byLetter_);
  restart_.SetCheck((flags & archiving::kGenAutoWhenDriveAppears) != 0);
  if (!path_.IsEmpty()) {
    path_ = drive_.Resolved(path_, true);
    SetField(kPath, path_);
  }
  drive_.Refresh(false);
  UpdateControls();
}

void CArchiveMediaPage::OnFtp() {
  CRadioButton* previous = disc_.checked ? &disc_ : &folder_;
  kindGroup_.Select(&ftp_);
  const bool none = !ArchiveFtp().ChooseFirst();
  MyCString rest = path_;
  // A path with a server label keeps only its path on the server.
  if (rest.Left(1) == "[" || !ArchiveFtp().TakeRoot(rest)) rest = pages::StripServerLabel(rest);
  if (rest.Right(1) == ":") rest = rest.Left(rest.GetLength() - 1);
  rest.Replace(":", "");
  if (none && !ArchiveFtp().AskNew(this)) {
    ShowMessageBox(this, LoadStr(kNoFtpServer), MB_OK | MB_ICONINFORMATION);
    path_ = ArchiveFtp().localRoot + rest;
    SetField(kPath, path_);
    kindGroup_.Select(previous);
    ArchiveFtp().connection = -1;
    UpdateControls();
    return;
  }
  path_ = pages::ServerDisplayForm(ArchiveFtp().connection, rest);
  SetField(kPath, path_);
  ArchiveFtp().FillList(Combo(kFtpList));
  StoreGenFlags(archiving::kGenFtpDestination, archiving::kGenDiskDestination);
  for (int id : {kLetterField, kSerialField, kNameField}) SetField(id, "");
  for (CRadioButton* r : {&byLetter_, &bySerial_, &byName_}) r->SetUnchecked(TRUE);
  restart_.SetCheck(FALSE);
  UpdateControls();
}

void CArchiveMediaPage::OnIdentity(UINT id) {
  if (static_cast<int>(id) == kByLetter) {
    identityGroup_.Select(&byLetter_);
    StoreGenFlags(0, archiving::kGenDriveByName | archiving::kGenDriveBySerial);
    const MyCString shown = FieldText(kLetterField);
    if (!shown.IsEmpty() && path_.Left(1) == "-") {
      path_ = shown.Left(1) + path_.Mid(1);
      SetField(kPath, path_);
    }
    drive_.Refresh(false);
  } else {
    const bool byName = static_cast<int>(id) == kByName;
    identityGroup_.Select(byName ? &byName_ : &bySerial_);
    StoreGenFlags(byName ? archiving::kGenDriveByName : archiving::kGenDriveBySerial,
                  byName ? archiving::kGenDriveBySerial : archiving::kGenDriveByName);
  }
  identityChosenThisVisit_ = true;
  UpdateControls();
}

void CArchiveMediaPage::OnRestart() {
  restart_.Toggle();
  if (restart_.checked) {
    restartSetThisVisit_ = true;
    StoreGenFlags(archiving::kGenAutoWhenDriveAppears, 0);
  } else {
    StoreGenFlags(0, archiving::kGenAutoWhenDriveAppears);
  }
}

void CArchiveMediaPage::KeepMultiSessionRunsApart() {
  if (!numbered_.checked) {
    numbered_.SetCheck(TRUE);
    StoreGenFlags(archiving::kGenNumberedDestination, 0);
  }
  if (subdirectoryText_.IsEmpty()) {
    subdirectoryText_ = kRunSubdirectory;
    SetField(kSubdirectory, subdirectoryText_);
    StartCommitTimer();
  }
}

void CArchiveMediaPage::OnNumbered() {
  numbered_.Toggle();
  if (!numbered_.checked && Kind() == DestinationKind::Disc && multiSession_) {
    SetMessageBoxOffset(200, 280);
    if (ShowMessageBox(this, LoadStr(kAttention) + LoadStr(kKeepNumbering), MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) !=
        IDYES) {
      numbered_.SetCheck(TRUE);
      return;
    }
  }
  if (numbered_.checked) StoreGenFlags(archiving::kGenNumberedDestination, 0);
  else StoreGenFlags(0, archiving::kGenNumberedDestination);
}

void CArchiveMediaPage::OnSplit() {
  if (!split_.checked && severalMedia_.checked && !CheckConsecutiveMedia()) return;
  split_.Toggle();
  if (split_.checked) StoreGenFlags(0, archiving::kGenNoSizeBound);
  else StoreGenFlags(archiving::kGenNoSizeBound, 0);
  UpdateControls();
}

void CArchiveMediaPage::OnMediaCount(UINT id) {
  const bool several = static_cast<int>(id) == kSeveralMedia;
  if (several && !CheckConsecutiveMedia()) return;
  mediaGroup_.Select(several ? &severalMedia_ : &oneMedium_);
  const unsigned flag = archiving::kGenSeveralMedia;
  StoreGenFlags(several ? flag : 0u, several ? 0u : flag);
  UpdateControls();
}

void CArchiveMediaPage::OnDaySplit(UINT id) {
  const bool keep = static_cast<int>(id) == kKeepDay;
  dayGroup_.Select(keep ? &keepDay_ : &splitDay_);
  const unsigned flag = archiving::kGenKeepDayTogether;
  StoreGenFlags(keep ? flag : 0u, keep ? 0u : flag);
}

void CArchiveMediaPage::OnSizeChanged() {
  if (filling_) return;
  const MyCString text = FieldText(kSize);
  if (text.IsEmpty()) return;
  const int size = atoi(text);
  // Nothing is archived onto a medium of no size: a 0 is not stored.
  if (size <= 0) return;
  sizeMB_ = size;
  stored_.Save(App().parSet, &archiving::ArchivingSettings::mediaSizeMB, size);
}

void CArchiveMediaPage::OnSubdirectoryChanged() {
  if (filling_) return;
  subdirectoryText_ = FieldText(kSubdirectory);
  UpdateControls();
  StartCommitTimer();
}

void CArchiveMediaPage::OnPathChanged() {
  if (filling_) return;
  path_ = FieldText(kPath);
  const char letter = path_.GetLength() >= 2 && path_.GetAt(1) == ':' ? UpperFirst(path_) : ' ';
  if (Kind() == DestinationKind::Folder && letter != ' ' && letter != drive_.ShownLetter()) {
    const pages::DriveIdentity drive = pages::IdentifyDestinationDrive(path_, frame && frame->portable);
    if (drive.removable || (byLetter_.checked && !identityChosenThisVisit_)) drive_.Refresh(byLetter_.checked != FALSE);
  }
  UpdateControls();
  StartCommitTimer();
}

void CArchiveMediaPage::OnBrowse() {
  const bool ftp = Kind() == DestinationKind::Ftp;
  for (;;) {
    AppHelpContexts().PushHelpContext(kSelectDirectoryHelp, FALSE);
    const BOOL bubbles = EnableBubbleHelp(FALSE);
    pages::SelectDirectoryDialog dialog(this);
    dialog.path = ftp ? pages::StripServerLabel(path_) : path_;
    dialog.connection = ftp ? ArchiveFtp().connection : -1;
    const bool ok = dialog.DoModal() == IDOK;
    EnableBubbleHelp(bubbles);
    AppHelpContexts().PopHelpContext();
    if (!ok) break;
    if (ftp) {
      ArchiveFtp().connection = dialog.connection;
      ArchiveFtp().FillList(Combo(kFtpList));
    }
    path_ = ftp ? pages::ServerDisplayForm(dialog.connection, dialog.path) : dialog.path;
    SetField(kPath, path_);
    if (ValidateArchivePath(FALSE, TRUE)) {
      StorePath();
      break;
    }
  }
  UpdateControls();
}

void CArchiveMediaPage::OnStart() {
  CArchivingSourcePage* source = SourcePage();
  if (!source) {
    SwitchToPage(30);
    source = SourcePage();
  }
  if (source) source->OnStart();
}

void CArchiveMediaPage::OnShow() {
  if (CArchivingSourcePage* source = SourcePage()) source->OnShow();
}

void CArchiveMediaPage::OnDiscSettings() {
  AppHelpContexts().PushHelpContext(kDiscOptionsHelp, FALSE);
  const BOOL bubbles = EnableBubbleHelp(FALSE);
  ArchiveMediumOptionsDialog dialog(this);
  const bool ok = dialog.DoModal() == IDOK;
  EnableBubbleHelp(bubbles);
  AppHelpContexts().PopHelpContext();
  if (!ok) return;
  multiSession_ = dialog.MultiSessionChecked();
  if (dialog.multiSessionStaysOn) KeepMultiSessionRunsApart();
  UpdateControls();
}

void CArchiveMediaPage::OnFtpSettings() {
  AppHelpContexts().PushHelpContext(kFtpConnectionsHelp, FALSE);
  pages::FtpConnectionsDialog dialog(this);
  dialog.callerNumber = ArchiveFtp().connection;
  const bool ok = dialog.DoModal() == IDOK;
  AppHelpContexts().PopHelpContext();
  if (!ok || dialog.resultNumber < 0) return;
  ArchiveFtp().connection = dialog.resultNumber;
  ArchiveFtp().FillList(Combo(kFtpList));
  path_ = ArchiveFtp().OnServer(path_);
  SetField(kPath, path_);
}

void CArchiveMediaPage::OnBurnerSelected() {
  CComboBox* combo = Combo(kBurnerList);
  const int row = combo ? combo->GetCurSel() : -1;
  if (row < 0 || row >= static_cast<int>(burners_.size())) return;
  burner_ = burners_[static_cast<size_t>(row)];
  stored_.Save(App().parSet, &archiving::ArchivingSettings::burnerDrive, MyCString(burner_.c_str()));
}

void CArchiveMediaPage::OnFtpSelected() {
  CComboBox* combo = Combo(kFtpList);
  if (!ArchiveFtp().ChooseRow(combo ? combo->GetCurSel() : -1)) return;
  path_ = ArchiveFtp().OnServer(path_);
  SetField(kPath, path_);
}

void CArchiveMediaPage::OnTimer(UINT_PTR id) {
  if (id == kReloadPathsTimer) {
    KillTimer(id);
    UpdateData(TRUE);
    LoadPaths();
    SetField(kPath, Kind() == DestinationKind::Ftp ? GetDisplayPath(path_) : path_);
    return;
  }
  CArchivingPageBase::OnTimer(id);
}

void CArchiveMediaPage::OnDestroy() {
  if (CArchivingSourcePage* source = SourcePage()) source->SetDestinationPage(nullptr);
  CArchivingPageBase::OnDestroy();
}
