// CIpSocket, CWorkerThread and CNotifyWnd on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/ip_socket.h"
#include "net/notify_wnd.h"
#include "net/worker_thread.h"
#include "net_test_util.h"

namespace video {
namespace {

using rate_test::FreePort;
using rate_test::PumpUntil;

TEST(IpSocket, DatagramsTravelOverLoopback) {
  int port = FreePort();
  CIpSocket receiver(CIpSocket::kDatagram), sender(CIpSocket::kDatagram);
  ASSERT_TRUE(receiver.Bind(port));
  EXPECT_EQ(receiver.LocalPort(), port);
  ASSERT_TRUE(sender.Connect("127.0.0.1", port));
  EXPECT_EQ(sender.Write("hello", 5), 5);
  char buffer[16] = {};
  IpAddress source;
  EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer, &source), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(source, IpAddress::FromIPv4(INADDR_LOOPBACK));  // mapped by the dual-stack socket
  EXPECT_EQ(source.ToString(), "127.0.0.1");
}

TEST(IpSocket, TooLongDatagramShowsItsRealLength) {
  int port = FreePort();
  CIpSocket receiver(CIpSocket::kDatagram), sender(CIpSocket::kDatagram);
  ASSERT_TRUE(receiver.Bind(port));
  ASSERT_TRUE(sender.Connect("localhost", port));
  ASSERT_EQ(sender.Write("0123456789", 10), 10);
  char buffer[4];
  // With MSG_TRUNC the system returns the datagram's full length, 10, although only 4 bytes fit in
  // the buffer; without the flag the result would be 4.
  EXPECT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer, nullptr, MSG_TRUNC), 10);
}

TEST(IpSocket, StreamConnectionAcceptedAndPeerKnown) {
  int port = FreePort();
  CIpSocket listener(CIpSocket::kStream), client(CIpSocket::kStream);
  ASSERT_TRUE(listener.Bind(port));
  ASSERT_TRUE(client.Connect("localhost", port));
  CIpSocket accepted = listener.Accept();
  ASSERT_FALSE(accepted.IsInvalid());
  EXPECT_EQ(accepted.PeerAddress(), IpAddress::FromIPv4(INADDR_LOOPBACK));
  EXPECT_EQ(accepted.PeerHostName(), "localhost");
  EXPECT_EQ(client.Write("abc", 3), 3);
  char buffer[8];
  EXPECT_EQ(accepted.Read(buffer, sizeof buffer), 3);
  client.Close();
  EXPECT_EQ(accepted.Read(buffer, sizeof buffer), 0);
}

// The socket as a sending engine's sink: a write never waits (a full socket takes 0 bytes),
// one the system refuses fails, and only a stream peer shows what it has acknowledged.
TEST(IpSocket, PutNeverWaitsAndOnlyAStreamShowsItsAcknowledgements) {
  const int port = FreePort();
  CIpSocket receiver(CIpSocket::kDatagram), sender(CIpSocket::kDatagram);
  ASSERT_TRUE(receiver.Bind(port));
  ASSERT_TRUE(sender.Connect("127.0.0.1", port));
  const std::vector<uint8_t> big(70000, 7);  // more than a datagram carries
  EXPECT_EQ(sender.Put(big.data(), 100), 100);
  EXPECT_EQ(sender.Put(big.data(), uint32_t(big.size())), -1);
  EXPECT_EQ(sender.AwaitingAcknowledgement(), -1);

  CIpSocket listener(CIpSocket::kStream), client(CIpSocket::kStream);
  ASSERT_TRUE(listener.Bind(FreePort()));
  ASSERT_TRUE(client.Connect("127.0.0.1", listener.LocalPort()));
  CIpSocket accepted = listener.Accept();  // and never read
  ASSERT_FALSE(accepted.IsInvalid());
  int taken = 0, put = 0;
  for (int i = 0; i < 10000 && (put = client.Put(big.data(), uint32_t(big.size()))) > 0; ++i)
    taken += put;
  EXPECT_EQ(put, 0) << "the socket never filled";
  EXPECT_GT(client.AwaitingAcknowledgement(), 0);
  EXPECT_LE(client.AwaitingAcknowledgement(), taken);
}

TEST(IpSocket, FailuresKeepTheirCodes) {
  int port = FreePort();
  CIpSocket holder(CIpSocket::kDatagram), second(CIpSocket::kDatagram);
  ASSERT_TRUE(holder.Bind(port));
  EXPECT_FALSE(second.Bind(port));
  EXPECT_EQ(second.LastError(), EADDRINUSE);

  CIpSocket nobody(CIpSocket::kStream);
  EXPECT_FALSE(nobody.Connect("127.0.0.1", FreePort()));
  EXPECT_EQ(nobody.LastError(), ECONNREFUSED);

  CIpSocket unknown(CIpSocket::kDatagram);
  EXPECT_FALSE(unknown.Connect("no-such-host.invalid", 2000));
  // A failed name lookup is not a system call error, so no errno value is stored and the code
  // stays 0. Callers must look at the returned bool, not only at LastError.
  EXPECT_EQ(unknown.LastError(), 0);

  // An empty host is the broadcast address, refused without SO_BROADCAST.
  CIpSocket broadcast(CIpSocket::kDatagram);
  EXPECT_FALSE(broadcast.Connect("", 2000));
  EXPECT_EQ(broadcast.LastError(), EACCES);
  EXPECT_EQ(broadcast.Close(), 0);
  EXPECT_EQ(broadcast.LastError(), 0);
  EXPECT_TRUE(broadcast.IsInvalid());
}

// With stdin closed the first socket gets descriptor 0; it works like any other.
TEST(IpSocket, DescriptorZeroIsAValidSocket) {
  // The duplicate keeps stdin alive while descriptor 0 is free. It is -1 if stdin was already
  // closed, and then there is nothing to restore.
  int saved_stdin = ::dup(0);
  ::close(0);
  int port = FreePort();
  CIpSocket receiver(CIpSocket::kDatagram);
  bool bound = receiver.Bind(port);
  int handle = receiver.handle();
  bool invalid = receiver.IsInvalid();
  CIpSocket sender(CIpSocket::kDatagram);
  bool connected = sender.Connect("127.0.0.1", port);
  int written = sender.Write("zero", 4);
  char buffer[8];
  // MSG_DONTWAIT makes a lost datagram show as a failed read instead of a hang that would leave
  // stdin closed.
  int read = receiver.ReceiveFrom(buffer, sizeof buffer, nullptr, MSG_DONTWAIT);
  // The receiver must give up descriptor 0 before dup2 puts stdin back there; otherwise its
  // destructor would later close the restored stdin.
  receiver.Close();
  if (saved_stdin >= 0) {
    ::dup2(saved_stdin, 0);
    ::close(saved_stdin);
  }
  EXPECT_EQ(handle, 0);
  EXPECT_FALSE(invalid);
  EXPECT_TRUE(bound);
  EXPECT_TRUE(connected);
  EXPECT_EQ(written, 4);
  EXPECT_EQ(read, 4);
}

TEST(IpSocket, WriteToVanishedPeerFailsWithoutSignal) {
  int port = FreePort();
  CIpSocket listener(CIpSocket::kStream), client(CIpSocket::kStream);
  ASSERT_TRUE(listener.Bind(port));
  ASSERT_TRUE(client.Connect("127.0.0.1", port));
  listener.Accept().Close();
  listener.Close();
  int result = 0;
  // The first writes may succeed, since they only reach the local send queue before the peer's
  // reset arrives. The loop goes on until one fails, and its limit of 100 keeps a missing failure
  // from hanging the test.
  for (int i = 0; i < 100 && result >= 0; ++i) result = client.Write("x", 1);
  EXPECT_EQ(result, -1);
  // Which of the two codes appears depends on whether the write meets the reset itself or a
  // connection already marked as broken.
  EXPECT_TRUE(client.LastError() == EPIPE || client.LastError() == ECONNRESET);
}

// A worker blocked in Accept or ReceiveFrom returns once the owner shuts the socket down.
class BlockedReader : public CWorkerThread {
 public:
  explicit BlockedReader(CIpSocket& socket) : socket_(socket) {}
  // Joining here, not in the base destructor, keeps Run and the members it uses alive until the
  // thread has ended.
  ~BlockedReader() override { Join(); }
  // Starts above 0 so that the later check for a value of at most 0 fails if Run never stored a
  // result.
  std::atomic<int> result{1};

 protected:
  void Run() override {
    if (socket_.type() == CIpSocket::kStream) {
      result = socket_.Accept().IsInvalid() ? -1 : 0;
    } else {
      char buffer[8];
      result = socket_.ReceiveFrom(buffer, sizeof buffer, nullptr);
    }
  }

 private:
  CIpSocket& socket_;
};

TEST(WorkerThread, ShutdownReleasesBlockedCalls) {
  for (int type : {CIpSocket::kStream, CIpSocket::kDatagram}) {
    CIpSocket socket(type);
    ASSERT_TRUE(socket.Bind(FreePort()));
    BlockedReader reader(socket);
    ASSERT_TRUE(reader.Start());
    EXPECT_FALSE(reader.Start());
    // Gives the worker time to enter the blocking call, so that Shutdown has to wake it. The
    // reader is declared after the socket and so is destroyed first, which keeps its reference
    // valid.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    socket.Shutdown();
    EXPECT_TRUE(reader.Join());
    EXPECT_LE(reader.result.load(), 0) << "type " << type;
    EXPECT_FALSE(reader.HasThread());
    // A second Join, with no thread left, still reports success.
    EXPECT_TRUE(reader.Join());
  }
}

// A worker's question and the window's answer.
struct Ask {
  int value;
  std::string text;
};
using AskWnd = CNotifyWnd<Ask, int>;

class Sender : public CWorkerThread {
 public:
  explicit Sender(AskWnd& wnd) : wnd_(wnd) {}
  ~Sender() override { Join(); }
  // -1 until the window answered; 0 when it was closed first.
  std::atomic<int> answer{-1};

 protected:
  void Run() override {
    const std::optional<int> reply = wnd_.SendMessage(Ask{41, "frage"});
    answer = reply.value_or(0);
  }

 private:
  AskWnd& wnd_;
};

TEST(NotifyWnd, SendWaitsForTheHandlerOnTheCreatingThread) {
  std::thread::id handled_on;
  std::string text;
  AskWnd wnd([&](const Ask& ask) {
    handled_on = std::this_thread::get_id();
    text = ask.text;
    return ask.value + 1;
  });
  Sender sender(wnd);
  ASSERT_TRUE(sender.Start());
  ASSERT_TRUE(PumpUntil([&] { return sender.answer.load() != -1; }));
  sender.Join();
  EXPECT_EQ(sender.answer.load(), 42);
  EXPECT_EQ(text, "frage");
  EXPECT_EQ(handled_on, std::this_thread::get_id());
  EXPECT_EQ(wnd.SendMessage(Ask{1, ""}), 2);  // own thread: at once
  wnd.Close();
  EXPECT_EQ(wnd.SendMessage(Ask{1, ""}), std::nullopt);
}

TEST(NotifyWnd, CloseInsideTheHandlerReleasesTheSenderAndKeepsTheMessage) {
  std::unique_ptr<AskWnd> wnd;
  Sender* sender_ptr = nullptr;
  bool released_while_handling = false;
  std::string text_after_release;
  wnd = std::make_unique<AskWnd>([&](const Ask& ask) {
    wnd->Close();  // the control stops receiving from inside its event
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sender_ptr->answer.load() == -1 && std::chrono::steady_clock::now() < end)
      std::this_thread::yield();
    released_while_handling = sender_ptr->answer.load() == 0;
    wnd.reset();
    // The worker has gone on; the message it sent is still the handler's to read.
    text_after_release = ask.text;
    return 1;
  });
  Sender sender(*wnd);
  sender_ptr = &sender;
  ASSERT_TRUE(sender.Start());
  ASSERT_TRUE(PumpUntil([&] { return !wnd; }));
  sender.Join();
  EXPECT_TRUE(released_while_handling);
  EXPECT_EQ(text_after_release, "frage");
}

TEST(NotifyWnd, PostedMessagesArriveInOrderUnlessClosed) {
  std::vector<int> seen;
  CNotifyWnd<int> wnd([&](const int& value) { seen.push_back(value); });
  std::thread poster([&] {
    wnd.PostMessage(6, std::chrono::minutes(1));  // may wait, but not behind later messages
    wnd.PostMessage(7);
    wnd.PostMessage(8, std::chrono::milliseconds(10));
  });
  poster.join();
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen, (std::vector<int>{6, 7, 8}));
  wnd.PostMessage(9);
  wnd.PostMessage(12, std::chrono::milliseconds(1));
  wnd.Close();
  rate_test::PumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_FALSE(wnd.PostMessage(10));
  EXPECT_FALSE(wnd.SendMessage(11));  // void answers: whether the handler ran
}

}  // namespace
}  // namespace video
