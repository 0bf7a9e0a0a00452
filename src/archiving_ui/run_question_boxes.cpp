/*
 * Maps each question of an archiving run to a fixed box description, shows it and translates the
 * pressed button into the run's answer. ShowRunQuestion looks the description up through
 * RunQuestionBoxOf and returns the raw button id, which RunAnswerOf then turns into an Answer.
 */
#include "archiving_ui/run_question_boxes.h"

#include "base/message_box.h"
#include "base/text_helpers.h"
#include "toolkit/box_settings.h"

using archiving::Answer;
using archiving::Question;

namespace {

RunQuestionBox Box(UINT flags) {
  RunQuestionBox box;
  box.flags = flags;
  return box;
}

// Adding the run to a folder that already holds a medium mixes two media: Cancel is the default.
const RunQuestionBox kLabelExists = [] {
  RunQuestionBox box = Box(MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
  box.helpId = 3879;
  box.hideNumber = 23;
  return box;
}();
// Only the caption and pictures of the first button differ. The flags remain those of an OK/Cancel
// box, so RunAnswerOf needs no case for Skip: IDOK stands for it.
const RunQuestionBox kSkipLargeFile = [] {
  RunQuestionBox box = Box(MB_OKCANCEL | MB_ICONEXCLAMATION);
  box.firstCaptionRow = 6334;  // Skip
  box.firstPictures[0] = 424;
  box.firstPictures[1] = 425;
  return box;
}();
const RunQuestionBox kAllowSplit = Box(MB_YESNO | MB_ICONQUESTION);
const RunQuestionBox kDiscNotReady = Box(MB_OKCANCEL | MB_ICONERROR);  // OK tries again
const RunQuestionBox kNoMultiSession = Box(MB_OKCANCEL | MB_ICONQUESTION);
const RunQuestionBox kNextDisc = Box(MB_OKCANCEL | MB_ICONINFORMATION);

}  // namespace

const RunQuestionBox& RunQuestionBoxOf(Question question) {
  switch (question) {
    case Question::LabelExists: return kLabelExists;
    case Question::SkipLargeFile: return kSkipLargeFile;
    case Question::AllowSplit: return kAllowSplit;
    case Question::DiscNotReady: return kDiscNotReady;
    case Question::NoMultiSession: return kNoMultiSession;
    case Question::NextDisc: return kNextDisc;
  }
  // Reached only with a value outside the cases above.
  return kLabelExists;
}

int ShowRunQuestion(CWnd* parent, Question question, const MyCString& text) {
  const RunQuestionBox& box = RunQuestionBoxOf(question);
  // The own button must be set before the box is shown; a caption row of 0 keeps the standard one.
  if (box.firstCaptionRow)
    SetMessageBoxButton1(GetResourceMnemonic(box.firstCaptionRow), box.firstPictures[0], box.firstPictures[1], 0, 0, 0);
  return ShowMessageBox(parent, text, box.flags, box.helpId, box.hideNumber);
}

Answer RunAnswerOf(int button) {
  switch (button) {
    case IDOK: return Answer::Ok;
    case IDYES: return Answer::Yes;
    case IDNO: return Answer::No;
    // Everything else, IDCANCEL included, counts as Cancel, so an unexpected result never reads as
    // consent.
    default: return Answer::Cancel;
  }
}
