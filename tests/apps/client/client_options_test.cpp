// The receiving program's command line.
#include <gtest/gtest.h>

#include "client/client_options.h"
#include "client/client_script.h"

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
      {{"--rate", "5"}, "--rate and --tcp need --connect", std::nullopt, false, 3000},
      {{"--connect"}, "--connect needs HOST:PORT", std::nullopt, false, 3000},
      {{"--first-port", "32700"},
       "--first-port must lie between 1 and 32567",
       std::nullopt,
       false,
       3000},
      {{"--frob"}, "unknown option: --frob", std::nullopt, false, 3000},
  };
  for (const Case& c : cases) {
    client::ClientOptions o;
    const std::string error = client::ParseClientOptions(c.args, o);
    EXPECT_EQ(error, c.error);
    if (!error.empty()) continue;
    ASSERT_EQ(o.connect.has_value(), c.connect.has_value());
    if (c.connect) {
      EXPECT_EQ(o.connect->rechner, c.connect->rechner);
      EXPECT_EQ(o.connect->datenrate, c.connect->datenrate);
      EXPECT_EQ(o.connect->tcp, c.connect->tcp);
    }
    EXPECT_EQ(o.stats, c.stats);
    EXPECT_EQ(o.first_port, c.first_port);
  }
  client::ClientOptions o;
  EXPECT_EQ(client::ParseClientOptions({"--help"}, o), "");
  EXPECT_TRUE(o.help);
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
      {{"--latency-log"}, "--latency-log needs a file name", "", false},
      {{"--latency-log", ""}, "--latency-log needs a file name", "", false},
      {{"--stats"}, "", "", true},
  };
  for (const Case& c : cases) {
    client::ClientOptions o;
    EXPECT_EQ(client::ParseClientOptions(c.args, o), c.error);
    if (!c.error.empty()) continue;
    EXPECT_EQ(o.latency_log, c.latency_log);
    EXPECT_EQ(o.stats, c.stats);
  }
  EXPECT_NE(std::string(client::kClientUsage).find("--latency-log FILE"), std::string::npos);
}

TEST(ClientOptionsTest, StatsLineNamesEveryFigure) {
  client::ShownFrames shown;
  shown.Add(nullptr, nullptr, 0);
  EXPECT_EQ(client::StatsLine("8 kBit/s, 1 Lost", shown),
            "status=\"8 kBit/s, 1 Lost\" frames=1 stamped=0 stamp_gaps=0 stamp_disorder=0 "
            "last_stamp=-1 latency_ms=0");
  EXPECT_EQ(client::CaptionLine("localhost > 3000:UDP"), "caption=\"localhost > 3000:UDP\"");
}

}  // namespace
