#pragma once
// The browser view's listener, in front of Qt HttpServer: it sees every connection's bytes
// first and keeps the manners Qt HttpServer 6.4 lacks, all in this one place.
//   - Each request is read with HttpRequestParser; a refused one (400, 405, 413, 431, 505) is
//     answered here and the connection closed.
//   - A request head must be complete within kHeaderDeadline (else 408); an idle connection
//     is closed after as long.
//   - One request at a time is passed on, over a socket pair whose other end Qt HttpServer
//     takes as its connection; the next is read only when the answer is relayed and has left
//     for the system. Pipelined requests wait in the system's buffers, not in ours.
//   - `Connection: close` and HTTP/1.0 end the connection after the answer; HEAD answers lose
//     their body.
//   - At most kMaxPerAddress connections from one address, and in all a quarter of the
//     descriptors the process may open (at most kMaxDescriptors), a connection's socket pair
//     counted. A connection beyond that sheds the oldest idle one; when accept finds no
//     descriptor, the listener pauses for kAcceptPause and sheds too, so the other ports keep
//     theirs and nothing spins.
//
// Thread: the thread that made it (the GUI thread), whose event loop runs it.

#include <chrono>
#include <list>
#include <memory>

#include <QTcpServer>

namespace proxy {

class HttpGuard : public QTcpServer {
 public:
  static constexpr int kMaxDescriptors = 768;
  static constexpr int kMaxPerAddress = 16;
  static constexpr std::chrono::milliseconds kHeaderDeadline{5000};
  static constexpr std::chrono::milliseconds kAcceptPause{200};
  // What a viewer's socket may hold in the system: what a slow browser may lag behind.
  static constexpr int kSendBuffer = 256 * 1024;

  explicit HttpGuard(QObject* parent = nullptr);
  ~HttpGuard() override;

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  struct Connection;

  // What the view may hold, and holds, of the process's descriptors.
  int DescriptorBudget() const;
  int Descriptors() const;
  // Makes room for `more` descriptors by closing the oldest idle connections; false when
  // there are not enough of them.
  bool MakeRoom(int more);
  bool ShedOldestIdle();
  void Pump(Connection& c);
  void PassOn(Connection& c);
  bool OpenPair(Connection& c);
  void CloseRelay(Connection& c);
  void RelayAnswer(Connection& c);
  void ReadAnswerHead(Connection& c);
  void AnswerDone(Connection& c);
  void Refuse(Connection& c, int status);
  void Finish(Connection& c);
  void Linger(Connection& c);
  void OnDeadline(Connection& c);
  void Drop(Connection* c);
  void OnAcceptError();

  std::list<std::unique_ptr<Connection>> connections_;  // oldest first
};

}  // namespace proxy
