#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>

#include "installer/installer_fakes.h"
#include "wizard/answer_script.h"
#include "wizard/unattended_run.h"

namespace kestrin_test {
namespace {

TEST(AnswerScriptTest, ReadsEveryStatement) {
  const base::Result<AnswerScript> p = ParseAnswerScript(
      "# a comment\n\n"
      "expect-page Picture_Drive\n"
      "directory /opt/mein kit\n"
      "next\r\n"
      "component Sender Teil off\n"
      "cdsetup on\n"
      "changed-files none\n"
      "keep /opt/kit/a.ini\n"
      "drop /opt/kit/b.ini\n"
      "readme off\n"
      "answer Setup wirklich => Nein\n"
      "always Kann Datei => Ignorieren\n"
      "input Name => Otto\n"
      "back\ncancel\nupdate\nuninstall\nuninstall-all\nchanged-files all\n");
  ASSERT_TRUE(p) << base::MessageOf(p);
  const auto& a = p->actions;
  ASSERT_EQ(a.size(), 15u);
  EXPECT_EQ(a[0].kind, ActionKind::kExpectPage);
  EXPECT_EQ(a[0].argument, "Picture_Drive");
  EXPECT_EQ(a[0].line, 3);
  EXPECT_EQ(a[1].kind, ActionKind::kDirectory);
  EXPECT_EQ(a[1].argument, "/opt/mein kit");
  EXPECT_EQ(a[2].kind, ActionKind::kNext);
  EXPECT_EQ(a[3].kind, ActionKind::kComponent);
  EXPECT_EQ(a[3].argument, "Sender Teil");
  EXPECT_FALSE(a[3].on);
  EXPECT_EQ(a[4].kind, ActionKind::kCdSetup);
  EXPECT_TRUE(a[4].on);
  EXPECT_EQ(a[5].kind, ActionKind::kChangedFilesNone);
  EXPECT_EQ(a[6].kind, ActionKind::kKeep);
  EXPECT_EQ(a[7].kind, ActionKind::kDrop);
  EXPECT_EQ(a[8].kind, ActionKind::kReadme);
  EXPECT_EQ(a[14].kind, ActionKind::kChangedFilesAll);
  const auto& answers = p->answers;
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0].text, "Setup wirklich");
  EXPECT_EQ(answers[0].button, "Nein");
  EXPECT_FALSE(answers[0].always);
  EXPECT_TRUE(answers[1].always);
  EXPECT_TRUE(answers[2].input);
  EXPECT_EQ(answers[2].button, "Otto");
}

// A file edited on Windows may keep a carriage return before trailing blanks; the statement
// reads as without it (found by the answer_script fuzzer).
TEST(AnswerScriptTest, CarriageReturnBeforeTrailingBlanks) {
  const base::Result<AnswerScript> p = ParseAnswerScript(
      "directory /opt/kit\r \t\ncomponent Proxy\r off\r \nanswer Setup \r=> Ja\r\t\n");
  ASSERT_TRUE(p) << base::MessageOf(p);
  ASSERT_EQ(p->actions.size(), 2u);
  EXPECT_EQ(p->actions[0].argument, "/opt/kit");
  EXPECT_EQ(p->actions[1].argument, "Proxy");
  ASSERT_EQ(p->answers.size(), 1u);
  EXPECT_EQ(p->answers[0].text, "Setup");
  EXPECT_EQ(p->answers[0].button, "Ja");
}

TEST(AnswerScriptTest, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"next\nweiter\n", "line 2: unknown statement 'weiter'"},
      {"next now\n", "line 1: 'next' takes nothing after it"},
      {"directory\n", "line 1: 'directory' needs a value"},
      {"component Viewer\n", "line 1: 'component' needs a name and on or off"},
      {"cdsetup yes\n", "line 1: 'cdsetup' needs on or off"},
      {"changed-files some\n", "line 1: 'changed-files' needs all or none"},
      {"answer fehlt\n", "line 1: 'answer' needs TEXT => ANSWER"},
      {"answer  => OK\n", "line 1: the message text to answer is empty"},
      {"answer fehlt => Yes\n",
       "line 1: unknown button 'Yes' (Ja, Nein, OK, Abbrechen, Wiederholen, Ignorieren)"},
      {"next\n\xff\n", "line 1: the answer file is not UTF-8"},
  };
  for (const Case& c : cases) {
    const base::Result<AnswerScript> p = ParseAnswerScript(c.text);
    ASSERT_FALSE(p) << c.text;
    EXPECT_EQ(p.error().message, c.error);
  }
}

TEST(ScriptedPrompterTest, AnswersOnceOrAlwaysAndNamesUnansweredMessages) {
  std::ostringstream log;
  ScriptedPrompter p({{"Kann Datei", "Wiederholen", false, false, 1},
                      {"Kann Datei", "Ignorieren", true, false, 2},
                      {"abbrechen?", "Ja", false, false, 3},
                      {"Plattenplatz", "Ja", false, false, 4}},
                     &log);
  const Message file{"Kann Datei nicht öffnen:\r\n/src/a", "Setup-Meldung",
                     Buttons::kAbortRetryIgnore, Icon::kWarning, 1};
  EXPECT_EQ(p.Show(file), Answer::kRetry);
  EXPECT_EQ(p.Show(file), Answer::kIgnore);
  EXPECT_EQ(p.Show(file), Answer::kIgnore);
  EXPECT_EQ(p.Show({"Setup wirklich abbrechen?", "Setup Kit", Buttons::kYesNo}), Answer::kYes);
  EXPECT_EQ(log.str().substr(0, log.str().find('\n')),
            "message [Setup-Meldung] Kann Datei nicht öffnen: | /src/a => Wiederholen");
  try {
    p.Show({"Setup wirklich abbrechen?", "Setup Kit", Buttons::kYesNo});
    ADD_FAILURE() << "answered twice";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.what, "no answer for the message \"Setup wirklich abbrechen?\"");
  }
  try {
    p.Show({"Plattenplatz reicht nicht aus", "Setup", Buttons::kOk});
    ADD_FAILURE() << "a button the box lacks";
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.what, "line 4: the message \"Plattenplatz reicht nicht aus\" has no button Ja");
  }
  // "Abbrechen" is Cancel on a Retry/Cancel box and Abort on an Abort/Retry/Ignore box.
  ScriptedPrompter q({{"x", "Abbrechen", true, false, 1}}, nullptr);
  EXPECT_EQ(q.Show({"x", "", Buttons::kRetryCancel}), Answer::kCancel);
  EXPECT_EQ(q.Show({"x", "", Buttons::kAbortRetryIgnore}), Answer::kAbort);
}

int RunScript(Rig& r, const std::string& command_line, const std::string& script_text,
              std::string* errors = nullptr) {
  const base::Result<AnswerScript> p = ParseAnswerScript(script_text);
  EXPECT_TRUE(p) << base::MessageOf(p);
  if (!p) return -1;
  for (const ScriptAnswer& a : p->answers) r.Answer(a.text, a.button, a.always);
  const int start = r.Start(command_line);
  if (start != -1) return start;
  std::ostringstream err;
  const int code = RunActions(*r.wizard, *p, err);
  if (errors) *errors = err.str();
  return code;
}

TEST(UnattendedRunTest, DrivesTheSameWizard) {
  Rig r;
  r.SourceList("[Setup]\nTitle=Kit\nDefaultDir=/elsewhere\n[Viewer]\n[Client]\n");
  std::string errors;
  const int code = RunScript(r, r.source.string(),
                             "expect-page Picture_Drive\n"
                             "directory " +
                                 r.target.string() +
                                 "\n"
                                 "next\n"
                                 "expect-page Picture_Optionen\n"
                                 "component Client off\n"
                                 "next\n"
                                 "expect-page Picture_Fertig\n"
                                 "next\n",
                             &errors);
  EXPECT_EQ(code, kestrin::kExitFinished) << errors;
  EXPECT_EQ(r.session->install_dir, r.TargetDir());
  EXPECT_EQ(r.session->components[2].selected, 0);
  EXPECT_TRUE(std::filesystem::exists(r.target / "setup.lst"));
}

TEST(UnattendedRunTest, ScriptFailuresAreReported) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"next\n", "kestrin: the answer file ended on page Picture_Optionen\n"},
      {"back\n", "kestrin: line 1: C_Back cannot be pressed on Picture_Drive\n"},
      {"update\n", "kestrin: line 1: C_Update is not on the shown page Picture_Drive\n"},
      {"next\ncomponent Proxy on\n", "kestrin: line 2: no component named 'Proxy'\n"},
      {"expect-page Picture_Lizenz\n",
       "kestrin: line 1: expected page Picture_Lizenz, shown is Picture_Drive\n"},
      {"cancel\n", "kestrin: no answer for the message \"Setup wirklich abbrechen?\"\n"},
  };
  for (const Case& c : cases) {
    Rig r;
    r.SourceList("[Setup]\nTitle=Kit\nDefaultDir=%T\n[Viewer]\n");
    std::string errors;
    EXPECT_EQ(RunScript(r, r.source.string(), c.script, &errors), kestrin::kExitScript) << c.script;
    EXPECT_EQ(errors, c.error);
  }
  Rig r;
  r.SourceList("[Setup]\nTitle=Kit\n");
  EXPECT_EQ(RunScript(r, r.source.string(), "cancel\nanswer abbrechen => Ja\n"),
            kestrin::kExitAborted);
}

// The program itself, as the tests of the later installation steps drive it.
struct Program {
  int code = -1;
  std::string out;
};

Program RunKestrin(const std::string& arguments) {
  const std::string command =
      (kit_test::BuildDir() / "bin" / "kestrin").string() + " " + arguments + " 2>&1";
  Program p;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return p;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) p.out.append(buffer, n);
  const int status = pclose(pipe);
  p.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return p;
}

TEST(KestrinProgramTest, CommandLine) {
  kit_test::TempSystemRoot root;
  const Program help = RunKestrin("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("always TEXT => BUTTON"), std::string::npos);
  const Program none = RunKestrin("");
  EXPECT_EQ(none.code, kestrin::kExitUsage);
  EXPECT_EQ(none.out, "kestrin: no source directory given; see kestrin --help\n");
  const Program bad = RunKestrin("--answers /no/such/file /src");
  EXPECT_EQ(bad.code, kestrin::kExitUsage);
  EXPECT_EQ(bad.out,
            "kestrin: cannot read the answer file /no/such/file: No such file or directory\n");
  const Program option = RunKestrin("--colour /src");
  EXPECT_EQ(option.code, kestrin::kExitUsage);
}

TEST(KestrinProgramTest, UnattendedInstallationAndMissingAnswer) {
  kit_test::TempSystemRoot root;
  const auto source = root.path() / "src";
  const auto target = root.path() / "kit";
  std::filesystem::create_directories(target);
  WriteFile(source / "setup.lst", "[Setup]\nTitle=Kit\nDefaultDir=" + target.string() + "\n");
  WriteFile(root.path() / "ok.txt", "next\nnext\n");
  const Program ok =
      RunKestrin("--answers " + (root.path() / "ok.txt").string() + " " + source.string());
  EXPECT_EQ(ok.code, kestrin::kExitFinished) << ok.out;
  EXPECT_TRUE(std::filesystem::exists(target / "setup.lst"));

  WriteFile(root.path() / "cancel.txt", "cancel\n");
  const Program cancel = RunKestrin("--answers " + (root.path() / "cancel.txt").string() +
                                    " -setup" + target.string());
  EXPECT_EQ(cancel.code, kestrin::kExitScript);
  EXPECT_EQ(cancel.out, "kestrin: no answer for the message \"Setup wirklich abbrechen?\"\n");

  WriteFile(root.path() / "missing.txt", "answer fehlt => OK\n");
  const Program missing = RunKestrin("--answers " + (root.path() / "missing.txt").string() + " " +
                                     (root.path() / "nothing").string());
  EXPECT_EQ(missing.code, kestrin::kExitEnded);
  EXPECT_EQ(missing.out,
            "message [Setup] " + (root.path() / "nothing").string() + "/setup.lst fehlt => OK\n");
}

// An invalid line of an optional component makes only that component unavailable: the
// installation without it goes through, and asking for it is an error that says why.
TEST(KestrinProgramTest, AnInvalidComponentIsAnErrorOnlyWhenAskedFor) {
  kit_test::TempSystemRoot root;
  const auto source = root.path() / "src";
  const auto target = root.path() / "kit";
  WriteFile(source / "a", "a");
  WriteFile(source / "setup.lst", "[Setup]\nTitle=Kit\nDefaultDir=" + target.string() +
                                      "\n[Gut]\nFile1=1,,a,a,$(AppPath),,,1/1/2000,1\n"
                                      "[Teil]\nFile1=1,,a,a,$(AppPath),,,31/1/2000,1\n");
  const std::string script = "next\nexpect-page Picture_Optionen\ncomponent Gut on\n";
  WriteFile(root.path() / "teil.txt", script + "component Teil on\n");
  const Program asked =
      RunKestrin("--answers " + (root.path() / "teil.txt").string() + " " + source.string());
  EXPECT_EQ(asked.code, kestrin::kExitScript);
  EXPECT_EQ(asked.out,
            "kestrin: line 4: the box of 'Teil' is disabled: Ungültige Zeile in "
            "Setup-Informationsdatei: 1,,a,a,$(AppPath),,,31/1/2000,1 (bad date)\n");
  EXPECT_FALSE(std::filesystem::exists(target / "setup.lst"));

  WriteFile(root.path() / "ok.txt", script + "next\nexpect-page Picture_Fertig\nnext\n");
  const Program ok =
      RunKestrin("--answers " + (root.path() / "ok.txt").string() + " " + source.string());
  EXPECT_EQ(ok.code, kestrin::kExitFinished) << ok.out;
  EXPECT_EQ(ReadFile(target / "a"), "a");
}

// A source the installer cannot use ends with one message naming the cause and exit code 1;
// unanswered, that message is the one line on standard error (exit code 4).
TEST(KestrinProgramTest, UnusableSourceNamesTheCause) {
  kit_test::TempSystemRoot root;
  struct Case {
    const char* name;
    const char* list;  // nullptr: setup.lst is a directory
    std::string message;
  } cases[] = {
      {"directory", nullptr, "Kann Datei nicht öffnen: | %L | Is a directory"},
      {"untitled", "[Setup]\nDefaultDir=/opt/kit\n",
       "%L | Der Eintrag \"Title=\" fehlt im Bereich [Setup]."},
      {"bad-line", "[Setup]\nTitle=Kit\nFile1=1,,a,a,$(AppPath),,,31/1/2000,1\n[Teil]\n",
       "%L | Ungültige Zeile in Setup-Informationsdatei! | Bereich:   | "
       "1,,a,a,$(AppPath),,,31/1/2000,1 | (bad date)"},
  };
  for (Case& c : cases) {
    const auto source = root.path() / c.name;
    const std::string list = (source / "setup.lst").string();
    if (c.list)
      WriteFile(source / "setup.lst", c.list);
    else
      std::filesystem::create_directories(source / "setup.lst");
    c.message.replace(c.message.find("%L"), 2, list);
    const std::string title = std::string(c.name) == "bad-line" ? "Kit" : "Setup";

    WriteFile(root.path() / "ok.txt", "answer setup.lst => OK\n");
    const Program answered =
        RunKestrin("--answers " + (root.path() / "ok.txt").string() + " " + source.string());
    EXPECT_EQ(answered.code, kestrin::kExitEnded) << c.name;
    EXPECT_EQ(answered.out, "message [" + title + "] " + c.message + " => OK\n") << c.name;

    WriteFile(root.path() / "none.txt", "next\n");
    const Program unanswered =
        RunKestrin("--answers " + (root.path() / "none.txt").string() + " " + source.string());
    EXPECT_EQ(unanswered.code, kestrin::kExitScript) << c.name;
    EXPECT_EQ(unanswered.out, "kestrin: no answer for the message \"" + c.message + "\"\n")
        << c.name;
  }
}

}  // namespace
}  // namespace kestrin_test
