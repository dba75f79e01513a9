// What a serving program does with requests that would cost it too much or send its stream to
// the wrong place: receiver limits, the address a stream goes to, frames whole or not at all,
// and commands sent from a worker so a stalled server never holds anybody up.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "common/command_server.h"
#include "common/command_worker.h"
#include "common/receiver_limits.h"
#include "fake_verbindungen_form.h"
#include "registry/registry.h"

namespace {

using namespace std::chrono_literals;
using namespace apps;

class Server : public CommandServer {
 public:
  using CommandServer::CommandServer;

 protected:
  std::string OtherVerb(const CommandRequest&, const std::string&, const std::string&) override {
    return "other";
  }
};

class HostileRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override { list_.SetForm(&form_); }
  std::string Start(int port, const std::string& address, const std::string& name = "pc") {
    return server_.Handle(name, "START " + std::to_string(port) + ", 0, 1000", address);
  }

  FakeVerbindungenForm form_;
  Verbindungen list_;
  Server server_{list_};
};

TEST_F(HostileRequestsTest, StreamGoesToThePeersAddressAndTheNameIsForPeople) {
  // The peer's name would resolve elsewhere: the stream still goes where the command came from.
  EXPECT_EQ(Start(3000, "192.0.2.7", "victim.example"), "");
  EXPECT_EQ(form_.Rate(0).host, "192.0.2.7");
  EXPECT_EQ(form_.menu.at(0).caption, "victim.example:3000:UDP");
  EXPECT_EQ(list_.records()[0]->PeerHost, "victim.example");
  // A name that came late for the START (the dotted address stood in) still finds it.
  list_.records()[0]->FramesSend = 20;
  EXPECT_EQ(server_.Handle("192.0.2.7", "NOTIFY 3000,0", "192.0.2.7"), "");
  EXPECT_EQ(list_.records()[0]->FramesSend, 0);
  // Another host of the same name does not.
  list_.records()[0]->FramesSend = 20;
  EXPECT_EQ(server_.Handle("victim.example", "NOTIFY 3001,0", "198.51.100.1"), "");
  EXPECT_EQ(server_.Handle("other", "STOP 3000", "198.51.100.1"), "");
  EXPECT_EQ(list_.Count(), 1);
  EXPECT_EQ(server_.Handle("192.0.2.7", "STOP 3000", "192.0.2.7"), "");
  EXPECT_EQ(list_.Count(), 0);
}

TEST_F(HostileRequestsTest, ReceiversAreLimitedPerHostAndInAll) {
  list_.SetLimits({2, 3});
  EXPECT_EQ(Start(3000, "10.0.0.1"), "");
  EXPECT_EQ(Start(3001, "10.0.0.1"), "");
  const size_t rates_before = form_.rates.size();
  const size_t menu_before = form_.menu.size();
  EXPECT_EQ(Start(3002, "10.0.0.1"), "Zu viele Empfänger auf dem Rechner 10.0.0.1 (höchstens 2)");
  // Refused before anything was made.
  EXPECT_EQ(form_.rates.size(), rates_before);
  EXPECT_EQ(form_.menu.size(), menu_before);
  EXPECT_EQ(list_.Count(), 2);
  // Asking again for a stream it has replaces it and is not one more.
  EXPECT_EQ(Start(3001, "10.0.0.1"), "");
  EXPECT_EQ(Start(3000, "10.0.0.2", "laptop"), "");
  EXPECT_EQ(Start(3001, "10.0.0.3", "tablet"), "Zu viele Empfänger (höchstens 3)");
  EXPECT_EQ(list_.Count(), 3);
  server_.Handle("pc", "STOP 3000", "10.0.0.1");
  EXPECT_EQ(Start(3001, "10.0.0.3", "tablet"), "");
}

// An IPv6 host holds a whole /64: new addresses from it are still one host. The stream goes
// to the exact address that asked.
TEST_F(HostileRequestsTest, IPv6HostsCountByTheirSixtyFourBitPrefix) {
  list_.SetLimits({2, 10});
  EXPECT_EQ(Start(3000, "2001:db8:1:2::1"), "");
  EXPECT_EQ(form_.Rate(0).host, "2001:db8:1:2::1");
  EXPECT_EQ(Start(3000, "2001:db8:1:2::2", "pc2"), "");
  EXPECT_EQ(Start(3000, "2001:db8:1:2:ffff::3", "pc3"),
            "Zu viele Empfänger auf dem Rechner 2001:db8:1:2:ffff::3 (höchstens 2)");
  EXPECT_EQ(Start(3000, "2001:db8:1:3::1", "other"), "");  // the next /64 is another host
  EXPECT_EQ(Start(3000, "::1", "local"), "");
  EXPECT_EQ(list_.Count(), 4);

  struct Case {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"10.0.0.1", "10.0.0.1", true},       {"10.0.0.1", "10.0.0.2", false},
      {"fe80::1", "fe80::2", true},         {"2001:db8::1", "2001:db9::1", false},
      {"::1", "127.0.0.1", false},          {"pc.example", "pc.example", true},
      {"pc.example", "pc2.example", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameReceiverHost(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST_F(HostileRequestsTest, DefaultLimitsComeFromTheRegistry) {
  EXPECT_EQ(ReadReceiverLimits(kSenderKey).per_host, 16);
  EXPECT_EQ(ReadReceiverLimits(kSenderKey).total, 256);
  reg::Registry registry;
  registry.SetValue(reg::Hive::kCurrentUser, kProxyKey, kMaxReceiversPerHost,
                    reg::Value::Dword(40));
  registry.SetValue(reg::Hive::kCurrentUser, kProxyKey, kMaxReceivers, reg::Value::Dword(0));
  const ReceiverLimits proxy = ReadReceiverLimits(kProxyKey);
  EXPECT_EQ(proxy.per_host, 40);
  EXPECT_EQ(proxy.total, 256);                             // 0 keeps the default
  EXPECT_EQ(ReadReceiverLimits(kSenderKey).per_host, 16);  // each program has its own key
  registry.DeleteValue(reg::Hive::kCurrentUser, kProxyKey, kMaxReceiversPerHost);
  // The command port's share: unset is 0, the Command control's own default.
  EXPECT_EQ(ReadCommandConnectionsPerHost(kProxyKey), 0);
  registry.SetValue(reg::Hive::kCurrentUser, kProxyKey, kMaxCommandConnectionsPerHost,
                    reg::Value::Dword(8));
  EXPECT_EQ(ReadCommandConnectionsPerHost(kProxyKey), 8);
  EXPECT_EQ(ReadCommandConnectionsPerHost(kSenderKey), 0);
}

// A frame's chunks go to each connection in one piece; a connection without room for all of
// it gets none of it, and that steers the quality down as a full buffer would.
TEST_F(HostileRequestsTest, FramesGoIntoABufferWholeOrNotAtAll) {
  // Fast enough that every frame leaves within the delay budget: room alone decides here.
  list_.Start("roomy", 3000, 0, 100'000'000);
  list_.Start("tight", 3001, 0, 100'000'000);
  fakes::FakeConstantRate& roomy = form_.Rate(0);
  fakes::FakeConstantRate& tight = form_.Rate(1);
  tight.capacity = 100;
  auto frame = [&](char fill, int chunks, int chunk_size) {
    const std::string chunk(size_t(chunk_size), fill);
    list_.BeginFrame();
    for (int i = 0; i < chunks; ++i)
      list_.Send(reinterpret_cast<std::intptr_t>(chunk.data()), chunk_size);
    list_.EndFrame();
  };
  frame('a', 3, 20);  // 60 bytes: both take it
  frame('b', 3, 20);  // 60 more: the tight one has room for 40 only
  EXPECT_EQ(roomy.sent, std::string(60, 'a') + std::string(60, 'b'));
  EXPECT_EQ(tight.sent, std::string(60, 'a'));  // not the head of 'b'
  EXPECT_TRUE(list_.records()[1]->FrameSkipped);
  EXPECT_FALSE(list_.records()[0]->FrameSkipped);
  EXPECT_EQ(list_.SetQuality(5000), 4500);  // skipped: counts as full
  frame('c', 2, 20);                        // 40 bytes fit again
  EXPECT_EQ(tight.sent, std::string(60, 'a') + std::string(40, 'c'));
  EXPECT_FALSE(list_.records()[1]->FrameSkipped);
  EXPECT_EQ(list_.SetQuality(5000), 5500);
  // A frame whose framing failed half-way reaches nobody.
  list_.BeginFrame();
  list_.Send(reinterpret_cast<std::intptr_t>("xx"), 2);
  list_.DropFrame();
  EXPECT_EQ(tight.sent.find('x'), std::string::npos);
  // Outside a frame chunks pass straight through.
  list_.Send(reinterpret_cast<std::intptr_t>("zz"), 2);
  EXPECT_EQ(roomy.sent.substr(roomy.sent.size() - 2), "zz");
}

// A command control that records on which thread it sends and can be held up.
class SlowCommand : public fakes::FakeCommand {
 public:
  std::string SendCommand(const std::string&, int16_t, const std::string& txt) override {
    while (hold->load()) std::this_thread::sleep_for(1ms);
    if (txt == "FAIL") throw com::ControlError(1601, "Unable to Connect");
    std::lock_guard lock(*mutex);
    shared_sent->push_back(txt);
    threads->push_back(std::this_thread::get_id());
    return "answer to " + txt;
  }
  std::shared_ptr<std::atomic<bool>> hold;
  std::shared_ptr<std::mutex> mutex;
  // Shared by every control the worker makes, and guarded by `mutex`: the fake's own record
  // is for one thread.
  std::shared_ptr<std::vector<std::string>> shared_sent;
  std::shared_ptr<std::vector<std::thread::id>> threads;
};

struct WorkerFixture {
  std::shared_ptr<std::atomic<bool>> hold = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::string>> sent = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::vector<std::thread::id>> threads =
      std::make_shared<std::vector<std::thread::id>>();
  CommandWorker::MakeCommand Make() {
    return [this] {
      auto c = fakes::Make<SlowCommand>();
      c->hold = hold;
      c->mutex = mutex;
      c->shared_sent = sent;
      c->threads = threads;
      return com::Ptr<video::_DCommand>(c.get());
    };
  }
  std::vector<std::string> Sent() {
    std::lock_guard lock(*mutex);
    return *sent;
  }
};

TEST(CommandWorkerTest, AStalledServerNeverHoldsUpTheCaller) {
  WorkerFixture f;
  {
    CommandWorker worker(f.Make());
    f.hold->store(true);  // the server takes the first command and sits on it
    const auto begin = std::chrono::steady_clock::now();
    worker.Post("h", 1, "START 1", false);
    for (int i = 0; i < 20; ++i) worker.Post("h", 1, "NOTIFY " + std::to_string(i), true);
    worker.Post("h", 1, "STOP 1", false);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 100ms);  // nobody waited
    // One acknowledgement may wait behind the held command; the rest are dropped and counted.
    EXPECT_GE(worker.dropped(), 19u);
    f.hold->store(false);
    int pumped = 0;
    const CommandWorker::Reply reply = worker.Ask("h", 1, "CODEC", [&] { ++pumped; });
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(*reply, "answer to CODEC");
    const CommandWorker::Reply failed = worker.Ask("h", 1, "FAIL", {});
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Unable to Connect");
  }
  const std::vector<std::string> sent = f.Sent();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent.front(), "START 1");
  EXPECT_EQ(sent[sent.size() - 2], "STOP 1");  // in order, and never dropped
  EXPECT_EQ(sent.back(), "CODEC");
  for (std::thread::id id : *f.threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(CommandWorkerTest, WhatMustGoOutGoesOutBeforeTheWorkerEnds) {
  WorkerFixture f;
  std::thread release;
  {
    CommandWorker worker(f.Make());
    f.hold->store(true);
    worker.Post("h", 1, "NOTIFY 1", true);
    worker.Post("h", 1, "STOP 2201", false);
    worker.Post("h", 1, "NOTIFY 2", true);  // dropped: the STOP still waits
    release = std::thread([&] {
      std::this_thread::sleep_for(50ms);
      f.hold->store(false);
    });
  }  // waits for the STOP
  release.join();
  const std::vector<std::string> sent = f.Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "STOP 2201");
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "NOTIFY 2"), 0);
}

}  // namespace
