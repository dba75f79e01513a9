/*
 * Captures from Linux video nodes through libv4l2, which converts the camera's own format to
 * 24-bit BGR. List() finds capture nodes, and Open() returns a device only once ApplyFormat() has
 * settled a size. Start() runs Run() on a thread that waits for a frame, reads it, flips it into a
 * bottom-up DIB and passes it to the sink. The size fields set by ApplyFormat() determine the
 * buffers Run() allocates on entry, so a size change has to stop the thread first.
 */
#include "media/v4l2_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace video {

namespace {

int Ioctl(int fd, unsigned long request, void* arg) {
  int r;
  // A signal can interrupt the call before it has done anything; it is then simply repeated.
  do r = v4l2_ioctl(fd, request, arg);
  while (r == -1 && errno == EINTR);
  return r;
}

std::string FourCCLabel(uint32_t f) {
  std::string s;
  // The first character sits in the lowest byte. Codes shorter than four characters are padded
  // with spaces, which are trimmed below.
  for (int i = 0; i < 4; ++i) s += char((f >> (8 * i)) & 0xFF);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The card name when the answer to VIDIOC_QUERYCAP is a capture node, else empty.
std::string CaptureCard(const v4l2_capability& cap) {
  // capabilities describes the whole physical device, device_caps just this node. Without the
  // distinction, a camera's metadata node could pass as a capture node.
  const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) return {};
  const std::string card = reinterpret_cast<const char*>(cap.card);
  return card.empty() ? std::string("Video") : card;
}

}  // namespace

std::vector<std::string> V4l2Device::List() {
  std::vector<std::pair<int, std::string>> nodes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
    const std::string name = entry.path().filename().string();
    // Keeps "video" followed by one to four digits: "video0" passes, while "video" and "video-x"
    // do not. The length limit also keeps std::stoi below from overflowing.
    if (name.rfind("video", 0) != 0 || name.size() == 5) continue;
    const std::string digits = name.substr(5);
    if (!std::all_of(digits.begin(), digits.end(), ::isdigit) || digits.size() > 4) continue;
    nodes.emplace_back(std::stoi(digits), entry.path().string());
  }
  // Sorting by number puts video2 before video10, which sorting by path would not.
  std::sort(nodes.begin(), nodes.end());
  std::vector<std::string> out;
  for (auto& [n, path] : nodes)
    if (!CardName(path).empty()) out.push_back(path);
  return out;
}

std::string V4l2Device::CardName(const std::string& path) {
  // Plain open: asking for the name must not start libv4l2's conversion machinery.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  v4l2_capability cap{};
  const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
  ::close(fd);
  return ok ? CaptureCard(cap) : std::string();
}

std::unique_ptr<V4l2Device> V4l2Device::Open(const std::string& path) {
  const int fd = v4l2_open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return nullptr;
  v4l2_capability cap{};
  // A failed query and a node that cannot capture both give an empty card name, so one test below
  // covers both.
  const std::string card = Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 ? CaptureCard(cap) : std::string();
  if (card.empty()) {
    v4l2_close(fd);
    return nullptr;
  }
  // From here the object owns the descriptor, and the early returns below close it through the
  // destructor.
  std::unique_ptr<V4l2Device> dev(new V4l2Device(fd, card));
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (Ioctl(fd, VIDIOC_G_FMT, &fmt) != 0) return nullptr;
  // Keeps the size the camera is already set to; 640 x 480 stands in where the driver reports
  // zero.
  const int w = fmt.fmt.pix.width ? int(fmt.fmt.pix.width) : 640;
  const int h = fmt.fmt.pix.height ? int(fmt.fmt.pix.height) : 480;
  if (!dev->ApplyFormat(w, h)) return nullptr;
  return dev;
}

V4l2Device::V4l2Device(int fd, std::string card) : fd_(fd), card_(std::move(card)) {}

V4l2Device::~V4l2Device() {
  Stop();
  if (fd_ >= 0) v4l2_close(fd_);
}

bool V4l2Device::ApplyFormat(int width, int height) {
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  fmt.fmt.pix.width = uint32_t(width);
  fmt.fmt.pix.height = uint32_t(height);
  fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
  fmt.fmt.pix.field = V4L2_FIELD_ANY;
  // The driver may succeed and still substitute another format, so the answer is checked too. On
  // failure the size fields keep their former values.
  if (Ioctl(fd_, VIDIOC_S_FMT, &fmt) != 0 || fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24)
    return false;
  // The driver may also adjust the size to one it supports, so the fields take what was granted,
  // not what was asked for.
  width_ = int(fmt.fmt.pix.width);
  height_ = int(fmt.fmt.pix.height);
  // Guards against a driver reporting too little: 640 pixels need at least 1920 bytes a row, and
  // 480 such rows need 921600 bytes.
  bytes_per_line_ = std::max<uint32_t>(fmt.fmt.pix.bytesperline, uint32_t(width_) * 3);
  image_size_ = std::max<uint32_t>(fmt.fmt.pix.sizeimage, bytes_per_line_ * uint32_t(height_));
  return true;
}

std::vector<FrameSizeChoice> V4l2Device::SizeChoices() const {
  std::vector<FrameSizeChoice> out;
  // Both enumerations have no count; they run until the driver refuses an index.
  for (uint32_t i = 0;; ++i) {
    v4l2_fmtdesc desc{};
    desc.index = i;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(fd_, VIDIOC_ENUM_FMT, &desc) != 0) break;
    if (desc.flags & V4L2_FMT_FLAG_EMULATED) continue;  // libv4l2's conversions: shown as BGR
    for (uint32_t j = 0;; ++j) {
      v4l2_frmsizeenum size{};
      size.index = j;
      size.pixel_format = desc.pixelformat;
      if (Ioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
      if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) {
        // Stepwise or continuous: offer the largest and the common sizes within range.
        const auto& s = size.stepwise;
        // With a range of 160 x 120 to 1024 x 768, this offers 320 x 240, 640 x 480 and 1024 x
        // 768; 1280 x 720 is too wide.
        for (auto [w, h] : {std::pair{320u, 240u}, {640u, 480u}, {1280u, 720u}, {s.max_width, s.max_height}})
          if (w >= s.min_width && w <= s.max_width && h >= s.min_height && h <= s.max_height)
            out.push_back({int(w), int(h), desc.pixelformat,
                           std::to_string(w) + " x " + std::to_string(h) + " (" +
                               FourCCLabel(desc.pixelformat) + ")"});
        // A single entry describes the whole range, so there are no further sizes to ask for.
        break;
      }
      out.push_back({int(size.discrete.width), int(size.discrete.height), desc.pixelformat,
                     std::to_string(size.discrete.width) + " x " +
                         std::to_string(size.discrete.height) + " (" +
                         FourCCLabel(desc.pixelformat) + ")"});
    }
  }
  // Some drivers list no sizes; the current one is then the sole choice, so the list is never
  // empty.
  if (out.empty())
    out.push_back({width_, height_, 0, std::to_string(width_) + " x " + std::to_string(height_)});
  return out;
}

bool V4l2Device::SetSize(const FrameSizeChoice& choice) {
  FrameSink* sink = sink_;
  const bool was_running = running();
  // Run() works with buffers of the old size, and drivers commonly refuse a new format while
  // streaming.
  Stop();
  const bool ok = ApplyFormat(choice.width, choice.height);
  // Restarts whether or not the new size was accepted. The interval of 0 has no effect, because
  // Start() ignores it.
  if (was_running) Start(sink, 0);
  return ok;
}

std::vector<DeviceSetting> V4l2Device::Settings() const {
  std::vector<DeviceSetting> out;
  v4l2_queryctrl q{};
  // With this flag the driver returns the first control whose id is above the given one, and
  // writes the real id back into q. The loop thus visits the controls in ascending order and ends
  // when none is left.
  q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
  while (Ioctl(fd_, VIDIOC_QUERYCTRL, &q) == 0) {
    const uint32_t id = q.id;
    if (!(q.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_INACTIVE)) &&
        (q.type == V4L2_CTRL_TYPE_INTEGER || q.type == V4L2_CTRL_TYPE_BOOLEAN ||
         q.type == V4L2_CTRL_TYPE_MENU)) {
      DeviceSetting s;
      s.id = id;
      s.name = reinterpret_cast<const char*>(q.name);
      s.kind = q.type == V4L2_CTRL_TYPE_BOOLEAN ? DeviceSetting::Kind::kBoolean
               : q.type == V4L2_CTRL_TYPE_MENU  ? DeviceSetting::Kind::kMenu
                                                : DeviceSetting::Kind::kInteger;
      s.minimum = q.minimum;
      s.maximum = q.maximum;
      // A step of 0 would be useless to a control that moves in steps, so it is raised to 1.
      s.step = std::max(1, q.step);
      s.default_value = q.default_value;
      v4l2_control c{};
      c.id = id;
      // A control whose value cannot be read shows its default instead.
      s.value = Ioctl(fd_, VIDIOC_G_CTRL, &c) == 0 ? c.value : q.default_value;
      if (s.kind == DeviceSetting::Kind::kMenu) {
        for (int32_t i = q.minimum; i <= q.maximum; ++i) {
          v4l2_querymenu m{};
          m.id = id;
          m.index = uint32_t(i);
          // Menus may have gaps, and indices the driver refuses are skipped. The index is stored
          // beside each name because it can differ from the position in the list.
          if (Ioctl(fd_, VIDIOC_QUERYMENU, &m) == 0)
            s.menu.emplace_back(i, reinterpret_cast<const char*>(m.name));
        }
      }
      out.push_back(std::move(s));
    }
    q = {};
    // The id saved at the top continues the walk, also past controls that were filtered out.
    q.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
  }
  return out;
}

bool V4l2Device::SetSetting(uint32_t id, int32_t value) {
  v4l2_control c{};
  c.id = id;
  c.value = value;
  return Ioctl(fd_, VIDIOC_S_CTRL, &c) == 0;
}

int V4l2Device::FramePeriodMs() const {
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // Both parts must be nonzero: a zero denominator cannot be divided by, and a zero numerator
  // gives no period. A frame time of 1/30 s gives 33 ms after truncation, and anything under 1 ms
  // becomes 1.
  if (Ioctl(fd_, VIDIOC_G_PARM, &parm) == 0 && parm.parm.capture.timeperframe.denominator &&
      parm.parm.capture.timeperframe.numerator)
    return std::max(1, int(1000.0 * parm.parm.capture.timeperframe.numerator /
                           parm.parm.capture.timeperframe.denominator));
  return 33;
}

bool V4l2Device::Start(FrameSink* sink, int /*min_interval_ms: the capture window thins*/) {
  Stop();
  sink_ = sink;
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void V4l2Device::Stop() {
  if (!thread_.joinable()) return;
  // Nothing wakes the thread early: it sees the flag when its select() returns, so an idle camera
  // can delay the join by about 100 ms.
  stop_ = true;
  thread_.join();
}

void V4l2Device::Run() {
  // libv4l2 emulates read() over its own mapped buffers for cameras that only stream.
  std::vector<uint8_t> raw(image_size_);
  // DIB rows are padded to four bytes, so 322 pixels take 968 bytes rather than 966. Camera rows
  // step by bytes_per_line_ instead, which is why rows are copied one at a time.
  const uint32_t dib_stride = DibRowBytes(width_, 24);
  std::vector<uint8_t> dib(std::size_t(dib_stride) * uint32_t(height_));
  while (!stop_) {
    // The set and the timeout are rebuilt on each pass because select() overwrites both on Linux.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd_, &set);
    timeval tv{0, 100000};  // wake up to see a stop request
    const int r = select(fd_ + 1, &set, nullptr, nullptr, &tv);
    if (r < 0 && errno != EINTR) break;
    // A timeout or an interrupting signal just leads back to the stop test.
    if (r <= 0) continue;
    const ssize_t n = v4l2_read(fd_, raw.data(), raw.size());
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      // Any other read error, such as an unplugged camera, ends the thread; Stop() still has to
      // join it.
      break;
    }
    // Asked only after the read, so unwanted frames are still drained and the next one taken is
    // not a stale one from the queue.
    if (!sink_->WantsFrame()) continue;
    // V4L2 rows run top-down; the DIB's bottom-up.
    const int rows = std::min<int>(height_, int(std::size_t(n) / bytes_per_line_));
    for (int y = 0; y < rows; ++y)
      std::memcpy(&dib[std::size_t(height_ - 1 - y) * dib_stride], &raw[std::size_t(y) * bytes_per_line_],
                  std::size_t(width_) * 3);
    sink_->Deliver(dib.data(), uint32_t(dib.size()));
  }
}

}  // namespace video
