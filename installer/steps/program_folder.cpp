#include "steps/program_folder.h"

#include <unistd.h>

#include "list/file_line.h"
#include "steps/install_log.h"
#include "steps/setup_list.h"
#include "steps/setup_session.h"
#include "toolkit/setup_toolkit.h"

namespace kestrin {

LinkLine SplitLinkLine(std::string_view line) {
  LinkLine link;
  const size_t first = line.find(',');
  link.file = std::string(TrimBlanks(line.substr(0, first)));
  if (first == std::string_view::npos) return link;
  const std::string_view rest = line.substr(first + 1);
  const size_t second = rest.find(',');
  link.arguments = std::string(TrimBlanks(rest.substr(0, second)));
  if (second != std::string_view::npos)
    link.caption = std::string(TrimBlanks(rest.substr(second + 1)));
  return link;
}

std::string ShellName(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '"') c = '\'';
  return out;
}

std::string ProgramFolder::Name() const {
  return ShellName(s_.title);
}

void ProgramFolder::CreateFolderAndLinks() {
  CreateProgramFolder();
  AppendLogTo(s_, 0, "ShellFolder", Name());
  for (int i = 0; i <= s_.ComponentCount(); ++i) {
    const ComponentEntry& c = s_.components[i];
    if (c.selected != 1) continue;
    const std::string base = s_.FilesCopied(c) ? s_.install_dir : s_.source_dir;
    // A copy: CreateLink may end the run, and the links must not change under the loop.
    const std::string links = c.links;
    for (const std::string& line : SplitLines(links)) CreateLink(i, line, base);
  }
}

void ProgramFolder::CreateProgramFolder() {
  while (!s_.toolkit.CreateShellFolder(Name())) {
    const Answer answer =
        s_.Ask(FillPlaceholders("Fehler beim Erstellen der Programmgruppe '|1'", Name()), s_.title,
               Buttons::kRetryCancel, Icon::kWarning);
    if (answer != Answer::kRetry) s_.AbortSetup();
  }
}

bool ProgramFolder::LoggedHere(const std::string& caption) const {
  const auto names = [&](const std::string& log) {
    for (const LogEntry& entry : ParseLog(log))
      if (entry.key == "Install_ShellLink" && entry.value == caption) return true;
    return false;
  };
  for (const ComponentEntry& c : s_.components)
    if (names(c.log)) return true;
  for (const PreviousComponent& p : s_.previous)
    if (names(p.log)) return true;
  return false;
}

std::string ProgramFolder::FreeCaption(const std::string& caption) const {
  // Another installation of the title in another directory shares the folder: its shortcut
  // stays, and this one names the directory as the uninstall entry's display name does.
  const auto taken = [&](const std::string& name) {
    return !LoggedHere(name) && s_.toolkit.ShellLinkExists(Name(), name);
  };
  if (!taken(caption)) return caption;
  const std::string with_dir = caption + " (" + s_.install_dir + ")";
  std::string name = with_dir;
  for (int n = 3; taken(name); ++n) name = with_dir + " #" + std::to_string(n);
  return name;
}

void ProgramFolder::CreateLink(int component, const std::string& link_line,
                               const std::string& base_dir) {
  const LinkLine link = SplitLinkLine(link_line);
  const std::string caption = FreeCaption(ShellName(link.caption));
  const std::string target = WithTrailingSlash(base_dir) + link.file;
  const std::string passed_over = Name() + "/" + caption + " konnte nicht erstellt werden";
  if (::access(target.c_str(), F_OK) != 0) {
    // Its program was not installed (passed over, or missing on the medium): a shortcut would
    // start nothing. The program's own Note says why.
    LogPassedOver(s_, component, passed_over);
    return;
  }
  while (!s_.toolkit.CreateShellLink(Name(), caption, target, link.arguments)) {
    const Answer answer =
        s_.Ask(FillPlaceholders("Fehler beim Erstellen eines Programmsymbols für '|1'", caption),
               s_.title, Buttons::kAbortRetryIgnore, Icon::kWarning);
    if (answer == Answer::kAbort) s_.AbortSetup();
    // A shortcut that was passed over is no ShellLink (the log names only what exists), only
    // its Note.
    if (answer == Answer::kIgnore) {
      LogPassedOver(s_, component, passed_over);
      return;
    }
  }
  AppendLogTo(s_, component, "ShellLink", caption);
}

void ProgramFolder::RemoveLink(const std::string& caption) {
  s_.toolkit.RemoveShellLink(Name(), ShellName(caption));
}

void ProgramFolder::RemoveFolder(const std::string& name) {
  s_.toolkit.RemoveShellFolder(ShellName(name));
}

}  // namespace kestrin
