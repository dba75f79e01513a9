#include "mjpeg_reader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include <QImage>

namespace e2e {

MjpegReader::MjpegReader(int port, const std::string& path, int receive_buffer) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) return;
  if (receive_buffer > 0)
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  const std::string request = "GET " + path +
                              " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n";
  if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
    close(fd_);
    fd_ = -1;
  }
}

MjpegReader::~MjpegReader() {
  if (fd_ >= 0) close(fd_);
}

bool MjpegReader::Fill(std::chrono::steady_clock::time_point deadline) {
  if (fd_ < 0) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, int(left.count())) <= 0) return false;
  char chunk[65536];
  const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
  if (n <= 0) return false;
  buffer_.append(chunk, size_t(n));
  return true;
}

std::optional<std::string> MjpegReader::Line(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const size_t end = buffer_.find("\r\n");
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 2);
      return line;
    }
    if (buffer_.size() > 64 * 1024 || !Fill(deadline)) return std::nullopt;
  }
}

std::optional<std::vector<std::string>> MjpegReader::Head(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<std::string> head;
  for (;;) {
    std::optional<std::string> line = Line(deadline);
    if (!line) return std::nullopt;
    if (line->empty()) return head;
    head.push_back(std::move(*line));
  }
}

std::string MjpegReader::Header(const std::vector<std::string>& head, const std::string& name) {
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  for (const std::string& line : head) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || lower(line.substr(0, colon)) != lower(name)) continue;
    size_t from = colon + 1;
    while (from < line.size() && line[from] == ' ') ++from;
    return line.substr(from);
  }
  return {};
}

std::optional<std::vector<uint8_t>> MjpegReader::Next(const std::string& boundary,
                                                      std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<std::string> line;
  do {  // the blank line that ends the previous picture, or the body's first line
    line = Line(deadline);
  } while (line && line->empty());
  if (!line || *line != "--" + boundary) return std::nullopt;
  std::vector<std::string> head;
  for (;;) {
    line = Line(deadline);
    if (!line) return std::nullopt;
    if (line->empty()) break;
    head.push_back(*line);
  }
  const std::string length = Header(head, "Content-Length");
  if (length.empty() || Header(head, "Content-Type") != "image/jpeg") return std::nullopt;
  const size_t size = std::stoul(length);
  while (buffer_.size() < size)
    if (!Fill(deadline)) return std::nullopt;
  std::vector<uint8_t> picture(buffer_.begin(), buffer_.begin() + ptrdiff_t(size));
  buffer_.erase(0, size);
  return picture;
}

std::string MjpegReader::Get(int port, const std::string& path) {
  MjpegReader reader(port, path);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Until the body's Content-Length is in, or the server closes.
  while (reader.Fill(deadline)) {
    const std::string& b = reader.buffer_;
    const size_t end = b.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    std::vector<std::string> head;
    for (size_t from = 0; from < end;) {
      const size_t eol = b.find("\r\n", from);
      head.push_back(b.substr(from, eol - from));
      from = eol + 2;
    }
    const std::string length = Header(head, "Content-Length");
    if (!length.empty() && b.size() >= end + 4 + std::stoul(length)) break;
  }
  return reader.buffer_;
}

std::optional<video::FrameStamp> StampOfRgba(const std::vector<uint8_t>& rgba, int width,
                                             int height) {
  video::BitmapInfoHeader h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = -height;  // top row first
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = video::kBiRgb;
  // ReadStamp weighs blue and red alike, so RGBA reads as BGRA does.
  return video::ReadStamp(h, rgba.data(), uint32_t(rgba.size()));
}

std::optional<video::FrameStamp> StampOfJpeg(const std::vector<uint8_t>& jpeg) {
  QImage image = QImage::fromData(jpeg.data(), int(jpeg.size()), "JPEG");
  if (image.isNull()) return std::nullopt;
  image = image.convertToFormat(QImage::Format_RGBA8888);
  std::vector<uint8_t> rgba;
  rgba.reserve(size_t(image.width()) * image.height() * 4);
  for (int y = 0; y < image.height(); ++y) {
    const uint8_t* row = image.constScanLine(y);
    rgba.insert(rgba.end(), row, row + image.width() * 4);
  }
  return StampOfRgba(rgba, image.width(), image.height());
}

}  // namespace e2e
