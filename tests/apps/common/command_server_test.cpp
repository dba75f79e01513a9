#include "common/command_server.h"

#include <gtest/gtest.h>

#include "fake_verbindungen_form.h"

namespace {

class RecordingServer : public apps::CommandServer {
 public:
  using apps::CommandServer::CommandServer;
  std::vector<std::string> others;

 protected:
  std::string OtherVerb(const apps::CommandRequest& r, const std::string& peer,
                        const std::string& txt) override {
    others.push_back(peer + "|" + r.verb + "|" + txt);
    return "other";
  }
};

class CommandServerTest : public ::testing::Test {
 protected:
  // The list needs its form before a START can arrive. server_ refers to list_ and is therefore
  // declared after it.
  void SetUp() override { list_.SetForm(&form_); }

  FakeVerbindungenForm form_;
  apps::Verbindungen list_;
  RecordingServer server_{list_};
};

TEST(ReadCommand, ReadsVerbAndThreeArgumentsWhateverTheVerb) {
  const apps::CommandRequest a = apps::ReadCommand("START 3000, 1, 400000");
  const apps::CommandRequest b = apps::ReadCommand("START 3000,1,400000");
  for (const auto* r : {&a, &b}) {
    EXPECT_EQ(r->verb, "START");
    EXPECT_EQ(r->port, 3000);
    EXPECT_EQ(r->type, 1);
    EXPECT_EQ(r->rate, 400000);
  }
  const apps::CommandRequest missing = apps::ReadCommand("START");
  EXPECT_EQ(missing.port, 0);
  EXPECT_EQ(missing.type, 0);
  EXPECT_EQ(missing.rate, 0);
  const apps::CommandRequest codec = apps::ReadCommand("CODEC iv32,6500,9,extra");
  EXPECT_EQ(codec.a1, "iv32");
  EXPECT_EQ(codec.type, 6500);
  EXPECT_EQ(codec.a3_short, 9);
  const apps::CommandRequest big = apps::ReadCommand("START 40000,1,3000000000");
  EXPECT_EQ(big.port, std::nullopt);
  EXPECT_EQ(big.rate, std::nullopt);
  EXPECT_EQ(big.a3_short, std::nullopt);
}

TEST_F(CommandServerTest, StartWithAndWithoutBlanksIsTheSameRequest) {
  EXPECT_EQ(server_.Handle("pc", "START 3000, 1, 400000"), "");
  EXPECT_EQ(server_.Handle("pc", "START 3000,1,400000"), "");
  ASSERT_EQ(list_.Count(), 1);  // the second replaced the first
  EXPECT_EQ(form_.Rate(0).host, "pc");
  EXPECT_EQ(form_.Rate(0).port, 3000);
  EXPECT_EQ(form_.Rate(0).type, 1);
  EXPECT_EQ(form_.Rate(0).data_rate, 400000);
}

TEST_F(CommandServerTest, MissingArgumentsReadAsZero) {
  EXPECT_EQ(server_.Handle("pc", "START"), "");
  ASSERT_EQ(list_.Count(), 1);
  EXPECT_EQ(list_.records()[0]->PeerPort, 0);
  EXPECT_EQ(list_.records()[0]->Typ, 0);
  EXPECT_EQ(form_.Rate(0).data_rate, 0);
}

TEST_F(CommandServerTest, StopAndNotifyActOnlyOnThePeersOwnConnection) {
  server_.Handle("pc", "START 3000, 0, 1000");
  server_.Handle("other", "START 3000, 0, 1000");
  // A mark that NOTIFY sets back to 0. The other peer has a connection with the same port and
  // type, so the peer's name alone decides whose count is reset. A STOP or NOTIFY for an unknown
  // port is answered with success and changes nothing.
  list_.VerbGet("pc", 3000, 0)->FramesSend = 33;
  EXPECT_EQ(server_.Handle("other", "NOTIFY 3000,0"), "");
  EXPECT_EQ(list_.VerbGet("pc", 3000, 0)->FramesSend, 33);
  EXPECT_EQ(server_.Handle("pc", "NOTIFY 3000,0"), "");
  EXPECT_EQ(list_.VerbGet("pc", 3000, 0)->FramesSend, 0);
  EXPECT_EQ(server_.Handle("pc", "STOP 3001"), "");
  EXPECT_EQ(server_.Handle("pc", "NOTIFY 3001,0"), "");
  EXPECT_EQ(list_.Count(), 2);
  EXPECT_EQ(server_.Handle("pc", "STOP 3000"), "");
  EXPECT_EQ(list_.VerbGet("pc", 3000, 0), nullptr);
  EXPECT_NE(list_.VerbGet("other", 3000, 0), nullptr);
}

// TCP is started first on purpose: the order of ending follows the type, not the age of the
// connections.
TEST_F(CommandServerTest, StopWithoutTypeEndsUdpFirstThenTcp) {
  server_.Handle("pc", "START 3000, 1, 1000");
  server_.Handle("pc", "START 3000, 0, 1000");
  server_.Handle("pc", "STOP 3000");
  EXPECT_EQ(list_.VerbGet("pc", 3000, 0), nullptr);
  EXPECT_NE(list_.VerbGet("pc", 3000, 1), nullptr);
  server_.Handle("pc", "STOP 3000");
  EXPECT_EQ(list_.Count(), 0);
}

// The answer repeats the argument as cut from the line, with its leading blank, which explains the
// two blanks before 99999. "1e10" is read with its exponent, so it is too large and not simply 1.
TEST_F(CommandServerTest, OutOfRangeNumbersAreNamedAndChangeNothing) {
  server_.Handle("pc", "START 3000, 0, 1000");
  struct Case {
    const char* txt;
    const char* answer;
  } cases[] = {
      {"START 40000, 0, 1000", "Port außerhalb des gültigen Bereichs: 40000"},
      {"START 3000, 99999, 1000", "Typ außerhalb des gültigen Bereichs:  99999"},
      {"START 3000, 0, 1e10", "Datenrate außerhalb des gültigen Bereichs:  1e10"},
      {"STOP 70000", "Port außerhalb des gültigen Bereichs: 70000"},
      {"NOTIFY -40000,0", "Port außerhalb des gültigen Bereichs: -40000"},
  };
  for (const auto& c : cases) EXPECT_EQ(server_.Handle("pc", c.txt), c.answer) << c.txt;
  ASSERT_EQ(list_.Count(), 1);
  EXPECT_EQ(form_.Rate(0).data_rate, 1000);
  // Still the count left by the one valid START: the refused ones were turned away before they
  // touched the existing connection.
  EXPECT_EQ(form_.Rate(0).clears, 1);
}

// The failure is set on index 0, the place the new connection will take. Its record must be gone
// again afterwards, or the list would hold a connection that sends nothing.
TEST_F(CommandServerTest, StartThatCannotConnectAnswersTheErrorText) {
  form_.Rate(0).fail_start = true;
  EXPECT_EQ(server_.Handle("pc", "START 3000, 1, 1000"), "Unable to Connect (111)");
  EXPECT_EQ(list_.Count(), 0);
}

// OtherVerb gets the whole line besides the parsed request. The lower-case "start" ends up there
// too, so no connection is made.
TEST_F(CommandServerTest, OtherVerbsGoToTheProgram) {
  EXPECT_EQ(server_.Handle("pc", "CODEC iv32,6500,9"), "other");
  EXPECT_EQ(server_.Handle("pc", "start 3000"), "other");  // verbs are case-sensitive
  EXPECT_EQ(server_.others,
            (std::vector<std::string>{"pc|CODEC|CODEC iv32,6500,9", "pc|start|start 3000"}));
  EXPECT_EQ(list_.Count(), 0);
}

}  // namespace
