#include "wizard/setup_wizard.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "list/text_encoding.h"
#include "steps/install_steps.h"
#include "sysroot/system_root.h"
#include "toolkit/setup_toolkit.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

constexpr char kNextCaption[] = "Weiter >";
constexpr char kSourceAsTarget[] =
    "Das Verzeichnis '|1' enthält eine Installationsquelle, keine Installation. Bitte wählen "
    "Sie ein anderes Verzeichnis.";

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Bytes to KB, to the nearest integer, halves to even.
int64_t RoundKb(int64_t bytes) {
  int64_t q = bytes / 1024;
  const int64_t r = bytes % 1024;
  if (r > 512 || (r == 512 && (q & 1))) ++q;
  return q;
}

}  // namespace

const char* SetupWizard::PageName(int code) {
  switch (code % 100) {
    case 1:
      return code == 1 ? "Picture_Drive" : "Picture_UnInstall";
    case 2:
      return "Picture_Lizenz";
    case 3:
      return "Picture_Optionen";
    case 4:
      return "Picture_ChangedFiles";
    case 5:
      return "Picture_Copy";
    case 6:
      return "Picture_Fertig";
  }
  return "";
}

RunEnd SetupWizard::Guarded(const std::function<RunEnd()>& step) {
  while (true) {
    try {
      return step();
    } catch (const std::exception& e) {
      // Any failure of a start-up sub-step is the user's to retry or to cancel.
      const Answer answer =
          s_.Ask(std::string(e.what()) + "\nUnerwarteter Setup-Fehler aufgetreten!", s_.title,
                 Buttons::kRetryCancel, Icon::kWarning);
      if (answer != Answer::kRetry) return s_.Abort();
    }
  }
}

RunEnd SetupWizard::RunSteps(const std::function<void()>& steps) {
  try {
    steps();
    return {};
  } catch (const SetupEnd& end) {
    // The steps end a run from inside their loops by throwing (see SetupEnd); from here up
    // the end is the wizard's result.
    return RunEnd::Exit(end.exit_code);
  }
}

RunEnd SetupWizard::Start(const std::string& command_line) {
  FormModel& form = s_.form;
  form.hourglass = true;
  s_.page_code = 0;
  s_.components.assign(1, ComponentEntry{});
  s_.components[0].selected = 1;

  const std::string text(TrimBlanks(command_line));
  std::string source;
  if (text.substr(0, 6) == "-setup") {
    s_.mode = InstallMode::kModify;
    // The rest is trimmed as well: "-setup DIR" names DIR, not " DIR".
    source = std::string(TrimBlanks(std::string_view(text).substr(6)));
  } else {
    s_.mode = InstallMode::kInstall;
    source = text;
  }

  if (RunEnd end = Guarded([&] {
        FindSystemDirs();
        return RunEnd();
      }))
    return end;
  // A run killed in this installation left its journal: the record is read only once the run
  // is undone (a removal may have taken it, or left one that names what was gone).
  if (s_.mode == InstallMode::kModify)
    if (RunEnd end = RunJournal::RecoverLeftover(s_, WithTrailingSlash(source))) return end;
  if (RunEnd end = Guarded([&] { return ReadStartList(source); })) return end;
  if (s_.title.empty()) return s_.Abort();
  form.run[2].visible = true;

  s_.start_source_dir = s_.source_dir;
  if (s_.mode == InstallMode::kInstall) ReadRememberedDir();
  // A run killed on this directory left its journal: it is undone before anything else.
  if (RunEnd end = RunJournal::RecoverLeftover(s_, s_.install_dir)) return end;

  form.caption = "Setup " + s_.title;
  form.label_welcome = s_.title;
  form.label11 = s_.title;
  if (s_.mode == InstallMode::kModify) {
    form.c_uninstall.enabled = s_.ComponentCount() >= 1;
    form.c_uninstall.top -= 200;
    form.img_uninstall_top -= 200;
  }
  form.hourglass = false;
  s_.page_code = static_cast<int16_t>(100 * static_cast<int>(s_.mode) + 1);
  return ShowPage();
}

void SetupWizard::FindSystemDirs() {
  s_.message_title = "Setup-Meldung";
  s_.command_queue.clear();
  sysroot::SystemRoot::EnsureLayout();
  s_.windows_dir = WithTrailingSlash(sysroot::SystemRoot::WindowsDir().string());
  s_.system_dir = WithTrailingSlash(sysroot::SystemRoot::SystemDir().string());
  if (s_.system_dir.find(s_.windows_dir) != std::string::npos) return;
  // A system directory outside the Windows directory that cannot be written is replaced by it.
  const std::string probe = s_.system_dir + "KSTTMP.CCT";
  std::ofstream out(probe);
  const bool writable = static_cast<bool>(out);
  out.close();
  std::error_code ec;
  fs::remove(probe, ec);
  if (!writable) s_.system_dir = s_.windows_dir;
}

RunEnd SetupWizard::ReadStartList(const std::string& source) {
  s_.source_dir = WithTrailingSlash(source);
  // "-setup" on an installation source (setup started on the medium) installs from it:
  // maintaining it would offer to remove what was never installed, and its list with it.
  const std::string list = s_.source_dir + "setup.lst";
  if (s_.mode == InstallMode::kModify && Exists(list) && !SetupList::IsInstallRecord(list))
    s_.mode = InstallMode::kInstall;
  return s_.mode == InstallMode::kModify ? ReadRecord(s_.source_dir) : list_.ReadSetupList(list);
}

RunEnd SetupWizard::ReadSourceList() {
  return list_.ReadSetupList(s_.source_dir + "setup.lst");
}

RunEnd SetupWizard::ReadRecord(const std::string& dir) {
  const std::string record_dir = dir;  // `dir` may be install_dir itself
  if (RunEnd end = list_.ReadSetupList(record_dir + "setup.lst")) return end;
  s_.install_dir = record_dir;
  return {};
}

void SetupWizard::ReadRememberedDir() {
  const std::string dir = s_.steps.ReadRememberedDir(s_);
  if (!dir.empty()) s_.install_dir = dir;
}

bool SetupWizard::NoOptions() const {
  return s_.ComponentCount() == 0 && !s_.form.cd_setup.enabled;
}

bool SetupWizard::SourceHas(const char* name) const {
  return Exists(s_.source_dir + name);
}

RunEnd SetupWizard::ShowPage() {
  FormModel& form = s_.form;
  const int code = s_.page_code;
  const int step = code % 100;
  form.page = PageName(code);
  const bool menu = form.page == std::string("Picture_UnInstall");
  const bool run = step == 5;
  const bool finish = step == 6;
  form.c_back.enabled = !(code == 1 || code == 101 || run);
  form.c_next.enabled = !(menu || run);
  form.c_cancel.visible = !finish;
  form.c_back.visible = !finish;
  // "Ja" and "Fertig" belong to their pages only.
  if (step != 2 && !finish) form.c_next.caption = kNextCaption;
  s_.Refresh();

  RunEnd end;
  if (code == 1) {
    form.text_lw = WithoutTrailingSlash(s_.install_dir);
    if (NoOptions()) ShowDiskSpace(0);
    form.focus = "C_Next";
  } else if (code == 2) {
    std::ifstream in(s_.source_dir + "lizenz.txt", std::ios::binary);
    form.text_lizenz = DecodeText(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    form.text_lizenz_read_only = true;
    form.c_next.caption = "Ja";
    form.focus = "C_Next";
  } else if (code == 303) {
    ShowUpdateOptions();
  } else if (step == 3) {
    form.bezeichnung11 =
        code == 3 ? "Das Programm kann mit verschiedenen Optionen installiert werden. Sie können "
                    "Setup jederzeit erneut aufrufen, um weitere Komponenten zu installieren."
                  : "Die Auswahl stellt den aktuellen Installations-Zustand dar. Sie können nun "
                    "weitere Komponenten installieren oder installierte Komponenten entfernen.";
    for (int i = 1; i <= s_.ComponentCount(); ++i)
      form.komponente[i - 1].checked = s_.components[i].selected != 0;
    ShowDiskSpace(1);
  } else if (step == 4) {
    for (auto& entry : form.changed_files) entry.marked = true;
  } else if (code == 5) {
    end = FirstInstallationRun();
    if (!end) end = OnNext();
  } else if (run) {
    end = MaintenanceRun();
    if (!end) end = OnNext();
  } else if (finish) {
    ShowReadmeOffer();
    form.c_next.caption = "Fertig";
    form.focus = "C_Next";
  } else if (code == 201) {
    form.c_update.visible = true;
    form.img_update_visible = true;
    form.c_uninstall.enabled = s_.ComponentCount() >= 1;
  }
  if (end) return end;
  s_.Refresh();
  return {};
}

void SetupWizard::ShowUpdateOptions() {
  FormModel& form = s_.form;
  form.bezeichnung11 =
      "Die Auswahl stellt alle Komponenten dar, welche aktualisiert werden sollten. Sie "
      "können nun weitere Komponenten zusätzlich installieren oder bestimmte Komponenten "
      "nicht aktualisieren.";
  for (int i = 1; i <= s_.ComponentCount(); ++i) {
    ComponentEntry& c = s_.components[i];
    int16_t state = s_.steps.ComputeUpdateState(s_, i);
    // Newer lines that cannot be installed leave the installed component as it is.
    if (!c.unavailable.empty() && state > 0) state = 0;
    c.update_state = state;
    // The selection follows the box: a "Checked=true" of the newer list must not install
    // a component whose box shows unchecked.
    c.selected = state > 0 ? 1 : 0;
    CheckBoxState& box = form.komponente[i - 1];
    box.tag = std::to_string(state);
    box.checked = state > 0;
    box.enabled = state != 0 && c.unavailable.empty();
  }
  ShowDiskSpace(1);
}

void SetupWizard::ShowStepLine(int k) {
  s_.form.ShowStepLine(k);
  s_.Refresh();
}

RunEnd SetupWizard::FirstInstallationRun() {
  s_.copy.run_begun = true;
  if (RunEnd end = RunSteps([&] {
        ShowStepLine(1);
        s_.steps.CopyStep(s_);
        ShowStepLine(2);
        s_.steps.CreateFolderAndLinks(s_);
        ShowStepLine(3);
        s_.steps.RegisterQueuedFiles(s_);
        s_.steps.RunCommands(s_);
        s_.steps.RegisterUninstallEntry(s_);
      }))
    return end;
  if (RunEnd end = WriteRecord()) return end;
  s_.journal.Commit();
  return {};
}

RunEnd SetupWizard::MaintenanceRun() {
  s_.copy.run_begun = true;
  if (RunEnd end = RunSteps([&] { s_.steps.RunMaintenance(s_); })) return end;
  // A remove-all run deletes the record; there is nothing left to rewrite then.
  if (s_.mode != InstallMode::kModify || Exists(s_.install_dir + "setup.lst"))
    if (RunEnd end = WriteRecord()) return end;
  s_.journal.Commit();
  return {};
}

RunEnd SetupWizard::WriteRecord() {
  // The record is part of the run: its old text is kept for the undo like any replaced file.
  // It is replaced in one rename, so a failure to keep it leaves only the moment between that
  // rename and the commit uncovered.
  const std::string record = s_.install_dir + "setup.lst";
  if (!Exists(record))
    s_.journal.NewFile(record);
  else
    (void)s_.journal.KeepAside(record);
  s_.journal.TempFile(s_.install_dir + "~setup.tmp");
  while (true) {
    const base::Result<void> written = list_.WriteInstallRecord();
    if (written) return {};
    const Answer answer = s_.Ask(written.error().message, s_.message_title,
                                 Buttons::kAbortRetryIgnore, Icon::kWarning, 1);
    if (answer == Answer::kAbort) return s_.Abort();
    if (answer == Answer::kIgnore) return {};
  }
}

int64_t SetupWizard::FreeKb(const std::string& dir) {
  const base::Result<int64_t> space = s_.toolkit.DiskSpaceFree(dir);
  if (space) return RoundKb(*space);
  s_.Ask(space.error().message + "\nFehler beim Ermitteln des verfügbaren Speichers " + dir,
         s_.title, Buttons::kOk, Icon::kWarning);
  return -1;
}

void SetupWizard::ShowDiskSpace(int index) {
  DiskBlock& block = s_.form.disk[index];
  const int64_t win_free = FreeKb(s_.windows_dir);
  const int64_t pgm_free = FreeKb(s_.install_dir);

  int64_t pgm_bytes = 0, win_bytes = 0;
  for (int i = s_.mode == InstallMode::kInstall ? 0 : 1; i <= s_.ComponentCount(); ++i) {
    const ComponentEntry& c = s_.components[i];
    if (!c.selected || !c.installed.empty()) continue;
    if (s_.FilesCopied(c)) pgm_bytes += c.program_bytes;
    win_bytes += c.windows_bytes;
  }
  const int64_t pgm_need = RoundKb(pgm_bytes);
  const int64_t win_need = RoundKb(win_bytes);
  s_.needed_kb = pgm_need + win_need;
  block.pgm_soll = std::to_string(pgm_need) + " KB";
  block.win_soll = std::to_string(win_need) + " KB";

  const auto win_drive = s_.toolkit.DriveOf(s_.windows_dir);
  const auto pgm_drive = s_.toolkit.DriveOf(s_.install_dir);
  if (win_drive != pgm_drive) {
    block.pgm_free = {std::to_string(pgm_free) + " KB", pgm_free < pgm_need, true, kDiskRow1Top};
    block.win_free = {std::to_string(win_free) + " KB", win_free < win_need, true, kDiskRow2Top};
  } else {
    block.pgm_free = {std::to_string(pgm_free) + " KB", pgm_free < s_.needed_kb, true,
                      kDiskRowMiddle};
    block.win_free.visible = false;
  }
  s_.Refresh();
}

RunEnd SetupWizard::OnNext() {
  FormModel& form = s_.form;
  const int code = s_.page_code;
  if (code == 1) {
    if (NoOptions() && RefusedForDiskSpace(0)) return {};
    s_.install_dir = WithTrailingSlash(s_.install_dir);
    if (Exists(s_.install_dir + "setup.lst") &&
        !SetupList::IsInstallRecord(s_.install_dir + "setup.lst")) {
      s_.Ask(FillPlaceholders(kSourceAsTarget, WithoutTrailingSlash(s_.install_dir)), "Setup",
             Buttons::kOk, Icon::kWarning);
      return {};
    }
    if (RunEnd end = RunJournal::RecoverLeftover(s_, s_.install_dir)) return end;
    if (Exists(s_.install_dir + "setup.lst")) {
      s_.mode = InstallMode::kExisting;
      s_.page_code = 200;
      if (RunEnd end = ReadRecord(s_.install_dir)) return end;
    }
    form.changed_files_tag.clear();
  } else if (code == 2) {
    form.c_next.caption = kNextCaption;
  } else if (code % 100 == 3) {
    // The options page refuses as the first page does: copying onto a file system that
    // cannot hold the choice fails midway, after the user has waited for it.
    if (RefusedForDiskSpace(1)) return {};
    s_.steps.BuildChangedFiles(s_);
  } else if (code % 100 == 6) {
    if (form.check_readme.checked && form.check_readme.visible && form.check_readme.enabled)
      OpenReadme();
    // Files passed over are no success: the exit code says so.
    return RunEnd::Exit(s_.copy.passed_over > 0 ? kExitIncomplete : kExitFinished);
  }
  ++s_.page_code;
  if (s_.page_code == 2 && !SourceHas("lizenz.txt")) s_.page_code = 3;
  if (s_.page_code == 3 && NoOptions()) s_.page_code = 4;
  if (s_.page_code % 100 == 4 && form.changed_files.empty()) ++s_.page_code;
  return ShowPage();
}

bool SetupWizard::RefusedForDiskSpace(int index) {
  const DiskBlock& block = s_.form.disk[index];
  const bool red = (block.pgm_free.visible && block.pgm_free.red) ||
                   (block.win_free.visible && block.win_free.red);
  if (red) s_.Ask("Plattenplatz reicht nicht aus", "Setup", Buttons::kOk, Icon::kError);
  return red;
}

RunEnd SetupWizard::OnBack() {
  FormModel& form = s_.form;
  const int was = s_.page_code;
  --s_.page_code;
  if (was == 201) {
    s_.page_code = 1;
    s_.mode = InstallMode::kInstall;
    s_.source_dir = s_.start_source_dir;
    if (RunEnd end = ReadSourceList()) return end;
    ReadRememberedDir();
  }
  if (s_.page_code % 100 == 4 && form.changed_files.empty()) --s_.page_code;
  if (s_.page_code % 100 == 3 && (NoOptions() || form.changed_files_tag == "*")) --s_.page_code;
  if (s_.page_code % 100 == 2 && s_.page_code > 100) --s_.page_code;
  if (s_.page_code == 2 && !SourceHas("lizenz.txt")) s_.page_code = 1;
  if (s_.page_code == 201) s_.mode = InstallMode::kExisting;
  if (s_.page_code == 301) {
    s_.page_code = 201;
    if (RunEnd end = ReadRecord(s_.install_dir)) return end;
  }
  return ShowPage();
}

RunEnd SetupWizard::OnCancel() {
  if (s_.Ask("Setup wirklich abbrechen?", s_.form.caption, Buttons::kYesNo, Icon::kQuestion) ==
      Answer::kYes)
    return s_.Abort();
  return {};
}

RunEnd SetupWizard::OnUninstall() {
  s_.page_code = static_cast<int16_t>(100 * static_cast<int>(s_.mode) + 3);
  s_.mode = InstallMode::kModify;
  s_.form.changed_files_tag.clear();
  return ShowPage();
}

RunEnd SetupWizard::OnUninstallAll() {
  s_.page_code = static_cast<int16_t>(100 * static_cast<int>(s_.mode) + 4);
  s_.mode = InstallMode::kModify;
  for (auto& c : s_.components) c.selected = 0;
  s_.steps.BuildChangedFiles(s_);
  s_.form.changed_files_tag = "*";
  if (s_.form.changed_files.empty()) ++s_.page_code;
  return ShowPage();
}

RunEnd SetupWizard::OnUpdate() {
  if (s_.page_code != 201) return {};
  s_.previous.assign(s_.components.size(), PreviousComponent{});
  for (int i = 0; i <= s_.ComponentCount(); ++i) {
    const ComponentEntry& c = s_.components[i];
    std::string name = "Setup";
    if (i > 0) {
      name = s_.form.komponente[i - 1].caption;
      if (!name.empty() && name.front() == ' ') name.erase(0, 1);
    }
    s_.previous[i] = {name, c.installed, c.log, c.items};
  }
  // The update belongs to the installation whose record was read, wherever the newer list's
  // DefaultDir or the remembered directory point.
  const std::string record_dir = s_.install_dir;
  s_.source_dir = s_.start_source_dir;
  if (RunEnd end = ReadSourceList()) return end;
  s_.install_dir = WithTrailingSlash(record_dir);
  s_.form.changed_files_tag.clear();
  s_.page_code = 303;
  return ShowPage();
}

RunEnd SetupWizard::OnChangeDirectory(
    const std::function<std::string(const std::string&)>& choose) {
  const std::string dir = choose(s_.form.text_lw);
  if (!dir.empty()) s_.install_dir = dir;
  return ShowPage();
}

void SetupWizard::OnKomponente(int box, bool checked) {
  if (box < 0 || box >= s_.ComponentCount()) return;
  s_.components[box + 1].selected = checked ? 1 : 0;
  s_.form.komponente[box].checked = checked;
  ShowDiskSpace(1);
}

void SetupWizard::OnCdSetup(bool checked) {
  s_.form.cd_setup.checked = checked;
  ShowDiskSpace(1);
}

void SetupWizard::OnCdSetupMouseMove() {
  s_.form.timer1_enabled = true;
}

void SetupWizard::OnFormMouseMove() {
  s_.form.timer1_enabled = false;
  s_.form.cd_tooltip_visible = false;
}

void SetupWizard::OnTimer1() {
  if (s_.form.timer1_enabled) s_.form.cd_tooltip_visible = true;
}

void SetupWizard::OnChangedFilesAll() {
  for (auto& entry : s_.form.changed_files) entry.marked = true;
}

void SetupWizard::OnChangedFilesNone() {
  for (auto& entry : s_.form.changed_files) entry.marked = false;
}

void SetupWizard::OnChangedFileMarked(int entry, bool marked) {
  if (entry >= 0 && entry < static_cast<int>(s_.form.changed_files.size()))
    s_.form.changed_files[entry].marked = marked;
}

void SetupWizard::OnCheckReadme(bool checked) {
  s_.form.check_readme.checked = checked;
}

void SetupWizard::ShowReadmeOffer() {
  CheckBoxState& box = s_.form.check_readme;
  const bool viewer = !s_.toolkit.DocumentViewer().empty();
  if (Exists(s_.install_dir + "readme.txt")) {
    box.visible = true;
    box.caption = " readme.txt jetzt anzeigen";
    box.enabled = viewer;
  } else if (Exists(s_.install_dir + "readme.hlp")) {
    box.visible = true;
    box.caption = " readme.hlp jetzt anzeigen";
    box.enabled = viewer;
  }
}

void SetupWizard::OpenReadme() {
  const std::string name = s_.form.check_readme.caption.find("readme.hlp") != std::string::npos
                               ? "readme.hlp"
                               : "readme.txt";
  s_.toolkit.StartProgram({s_.toolkit.DocumentViewer(), s_.install_dir + name});
}

}  // namespace kestrin
