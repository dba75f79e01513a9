// One ConstantRate control: defaults, its dispatch interface, persistence, the start and stop
// logic with its errors, loop-back, and the message box.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cerrno>

#include "com/control_error.h"
#include "com/property_bag.h"
#include "net/system_message_box.h"
#include "net_test_util.h"
#include "rate_fixture.h"

namespace video {
namespace {

using rate_test::FreePort;
using rate_test::Pattern;
using rate_test::PumpUntil;
using rate_test::RateControl;
using rate_test::RateEvent;

// Runs `call` and returns the ControlError it raised (number 0 and "" if none).
template <class F>
std::pair<int, std::string> ErrorOf(F&& call) {
  try {
    // Only com::ComError is turned into a result; another exception type leaves this function and
    // fails the calling test.
    call();
  } catch (const com::ComError& e) {
    return {e.number(), e.what()};
  }
  return {0, ""};
}

std::string WithCode(const char* text, int code) {
  // The code is the decimal errno value, so the expected texts follow the system's own constants
  // instead of fixed numbers.
  return std::string(text) + " (error=" + std::to_string(code) + ")";
}

TEST(ConstantRateCtrl, Defaults) {
  RateControl c;
  EXPECT_EQ(c->BufferSize(), 500000);
  EXPECT_EQ(c->DataRate(), 300000);
  EXPECT_EQ(c->BlockSize(), 8192);
  EXPECT_EQ(c->Host(), "localhost");
  EXPECT_EQ(c->Port(), 2000);
  EXPECT_EQ(c->Type(), 0);
  EXPECT_FALSE(c->Sending());
  EXPECT_FALSE(c->Receiving());
  EXPECT_EQ(c->BufferFilled(), 0);
  EXPECT_EQ(c->PeerName(), "");
  EXPECT_EQ(c->data1(), 0);
  EXPECT_EQ(c->data2(), 0);
  // The period is the time one block takes at the data rate, in whole milliseconds rounded down:
  // 8192 * 8 * 1000 / 300000 = 218.45, so 218.
  EXPECT_EQ(c.impl().period(), 218u);
}

TEST(ConstantRateCtrl, DispatchNumbersInInterfaceOrder) {
  RateControl c;
  auto dispatch = c.unknown().As<com::IDispatch>();
  const char* names[] = {"BufferSize", "DataRate",   "BlockSize",  "Sending",      "Host",
                         "Port",       "Receiving",  "Type",       "BufferFilled", "PeerName",
                         "Send",       "Taken",      "data1",      "data2",        "size1",
                         "size2",      "MessageBox", "ClearBuffer"};
  // The position in the list is the contract: callers that bind by number break when a member is
  // inserted or moved, so a new one may only follow the last.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(dispatch->GetIDsOfNames(names[i]), i + 1) << names[i];
  // -552 is the standard dispatch number of AboutBox. This lookup and the next also show that
  // upper and lower case do not matter.
  EXPECT_EQ(dispatch->GetIDsOfNames("aboutbox"), -552);
  EXPECT_EQ(dispatch->GetIDsOfNames("BUFFERSIZE"), 1);

  com::Variant result;
  com::ErrorInfo error;
  com::Variant value(int16_t{5});
  // BufferFilled can only be read. The mask drops the severity and facility bits of the HRESULT
  // and leaves the control error number, 383.
  EXPECT_EQ(
      dispatch->Invoke(9, com::InvokeKind::kPropertyPut, std::span(&value, 1), nullptr, &error) &
          0xFFFF,
      383);
  com::Variant rate(int32_t{400000});
  EXPECT_EQ(
      dispatch->Invoke(2, com::InvokeKind::kPropertyPut, std::span(&rate, 1), nullptr, &error),
      com::kOk);
  // A put through dispatch reaches the engine just as the direct setter does: 8192 * 8 * 1000 /
  // 400000 = 163.84, cut to 163.
  EXPECT_EQ(c.impl().period(), 163u);
  EXPECT_EQ(dispatch->Invoke(2, com::InvokeKind::kPropertyGet, {}, &result, &error), com::kOk);
  EXPECT_EQ(result.ToI4(), 400000);
}

TEST(ConstantRateCtrl, Persistence) {
  RateControl c;
  auto control = c.unknown().As<com::IControl>();
  EXPECT_FALSE(control->IsModified());
  c->SetDataRate(1000000);
  EXPECT_TRUE(control->IsModified());
  c->SetHost("example");
  com::PropertyBag bag;
  control->Save(bag);
  EXPECT_EQ(bag.Read("DataRate")->ToI4(), 1000000);
  EXPECT_EQ(bag.Read("Host")->ToStr(), "example");
  EXPECT_EQ(bag.Read("BufferSize")->ToI4(), 500000);
  EXPECT_EQ(bag.Read("BlockSize")->ToI4(), 8192);
  EXPECT_EQ(bag.Read("Port")->ToI2(), 2000);
  EXPECT_EQ(bag.Read("Type")->ToI2(), 0);
  EXPECT_FALSE(bag.Read("Sending")->ToBool());
  // Sending is written to the bag but Receiving is not, so a saved control carries no trace of
  // having been a receiver.
  EXPECT_FALSE(bag.Read("Receiving").has_value());

  // Loading only stores: a saved Sending TRUE starts nothing, the engine keeps its values.
  com::PropertyBag saved;
  saved.Write("Sending", true);
  saved.Write("DataRate", int32_t{10000000});
  saved.Write("Port", static_cast<int16_t>(FreePort()));
  RateControl d;
  d.unknown().As<com::IControl>()->Load(saved);
  EXPECT_TRUE(d->Sending());
  EXPECT_EQ(d->DataRate(), 10000000);
  EXPECT_EQ(d->BlockSize(), 8192);  // default for what the bag lacks
  // The loaded rate of 10000000 would give 65536000 / 10000000 = 6 ms. The period of 218 shows
  // that Load filled the property without passing the value on.
  EXPECT_EQ(d.impl().period(), 218u);
  EXPECT_FALSE(d.impl().timer_running());
  EXPECT_EQ(d.impl().ring_buffer().capacity(), 0u);
}

// Whichever direction runs first wins. The refused setter must leave both properties and the
// running transfer as they were, so each half checks the two flags after the error.
TEST(ConstantRateCtrl, SendingAndReceivingExcludeEachOther) {
  int port = FreePort();
  CIpSocket peer(CIpSocket::kDatagram);
  ASSERT_TRUE(peer.Bind(port));
  {
    RateControl c;
    c->SetPort(static_cast<int16_t>(port));
    c->SetSending(true);
    EXPECT_EQ(ErrorOf([&] { c->SetReceiving(true); }),
              std::make_pair(1405, std::string("Sending and Receiving not possible")));
    EXPECT_FALSE(c->Receiving());
    EXPECT_TRUE(c->Sending());
    EXPECT_TRUE(c.impl().timer_running());  // sending goes on
  }
  {
    RateControl c;
    // Here the port must be unbound, because the control binds it itself; the first half needs a
    // peer that holds the port instead.
    c->SetPort(static_cast<int16_t>(FreePort()));
    c->SetReceiving(true);
    EXPECT_EQ(ErrorOf([&] { c->SetSending(true); }).first, 1405);
    EXPECT_FALSE(c->Sending());
    EXPECT_TRUE(c->Receiving());
  }
}

TEST(ConstantRateCtrl, BindFailureCarriesAddressInUse) {
  for (int16_t type : {int16_t{0}, int16_t{1}}) {
    int port = FreePort();
    // Datagram and stream ports are separate number spaces, so the holder needs the transport that
    // the control will use. A holder of the other kind would not make the bind fail.
    CIpSocket holder(type == 0 ? CIpSocket::kDatagram : CIpSocket::kStream);
    ASSERT_TRUE(holder.Bind(port));
    RateControl c;
    c->SetType(type);
    c->SetPort(static_cast<int16_t>(port));
    auto error = ErrorOf([&] { c->SetReceiving(true); });
    EXPECT_EQ(error, std::make_pair(1402, WithCode("Unable to Bind", EADDRINUSE))) << type;
    EXPECT_FALSE(c->Receiving());
    // The control is idle: a free port works at once.
    c->SetPort(static_cast<int16_t>(FreePort()));
    c->SetReceiving(true);
    EXPECT_TRUE(c->Receiving());
  }
}

// Each row fails at a different step: the name lookup, which leaves no errno and so reports 0,
// then a connect refused with EACCES, then a closed port. The last row needs a stream, since
// connecting a datagram socket only sets its peer and succeeds with nobody listening.
TEST(ConstantRateCtrl, ConnectFailures) {
  struct Case {
    const char* host;
    int16_t type;
    int code;
  };
  int closed_port = FreePort();
  for (Case k : {Case{"no-such-host.invalid", 0, 0}, Case{"", 0, EACCES},
                 Case{"127.0.0.1", 1, ECONNREFUSED}}) {
    RateControl c;
    c->SetHost(k.host);
    c->SetType(k.type);
    c->SetPort(static_cast<int16_t>(closed_port));
    EXPECT_EQ(ErrorOf([&] { c->SetSending(true); }),
              std::make_pair(1401, WithCode("Unable to Connect", k.code)))
        << k.host;
    // After a failed start the control must be fully idle, with the flag, the timer and the socket
    // all back, or a later start would be taken for a second one.
    EXPECT_FALSE(c->Sending());
    EXPECT_FALSE(c.impl().timer_running());
    EXPECT_TRUE(c.impl().connection().IsInvalid());
  }
}

bool Readable(const CIpSocket& s, int timeout_ms) {
  pollfd fd{s.handle(), POLLIN, 0};
  // A positive result means that a read would not block, which includes end of stream and socket
  // errors as well as data. Timeout and a failed poll both count as not readable.
  return poll(&fd, 1, timeout_ms) > 0;
}

TEST(ConstantRateCtrl, TimerRefusalLeavesTheConnectionOpen) {
  int port = FreePort();
  CIpSocket listener(CIpSocket::kStream);
  ASSERT_TRUE(listener.Bind(port));
  RateControl c;
  c->SetType(TCP);
  c->SetPort(static_cast<int16_t>(port));
  c->SetDataRate(1);  // a block takes 18 hours: no timer has such a period
  EXPECT_EQ(ErrorOf([&] { c->SetSending(true); }),
            std::make_pair(1403, std::string("Unable to Start Sending")));
  ASSERT_TRUE(c->Sending());  // connected: the accepts below cannot wait for ever
  EXPECT_FALSE(c.impl().timer_running());
  CIpSocket first = listener.Accept();
  ASSERT_FALSE(first.IsInvalid());
  c->SetSending(false);               // only the property changes
  EXPECT_FALSE(Readable(first, 20));  // no end of stream: still connected
  EXPECT_FALSE(c.impl().connection().IsInvalid());

  // A new start connects afresh and closes the old connection.
  c->SetDataRate(100000);
  c->SetSending(true);
  EXPECT_TRUE(c.impl().timer_running());
  CIpSocket second = listener.Accept();
  EXPECT_FALSE(second.IsInvalid());
  ASSERT_TRUE(Readable(first, 1000));
  char byte;
  EXPECT_EQ(first.Read(&byte, 1), 0);
}

TEST(ConstantRateCtrl, SecondStartAndIdleStopDoNothing) {
  int port = FreePort();
  CIpSocket peer(CIpSocket::kDatagram);
  ASSERT_TRUE(peer.Bind(port));
  RateControl c;
  c->SetSending(false);  // idle: nothing
  EXPECT_FALSE(c.impl().timer_running());
  c->SetPort(static_cast<int16_t>(port));
  c->SetSending(true);
  // The handle is kept to show that the second SetSending(true) leaves the existing socket in
  // place and does not connect again.
  int handle = c.impl().connection().handle();
  c->SetSending(true);
  EXPECT_EQ(c.impl().connection().handle(), handle);
  EXPECT_TRUE(c.impl().timer_running());
  c->SetSending(false);
  EXPECT_FALSE(c.impl().timer_running());
  EXPECT_TRUE(c.impl().connection().IsInvalid());
}

TEST(ConstantRateCtrl, NegativePortReceivesOn65535AndType5IsStream) {
  RateControl c;
  // Port is a signed 16-bit property, and receiving takes its bits as unsigned: -1 is 0xFFFF,
  // hence 65535. For sending, a negative port means loop-back instead.
  c->SetPort(-1);
  c->SetReceiving(true);
  CIpSocket probe(CIpSocket::kDatagram);
  // The probe cannot bind while the control holds the port. The same probe succeeds after the
  // stop, so stopping must release the socket before the setter returns.
  EXPECT_FALSE(probe.Bind(65535));
  EXPECT_EQ(probe.LastError(), EADDRINUSE);
  c->SetReceiving(false);
  EXPECT_TRUE(probe.Bind(65535));
  probe.Close();

  int port = FreePort();
  RateControl s;
  s->SetType(5);
  s->SetPort(static_cast<int16_t>(port));
  s->SetReceiving(true);
  CIpSocket client(CIpSocket::kStream);
  // Only a listening stream socket accepts this connect, so its success shows which transport type
  // 5 selected.
  EXPECT_TRUE(client.Connect("127.0.0.1", port));  // a listener, so stream
  CIpSocket datagram(CIpSocket::kDatagram);
  EXPECT_TRUE(datagram.Bind(port));  // the datagram port stays free
}

TEST(ConstantRateCtrl, RestartThroughPortHostAndType) {
  int first = FreePort(), second = FreePort();
  CIpSocket a(CIpSocket::kDatagram), b(CIpSocket::kDatagram);
  ASSERT_TRUE(a.Bind(first));
  ASSERT_TRUE(b.Bind(second));
  RateControl c;
  c->SetBlockSize(100);
  c->SetDataRate(100000);  // 8 ms
  c->SetPort(static_cast<int16_t>(first));
  c->SetSending(true);
  // Changing the port while sending stops and starts again inside the setter, so the next block
  // must already go to the new peer.
  c->SetPort(static_cast<int16_t>(second));
  EXPECT_TRUE(c.impl().timer_running());
  // 100 bytes are exactly one block, due at the next 8 ms tick. The wait of 2000 ms below is only
  // a generous limit.
  ASSERT_TRUE(c.Send(Pattern(100)));
  ASSERT_TRUE(Readable(b, 2000));
  EXPECT_FALSE(Readable(a, 0));

  c->SetHost("127.0.0.1");  // restarted, still sending
  EXPECT_TRUE(c.impl().timer_running());
  // The restart has already ended the old run when the lookup fails, so the control finishes idle
  // and does not fall back to the previous host.
  EXPECT_EQ(ErrorOf([&] { c->SetHost("no-such-host.invalid"); }).first, 1401);
  EXPECT_FALSE(c->Sending());
  EXPECT_FALSE(c.impl().timer_running());

  CIpSocket listener(CIpSocket::kStream);
  // The datagram socket b still holds the same number. That does not clash, and it lets one port
  // serve both the datagram start and the stream restart.
  ASSERT_TRUE(listener.Bind(second));
  c->SetHost("localhost");
  c->SetSending(true);  // datagrams
  c->SetType(TCP);      // restarted as a stream connection
  EXPECT_FALSE(listener.Accept().IsInvalid());
  EXPECT_TRUE(c.impl().timer_running());
  c->SetSending(false);

  // Receiving follows Port: the old port is free again, a taken one ends idle with 1402.
  RateControl r;
  int third = FreePort(), fourth = FreePort();
  r->SetPort(static_cast<int16_t>(third));
  r->SetReceiving(true);
  r->SetPort(static_cast<int16_t>(fourth));
  EXPECT_TRUE(r->Receiving());
  CIpSocket probe(CIpSocket::kDatagram);
  EXPECT_TRUE(probe.Bind(third));
  // The probe now holds the third port, so the restart cannot bind there. The fourth was given up
  // before the attempt and is not taken back, as the last check shows.
  EXPECT_EQ(ErrorOf([&] { r->SetPort(static_cast<int16_t>(third)); }).first, 1402);
  EXPECT_FALSE(r->Receiving());
  CIpSocket fourth_probe(CIpSocket::kDatagram);
  EXPECT_TRUE(fourth_probe.Bind(fourth));  // idle: nothing bound
}

TEST(ConstantRateCtrl, LoopBack) {
  std::vector<uint8_t> bytes = Pattern(1000);
  {
    RateControl c;  // not receiving: Send only queues
    // A negative port sends to the control itself: Sending becomes true, yet no socket is opened
    // and no timer runs.
    c->SetPort(-5);
    c->SetSending(true);
    EXPECT_TRUE(c->Sending());
    EXPECT_FALSE(c.impl().timer_running());
    EXPECT_TRUE(c.impl().connection().IsInvalid());
    ASSERT_TRUE(c.Send(bytes));
    EXPECT_TRUE(c.sink.events.empty());
    EXPECT_EQ(c.Buffered(), 1000);
  }
  {
    RateControl c;  // receiving: Send raises Receive at once with the copy's address
    c->SetPort(-1);
    c->SetReceiving(true);
    // With no handler set, nothing takes the bytes out during the event, so data1 read afterwards
    // can still be compared with the address that the event carried.
    c.sink.on_receive = nullptr;
    ASSERT_TRUE(c.Send(bytes));
    ASSERT_EQ(c.sink.events.size(), 1u);
    const RateEvent& e = c.sink.events[0];
    EXPECT_EQ(e.kind, RateEvent::kReceive);
    EXPECT_EQ(e.data, c->data1());
    EXPECT_EQ(e.size, 1000);
    // The event is raised directly inside Send, on the caller's thread, which is why no event
    // pumping is needed before the checks.
    EXPECT_EQ(e.thread, std::this_thread::get_id());
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<void*>(e.data), bytes.data(), bytes.size()));
    EXPECT_TRUE(c.Send({}));  // nothing to report
    EXPECT_EQ(c.sink.events.size(), 1u);
  }
}

// Shared blocks count against BufferSize like copied bytes; copied bytes queued behind shared
// ones join their queue, so the order stays; ClearBuffer and a new BufferSize drop both.
TEST(ConstantRateCtrl, SharedBlocksShareTheBufferSizeWithCopiedBytes) {
  RateControl c;
  c->SetBufferSize(1000);
  auto block = [](size_t n) { return std::make_shared<const std::vector<uint8_t>>(Pattern(n)); };
  ASSERT_TRUE(c.Send(Pattern(100)));
  EXPECT_TRUE(c->SendShared(block(500)));
  EXPECT_EQ(c->Queued(), 600);
  EXPECT_EQ(c->BufferFilled(), 60);
  EXPECT_FALSE(c->SendShared(block(401))) << "no room beside what waits";
  EXPECT_TRUE(c.Send(Pattern(300)));  // behind the shared block
  EXPECT_EQ(c.Buffered(), 100) << "the ring keeps only what came before the shared block";
  EXPECT_EQ(c->Queued(), 900);
  EXPECT_FALSE(c.Send(Pattern(101)));
  EXPECT_FALSE(c->SendShared(nullptr));
  c->ClearBuffer();
  EXPECT_EQ(c->Queued(), 0);
  EXPECT_EQ(c->BufferFilled(), 0);
  EXPECT_TRUE(c->SendShared(block(1000)));
  c->SetBufferSize(2000);
  EXPECT_EQ(c->Queued(), 0);
  // Shared blocks still wait when the control turns loop-back: copied bytes queue behind them.
  ASSERT_TRUE(c->SendShared(block(100)));
  c->SetPort(-1);
  EXPECT_TRUE(c.Send(Pattern(10)));
  EXPECT_EQ(c->Queued(), 110);
}

TEST(ConstantRateCtrl, ResetStopsEverything) {
  int port = FreePort();
  CIpSocket peer(CIpSocket::kDatagram);
  ASSERT_TRUE(peer.Bind(port));
  RateControl c;
  c->SetPort(static_cast<int16_t>(port));
  c->SetDataRate(1000000);
  c->SetSending(true);
  // InitNew on a running control has to stop the timer as well as restore the properties;
  // otherwise ticks would go on with Sending reading false.
  c.unknown().As<com::IControl>()->InitNew();
  EXPECT_FALSE(c->Sending());
  EXPECT_FALSE(c.impl().timer_running());
  EXPECT_EQ(c->DataRate(), 300000);
  EXPECT_EQ(c->Port(), 2000);
}

// The style packs three choices into hex digits: the lowest picks the buttons, the next the icon,
// the third the default button counted from 0. So 0x233 is Yes/No/Cancel, a warning icon and index
// 2, "Abbrechen".
TEST(ConstantRateCtrl, MessageBoxStyles) {
  struct Case {
    uint32_t style;
    std::vector<std::string> buttons;
    QMessageBox::Icon icon;
    int default_button;
  };
  for (const Case& k : std::vector<Case>{
           {0x00, {"OK"}, QMessageBox::NoIcon, 0},
           {0x21, {"OK", "Abbrechen"}, QMessageBox::Question, 0},
           {0x112, {"Abbrechen", "Wiederholen", "Ignorieren"}, QMessageBox::Critical, 1},
           {0x233, {"Ja", "Nein", "Abbrechen"}, QMessageBox::Warning, 2},
           {0x44, {"Ja", "Nein"}, QMessageBox::Information, 0},
           {0x05, {"Wiederholen", "Abbrechen"}, QMessageBox::NoIcon, 0}}) {
    QMessageBox box;
    ConfigureSystemMessageBox(box, "Text", k.style, "Titel");
    EXPECT_EQ(box.text().toStdString(), "Text");
    EXPECT_EQ(box.windowTitle().toStdString(), "Titel");
    EXPECT_EQ(box.icon(), k.icon) << k.style;
    std::vector<std::string> texts;
    QList<QAbstractButton*> buttons = box.buttons();
    for (QAbstractButton* b : buttons) texts.push_back(b->text().toStdString());
    // Qt arranges buttons by platform convention, so both lists are compared sorted. The table row
    // itself stays unsorted, because default_button is an index into its original order.
    std::sort(texts.begin(), texts.end());
    std::vector<std::string> wanted = k.buttons;
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(texts, wanted) << k.style;
    ASSERT_NE(box.defaultButton(), nullptr);
    EXPECT_EQ(box.defaultButton()->text().toStdString(), k.buttons[k.default_button]) << k.style;
  }
}

TEST(ConstantRateCtrl, MessageBoxWaitsUntilClosed) {
  RateControl c;
  std::string seen_text, seen_title;
  // The timer must be armed before MessageBox is called, since that call returns only after the
  // box is closed. The handler runs in the box's own event loop and reads the texts before its
  // click ends it.
  QTimer::singleShot(50, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        seen_text = box->text().toStdString();
        seen_title = box->windowTitle().toStdString();
        box->buttons().front()->click();
      }
    }
  });
  c->MessageBox("Verbindung trennen?", 0x24, "Frage");  // MB_YESNO | MB_ICONQUESTION
  EXPECT_EQ(seen_text, "Verbindung trennen?");
  EXPECT_EQ(seen_title, "Frage");
}

}  // namespace
}  // namespace video
