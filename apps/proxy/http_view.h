#pragma once
// The relay seen from a browser, on an HTTP port of its own beside the kit's ports:
//   /              a page with the live picture, the upstream kBit/s and the receivers
//   /stream.mjpg   the picture as multipart/x-mixed-replace JPEG frames (FrameRecoder)
//   /status.json   the page's figures, once a second
// Served by Qt HttpServer on the GUI thread's event loop, behind HttpGuard, which keeps the
// manners of a real HTTP server (limits, deadlines, caps) in front of it. A viewer's socket gets a
// frame only when everything written to it before has gone to the system; until then the newest
// frame waits in its place and replaces the one before. So a slow browser misses frames and always
// shows the newest one it could take; the relay and the other viewers never wait for it, and
// it costs at most one frame of memory beyond its socket's buffer. While viewers watch, the proxy
// asks its source for the stream as it does for a receiver.
//
// Thread: the GUI thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QPointer>

#include "base/result.h"
#include "proxy/frame_recoder.h"
#include "proxy/proxy_logic.h"

class QHttpServer;
class QHttpServerResponder;
class QTcpSocket;

namespace proxy {

class HttpView {
 public:
  HttpView(ProxyLogic& logic, FrameRecoder::CodecFactory make_codec);
  ~HttpView();
  HttpView(const HttpView&) = delete;
  HttpView& operator=(const HttpView&) = delete;

  // Listens on `port` of every address; or the text that says why it cannot.
  base::Result<void> Listen(uint16_t port);
  uint16_t port() const { return port_; }

  // A relayed frame (ProxyLogic::on_relayed).
  void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size);

  int viewers() const { return int(viewers_.size()); }
  // Frames a viewer missed because a newer one came before its socket could take it, over all
  // viewers.
  int64_t frames_dropped() const { return frames_dropped_; }

  // More viewers than this are answered 503: each one costs a socket and a frame's memory.
  static constexpr int kMaxViewers = 64;
  // The system's send buffer of a viewer's socket: what a slow browser may lag behind.
  static constexpr int kSendBuffer = 256 * 1024;

 private:
  struct Viewer {
    std::unique_ptr<QHttpServerResponder> responder;
    QPointer<QTcpSocket> socket;
    QByteArray waiting;  // the newest part, while the socket still holds an earlier one
  };

  void AddViewer(QHttpServerResponder&& responder);
  void RemoveViewer(QTcpSocket* socket);
  void WriteWaiting(QTcpSocket* socket);
  std::string StatusJson() const;

  ProxyLogic& logic_;
  FrameRecoder jpeg_;
  std::unique_ptr<QHttpServer> server_;
  uint16_t port_ = 0;
  std::vector<Viewer> viewers_;
  int64_t frames_dropped_ = 0;
};

// "Der HTTP-Port 8080 kann nicht geöffnet werden", as the other ports say it.
inline constexpr const char* kHttpPortName = "HTTP-Port";

}  // namespace proxy
