#pragma once
// Answers message and input boxes from an answer script; every box shown is written to the
// log as one line. A box that the script does not answer ends the run with ScriptError.
//
// Used on the installer's one thread only.

#include <ostream>
#include <string>
#include <vector>

#include "session/prompter.h"
#include "wizard/answer_script.h"

namespace kestrin {

// Ends an unattended run. Deliberately not a std::exception, so no retry loop of the wizard
// takes it for an ordinary error.
struct ScriptError {
  std::string what;
};

class ScriptedPrompter : public Prompter {
 public:
  ScriptedPrompter(std::vector<ScriptAnswer> answers, std::ostream* log)
      : answers_(std::move(answers)), used_(answers_.size(), false), log_(log) {}

  Answer Show(const Message& message) override;
  std::string Input(const std::string& prompt, const std::string& title,
                    const std::string& default_text) override;

  // Every message shown so far, as "title: text".
  const std::vector<std::string>& shown() const { return shown_; }

  // The message on one line: line breaks become " | ".
  static std::string OneLine(const std::string& text);

 private:
  std::vector<ScriptAnswer> answers_;
  std::vector<bool> used_;
  std::ostream* log_;
  std::vector<std::string> shown_;
};

}  // namespace kestrin
