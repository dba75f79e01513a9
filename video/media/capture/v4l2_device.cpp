#include "media/capture/v4l2_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "media/capture/v4l2_io.h"

namespace video {

namespace {

constexpr uint32_t kStreamBuffers = 4;
constexpr int kPollMs = 100;  // wakes the capture thread to see a stop request

std::string FourCCLabel(uint32_t f) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += char((f >> (8 * i)) & 0xFF);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Text(const uint8_t* bytes, size_t size) {
  return std::string(reinterpret_cast<const char*>(bytes),
                     strnlen(reinterpret_cast<const char*>(bytes), size));
}

// The card name when the answer to VIDIOC_QUERYCAP is a capture node, else empty.
std::string CaptureCard(const v4l2_capability& cap) {
  const uint32_t caps =
      (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) return {};
  const std::string card = Text(cap.card, sizeof cap.card);
  return card.empty() ? std::string("Video") : card;
}

// "30 fps", "7.5 fps" for a frame interval in seconds.
std::string RateLabel(uint32_t numerator, uint32_t denominator) {
  if (numerator == 0 || denominator == 0) return {};
  const double fps = double(denominator) / numerator;
  char text[32];
  if (std::fabs(fps - std::round(fps)) < 0.05)
    std::snprintf(text, sizeof text, "%.0f fps", fps);
  else
    std::snprintf(text, sizeof text, "%.1f fps", fps);
  return text;
}

std::string SizeLabel(uint32_t width, uint32_t height, uint32_t pixel_format) {
  return std::to_string(width) + " x " + std::to_string(height) + " (" + FourCCLabel(pixel_format) +
         ")";
}

}  // namespace

std::vector<std::string> V4l2Device::List() {
  std::vector<std::string> out;
  for (const std::string& path : V4l2Io::Current().Nodes())
    if (!CardName(path).empty()) out.push_back(path);
  return out;
}

std::string V4l2Device::CardName(const std::string& path) {
  V4l2Io& io = V4l2Io::Current();
  const int fd = io.Open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  v4l2_capability cap{};
  const bool ok = io.Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
  io.Close(fd);
  return ok ? CaptureCard(cap) : std::string();
}

std::unique_ptr<V4l2Device> V4l2Device::Open(const std::string& path, std::string* error) {
  V4l2Io& io = V4l2Io::Current();
  std::string ignored;
  std::string& why = error ? *error : ignored;
  const int fd = io.Open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    why = path + (e == EBUSY ? std::string(" is in use by another program")
                             : std::string(" cannot be opened: ") + std::strerror(e));
    return nullptr;
  }
  v4l2_capability cap{};
  if (io.Ioctl(fd, VIDIOC_QUERYCAP, &cap) != 0 || CaptureCard(cap).empty()) {
    io.Close(fd);
    why = path + " is no capture device";
    return nullptr;
  }
  std::unique_ptr<V4l2Device> dev(new V4l2Device(io, fd, path, cap));
  const uint32_t caps =
      (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (!(caps & V4L2_CAP_STREAMING)) {
    why = dev->Name() + " cannot stream";
    return nullptr;
  }
  // The camera's current format when it is one of ours, else the first one it offers that
  // is; setting it finds a camera that another program streams from.
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (io.Ioctl(fd, VIDIOC_G_FMT, &fmt) != 0) {
    why = dev->Reason(errno);
    return nullptr;
  }
  uint32_t format = fmt.fmt.pix.pixelformat;
  int width = fmt.fmt.pix.width ? int(fmt.fmt.pix.width) : 640;
  int height = fmt.fmt.pix.height ? int(fmt.fmt.pix.height) : 480;
  if (!CameraFrameConverter::Converts(format)) {
    const auto choices = dev->SizeChoices();
    auto usable = std::find_if(choices.begin(), choices.end(), [&](const FrameSizeChoice& c) {
      return CameraFrameConverter::Converts(c.pixel_format) && c.width == width &&
             c.height == height;
    });
    if (usable == choices.end())
      usable = std::find_if(choices.begin(), choices.end(), [](const FrameSizeChoice& c) {
        return CameraFrameConverter::Converts(c.pixel_format);
      });
    if (usable != choices.end()) {
      format = usable->pixel_format;
      width = usable->width;
      height = usable->height;
    }
  }
  if (!dev->ApplyFormat(format, width, height, 0, 0, &why)) return nullptr;
  return dev;
}

V4l2Device::V4l2Device(V4l2Io& io, int fd, std::string path, const v4l2_capability& cap)
    : io_(io),
      fd_(fd),
      path_(std::move(path)),
      card_(CaptureCard(cap)),
      driver_(Text(cap.driver, sizeof cap.driver)),
      bus_(Text(cap.bus_info, sizeof cap.bus_info)) {}

V4l2Device::~V4l2Device() {
  Stop();
  if (fd_ >= 0) io_.Close(fd_);
}

std::string V4l2Device::Name() const {
  return card_ + " (" + path_ + ")";
}

std::string V4l2Device::Reason(int error) const {
  switch (error) {
    case ENODEV:
    case ENXIO:
      return Name() + " was unplugged";
    case EBUSY:
      return Name() + " is in use by another program";
    default:
      return Name() + ": " + std::strerror(error);
  }
}

bool V4l2Device::ApplyFormat(uint32_t pixel_format, int width, int height, uint32_t numerator,
                             uint32_t denominator, std::string* error) {
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  fmt.fmt.pix.width = uint32_t(width);
  fmt.fmt.pix.height = uint32_t(height);
  fmt.fmt.pix.pixelformat =
      CameraFrameConverter::Converts(pixel_format) ? pixel_format : V4L2_PIX_FMT_BGR24;
  fmt.fmt.pix.field = V4L2_FIELD_ANY;
  if (io_.Ioctl(fd_, VIDIOC_S_FMT, &fmt) != 0) {
    if (error) *error = Reason(errno);
    return false;
  }
  if (!CameraFrameConverter::Converts(fmt.fmt.pix.pixelformat) || fmt.fmt.pix.width == 0 ||
      fmt.fmt.pix.height == 0) {
    if (error) *error = Name() + " offers no picture format this program reads";
    return false;
  }
  pixel_format_ = fmt.fmt.pix.pixelformat;
  width_ = int(fmt.fmt.pix.width);
  height_ = int(fmt.fmt.pix.height);
  bytes_per_line_ = fmt.fmt.pix.bytesperline;
  converter_.SetFormat(pixel_format_, width_, height_, bytes_per_line_);
  if (numerator != 0 && denominator != 0) {
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe = {numerator, denominator};
    io_.Ioctl(fd_, VIDIOC_S_PARM, &parm);  // a camera without rate choice keeps its own
  }
  return true;
}

void V4l2Device::AddSizesOf(uint32_t pixel_format, const AddChoice& add) const {
  for (uint32_t j = 0;; ++j) {
    v4l2_frmsizeenum size{};
    size.index = j;
    size.pixel_format = pixel_format;
    if (io_.Ioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
    if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) {
      // Stepwise or continuous: offer the common sizes within range and the largest.
      const auto& s = size.stepwise;
      for (auto [w, h] :
           {std::pair{320u, 240u}, {640u, 480u}, {1280u, 720u}, {s.max_width, s.max_height}})
        if (w >= s.min_width && w <= s.max_width && h >= s.min_height && h <= s.max_height)
          add(pixel_format, w, h, 0, 0);
      break;
    }
    const uint32_t w = size.discrete.width, h = size.discrete.height;
    // One choice per discrete frame interval; a size without them runs at the camera's pace.
    bool any_rate = false;
    for (uint32_t k = 0;; ++k) {
      v4l2_frmivalenum ival{};
      ival.index = k;
      ival.pixel_format = pixel_format;
      ival.width = w;
      ival.height = h;
      if (io_.Ioctl(fd_, VIDIOC_ENUM_FRAMEINTERVALS, &ival) != 0 ||
          ival.type != V4L2_FRMIVAL_TYPE_DISCRETE)
        break;
      add(pixel_format, w, h, ival.discrete.numerator, ival.discrete.denominator);
      any_rate = true;
    }
    if (!any_rate) add(pixel_format, w, h, 0, 0);
  }
}

std::vector<FrameSizeChoice> V4l2Device::SizeChoices() const {
  std::vector<FrameSizeChoice> out;
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  const bool have_parm = io_.Ioctl(fd_, VIDIOC_G_PARM, &parm) == 0;
  const v4l2_fract now = parm.parm.capture.timeperframe;
  auto add = [&](uint32_t format, uint32_t w, uint32_t h, uint32_t num, uint32_t den) {
    FrameSizeChoice c{int(w), int(h), format, SizeLabel(w, h, format)};
    c.interval_numerator = num;
    c.interval_denominator = den;
    if (num && den) c.label += " " + RateLabel(num, den);
    const bool same_format = format == pixel_format_ || (!CameraFrameConverter::Converts(format) &&
                                                         pixel_format_ == V4L2_PIX_FMT_BGR24);
    c.current =
        same_format && c.width == width_ && c.height == height_ &&
        (!num || (have_parm && uint64_t(num) * now.denominator == uint64_t(den) * now.numerator));
    out.push_back(std::move(c));
  };
  for (uint32_t i = 0;; ++i) {
    v4l2_fmtdesc desc{};
    desc.index = i;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io_.Ioctl(fd_, VIDIOC_ENUM_FMT, &desc) != 0) break;
    if (desc.flags & V4L2_FMT_FLAG_EMULATED)
      continue;  // libv4l2's conversions: shown as the camera's
    AddSizesOf(desc.pixelformat, add);
  }
  if (out.empty()) {
    FrameSizeChoice c{width_, height_, pixel_format_,
                      std::to_string(width_) + " x " + std::to_string(height_)};
    c.current = true;
    out.push_back(std::move(c));
  }
  return out;
}

bool V4l2Device::SetSize(const FrameSizeChoice& choice) {
  FrameSink* sink = sink_;
  const bool was_running = running();
  Stop();
  const uint32_t format = choice.pixel_format ? choice.pixel_format : pixel_format_;
  const bool ok = ApplyFormat(format, choice.width, choice.height, choice.interval_numerator,
                              choice.interval_denominator, nullptr);
  if (was_running) Start(sink, 0);
  return ok;
}

std::vector<DeviceSetting> V4l2Device::Settings() const {
  std::vector<DeviceSetting> out;
  v4l2_queryctrl q{};
  q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
  while (io_.Ioctl(fd_, VIDIOC_QUERYCTRL, &q) == 0) {
    const uint32_t id = q.id;
    if (!(q.flags &
          (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_INACTIVE)) &&
        (q.type == V4L2_CTRL_TYPE_INTEGER || q.type == V4L2_CTRL_TYPE_BOOLEAN ||
         q.type == V4L2_CTRL_TYPE_MENU)) {
      DeviceSetting s;
      s.id = id;
      s.name = Text(q.name, sizeof q.name);
      s.kind = q.type == V4L2_CTRL_TYPE_BOOLEAN ? DeviceSetting::Kind::kBoolean
               : q.type == V4L2_CTRL_TYPE_MENU  ? DeviceSetting::Kind::kMenu
                                                : DeviceSetting::Kind::kInteger;
      s.minimum = q.minimum;
      s.maximum = q.maximum;
      s.step = std::max(1, q.step);
      s.default_value = q.default_value;
      v4l2_control c{};
      c.id = id;
      s.value = io_.Ioctl(fd_, VIDIOC_G_CTRL, &c) == 0 ? c.value : q.default_value;
      if (s.kind == DeviceSetting::Kind::kMenu) {
        for (int32_t i = q.minimum; i <= q.maximum && i >= 0; ++i) {
          v4l2_querymenu m{};
          m.id = id;
          m.index = uint32_t(i);
          if (io_.Ioctl(fd_, VIDIOC_QUERYMENU, &m) == 0)
            s.menu.emplace_back(i, Text(m.name, sizeof m.name));
          if (i == q.maximum) break;  // no wrap at INT32_MAX
        }
      }
      out.push_back(std::move(s));
    }
    q = {};
    q.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
  }
  return out;
}

bool V4l2Device::SetSetting(uint32_t id, int32_t value) {
  v4l2_control c{};
  c.id = id;
  c.value = value;
  return io_.Ioctl(fd_, VIDIOC_S_CTRL, &c) == 0;
}

std::vector<DeviceFact> V4l2Device::Facts() const {
  std::vector<DeviceFact> out = {
      {"Gerät", card_},
      {"Treiber", driver_},
      {"Anschluss", bus_},
      {"Geräteknoten", path_},
      {"Format", SizeLabel(uint32_t(width_), uint32_t(height_), pixel_format_)}};
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (io_.Ioctl(fd_, VIDIOC_G_PARM, &parm) == 0) {
    const std::string rate = RateLabel(parm.parm.capture.timeperframe.numerator,
                                       parm.parm.capture.timeperframe.denominator);
    if (!rate.empty()) out.push_back({"Bildrate", rate});
  }
  return out;
}

int V4l2Device::FramePeriodMs() const {
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (io_.Ioctl(fd_, VIDIOC_G_PARM, &parm) == 0 && parm.parm.capture.timeperframe.denominator &&
      parm.parm.capture.timeperframe.numerator)
    return std::max(1, int(1000.0 * parm.parm.capture.timeperframe.numerator /
                           parm.parm.capture.timeperframe.denominator));
  return 33;
}

bool V4l2Device::Start(FrameSink* sink, int /*min_interval_ms: the capture window thins*/) {
  Stop();
  sink_ = sink;
  stop_ = false;
  ended_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void V4l2Device::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  thread_.join();
}

bool V4l2Device::StartStream(std::string* error) {
  v4l2_requestbuffers req{};
  req.count = kStreamBuffers;
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  if (io_.Ioctl(fd_, VIDIOC_REQBUFS, &req) != 0 || req.count == 0) {
    *error = Reason(req.count == 0 ? ENOMEM : errno);
    return false;
  }
  for (uint32_t i = 0; i < req.count; ++i) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = i;
    if (io_.Ioctl(fd_, VIDIOC_QUERYBUF, &b) != 0) {
      *error = Reason(errno);
      return false;
    }
    void* start = io_.Mmap(b.length, fd_, off_t(b.m.offset));
    if (start == MAP_FAILED) {
      *error = Reason(errno);
      return false;
    }
    buffers_.push_back({start, b.length});
    if (io_.Ioctl(fd_, VIDIOC_QBUF, &b) != 0) {
      *error = Reason(errno);
      return false;
    }
  }
  v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (io_.Ioctl(fd_, VIDIOC_STREAMON, &type) != 0) {
    *error = Reason(errno);
    return false;
  }
  return true;
}

void V4l2Device::EndStream() {
  // A camera that has gone answers these with ENODEV; the buffers go all the same.
  v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  io_.Ioctl(fd_, VIDIOC_STREAMOFF, &type);
  for (const Buffer& b : buffers_) io_.Munmap(b.start, b.length);
  buffers_.clear();
  v4l2_requestbuffers req{};
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  io_.Ioctl(fd_, VIDIOC_REQBUFS, &req);
}

void V4l2Device::Run() {
  std::string error;
  // A new size restarts the stream: the format holds for the whole run.
  const BitmapInfoHeader format = Format();
  std::vector<uint8_t> dib(converter_.DibSize());
  if (StartStream(&error)) {
    while (!stop_) {
      short revents = 0;
      const int r = io_.Poll(fd_, kPollMs, &revents);
      if (r < 0) {
        if (errno == EINTR) continue;
        error = Reason(errno);
        break;
      }
      if (r == 0) continue;
      // POLLERR comes with a camera that has gone: the dequeue tells why.
      v4l2_buffer b{};
      b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b.memory = V4L2_MEMORY_MMAP;
      if (io_.Ioctl(fd_, VIDIOC_DQBUF, &b) != 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        error = Reason(errno);
        break;
      }
      if (b.index < buffers_.size() && !(b.flags & V4L2_BUF_FLAG_ERROR) && sink_->WantsFrame()) {
        const uint32_t used = std::min<uint32_t>(b.bytesused, uint32_t(buffers_[b.index].length));
        if (converter_.Convert(static_cast<const uint8_t*>(buffers_[b.index].start), used,
                               dib.data()))
          sink_->Deliver(format, dib.data(), uint32_t(dib.size()));
      }
      if (io_.Ioctl(fd_, VIDIOC_QBUF, &b) != 0) {
        error = Reason(errno);
        break;
      }
    }
  }
  EndStream();
  if (!stop_) {
    ended_ = true;
    sink_->Ended(error);
  }
}

}  // namespace video
