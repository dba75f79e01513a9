// The receiving program's command line.
#include <gtest/gtest.h>

#include "client/client_options.h"
#include "client/client_script.h"
#include "support/usage_layout.h"

namespace {

TEST(ClientOptionsTest, ReadsTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
    std::optional<client::ConnectFields> connect;
    bool stats;
    int16_t first_port;
  } cases[] = {
      {{}, "", std::nullopt, false, 3000},
      {{"--connect", "host:2200"},
       "",
       client::ConnectFields{"host:2200", "400000", false},
       false,
       3000},
      {{"--stats", "--rate", "2000000", "--tcp", "--connect", "h"},
       "",
       client::ConnectFields{"h", "2000000", true},
       true,
       3000},
      {{"--first-port", "21000"}, "", std::nullopt, false, 21000},
      {{"--rate", "5"}, "--rate und --tcp brauchen --connect", std::nullopt, false, 3000},
      {{"--connect"}, "--connect braucht RECHNER:PORT", std::nullopt, false, 3000},
      {{"--first-port", "32700"},
       "--first-port muss zwischen 1 und 32567 liegen",
       std::nullopt,
       false,
       3000},
      {{"--frob"}, "unbekannte Option: --frob", std::nullopt, false, 3000},
  };
  for (const Case& c : cases) {
    const auto o = client::ParseClientOptions(c.args);
    EXPECT_EQ(base::MessageOf(o), c.error);
    if (!o) continue;
    ASSERT_EQ(o->connect.has_value(), c.connect.has_value());
    if (c.connect) {
      EXPECT_EQ(o->connect->rechner, c.connect->rechner);
      EXPECT_EQ(o->connect->datenrate, c.connect->datenrate);
      EXPECT_EQ(o->connect->tcp, c.connect->tcp);
    }
    EXPECT_EQ(o->stats, c.stats);
    EXPECT_EQ(o->first_port, c.first_port);
  }
  const auto help = client::ParseClientOptions({"--help"});
  ASSERT_TRUE(help) << base::MessageOf(help);
  EXPECT_TRUE(help->help);
}

// --help in German, in the layout the three programs share, naming every option.
TEST(ClientOptionsTest, HelpIsGermanAndNamesEveryOption) {
  const std::string usage = client::kClientUsage;
  EXPECT_EQ(usage.rfind("Aufruf: client ", 0), 0u);
  for (const char* part : {"\nOptionen:\n", "\nZum Testen:\n", "Empfängt einen Videostrom"})
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  for (const char* option : {"--connect", "--rate", "--tcp", "--stats", "--help", "--first-port",
                             "--frame-log", "--latency-log"})
    EXPECT_NE(usage.find("\n  " + std::string(option) + " "), std::string::npos) << option;
  EXPECT_EQ(kit_test::UsageLayoutProblems(usage, "client"), std::vector<std::string>{});
}

TEST(ClientOptionsTest, LatencyLogTakesAFileName) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
    std::string latency_log;
    bool stats;
  } cases[] = {
      {{"--latency-log", "/tmp/l.log"}, "", "/tmp/l.log", false},
      {{"--stats", "--latency-log", "l.log", "--connect", "h"}, "", "l.log", true},
      {{"--latency-log"}, "--latency-log braucht einen Dateinamen", "", false},
      {{"--latency-log", ""}, "--latency-log braucht einen Dateinamen", "", false},
      {{"--stats"}, "", "", true},
  };
  for (const Case& c : cases) {
    const auto o = client::ParseClientOptions(c.args);
    EXPECT_EQ(base::MessageOf(o), c.error);
    if (!o) continue;
    EXPECT_EQ(o->latency_log, c.latency_log);
    EXPECT_EQ(o->stats, c.stats);
  }
  EXPECT_NE(std::string(client::kClientUsage).find("--latency-log DATEI"), std::string::npos);
}

// A frame added without data counts as a frame but not as a stamped one, and last_stamp stays at
// -1.
TEST(ClientOptionsTest, StatsLineNamesEveryFigure) {
  client::ShownFrames shown;
  shown.Add(nullptr, nullptr, 0);
  EXPECT_EQ(client::StatsLine("8 kBit/s, 1 Lost", shown),
            "status=\"8 kBit/s, 1 Lost\" frames=1 stamped=0 stamp_gaps=0 stamp_disorder=0 "
            "last_stamp=-1 latency_ms=0");
  EXPECT_EQ(client::CaptionLine("localhost > 3000:UDP"), "caption=\"localhost > 3000:UDP\"");
}

}  // namespace
