#include "wizard/unattended_run.h"

#include "wizard/scripted_prompter.h"
#include "wizard/select_path.h"

namespace kestrin {

namespace {

void Require(bool condition, const ScriptAction& action, const std::string& what) {
  if (!condition) throw ScriptError{"line " + std::to_string(action.line) + ": " + what};
}

// The buttons: each may end the run.
RunEnd PressButton(SetupWizard& wizard, const ScriptAction& a) {
  const FormModel& form = wizard.form();
  const std::string page = form.page;
  auto clickable = [&](const ButtonState& b, const char* name, const char* on_page) {
    Require(on_page == nullptr || page == on_page, a,
            std::string(name) + " is not on the shown page " + page);
    Require(b.visible && b.enabled, a, std::string(name) + " cannot be pressed on " + page);
  };
  switch (a.kind) {
    case ActionKind::kNext:
      clickable(form.c_next, "C_Next", nullptr);
      return wizard.OnNext();
    case ActionKind::kBack:
      clickable(form.c_back, "C_Back", nullptr);
      return wizard.OnBack();
    case ActionKind::kCancel:
      clickable(form.c_cancel, "C_Cancel", nullptr);
      return wizard.OnCancel();
    case ActionKind::kUpdate:
      clickable(form.c_update, "C_Update", "Picture_UnInstall");
      return wizard.OnUpdate();
    case ActionKind::kUninstall:
      clickable(form.c_uninstall, "C_Uninstall", "Picture_UnInstall");
      return wizard.OnUninstall();
    case ActionKind::kUninstallAll:
      clickable(form.c_uninstall_all, "C_UninstallAll", "Picture_UnInstall");
      return wizard.OnUninstallAll();
    case ActionKind::kDirectory:
      Require(page == "Picture_Drive", a, "Befehl1 is not on the shown page " + page);
      return wizard.OnChangeDirectory([&](const std::string& shown) {
        SelectPath dialog(shown);
        dialog.SetText(a.argument);
        return dialog.Accept();
      });
    default:
      return {};  // not a button
  }
}

void SetComponentBox(SetupWizard& wizard, const ScriptAction& a) {
  const FormModel& form = wizard.form();
  Require(form.page == "Picture_Optionen", a, "no component boxes on the shown page " + form.page);
  const int count = wizard.session().ComponentCount();
  int box = -1;
  for (int k = 0; k < count; ++k)
    if (form.komponente[k].caption == " " + a.argument) box = k;
  Require(box >= 0, a, "no component named '" + a.argument + "'");
  const CheckBoxState& state = form.komponente[box];
  Require(state.enabled, a,
          "the box of '" + a.argument + "' is disabled" +
              (state.tooltip.empty() ? std::string() : ": " + state.tooltip));
  wizard.OnKomponente(box, a.on);
}

void MarkChangedFiles(SetupWizard& wizard, const ScriptAction& a) {
  const FormModel& form = wizard.form();
  Require(form.page == "Picture_ChangedFiles", a,
          "the changed files are not shown on " + form.page);
  if (a.kind == ActionKind::kChangedFilesAll) return wizard.OnChangedFilesAll();
  if (a.kind == ActionKind::kChangedFilesNone) return wizard.OnChangedFilesNone();
  int entry = -1;
  for (size_t i = 0; i < form.changed_files.size(); ++i)
    if (form.changed_files[i].path == a.argument) entry = static_cast<int>(i);
  Require(entry >= 0, a, "'" + a.argument + "' is not among the changed files");
  wizard.OnChangedFileMarked(entry, a.kind == ActionKind::kKeep);
}

RunEnd Perform(SetupWizard& wizard, const ScriptAction& a) {
  const FormModel& form = wizard.form();
  const std::string page = form.page;
  switch (a.kind) {
    case ActionKind::kNext:
    case ActionKind::kBack:
    case ActionKind::kCancel:
    case ActionKind::kUpdate:
    case ActionKind::kUninstall:
    case ActionKind::kUninstallAll:
    case ActionKind::kDirectory:
      return PressButton(wizard, a);
    case ActionKind::kComponent:
      SetComponentBox(wizard, a);
      break;
    case ActionKind::kCdSetup:
      Require(page == "Picture_Optionen", a, "CDSetup is not on the shown page " + page);
      Require(form.cd_setup.enabled, a, "CDSetup is disabled");
      wizard.OnCdSetup(a.on);
      break;
    case ActionKind::kChangedFilesAll:
    case ActionKind::kChangedFilesNone:
    case ActionKind::kKeep:
    case ActionKind::kDrop:
      MarkChangedFiles(wizard, a);
      break;
    case ActionKind::kReadme:
      Require(page == "Picture_Fertig", a, "CheckReadme is not on the shown page " + page);
      Require(form.check_readme.visible && form.check_readme.enabled, a,
              "CheckReadme cannot be set");
      wizard.OnCheckReadme(a.on);
      break;
    case ActionKind::kExpectPage:
      Require(page == a.argument, a, "expected page " + a.argument + ", shown is " + page);
      break;
  }
  return {};
}

}  // namespace

int RunActions(SetupWizard& wizard, const AnswerScript& script, std::ostream& errors) {
  try {
    for (const ScriptAction& action : script.actions)
      if (RunEnd end = Perform(wizard, action)) return end.exit_code();
    errors << "kestrin: the answer file ended on page " << wizard.form().page << "\n";
    return kExitScript;
  } catch (const ScriptError& e) {
    errors << "kestrin: " << e.what << "\n";
    UndoAfterScriptError(wizard.session(), errors);
    return kExitScript;
  }
}

void UndoAfterScriptError(SetupSession& s, std::ostream& errors) {
  // What this run did is undone as by "Abbruch"; a box the undo itself shows has no answer
  // either and is passed over.
  try {
    s.UndoRun();
  } catch (const ScriptError& e) {
    errors << "kestrin: " << e.what << "\n";
  }
}

}  // namespace kestrin
