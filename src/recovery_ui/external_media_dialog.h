#pragma once
// The identifier of one external archive medium (template 281): a date, a time of day and a
// comment, and for some callers a yes/no question above it. Mode 0: a scan read a new medium
// (store it?); 1: the scanned medium was loaded before (change or store its identifier?);
// 2: an archiving run starts (store the media information?); 3: a stored medium is edited,
// with its path; 5: a medium known by its label is to be scanned again (scan again?).
// OK writes the identifier (and in mode 3 the path) into the medium only when no other known
// medium carries the same date, time and comment; mode 5 takes it as it is.
#include <vector>

#include "base/date_time.h"
#include "catalog/index_records.h"
#include "recovery_ui/recovery_dialog.h"
#include "toolkit/check_buttons.h"
#include "toolkit/date_time_edit.h"
#include "toolkit/edit_controls.h"

inline constexpr UINT kExternalMediaTemplate = 281;

// What makes a known medium distinct from the others.
struct MediumIdentifier {
  int Index = 0;
  TimeValue Time;
  MyCString Comment;
};

// Whether another medium than `ownIndex` has `comment` (exactly) and `time`.
bool IdentifierTaken(const std::vector<MediumIdentifier>& media, int ownIndex, const MyCString& comment,
                     const TimeValue& time);

class ExternalMediaDialog : public RecoveryDialog {
 public:
  ExternalMediaDialog(ArchiveMediumRecord& medium, CWnd* parent);

  int Mode = 0;
  bool AltQuestion = false;  // mode 2: the question's other text
  int DirectoryCount = 0;    // modes 0 and 1
  bool PresetNo = false;
  bool PortableMode = false;  // the medium cannot be stored here: Yes is refused
  // The known media the identifier must differ from (a copy, taken under the media set's lock).
  std::vector<MediumIdentifier> KnownMedia;

  // After DoModal: the Yes button was chosen.
  bool YesChosen() const { return yes_.checked != FALSE; }

  enum : int {
    kLine1 = 1060, kLine2 = 1061, kLine3 = 1069, kQuestion = 1062, kYes = 2309, kYesLabel = 1165, kNo = 2310,
    kNoLabel = 1166, kFrame = 3863, kFrameTitle = 1128, kDateLabel = 1063, kDate = 3663, kTimeLabel = 1064,
    kTime = 3662, kCommentLabel = 1065, kComment = 2784, kIndexLabel = 2345, kPathLabel = 1158, kPath = 1022,
    kHelpButton = 57670,
  };

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  CDateEdit& DateField() { return date_; }
  CTimeEdit& TimeField() { return time_; }

 protected:
  void OnYes();
  void OnNo();
  void OnHelpButton() { OnHelp(); }
  DECLARE_MESSAGE_MAP()

 private:
  void ApplyMode();
  void EnableIdentifier(bool on);
  bool QuestionLocksFields() const { return Mode == 1 || Mode == 5; }

  ArchiveMediumRecord& medium_;
  CRadioButton yes_, no_;
  CRadioGroup group_;
  CCheckLabel yesLabel_, noLabel_;
  CDateEdit date_;
  CTimeEdit time_;
};
