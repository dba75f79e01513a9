#include "session/prompter.h"

namespace kestrin {

const char* AnswerCaption(Answer answer) {
  switch (answer) {
    case Answer::kOk:
      return "OK";
    case Answer::kCancel:
      return "Abbrechen";
    case Answer::kAbort:
      return "Abbrechen";
    case Answer::kRetry:
      return "Wiederholen";
    case Answer::kIgnore:
      return "Ignorieren";
    case Answer::kYes:
      return "Ja";
    case Answer::kNo:
      return "Nein";
  }
  return "";
}

int AnswerCount(Buttons buttons) {
  switch (buttons) {
    case Buttons::kOk:
      return 1;
    case Buttons::kAbortRetryIgnore:
      return 3;
    default:
      return 2;
  }
}

Answer AnswerAt(Buttons buttons, int index) {
  switch (buttons) {
    case Buttons::kOk:
      return Answer::kOk;
    case Buttons::kOkCancel:
      return index == 0 ? Answer::kOk : Answer::kCancel;
    case Buttons::kAbortRetryIgnore:
      return index == 0 ? Answer::kAbort : index == 1 ? Answer::kRetry : Answer::kIgnore;
    case Buttons::kYesNo:
      return index == 0 ? Answer::kYes : Answer::kNo;
    case Buttons::kRetryCancel:
      return index == 0 ? Answer::kRetry : Answer::kCancel;
  }
  return Answer::kOk;
}

bool Offers(Buttons buttons, Answer answer) {
  for (int i = 0; i < AnswerCount(buttons); ++i)
    if (AnswerAt(buttons, i) == answer) return true;
  return false;
}

Answer EscapeAnswer(Buttons buttons) {
  switch (buttons) {
    case Buttons::kOk:
      return Answer::kOk;
    case Buttons::kAbortRetryIgnore:
      return Answer::kAbort;
    case Buttons::kYesNo:
      return Answer::kNo;
    case Buttons::kOkCancel:
    case Buttons::kRetryCancel:
      return Answer::kCancel;
  }
  return Answer::kCancel;
}

}  // namespace kestrin
