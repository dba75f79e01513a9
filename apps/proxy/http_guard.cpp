#include "proxy/http_guard.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include <QTcpSocket>
#include <QTimer>

#include "base/text.h"
#include "proxy/http_request_parser.h"

namespace proxy {

namespace {

// What a connection's sockets may buffer in the process: a request with its body, and a
// relayed answer's piece.
constexpr qint64 kReadBuffer = HttpRequestParser::kMaxHead + HttpRequestParser::kMaxBody;
constexpr qint64 kRelayBuffer = 64 * 1024;
// Looked at in pieces: requests sent ahead are short, and each look copies.
constexpr qint64 kPeek = 4096;
// Answers not yet gone to the system beyond this stop reading, on both sides.
constexpr qint64 kMaxUnsent = 64 * 1024;
// Qt HttpServer's own answer heads are short; more is not an answer this guard relays.
constexpr size_t kMaxAnswerHead = 64 * 1024;

std::string_view View(const QByteArray& bytes) {
  return std::string_view(bytes.constData(), size_t(bytes.size()));
}

// The value of header `name` in an answer head, or nothing.
std::optional<std::string_view> HeaderValue(std::string_view head, std::string_view name) {
  for (size_t start = head.find('\n'); start != std::string_view::npos;) {
    const size_t end = head.find('\n', start + 1);
    const std::string_view line = head.substr(start + 1, end - start - 1);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos &&
        base::EqualsIgnoringAsciiCase(base::Trim(line.substr(0, colon)), name))
      return base::Trim(line.substr(colon + 1));
    start = end;
  }
  return std::nullopt;
}

QByteArray RefusalText(int status) {
  const std::string_view reason = HttpReason(status);
  const QByteArray body = QByteArray(reason.data(), qsizetype(reason.size())) + "\n";
  QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " " + body.chopped(1) +
                    "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\nConnection: close\r\n";
  if (status == 405) text += "Allow: GET, HEAD\r\n";
  return text + "\r\n" + body;
}

}  // namespace

struct HttpGuard::Connection {
  QTcpSocket* outer = nullptr;  // the browser's connection
  QTcpSocket* relay = nullptr;  // this end of the pair; Qt HttpServer holds the other
  QTimer deadline;
  HttpRequestParser parser;
  QByteArray request;       // the request's bytes, to pass on whole
  bool dropped = false;     // closed; the entry goes once the event loop has returned
  bool in_work = false;     // a request passed on, its answer not yet all relayed
  bool closing = false;     // the last answer is out; the connection ends
  bool write_shut = false;  // the last answer has gone to the system, and the end after it
  bool head_only = false;   // a HEAD: the answer's body is dropped
  bool close_after = false;
  bool streaming = false;  // an answer without a length, relayed until either side closes
  QByteArray answer_head;
  bool in_answer_head = true;
  size_t answer_body_left = 0;
};

HttpGuard::HttpGuard(QObject* parent) : QTcpServer(parent) {
  connect(this, &QTcpServer::acceptError, this, [this] { OnAcceptError(); });
}

HttpGuard::~HttpGuard() {
  for (auto& c : connections_) {
    c->outer->disconnect(this);
    if (c->relay) c->relay->disconnect(this);
  }
}

int HttpGuard::DescriptorBudget() const {
  // Read at each use: the limit may be changed while the program runs (prlimit).
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return kMaxDescriptors;
  return int(std::clamp<rlim_t>(r.rlim_cur / 4, 3, kMaxDescriptors));
}

int HttpGuard::Descriptors() const {
  int n = 0;
  for (const auto& c : connections_)
    if (!c->dropped) n += c->relay ? 3 : 1;
  return n;
}

bool HttpGuard::MakeRoom(int more) {
  const int budget = DescriptorBudget();
  while (Descriptors() + more > budget)
    if (!ShedOldestIdle()) return false;
  return true;
}

void HttpGuard::incomingConnection(qintptr descriptor) {
  if (!MakeRoom(1)) {
    ::close(int(descriptor));  // every connection is busy: the newcomer waits for none
    return;
  }
  auto owned = std::make_unique<Connection>();
  Connection& c = *owned;
  c.outer = new QTcpSocket(this);
  if (!c.outer->setSocketDescriptor(descriptor)) {
    delete c.outer;
    ::close(int(descriptor));
    return;
  }
  const QHostAddress peer = c.outer->peerAddress();
  if (std::count_if(connections_.begin(), connections_.end(), [&](const auto& other) {
        return !other->dropped && other->outer->peerAddress().isEqual(peer);
      }) >= kMaxPerAddress) {
    delete c.outer;
    return;
  }
  c.outer->setReadBufferSize(kReadBuffer);
  c.outer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  c.outer->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBuffer);
  connect(c.outer, &QTcpSocket::readyRead, this, [this, &c] { Pump(c); });
  connect(c.outer, &QTcpSocket::bytesWritten, this, [this, &c] {
    if (c.relay) RelayAnswer(c);
    Pump(c);
  });
  connect(c.outer, &QTcpSocket::disconnected, this, [this, &c] { Drop(&c); });
  c.deadline.setSingleShot(true);
  connect(&c.deadline, &QTimer::timeout, this, [this, &c] { OnDeadline(c); });
  c.deadline.start(kHeaderDeadline);
  connections_.push_back(std::move(owned));
  Pump(c);
}

bool HttpGuard::ShedOldestIdle() {
  auto it = std::find_if(connections_.begin(), connections_.end(),
                         [](const auto& c) { return !c->dropped && !c->in_work && !c->streaming; });
  if (it == connections_.end()) return false;
  Drop(it->get());
  return true;
}

void HttpGuard::OnAcceptError() {
  // No descriptor to take the next connection: trying again at once would find none either.
  pauseAccepting();
  ShedOldestIdle();
  QTimer::singleShot(kAcceptPause, this, [this] { resumeAccepting(); });
}

void HttpGuard::Pump(Connection& c) {
  if (c.closing) return Linger(c);
  while (!c.dropped && !c.in_work && !c.closing && c.outer->bytesToWrite() <= kMaxUnsent) {
    const QByteArray bytes = c.outer->peek(std::min(c.outer->bytesAvailable(), kPeek));
    if (bytes.isEmpty()) return;
    const size_t used = c.parser.Feed(View(bytes));
    c.request += c.outer->read(qint64(used));
    switch (c.parser.state()) {
      case HttpRequestParser::State::kFailed:
        return Refuse(c, c.parser.status());
      case HttpRequestParser::State::kDone:
        PassOn(c);
        break;
      default:  // the rest of the request is in what is left, or still to come
        if (used < size_t(bytes.size())) return Refuse(c, 400);  // a parser that stalls
    }
  }
}

void HttpGuard::PassOn(Connection& c) {
  const HttpRequestParser::Request& r = c.parser.request();
  c.head_only = r.method == "HEAD";
  c.close_after = r.close;
  if (c.head_only) {
    // Asked as a GET, so that the answer has its body for certain and it can be dropped here.
    const qsizetype at = c.request.indexOf("HEAD");
    c.request.replace(at, 4, "GET");
  }
  c.parser.Reset();
  c.in_work = true;  // not idle: not to be shed for its own pair
  if (!c.relay && !OpenPair(c)) {
    c.in_work = false;
    return Refuse(c, 503);
  }
  c.deadline.stop();
  c.in_answer_head = true;
  c.answer_head.clear();
  c.relay->write(c.request);
  c.request.clear();
}

bool HttpGuard::OpenPair(Connection& c) {
  if (!MakeRoom(2)) return false;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  auto* inner = new QTcpSocket(this);
  c.relay = new QTcpSocket(this);
  const bool inner_taken = inner->setSocketDescriptor(fds[0]);
  if (!inner_taken || !c.relay->setSocketDescriptor(fds[1])) {
    delete inner;  // closes its descriptor when it took it
    delete c.relay;
    c.relay = nullptr;
    if (!inner_taken) ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  c.relay->setReadBufferSize(kRelayBuffer);
  connect(c.relay, &QTcpSocket::readyRead, this, [this, &c] { RelayAnswer(c); });
  // The server ended its side: what it sent goes out first.
  connect(c.relay, &QTcpSocket::disconnected, this, [this, &c] { Finish(c); });
  // Qt HttpServer takes the pair's other end as a connection of this listener; it closes the
  // pair's end of its side when it is done with it, which ends `inner`.
  connect(inner, &QTcpSocket::disconnected, inner, &QObject::deleteLater);
  addPendingConnection(inner);
  return true;
}

void HttpGuard::RelayAnswer(Connection& c) {
  while (!c.dropped && c.relay && c.outer->bytesToWrite() <= kMaxUnsent) {
    QByteArray bytes = c.relay->read(kRelayBuffer);
    if (bytes.isEmpty()) return;
    if (!c.in_work) continue;  // nothing was asked: not an answer to pass on
    if (c.in_answer_head) {
      c.answer_head += bytes;
      const qsizetype end = c.answer_head.indexOf("\r\n\r\n");
      if (end < 0) {
        if (size_t(c.answer_head.size()) > kMaxAnswerHead) return Drop(&c);
        continue;
      }
      bytes = c.answer_head.mid(end + 4);
      c.answer_head.truncate(end + 2);
      ReadAnswerHead(c);
      c.outer->write(c.answer_head + "\r\n");
      c.answer_head.clear();
      if (c.streaming && c.head_only) {  // the head of an endless answer, and its end
        CloseRelay(c);
        return Finish(c);
      }
    }
    if (c.streaming) {
      c.outer->write(bytes);
      continue;
    }
    const size_t take = std::min(c.answer_body_left, size_t(bytes.size()));
    if (!c.head_only) c.outer->write(bytes.constData(), qint64(take));
    c.answer_body_left -= take;
    if (c.answer_body_left == 0) AnswerDone(c);
  }
}

void HttpGuard::ReadAnswerHead(Connection& c) {
  c.in_answer_head = false;
  const std::string_view head = View(c.answer_head);
  const std::optional<std::string_view> length = HeaderValue(head, "Content-Length");
  c.streaming = !length;
  c.answer_body_left = 0;
  if (length)
    for (char digit : *length)
      if (digit >= '0' && digit <= '9')
        c.answer_body_left = c.answer_body_left * 10 + size_t(digit - '0');
  if (c.close_after && !HeaderValue(head, "Connection")) c.answer_head += "Connection: close\r\n";
}

void HttpGuard::AnswerDone(Connection& c) {
  c.in_work = false;
  if (c.close_after) return Finish(c);
  c.deadline.start(kHeaderDeadline);
  Pump(c);
}

void HttpGuard::Refuse(Connection& c, int status) {
  c.outer->write(RefusalText(status));
  Finish(c);
}

void HttpGuard::Finish(Connection& c) {
  if (c.closing) return;
  c.closing = true;
  c.in_work = false;
  c.deadline.start(kHeaderDeadline);  // for a peer that never takes the answer nor closes
  Linger(c);
}

void HttpGuard::Linger(Connection& c) {
  // Closing with unread bytes would reset the connection and could take the answer with it,
  // so the rest of the request is read and dropped while the answer goes out; then the write
  // side ends, and the peer's close (or the deadline) ends the connection.
  c.outer->readAll();
  if (c.outer->bytesToWrite() == 0 && !c.write_shut) {
    c.write_shut = true;
    ::shutdown(int(c.outer->socketDescriptor()), SHUT_WR);
  }
}

void HttpGuard::OnDeadline(Connection& c) {
  if (c.closing) return Drop(&c);
  if (c.in_work || c.streaming) return;
  if (!c.parser.started()) return Drop(&c);  // idle between requests
  Refuse(c, 408);
}

void HttpGuard::CloseRelay(Connection& c) {
  // Qt HttpServer sees its connection end, and forgets what it served on it.
  c.relay->disconnect(this);
  c.relay->abort();
  c.relay->deleteLater();
  c.relay = nullptr;
}

void HttpGuard::Drop(Connection* c) {
  if (c->dropped) return;
  c->dropped = true;
  c->deadline.stop();
  c->outer->disconnect(this);
  c->outer->abort();
  c->outer->deleteLater();
  if (c->relay) CloseRelay(*c);
  // Callers up the stack may still hold `c`: it goes when they have all returned.
  QMetaObject::invokeMethod(
      this,
      [this, c] { connections_.remove_if([c](const auto& owned) { return owned.get() == c; }); },
      Qt::QueuedConnection);
}

}  // namespace proxy
