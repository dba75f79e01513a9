#include "proxy/http_view.h"

#include <algorithm>

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include "proxy/http_guard.h"
#include "proxy/http_page.h"
#include "proxy/proxy_options.h"

namespace proxy {

namespace {

constexpr char kBoundary[] = "videokitframe";

// A part's head; the boundary that closes a part is sent right behind its picture, so that a
// browser shows the picture at once instead of waiting for the next one.
QByteArray PartHead(size_t size) {
  return QByteArray("Content-Type: image/jpeg\r\nContent-Length: ") +
         QByteArray::number(qint64(size)) + "\r\n\r\n";
}

}  // namespace

HttpView::HttpView(ProxyLogic& logic, FrameRecoder::CodecFactory make_codec)
    : logic_(logic),
      jpeg_(std::move(make_codec), "MJPG", FrameRecoder::kJpegQuality, 1),
      server_(std::make_unique<QHttpServer>()) {
  server_->route(
      "/", [] { return QHttpServerResponse("text/html; charset=utf-8", QByteArray(kHttpPage)); });
  server_->route("/status.json", [this] {
    return QHttpServerResponse("application/json", QByteArray::fromStdString(StatusJson()));
  });
  server_->route("/stream.mjpg", [this](const QHttpServerRequest&, QHttpServerResponder&& r) {
    AddViewer(std::move(r));
  });
}

HttpView::~HttpView() {
  for (Viewer& v : viewers_)
    if (v.socket) QObject::disconnect(v.socket, nullptr, nullptr, nullptr);
  viewers_.clear();
  server_.reset();
  logic_.SetWebViewers(0);
}

base::Result<void> HttpView::Listen(uint16_t port) {
  auto tcp = std::make_unique<HttpGuard>();
  if (!tcp->listen(QHostAddress::Any, port))
    return base::Fail(std::string("Der ") + kHttpPortName + " " + std::to_string(port) +
                      " kann nicht geöffnet werden: " + tcp->errorString().toStdString());
  port_ = tcp->serverPort();
  server_->bind(tcp.release());  // the server takes it
  return {};
}

void HttpView::AddViewer(QHttpServerResponder&& responder) {
  if (viewers() >= kMaxViewers) {
    responder.write(QByteArray("Zu viele Zuschauer\n"), "text/plain; charset=utf-8",
                    QHttpServerResponder::StatusCode::ServiceUnavailable);
    return;
  }
  Viewer v;
  v.socket = responder.socket();
  v.responder = std::make_unique<QHttpServerResponder>(std::move(responder));
  v.socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBuffer);
  v.responder->writeStatusLine(QHttpServerResponder::StatusCode::Ok);
  v.responder->writeHeaders(
      {{"Content-Type", QByteArray("multipart/x-mixed-replace; boundary=") + kBoundary},
       {"Cache-Control", "no-cache, no-store"},
       {"Connection", "close"}});
  v.responder->writeBody(QByteArray("\r\n--") + kBoundary + "\r\n");
  QTcpSocket* socket = v.socket;
  QObject::connect(socket, &QTcpSocket::disconnected, socket,
                   [this, socket] { RemoveViewer(socket); });
  QObject::connect(socket, &QTcpSocket::bytesWritten, socket,
                   [this, socket] { WriteWaiting(socket); });
  viewers_.push_back(std::move(v));
  logic_.SetWebViewers(viewers());
}

void HttpView::RemoveViewer(QTcpSocket* socket) {
  auto it = std::find_if(viewers_.begin(), viewers_.end(),
                         [socket](const Viewer& v) { return v.socket == socket; });
  if (it == viewers_.end()) return;
  viewers_.erase(it);
  logic_.SetWebViewers(viewers());
}

void HttpView::OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) {
  if (viewers_.empty()) return;
  const std::span<const uint8_t> jpeg = jpeg_.Convert(bmph, data, size, true);
  if (jpeg.empty()) return;
  QByteArray part = PartHead(jpeg.size());
  part.append(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
  part.append("\r\n--");
  part.append(kBoundary);
  part.append("\r\n");
  for (Viewer& v : viewers_) {
    if (!v.socket) continue;
    if (!v.waiting.isEmpty()) ++frames_dropped_;
    v.waiting = part;  // shared, not copied
    WriteWaiting(v.socket);
  }
}

void HttpView::WriteWaiting(QTcpSocket* socket) {
  auto it = std::find_if(viewers_.begin(), viewers_.end(),
                         [socket](const Viewer& v) { return v.socket == socket; });
  if (it == viewers_.end() || it->waiting.isEmpty() || socket->bytesToWrite() > 0) return;
  socket->write(it->waiting);
  it->waiting.clear();
  socket->flush();  // to the system now: what stays behind is what the viewer cannot take
}

std::string HttpView::StatusJson() const {
  QJsonArray receivers;
  for (const auto& r : logic_.verb().records())
    receivers.append(QString::fromStdString(r->PeerHost + ":" + std::to_string(r->PeerPort) + ":" +
                                            (r->Typ != 0 ? "TCP" : "UDP")));
  QJsonObject o;
  o["text"] = QString::fromStdString(ProxyStatusText(logic_));
  o["started"] = logic_.started();
  o["kbits"] = qint64(logic_.upstream_kbits());
  o["frames"] = qint64(logic_.frames_relayed());
  o["receivers"] = receivers;
  o["viewers"] = viewers();
  o["dropped"] = qint64(frames_dropped_);
  return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace proxy
