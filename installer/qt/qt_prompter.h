#pragma once
// Message and input boxes as Qt dialogs with German button captions.
//
// Used on the GUI thread only.

#include "session/prompter.h"

class QWidget;

namespace kestrin {

class QtPrompter : public Prompter {
 public:
  explicit QtPrompter(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  Answer Show(const Message& message) override;
  std::string Input(const std::string& prompt, const std::string& title,
                    const std::string& default_text) override;

 private:
  QWidget* parent_;
};

}  // namespace kestrin
