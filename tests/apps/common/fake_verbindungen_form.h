#pragma once
// A window for the connection list without widgets: the ConstantRate1 array of fakes, the
// menu_connection entries as records, and scripted message boxes.

#include <map>
#include <stdexcept>

#include "common/verbindungen_form.h"
#include "fake_controls.h"
#include "scripted_user_dialogs.h"

struct FakeMenuEntry {
  bool visible = true;
  std::string caption = "VERBINDUNG";
};

class FakeVerbindungenForm : public apps::VerbindungenForm {
 public:
  FakeVerbindungenForm() {
    rates[0] = fakes::Make<fakes::FakeConstantRate>();
    menu[0] = FakeMenuEntry{};
  }

  com::Ptr<video::_DConstantRate> ConstantRate1(int16_t index) override {
    auto it = rates.find(index);
    return it == rates.end() ? nullptr : com::Ptr<video::_DConstantRate>(it->second);
  }
  void CreateConstantRate1(int16_t index) override {
    if (rates.count(index)) throw std::logic_error("ConstantRate1 element exists");
    rates[index] = fakes::Make<fakes::FakeConstantRate>();
    if (fail_next_start) rates[index]->fail_start = true;
  }
  void DestroyConstantRate1(int16_t index) override {
    if (index == 0 || !rates.erase(index)) throw std::logic_error("bad ConstantRate1 destroy");
  }
  void CreateMenuConnection(int16_t index) override {
    if (menu.count(index)) throw std::logic_error("menu_connection element exists");
    menu[index] = FakeMenuEntry{false, ""};
  }
  void DestroyMenuConnection(int16_t index) override {
    if (index == 0 || !menu.erase(index)) throw std::logic_error("bad menu_connection destroy");
  }
  void SetMenuConnectionVisible(int16_t index, bool visible) override {
    menu.at(index).visible = visible;
  }
  void SetMenuConnectionCaption(int16_t index, const std::string& caption) override {
    menu.at(index).caption = caption;
  }
  std::string MenuConnectionCaption(int16_t index) override { return menu.at(index).caption; }
  void SetMenuConnectionsEnabled(bool enabled) override { connections_enabled = enabled; }
  apps::UserDialogs& Dialogs() override { return dialogs; }

  fakes::FakeConstantRate& Rate(int16_t index) { return *rates.at(index); }

  std::map<int16_t, com::Ptr<fakes::FakeConstantRate>> rates;
  std::map<int16_t, FakeMenuEntry> menu;
  bool connections_enabled = false;
  bool fail_next_start = false;
  ScriptedUserDialogs dialogs;
};
