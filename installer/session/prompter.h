#pragma once
// Every message box and input box of the installer goes through this interface, so the
// window shows real boxes while tests and unattended runs answer them from a script.
//
// Called on the installer's one thread.

#include <string>

namespace kestrin {

enum class Buttons { kOk, kOkCancel, kAbortRetryIgnore, kYesNo, kRetryCancel };
enum class Icon { kNone, kError, kQuestion, kWarning, kExclamation, kInformation };
enum class Answer { kOk, kCancel, kAbort, kRetry, kIgnore, kYes, kNo };

struct Message {
  std::string text;
  std::string title;
  Buttons buttons = Buttons::kOk;
  Icon icon = Icon::kNone;
  int default_button = 0;  // index into the buttons of the box, left to right
};

// German captions the boxes show: "OK", "Abbrechen", "Wiederholen", "Ignorieren", "Ja", "Nein".
const char* AnswerCaption(Answer answer);
// The answers a box offers, left to right.
int AnswerCount(Buttons buttons);
Answer AnswerAt(Buttons buttons, int index);
bool Offers(Buttons buttons, Answer answer);
// What Escape (or closing the box) answers: never "Ignorieren", which would pass an error over
// unseen; Abort/Retry/Ignore answers "Abbrechen", which undoes the run.
Answer EscapeAnswer(Buttons buttons);

class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual Answer Show(const Message& message) = 0;
  // Returns the text the user typed, or the empty text on cancel.
  virtual std::string Input(const std::string& prompt, const std::string& title,
                            const std::string& default_text) = 0;
};

}  // namespace kestrin
