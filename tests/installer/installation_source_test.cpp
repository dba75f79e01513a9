// The kit's own installation source as the build lays it out: its setup.lst, read with the
// installer's own reader, names only files that lie in the source with the size and date the
// list gives, and its answer file walks the default installation to the finish page.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "installer/installer_fakes.h"
#include "list/file_line.h"
#include "steps/setup_list.h"
#include "wizard/answer_script.h"
#include "wizard/unattended_run.h"

namespace kestrin_test {
namespace {

namespace fs = std::filesystem;

fs::path KitSource() {
  return kit_test::BuildDir() / "installation-source";
}

struct SourceRig : Rig {
  // Reads the kit's list as a first installation started on the source would.
  void ReadKitList() {
    session->source_dir = KitSource().string() + "/";
    ASSERT_FALSE(wizard->list().ReadSetupList(session->source_dir + "setup.lst"));
  }
};

FileDate ModificationDate(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(stat(file.c_str(), &st), 0) << file;
  std::tm local{};
  localtime_r(&st.st_mtime, &local);
  return {local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, ""};
}

TEST(InstallationSourceTest, EveryNamedFileLiesInTheSource) {
  ASSERT_TRUE(fs::is_regular_file(KitSource() / "setup.lst"))
      << "build the target installation-source first";
  SourceRig r;
  r.ReadKitList();
  EXPECT_TRUE(r.shown().empty()) << r.shown().front();
  const SetupSession& s = *r.session;
  EXPECT_EQ(s.title, "VideoKit");

  std::vector<std::string> names;
  for (int i = 1; i <= s.ComponentCount(); ++i) names.push_back(s.components[i].name);
  EXPECT_EQ(names, (std::vector<std::string>{"Sender", "Client", "Proxy", "Beispielfilm"}));

  LineContext context;
  context.resolve_dir = [&r](std::string_view text) {
    return r.wizard->list().ResolveDestDir(text);
  };
  SplitState split;
  std::set<std::string> named;
  std::map<std::string, std::string> registration;
  std::map<std::string, int> component_of;
  for (int i = 0; i <= s.ComponentCount(); ++i) {
    for (const std::string& item : SplitLines(s.components[i].items)) {
      ASSERT_NE(item.front(), '$') << item;
      const SplitResult line = SplitFileLine(item, split, context);
      ASSERT_TRUE(line.ok()) << item << ": " << LineErrorText(line.error);
      const fs::path file = KitSource() / line.line.source_name;
      ASSERT_TRUE(fs::is_regular_file(file)) << file;
      EXPECT_EQ(fs::file_size(file), static_cast<uintmax_t>(line.line.size)) << file;
      EXPECT_EQ(line.line.date, ModificationDate(file)) << file;
      EXPECT_EQ(line.line.dest_dir, s.install_dir) << item;
      named.insert(line.line.source_name);
      registration[line.line.source_name] = line.line.registration;
      component_of[line.line.source_name] = i;
    }
  }
  EXPECT_EQ(named, (std::set<std::string>{"libvideo.so", "kestrin", "setup", "readme.txt",
                                          "lizenz.txt", "sender", "client", "proxy", "sender.png",
                                          "client.png", "proxy.png", "beispielfilm.avi"}));
  EXPECT_EQ(registration["libvideo.so"], "$(DLLSELFREGISTER)");
  for (const char* base : {"libvideo.so", "kestrin", "setup", "readme.txt", "lizenz.txt"})
    EXPECT_EQ(component_of[base], 0) << base;
  // Each program's icon comes with its component.
  const std::map<std::string, std::string> icon_of = {
      {"Sender", "sender.png"}, {"Client", "client.png"}, {"Proxy", "proxy.png"}};
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(component_of[icon_of.at(s.components[i].name)], i) << s.components[i].name;
  for (const char* program : {"kestrin", "setup", "sender", "client", "proxy"}) {
    const auto perms = fs::status(KitSource() / program).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none) << program;
  }

  // Sender, Client and Proxy each have their shortcut, naming a program of the component.
  for (int i = 1; i <= 3; ++i) {
    const ComponentEntry& c = s.components[i];
    const auto links = SplitLines(c.links);
    ASSERT_EQ(links.size(), 1u) << c.name;
    const std::string file(TrimBlanks(links[0].substr(0, links[0].find(','))));
    EXPECT_EQ(component_of[file], i) << links[0];
    EXPECT_EQ(links[0].substr(links[0].rfind(',') + 1), c.name);
  }

  // The film: an AVI file, left on the medium when the user asks for it.
  const ComponentEntry& film = s.components[4];
  EXPECT_EQ(film.medium_mode, 2);
  EXPECT_TRUE(s.form.cd_setup.enabled);
  const std::string head = ReadFile(KitSource() / "beispielfilm.avi").substr(0, 12);
  EXPECT_EQ(head.substr(0, 4), "RIFF");
  EXPECT_EQ(head.substr(8, 4), "AVI ");

  // The source holds nothing the list does not name, but the list and the answer file.
  for (const auto& entry : fs::directory_iterator(KitSource())) {
    const std::string name = entry.path().filename().string();
    if (name == "setup.lst" || name == "unattended.txt") continue;
    EXPECT_TRUE(named.count(name)) << name << " lies in the source but no line names it";
  }
}

TEST(InstallationSourceTest, AnswerFileWalksTheDefaultInstallation) {
  ASSERT_TRUE(fs::is_regular_file(KitSource() / "unattended.txt"));
  const base::Result<AnswerScript> parse =
      ParseAnswerScript(ReadFile(KitSource() / "unattended.txt"));
  ASSERT_TRUE(parse) << base::MessageOf(parse);
  // "setup" started in the source runs "kestrin -setup SOURCE": the same installation.
  for (const std::string& start : {KitSource().string(), "-setup " + KitSource().string()}) {
    SourceRig r;
    ASSERT_EQ(r.Start(start), -1) << start;
    // The fake steps copy nothing; the record still needs its directory.
    fs::create_directories(r.session->install_dir);
    std::ostringstream errors;
    EXPECT_EQ(RunActions(*r.wizard, *parse, errors), kExitFinished) << start << "\n"
                                                                    << errors.str();
    EXPECT_EQ(std::count(r.steps.calls.begin(), r.steps.calls.end(), "copy"), 1) << start;
    // Every component was chosen, the film copied with the rest.
    for (const ComponentEntry& c : r.session->components)
      EXPECT_EQ(c.installed, "*") << start << ": " << c.name;
    EXPECT_FALSE(r.session->form.cd_setup.checked);
    EXPECT_TRUE(fs::is_regular_file(KitSource() / "setup.lst"));
  }
}

}  // namespace
}  // namespace kestrin_test
