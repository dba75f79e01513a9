#include "headless_chromium.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QJsonDocument>

#include "mjpeg_reader.h"

namespace e2e {

std::string HeadlessChromium::Find() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (access(path, X_OK) == 0) return path;
  return {};
}

HeadlessChromium::HeadlessChromium(const std::string& browser) {
  char dir[] = "/tmp/kit-chromium-XXXXXX";
  if (!mkdtemp(dir)) return;
  profile_ = dir;
  int to[2], from[2];
  if (pipe2(to, O_CLOEXEC) != 0) return;
  if (pipe2(from, O_CLOEXEC) != 0) {
    close(to[0]);
    close(to[1]);
    return;
  }
  const std::string profile_arg = "--user-data-dir=" + profile_.string();
  std::vector<std::string> args{browser,
                                "--headless",
                                "--no-sandbox",  // tests run as root
                                "--disable-gpu",
                                "--no-first-run",
                                "--disable-extensions",
                                "--remote-debugging-pipe",
                                "--window-size=1024,768",
                                profile_arg,
                                "about:blank"};
  pid_ = fork();
  if (pid_ == 0) {
    // fds 3 and 4 are the protocol's; the rest of the output goes nowhere.
    dup2(to[0], 3);
    dup2(from[1], 4);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(to[0]);
  close(from[1]);
  to_browser_ = to[1];
  from_browser_ = from[0];
  if (pid_ < 0) pid_ = -1;
}

HeadlessChromium::~HeadlessChromium() {
  if (pid_ > 0) {
    Call("Browser.close", {}, std::chrono::milliseconds(3000));
    for (int i = 0; i < 50; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (to_browser_ >= 0) close(to_browser_);
  if (from_browser_ >= 0) close(from_browser_);
  std::error_code ignored;
  if (!profile_.empty()) std::filesystem::remove_all(profile_, ignored);
}

std::optional<QJsonObject> HeadlessChromium::Call(const std::string& method,
                                                  const QJsonObject& params,
                                                  std::chrono::milliseconds limit, bool in_tab) {
  if (to_browser_ < 0) return std::nullopt;
  const int id = next_id_++;
  QJsonObject message{{"id", id}, {"method", QString::fromStdString(method)}, {"params", params}};
  if (in_tab) message["sessionId"] = QString::fromStdString(session_);
  QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
  bytes.append('\0');
  for (qsizetype sent = 0; sent < bytes.size();) {
    const ssize_t n = write(to_browser_, bytes.constData() + sent, size_t(bytes.size() - sent));
    if (n <= 0) return std::nullopt;
    sent += n;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (size_t end; (end = buffer_.find('\0')) != std::string::npos;) {
      const QJsonObject answer =
          QJsonDocument::fromJson(QByteArray(buffer_.data(), qsizetype(end))).object();
      buffer_.erase(0, end + 1);
      if (answer.value("id").toInt() != id) continue;  // an event, or an older answer
      if (answer.contains("error")) return std::nullopt;
      return answer.value("result").toObject();
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{from_browser_, POLLIN, 0};
    if (poll(&p, 1, int(left.count())) <= 0) return std::nullopt;
    char chunk[65536];
    const ssize_t n = read(from_browser_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, size_t(n));
  }
}

bool HeadlessChromium::Open(const std::string& url) {
  const auto limit = std::chrono::milliseconds(20000);
  const std::optional<QJsonObject> target =
      Call("Target.createTarget", {{"url", QString::fromStdString(url)}}, limit);
  if (!target) return false;
  const std::optional<QJsonObject> attached = Call(
      "Target.attachToTarget", {{"targetId", target->value("targetId")}, {"flatten", true}}, limit);
  if (!attached) return false;
  session_ = attached->value("sessionId").toString().toStdString();
  return !session_.empty();
}

std::optional<QJsonValue> HeadlessChromium::Evaluate(const std::string& expression,
                                                     std::chrono::milliseconds limit) {
  const std::optional<QJsonObject> r = Call("Runtime.evaluate",
                                            {{"expression", QString::fromStdString(expression)},
                                             {"awaitPromise", true},
                                             {"returnByValue", true}},
                                            limit, true);
  if (!r || r->contains("exceptionDetails")) return std::nullopt;
  const QJsonObject result = r->value("result").toObject();
  if (!result.contains("value")) return std::nullopt;
  return result.value("value");
}

std::optional<ShownPicture> GrabShownPicture(HeadlessChromium& browser, const std::string& image_id,
                                             const std::string& text_id) {
  const std::string grab = R"js((() => {
    const img = document.getElementById(")js" +
                           image_id + R"js(");
    const text = document.getElementById(")js" +
                           text_id + R"js(");
    if (!img || img.naturalWidth < 256) return null;
    const canvas = document.createElement("canvas");
    canvas.width = 256;
    canvas.height = 32;
    const g = canvas.getContext("2d");
    g.drawImage(img, 0, 0);
    const now = performance.timeOrigin + performance.now();
    const px = g.getImageData(0, 0, 256, 32).data;
    let bytes = "";
    for (let i = 0; i < px.length; ++i) bytes += String.fromCharCode(px[i]);
    return { now_ms: now, pixels: btoa(bytes), text: text ? text.textContent : "" };
  })())js";
  const std::optional<QJsonValue> v = browser.Evaluate(grab, std::chrono::seconds(10));
  if (!v || !v->isObject()) return std::nullopt;
  const QJsonObject o = v->toObject();
  const QByteArray bytes = QByteArray::fromBase64(o.value("pixels").toString().toLatin1());
  const std::optional<video::FrameStamp> stamp =
      StampOfRgba(std::vector<uint8_t>(bytes.begin(), bytes.end()), 256, 32);
  if (!stamp) return std::nullopt;
  return ShownPicture{*stamp, o.value("now_ms").toDouble() - double(stamp->capture_time_us) / 1000,
                      o.value("text").toString().toStdString()};
}

}  // namespace e2e
