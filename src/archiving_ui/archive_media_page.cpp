/*
 * Lets the user choose where an archive goes (disc, folder or FTP server), how it is split over
 * media and how the folder's drive is found again. The buttons show the choice and their handlers
 * write it into GenFlags at once; paths are held by paths_ and are validated and stored by
 * CommitFields. Three adapter classes let the drive logic, the path checks and page 30 work with
 * the page without knowing its controls. UpdateControls derives the enabled states after a change.
 * SetField fills the fields, and its filling_ flag keeps the change handlers from taking program
 * text for typing.
 */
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
#include "fileio/job_paths.h"
#include "fileio/screen_paths.h"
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
#include "toolkit/help_topics.h"
#include "toolkit/path_fields.h"

using archiving::DestinationKind;

namespace {

constexpr int kAutomaticArchiving = 4;

// An automatic archiving plan is active: the page then keeps the user until its paths are valid.
bool AutomaticArchivingActive() {
  // One active record for this target is enough; a plan that is switched off does not count.
  // CheckLeavePage uses the answer to decide whether a failed check holds the user back.
  for (const TargetRecord& r : JobConfig().SchedulesSnapshot())
    if (r.Target == kAutomaticArchiving && r.Active) return true;
  return false;
}

// The archive destination's server connection and local root, kept for the program run.
pages::FtpDestinationChoice& ArchiveFtp() { return pages::FtpDestinationChoice::ForArchive(); }

// Gives null without a frame, and also while page 30 does not exist or is of another type, so
// every caller tests the result before using it.
CArchivingSourcePage* SourcePageOf(const PageFrame* frame) {
  return frame ? dynamic_cast<CArchivingSourcePage*>(frame->pages[30]) : nullptr;
}

char UpperFirst(const MyCString& text) {
  if (text.IsEmpty()) return ' ';
  const char c = text.GetAt(0);
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

// The range entries need consecutive control ids: kBySerial between kByLetter and kByName, and
// kSplitDay up to kKeepDay. OnIdentity takes an id that is neither kByLetter nor kByName for the
// serial button, so a foreign id inside the range would silently choose it.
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
  MyCString Path() const override { return page_.paths_.Path(); }
  void ShowPath(const MyCString& path) override { page_.paths_.ShowPath(path); }
  MyCString FieldText(Field field) const override { return page_.FieldText(Id(field)); }
  void SetFieldText(Field field, const MyCString& text) override { page_.SetField(Id(field), text); }
  bool ByLetter() const override { return page_.byLetter_.checked != FALSE; }
  bool ByName() const override { return page_.byName_.checked != FALSE; }
  void FindByLetterOnly() override {
    // Only the buttons change here; ArchiveDriveIdentity::Refresh clears the matching flags itself
    // right after this call.
    page_.identityGroup_.Select(&page_.byLetter_);
    page_.restart_.SetCheck(FALSE);
  }
  void EnableByName(bool enable) override { page_.byName_.EnableWindow(enable); }
  bool AskFollowNewLetter(const MyCString& text) override {
    return ShowMessageBox(&page_, text, MB_YESNO | MB_ICONQUESTION, CArchiveMediaPage::kLetterHelp) == IDYES;
  }
  bool Portable() const override { return page_.frame && page_.frame->portable; }
  void UpdateControls() override { page_.UpdateControls(); }

 private:
  static int Id(Field field) {
    // The unqualified names are the enumerators of ArchiveDriveView, the qualified ones the
    // dialog's control ids, so the two sets must not be mixed.
    return field == kLetterField   ? CArchiveMediaPage::kLetterField
           : field == kSerialField ? CArchiveMediaPage::kSerialField
                                   : CArchiveMediaPage::kNameField;
  }
  CArchiveMediaPage& page_;
};

// The page's side of its path checks.
class MediaPagePathView : public ArchivePathView {
 public:
  explicit MediaPagePathView(CArchiveMediaPage& page) : page_(page) {}
  DestinationKind Kind() const override { return page_.Kind(); }
  bool ByLetter() const override { return page_.byLetter_.checked != FALSE; }
  bool OnScreen() const override { return page_.frame && page_.frame->currentPage == 31; }
  CWnd* BoxParent() override { return &page_; }
  CWnd* MainWindow() override {
    return page_.frame && page_.frame->mainWindow ? static_cast<CWnd*>(page_.frame->mainWindow) : &page_;
  }
  void ShowPath(const MyCString& path) override { page_.SetField(CArchiveMediaPage::kPath, path); }
  void ShowSubdirectory(const MyCString& text) override { page_.SetField(CArchiveMediaPage::kSubdirectory, text); }
  void ShowServers() override { ArchiveFtp().FillList(page_.Combo(CArchiveMediaPage::kFtpList)); }
  void FocusPath(int from, int to) override {
    page_.pathEdit_.SetFocus();
    if (from >= 0) page_.pathEdit_.SetSel(from, to);
  }

 private:
  CArchiveMediaPage& page_;
};

// What page 30 asks of the destination.
class MediaPageDestination : public CArchivingSourcePage::DestinationPage {
 public:
  explicit MediaPageDestination(CArchiveMediaPage& page) : page_(page) {}
  bool DiscOrFtp() override { return page_.Kind() != DestinationKind::Folder; }
  MyCString PathText() override { return page_.paths_.Path(); }
  // The button can stay checked while a server is chosen, so the destination has to be tested as
  // well.
  bool SeveralMediaChosen() override { return page_.Kind() != DestinationKind::Ftp && page_.severalMedia_.checked; }
  void ChooseOneMedium() override {
    page_.mediaGroup_.Select(&page_.oneMedium_);
    page_.UpdateControls();
  }
  void EnableShow(bool enable) override {
    if (CWnd* show = page_.GetDlgItem(CArchiveMediaPage::kShow)) show->EnableWindow(enable);
  }
  bool CommitForStart(bool user) override { return page_.CommitForStart(user); }

 private:
  CArchiveMediaPage& page_;
};

// The adapters keep only a reference to the page, so they can be built while the page is still
// under construction. drive_ is given *driveView_, and paths_ is given *pathView_ and drive_; the
// members must therefore be declared in this order, because C++ initialises them by declaration.
CArchiveMediaPage::CArchiveMediaPage()
    : CArchivingPageBase(kTemplate, 31),
      driveView_(std::make_unique<MediaPageDriveView>(*this)),
      drive_(*driveView_),
      pathView_(std::make_unique<MediaPagePathView>(*this)),
      paths_(*pathView_, drive_),
      destination_(std::make_unique<MediaPageDestination>(*this)) {}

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

// Any id other than kRestart and kNumbered gives split_, so a new check box needs its own branch
// here.
CCheckButton& CArchiveMediaPage::Check(int id) { return id == kRestart ? restart_ : id == kNumbered ? numbered_ : split_; }

CComboBox* CArchiveMediaPage::Combo(int id) const { return dynamic_cast<CComboBox*>(GetDlgItem(id)); }

MyCString CArchiveMediaPage::FieldText(int id) const {
  MyCString text;
  // The path is a path field: shown as a Linux path, read in its stored form.
  if (id == kPath) return PathFieldValue(GetDlgItem(id));
  // The drive is shown as the folder its letter stands for; the page reads the letter itself.
  if (id == kLetterField) return shownLetter_.IsEmpty() ? MyCString() : shownLetter_ + ":";
  if (CWnd* w = GetDlgItem(id)) w->GetWindowText(text);
  return text;
}

void CArchiveMediaPage::SetField(int id, const MyCString& text) {
  if (CWnd* w = GetDlgItem(id)) {
    // The old value is put back rather than false, because LoadPageData fills several fields under
    // its own filling_ flag; clearing it here would let the next change notification be taken for
    // typing. SetWindowText sends EN_CHANGE before it returns, so the flag covers it.
    const bool was = filling_;
    filling_ = true;
    if (id == kPath) {
      SetPathField(w, text);
    } else if (id == kLetterField) {
      // `text` is the drive's letter form ("Z:") or empty.
      shownLetter_ = text.Left(1);
      // Only A to Z is turned into a screen path: "E:" is kept as "E" and shown as the path of
      // "E:\", while a '-' is shown as it is.
      const char letter = shownLetter_.IsEmpty() ? ' ' : shownLetter_.GetAt(0);
      w->SetWindowText(letter >= 'A' && letter <= 'Z' ? ScreenPathOf(shownLetter_ + ":\\") : shownLetter_);
    } else {
      w->SetWindowText(text);
    }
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
  // Comes after the set-up above because it selects through the groups, which must have their
  // buttons by now, and writes into the subclassed fields.
  LoadPageData();
  initialised_ = true;
  // A timer rather than a call: WM_TIMER comes through the message queue, so page 30 reacts after
  // this function, not inside it.
  if (CArchivingSourcePage* source = SourcePageOf(frame)) source->SetTimer(CArchivingSourcePage::kDestinationTimer, 50);
  return TRUE;
}

// ---- Loading

void CArchiveMediaPage::LoadPageData() {
  // While filling_ is set, the change handlers store nothing. Both ways out reset it before the
  // controls are updated; a new early return must do the same, or the page would ignore all
  // further typing.
  filling_ = true;
  const archiving::DiscOptions disc = archiving::LoadDiscOptions(App().parSet);
  multiSession_ = disc.MultiSession();
  burner_ = disc.burner;
  paths_.Load(GenFlags());
  // ArchiveFtp() outlives the page, so a root found earlier is kept and only an empty one is
  // derived from the stored destination.
  if (ArchiveFtp().localRoot.IsEmpty())
    ArchiveFtp().localRoot = pages::LocalRootFromLastZielPre(pages::StoredDestinationPrefix(App().parSet), App().parSet);
  unsigned flags = GenFlags();
  // The flag says server but the path names no connection: the flag is dropped and the flags are
  // read again, so that the code below chooses disc or folder.
  if ((flags & archiving::kGenFtpDestination) && ServerConnectionOfPath(paths_.Path()) < 0) {
    StoreGenFlags(0, archiving::kGenFtpDestination);
    flags = GenFlags();
  }
  if (flags & archiving::kGenFtpDestination) {
    kindGroup_.Select(&ftp_);
    ArchiveFtp().connection = ServerConnectionOfPath(paths_.Path());
    ArchiveFtp().FillList(Combo(kFtpList));
    paths_.SetPath(GetDisplayPath(paths_.Path()));
  } else {
    kindGroup_.Select(flags & archiving::kGenDiskDestination ? &disc_ : &folder_);
  }
  SetField(kPath, paths_.Path());
  FillBurnerList();
  mediaGroup_.Select(flags & archiving::kGenSeveralMedia ? &severalMedia_ : &oneMedium_);
  dayGroup_.Select(flags & archiving::kGenKeepDayTogether ? &keepDay_ : &splitDay_);
  sizeMB_ = paths_.Settings().Reload(App().parSet).mediaSizeMB;
  // sizeMB_ is loaded first and the field then emptied: an empty field is what makes
  // UpdateControls write the number, and only where a size may be entered.
  SetField(kSize, "");
  numbered_.SetCheck((flags & archiving::kGenNumberedDestination) != 0);
  paths_.RememberNumbering(numbered_.checked != FALSE);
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
  // By letter the two fields start empty, and Refresh below identifies the drive anew. By serial
  // or label the stored values must be shown before Refresh, which takes two empty fields as a
  // reason to overwrite the stored identity with the drive now at the path.
  if (byLetter_.checked) {
    SetField(kSerialField, "");
    SetField(kNameField, "");
  } else {
    drive_.ShowStored();
  }
  const MyCString& path = paths_.Path();
  SetField(kLetterField, path.IsEmpty() ? MyCString() : MyCString(UpperFirst(path), 1) + ":");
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
  // Rows of the combo box and entries of burners_ run in parallel; OnBurnerSelected uses the row
  // as index, so the box must not sort its lines.
  for (size_t i = 0; i < burners_.size(); ++i) {
    combo->AddString(burners_[i].c_str());
    if (burners_[i] == burner_) selected = static_cast<int>(i);
  }
  if (selected < 0 && !burners_.empty()) selected = 0;
  if (selected < 0) return;
  // Setting the selection from code sends no CBN_SELCHANGE, so a changed burner has to be stored
  // by the explicit call below, which reads the row set here.
  combo->SetCurSel(selected);
  // The burner shown is the one a run writes to: a stored burner that is gone (or none) gives
  // way to the first one listed, as a pick in the list would.
  if (burners_[static_cast<size_t>(selected)] != burner_) OnBurnerSelected();
}

DestinationKind CArchiveMediaPage::Kind() const {
  return disc_.checked ? DestinationKind::Disc : ftp_.checked ? DestinationKind::Ftp : DestinationKind::Folder;
}

// ---- Enabled states

void CArchiveMediaPage::UpdateControls() {
  if (!GetSafeHwnd()) return;
  const DestinationKind kind = Kind();
  const bool disc = kind == DestinationKind::Disc, ftp = kind == DestinationKind::Ftp;
  split_.EnableWindow(!disc);
  // A disc always has a size limit, so the box is shown ticked and locked. For the other kinds it
  // mirrors the absence of kGenNoSizeBound.
  split_.SetCheck(disc || !(GenFlags() & archiving::kGenNoSizeBound));
  const bool sizeEditable = !disc || (archiving::LoadDiscOptions(App().parSet).pars & archiving::kMediaManualSize);
  size_.EnableWindow(split_.checked && sizeEditable);
  // Where no size may be entered the field is blank but sizeMB_ keeps its number: with 700 in
  // sizeMB_, choosing such a disc clears the field and going back to a folder writes 700 again.
  // SetField keeps both changes from being saved.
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
  if (CWnd* start = GetDlgItem(kStart)) start->EnableWindow(disc || ftp || !paths_.Path().IsEmpty());
  // Numbering needs a directory to number: the remembered choice comes back when it has one.
  numbered_.EnableWindow(paths_.NumberingPossible());
  const bool numbered = paths_.NumberingFollows(numbered_.checked != FALSE);
  if (numbered != (numbered_.checked != FALSE)) {
    numbered_.SetCheck(numbered ? TRUE : FALSE);
    if (numbered) StoreGenFlags(archiving::kGenNumberedDestination, 0);
    else StoreGenFlags(0, archiving::kGenNumberedDestination);
  }
  const bool folder = kind == DestinationKind::Folder;
  const bool usable = folder && (drive_.Identifiable() || !byLetter_.checked);
  byLetter_.EnableWindow(!ftp && !FieldText(kLetterField).IsEmpty());
  letter_.EnableWindow(folder);
  bySerial_.EnableWindow(usable && !FieldText(kSerialField).IsEmpty());
  serial_.EnableWindow(usable);
  byName_.EnableWindow(usable && !FieldText(kNameField).IsEmpty());
  name_.EnableWindow(usable);
  // Ticking the box in this visit keeps it enabled, so the user can take the tick back even if the
  // drive stops being usable.
  restart_.EnableWindow(folder && (usable || restartSetThisVisit_ || drive_.Identifiable()));
}

// ---- Drive identity

LRESULT CArchiveMediaPage::OnDrivesChanged(WPARAM gone, LPARAM) {
  drive_.DrivesChanged(static_cast<DWORD>(gone));
  return 0;
}

// ---- Checks

BOOL CArchiveMediaPage::CheckLeavePage(BOOL leaving) {
  KillTimer(kCommitTimer);
  UpdateData(TRUE);
  const bool automatic = AutomaticArchivingActive();
  const bool shown = frame && frame->records[31].shown;
  if (!automatic && !shown) return TRUE;
  // A refused check keeps the user here only while an automatic run depends on the paths.
  const BOOL refused = automatic ? FALSE : TRUE;
  if (!CommitFields(leaving, leaving && shown, true)) return refused;
  // An automatic plan writes to a multi-session disc without a subdirectory: OK enters and saves
  // kRunSubdirectory, Cancel changes nothing. Both keep the user on the page, so the entry can be
  // seen or changed before leaving.
  if (Kind() == DestinationKind::Disc && leaving && paths_.Subdirectory().IsEmpty() && multiSession_ && automatic) {
    if (ShowMessageBox(this, LoadStr(kAttention) + LoadStr(kNoSubdirectory), MB_OKCANCEL | MB_ICONINFORMATION) == IDOK) {
      paths_.ShowSubdirectory(kRunSubdirectory);
      paths_.SaveDiscSubdirectory(false, burner_);
    }
    subdirectory_.SetFocus();
    return FALSE;
  }
  return TRUE;
}

bool CArchiveMediaPage::CommitForStart(bool user) {
  // A page never shown holds nothing the user typed: the store stays as it is.
  if (!(frame && frame->records[31].shown)) return true;
  KillTimer(kCommitTimer);
  UpdateData(TRUE);
  // A folder or server needs a path; the run would otherwise go to the program's default.
  if (Kind() != DestinationKind::Disc && paths_.Path().IsEmpty()) {
    // An unattended start gets only the false; a box would wait for someone to answer it.
    if (user) ShowMessageBox(pathView_->MainWindow(), LoadStr(ArchivePathChecks::kNoDriveTerm), MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  return CommitFields(user, user, user);
}

// The order matters: the drive is resolved before the path is validated and stored, so a removable
// drive that came back as F: is checked under F:. A disc returns before the path checks, as only
// its subdirectory is saved. When Validate fails, paths_.Store is not reached.
bool CArchiveMediaPage::CommitFields(BOOL leaving, bool messages, bool ask) {
  if (!CArchivingPageBase::CheckLeavePage(leaving)) return false;
  if (Kind() == DestinationKind::Folder) {
    const MyCString resolved = drive_.Resolved(paths_.Path());
    // A leading '-' means that no drive carries the volume now; the path then stays as entered. A
    // bare "E:" becomes "E:\", because without the backslash Windows takes it for the current
    // directory of that drive.
    if (!resolved.IsEmpty() && resolved.GetAt(0) != '-') paths_.SetPath(resolved.GetLength() == 2 ? resolved + "\\" : resolved);
  }
  if (CArchivingSourcePage* source = SourcePageOf(frame)) source->UpdateEnabledStates();
  if (Kind() == DestinationKind::Disc) return paths_.SaveDiscSubdirectory(ask, burner_);
  if (!paths_.Validate(false, messages)) return false;
  paths_.Store();
  return true;
}

BOOL CArchiveMediaPage::CheckConsecutiveMedia() {
  const unsigned flags = GenFlags();
  // Either flag stands in the way of consecutive media. OK clears both and reloads page 30, which
  // would otherwise still show the old choice; Cancel changes nothing, and the callers ask before
  // they touch their own buttons.
  if (!(flags & archiving::kGenAllDays) && !(flags & archiving::kGenNoMarking)) return TRUE;
  if (ShowMessageBox(this, LoadStr(kConsecutiveHead) + LoadStr(kConsecutive), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return FALSE;
  StoreGenFlags(0, archiving::kGenAllDays | archiving::kGenNoMarking);
  if (CArchivingSourcePage* source = SourcePageOf(frame)) source->LoadPageData();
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
  // Must come before the select: afterwards Kind() says Disc and the server path would not be
  // turned back into a local one.
  if (Kind() == DestinationKind::Ftp) paths_.SetPath(ArchiveFtp().Local(paths_.Path()));
  kindGroup_.Select(&disc_);
  SetField(kPath, paths_.Path());
  StoreGenFlags(archiving::kGenDiskDestination, archiving::kGenFtpDestination);
  if (multiSession_) KeepMultiSessionRunsApart();
  for (int id : {kLetterField, kSerialField, kNameField}) SetField(id, "");
  // Only the display is cleared. The identity flags in GenFlags stay, and OnFolder reads them to
  // bring the choice back.
  for (CRadioButton* r : {&byLetter_, &bySerial_, &byName_}) r->SetUnchecked(TRUE);
  restart_.SetCheck(FALSE);
  UpdateControls();
}

void CArchiveMediaPage::OnFolder() {
  if (Kind() == DestinationKind::Ftp) paths_.SetPath(ArchiveFtp().Local(paths_.Path()));
  kindGroup_.Select(&folder_);
  SetField(kPath, paths_.Path());
  StoreGenFlags(0, archiving::kGenDiskDestination | archiving::kGenFtpDestination);
  const unsigned flags = GenFlags();
  drive_.ShowStored();
  identityGroup_.Select(flags & archiving::kGenDriveByName     ? &byName_
                        : flags & archiving::kGenDriveBySerial ? &bySerial_
                                                               : &byLetter_);
  restart_.SetCheck((flags & archiving::kGenAutoWhenDriveAppears) != 0);
  // The search starts without the last letter found, since the drive may have moved while another
  // kind was chosen. Refresh follows because it works on the page's path.
  if (!paths_.Path().IsEmpty()) paths_.ShowPath(drive_.Resolved(paths_.Path(), true));
  drive_.Refresh(false);
  UpdateControls();
}

void CArchiveMediaPage::OnFtp() {
  // Kept for the way back: when no server can be chosen, this button is selected again. The flags
  // are stored only after that point, so a failed attempt leaves them as they were.
  CRadioButton* previous = disc_.checked ? &disc_ : &folder_;
  kindGroup_.Select(&ftp_);
  const bool none = !ArchiveFtp().ChooseFirst();
  MyCString rest = paths_.Path();
  // A path with a server label keeps only its path on the server.
  if (rest.Left(1) == "[" || !ArchiveFtp().TakeRoot(rest)) rest = pages::StripServerLabel(rest);
  // Drive colons have no place in the path on the server: a rest of "E:\Data" becomes "E\Data",
  // and a bare "E:" becomes "E".
  if (rest.Right(1) == ":") rest = rest.Left(rest.GetLength() - 1);
  rest.Replace(":", "");
  if (none && !ArchiveFtp().AskNew(this)) {
    ShowMessageBox(this, LoadStr(kNoFtpServer), MB_OK | MB_ICONINFORMATION);
    paths_.ShowPath(ArchiveFtp().localRoot + rest);
    kindGroup_.Select(previous);
    ArchiveFtp().connection = -1;
    UpdateControls();
    return;
  }
  paths_.ShowPath(pages::ServerDisplayForm(ArchiveFtp().connection, rest));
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
    // A path whose drive was not found starts with '-'; with "E:" in the letter field,
    // "-:\Archive" becomes "E:\Archive".
    if (!shown.IsEmpty() && paths_.Path().Left(1) == "-") paths_.ShowPath(shown.Left(1) + paths_.Path().Mid(1));
    drive_.Refresh(false);
  } else {
    const bool byName = static_cast<int>(id) == kByName;
    identityGroup_.Select(byName ? &byName_ : &bySerial_);
    StoreGenFlags(byName ? archiving::kGenDriveByName : archiving::kGenDriveBySerial,
                  byName ? archiving::kGenDriveBySerial : archiving::kGenDriveByName);
  }
  // From now on OnPathChanged leaves a typed drive alone when it is not removable, instead of
  // identifying it again.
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

// Later runs to the same disc need directories of their own, so numbering is switched on and an
// empty subdirectory gets kRunSubdirectory; a name the user has entered stays. The commit timer is
// started as it is after typing.
void CArchiveMediaPage::KeepMultiSessionRunsApart() {
  if (!numbered_.checked) {
    numbered_.SetCheck(TRUE);
    StoreGenFlags(archiving::kGenNumberedDestination, 0);
  }
  if (paths_.Subdirectory().IsEmpty()) {
    paths_.ShowSubdirectory(kRunSubdirectory);
    StartCommitTimer();
  }
}

void CArchiveMediaPage::OnNumbered() {
  // The box is toggled first, so the test below sees the new state. Any answer but Yes puts the
  // tick back before a flag is written, and No is the preselected button.
  numbered_.Toggle();
  if (!numbered_.checked && Kind() == DestinationKind::Disc && multiSession_) {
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
  // The box still has its old state here, so this is the case of switching the split on while
  // several media are chosen; a Cancel leaves everything as it was.
  if (!split_.checked && severalMedia_.checked && !CheckConsecutiveMedia()) return;
  split_.Toggle();
  // The flag has the opposite sense: a ticked box clears kGenNoSizeBound. It must be written
  // before UpdateControls, which sets the box from the flag again.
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
  // Each keystroke counts: typing 700 saves 7, 70 and 700. An emptied field changes nothing, so
  // sizeMB_ keeps the last size and UpdateControls can write it back.
  if (text.IsEmpty()) return;
  const int size = atoi(text);
  // Nothing is archived onto a medium of no size: a 0 is not stored.
  if (size <= 0) return;
  sizeMB_ = size;
  paths_.Settings().Save(App().parSet, &archiving::ArchivingSettings::mediaSizeMB, size);
}

void CArchiveMediaPage::OnSubdirectoryChanged() {
  if (filling_) return;
  paths_.SetSubdirectory(FieldText(kSubdirectory));
  UpdateControls();
  StartCommitTimer();
}

void CArchiveMediaPage::OnPathChanged() {
  if (filling_) return;
  paths_.SetPath(FieldText(kPath));
  const MyCString& path = paths_.Path();
  // A drive counts only once its colon is typed: "f" gives none, "f:" gives 'F'.
  const char letter = path.GetLength() >= 2 && path.GetAt(1) == ':' ? UpperFirst(path) : ' ';
  if (Kind() == DestinationKind::Folder && letter != ' ' && letter != drive_.ShownLetter()) {
    const pages::DriveIdentity drive = pages::IdentifyDestinationDrive(path, frame && frame->portable);
    // A removable drive is always refreshed: with force when found by letter, otherwise without,
    // so that Refresh can ask whether the archive follows. Another drive is identified only while
    // the letter is in use and the user has not picked an identity in this visit.
    if (drive.removable || (byLetter_.checked && !identityChosenThisVisit_)) drive_.Refresh(byLetter_.checked != FALSE);
  }
  UpdateControls();
  StartCommitTimer();
}

void CArchiveMediaPage::OnBrowse() {
  const bool ftp = Kind() == DestinationKind::Ftp;
  // The dialog comes back until a path passes the check or the user cancels. ShowPath comes before
  // Validate, so the next round opens with the refused path and the user can correct it.
  for (;;) {
    AppHelpContexts().PushHelpContext(kSelectDirectoryHelp, FALSE);
    const BOOL bubbles = EnableBubbleHelp(FALSE);
    pages::SelectDirectoryDialog dialog(this);
    dialog.path = ftp ? pages::StripServerLabel(paths_.Path()) : paths_.Path();
    dialog.connection = ftp ? ArchiveFtp().connection : -1;
    const bool ok = dialog.DoModal() == IDOK;
    EnableBubbleHelp(bubbles);
    AppHelpContexts().PopHelpContext();
    if (!ok) break;
    if (ftp) {
      ArchiveFtp().connection = dialog.connection;
      ArchiveFtp().FillList(Combo(kFtpList));
    }
    paths_.ShowPath(ftp ? pages::ServerDisplayForm(dialog.connection, dialog.path) : dialog.path);
    if (paths_.Validate(false, true)) {
      paths_.Store();
      break;
    }
  }
  UpdateControls();
}

void CArchiveMediaPage::OnStart() {
  CArchivingSourcePage* source = SourcePageOf(frame);
  // Page 30 runs the start and asks this page back through destination_ for its commit. While it
  // does not exist yet, switching to it is the way to get it, hence the second lookup and test.
  if (!source) {
    SwitchToPage(30);
    source = SourcePageOf(frame);
  }
  if (source) source->OnStart();
}

void CArchiveMediaPage::OnShow() {
  if (CArchivingSourcePage* source = SourcePageOf(frame)) source->OnShow();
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
  // The dialog may have changed whether a size can be entered, which UpdateControls reads from the
  // disc options.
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
  paths_.ShowPath(ArchiveFtp().OnServer(paths_.Path()));
}

void CArchiveMediaPage::OnBurnerSelected() {
  CComboBox* combo = Combo(kBurnerList);
  const int row = combo ? combo->GetCurSel() : -1;
  if (row < 0 || row >= static_cast<int>(burners_.size())) return;
  burner_ = burners_[static_cast<size_t>(row)];
  paths_.Settings().Save(App().parSet, &archiving::ArchivingSettings::burnerDrive, MyCString(burner_.c_str()));
}

void CArchiveMediaPage::OnFtpSelected() {
  CComboBox* combo = Combo(kFtpList);
  if (!ArchiveFtp().ChooseRow(combo ? combo->GetCurSel() : -1)) return;
  paths_.ShowPath(ArchiveFtp().OnServer(paths_.Path()));
}

void CArchiveMediaPage::OnTimer(UINT_PTR id) {
  if (id == kReloadPathsTimer) {
    // A Windows timer repeats until it is killed, and the paths are to be read only once. Other
    // ids, the commit timer among them, go to the base class.
    KillTimer(id);
    UpdateData(TRUE);
    paths_.Load(GenFlags());
    SetField(kPath, Kind() == DestinationKind::Ftp ? GetDisplayPath(paths_.Path()) : paths_.Path());
    return;
  }
  CArchivingPageBase::OnTimer(id);
}

void CArchiveMediaPage::OnDestroy() {
  // destination_ belongs to this page, so page 30 must let go of it before the page is gone; after
  // this it has no destination page to ask.
  if (CArchivingSourcePage* source = SourcePageOf(frame)) source->SetDestinationPage(nullptr);
  CArchivingPageBase::OnDestroy();
}
