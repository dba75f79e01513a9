#include "fake_v4l2_camera.h"

#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>

#include "media/capture/capture_device.h"
#include "media/codec/frame_compressor.h"

namespace capture_test {

namespace {

using Clock = std::chrono::steady_clock;

constexpr off_t kOffsetStride = 0x1000000;  // mmap offsets of the buffers, as vb2 spaces them
constexpr uint32_t kMaxBuffers = 8;

struct Size {
  uint32_t width;
  uint32_t height;
  std::vector<v4l2_fract> intervals;  // fastest first, as uvcvideo lists them
};

struct Format {
  uint32_t pixel_format;
  const char* description;
  uint32_t flags;
  std::vector<Size> sizes;
};

// A common USB 2 camera: uncompressed 720p only at low rates, MJPG at full rate.
const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      {V4L2_PIX_FMT_YUYV,
       "YUYV 4:2:2",
       0,
       {{640, 480, {{1, 30}, {1, 15}}}, {1280, 720, {{1, 10}, {1, 5}}}}},
      {V4L2_PIX_FMT_MJPEG,
       "Motion-JPEG",
       V4L2_FMT_FLAG_COMPRESSED,
       {{640, 480, {{1, 30}, {1, 15}}}, {1280, 720, {{1, 30}, {1, 15}}}}},
  };
  return formats;
}

struct Control {
  uint32_t id;
  const char* name;
  v4l2_ctrl_type type;
  int32_t minimum, maximum, step, default_value;
  uint32_t flags;
  std::vector<const char*> menu;
};

const std::vector<Control>& Controls() {
  static const std::vector<Control> controls = {
      {V4L2_CID_BRIGHTNESS, "Brightness", V4L2_CTRL_TYPE_INTEGER, 0, 255, 1, 128, 0, {}},
      {V4L2_CID_CONTRAST, "Contrast", V4L2_CTRL_TYPE_INTEGER, 0, 100, 1, 50, 0, {}},
      {V4L2_CID_AUTO_WHITE_BALANCE,
       "White Balance Temperature, Auto",
       V4L2_CTRL_TYPE_BOOLEAN,
       0,
       1,
       1,
       1,
       0,
       {}},
      {V4L2_CID_POWER_LINE_FREQUENCY,
       "Power Line Frequency",
       V4L2_CTRL_TYPE_MENU,
       0,
       2,
       1,
       1,
       0,
       {"Disabled", "50 Hz", "60 Hz"}},
      // Follows the automatic white balance, so it is inactive while that is on.
      {V4L2_CID_WHITE_BALANCE_TEMPERATURE,
       "White Balance Temperature",
       V4L2_CTRL_TYPE_INTEGER,
       2800,
       6500,
       10,
       4600,
       V4L2_CTRL_FLAG_INACTIVE,
       {}},
  };
  return controls;
}

const Format* FindFormat(uint32_t pixel_format) {
  for (const Format& f : Formats())
    if (f.pixel_format == pixel_format) return &f;
  return nullptr;
}

const Size* FindSize(const Format& f, uint32_t width, uint32_t height) {
  for (const Size& s : f.sizes)
    if (s.width == width && s.height == height) return &s;
  return nullptr;
}

const Control* FindControl(uint32_t id) {
  for (const Control& c : Controls())
    if (c.id == id) return &c;
  return nullptr;
}

void Copy(uint8_t* to, size_t size, const std::string& text) {
  std::memset(to, 0, size);
  std::memcpy(to, text.data(), std::min(size - 1, text.size()));
}

uint8_t Clamp(double v) {
  return uint8_t(std::clamp(std::lround(v), 0L, 255L));
}

// YUYV of the picture, BT.601 limited range as cameras send it.
std::vector<uint8_t> YuyvFrame(int w, int h) {
  std::vector<uint8_t> out(size_t(w) * h * 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; x += 2) {
      double yy[2], u = 0, v = 0;
      for (int i = 0; i < 2; ++i) {
        const QRgb c = FakeV4l2Camera::Picture(x + i, y, w, h);
        const double r = qRed(c), g = qGreen(c), b = qBlue(c);
        yy[i] = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255;
        u += (128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255) / 2;
        v += (128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255) / 2;
      }
      uint8_t* p = &out[(size_t(y) * w + x) * 2];
      p[0] = Clamp(yy[0]);
      p[1] = Clamp(u);
      p[2] = Clamp(yy[1]);
      p[3] = Clamp(v);
    }
  return out;
}

// A JPEG of the picture, as a camera's MJPG frame.
std::vector<uint8_t> MjpgFrame(int w, int h) {
  const video::BitmapInfoHeader header = video::Bgr24Header(w, h);
  const uint32_t stride = video::DibRowBytes(w, 24);
  std::vector<uint8_t> dib(header.biSizeImage);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const QRgb c = FakeV4l2Camera::Picture(x, y, w, h);
      uint8_t* p = &dib[size_t(h - 1 - y) * stride + size_t(x) * 3];
      p[0] = uint8_t(qBlue(c));
      p[1] = uint8_t(qGreen(c));
      p[2] = uint8_t(qRed(c));
    }
  auto jpeg = video::FrameCompressor::Open(video::MakeFourCC('M', 'J', 'P', 'G'), 9000, 1);
  if (!jpeg || jpeg->Compress(&header, dib.data()) != video::kIcErrOk) return {};
  return std::vector<uint8_t>(jpeg->data(), jpeg->data() + jpeg->size());
}

}  // namespace

struct FakeV4l2Camera::Camera {
  std::string path;
  std::string card;
  int port = 1;
  bool present = true;
  bool busy = false;
  uint32_t pixel_format = V4L2_PIX_FMT_YUYV;
  uint32_t width = 640;
  uint32_t height = 480;
  v4l2_fract interval{1, 30};
  int owner = -1;  // the handle that holds the buffers
  bool streaming = false;
  std::vector<std::vector<uint8_t>> buffers;
  std::vector<uint32_t> bytes_used;
  std::deque<uint32_t> queued;
  std::deque<uint32_t> done;
  uint32_t sequence = 0;
  int frames = 0;
  int open_handles = 0;
  int mapped = 0;
  Clock::time_point next_frame;
  std::map<uint32_t, int32_t> controls;
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::vector<uint8_t>> pictures;

  Clock::duration Period() const {
    return std::chrono::microseconds(int64_t(1000000) * interval.numerator /
                                     std::max(1u, interval.denominator));
  }
  uint32_t BytesPerLine() const { return pixel_format == V4L2_PIX_FMT_YUYV ? width * 2 : 0; }
  uint32_t SizeImage() const { return width * height * 2; }
  const std::vector<uint8_t>& FrameBytes() {
    auto& bytes = pictures[{pixel_format, width, height}];
    if (bytes.empty())
      bytes = pixel_format == V4L2_PIX_FMT_YUYV ? YuyvFrame(int(width), int(height))
                                                : MjpgFrame(int(width), int(height));
    return bytes;
  }
};

FakeV4l2Camera::FakeV4l2Camera() {
  video::V4l2Io::SetCurrent(this);
}

FakeV4l2Camera::~FakeV4l2Camera() {
  video::V4l2Io::SetCurrent(nullptr);
}

QRgb FakeV4l2Camera::Picture(int x, int y, int width, int height) {
  if (x < width / 4) return qRgb(40, 200, 40);
  return y < height / 2 ? qRgb(200, 40, 40) : qRgb(40, 40, 200);
}

void FakeV4l2Camera::Plug(const std::string& path, const std::string& card) {
  std::lock_guard lock(mutex_);
  auto c = std::make_unique<Camera>();
  c->path = path;
  c->card = card;
  c->port = int(cameras_.size()) + 1;
  for (const Control& control : Controls()) c->controls[control.id] = control.default_value;
  cameras_.push_back(std::move(c));
}

void FakeV4l2Camera::Unplug(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    for (auto& c : cameras_)
      if (c->path == path) c->present = false;
  }
  changed_.notify_all();
}

void FakeV4l2Camera::SetBusy(const std::string& path, bool busy) {
  std::lock_guard lock(mutex_);
  for (auto& c : cameras_)
    if (c->path == path && c->present) c->busy = busy;
}

FakeV4l2Camera::State FakeV4l2Camera::StateOf(const std::string& path) {
  std::lock_guard lock(mutex_);
  State s;
  for (auto& c : cameras_) {
    if (c->path != path) continue;
    s = {c->pixel_format,
         int(c->width),
         int(c->height),
         c->interval.numerator,
         c->interval.denominator,
         c->streaming,
         c->frames,
         c->open_handles,
         c->mapped,
         c->controls};
  }
  return s;
}

bool FakeV4l2Camera::WaitFrames(const std::string& path, int frames, int ms) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
    for (auto& c : cameras_)
      if (c->path == path && c->frames >= frames) return true;
    return false;
  });
}

std::vector<std::string> FakeV4l2Camera::Nodes() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& c : cameras_)
    if (c->present) out.push_back(c->path);
  std::sort(out.begin(), out.end());
  return out;
}

int FakeV4l2Camera::Open(const std::string& path, int) {
  std::lock_guard lock(mutex_);
  for (auto& c : cameras_)
    if (c->path == path && c->present) {
      ++c->open_handles;
      handles_[next_fd_] = c.get();
      return next_fd_++;
    }
  errno = ENOENT;
  return -1;
}

FakeV4l2Camera::Camera* FakeV4l2Camera::CameraOf(int fd) {
  auto it = handles_.find(fd);
  return it == handles_.end() ? nullptr : it->second;
}

int FakeV4l2Camera::Close(int fd) {
  std::lock_guard lock(mutex_);
  Camera* c = CameraOf(fd);
  if (!c) {
    errno = EBADF;
    return -1;
  }
  handles_.erase(fd);
  --c->open_handles;
  if (c->owner == fd) {  // closing the streaming handle ends the stream and frees the buffers
    c->streaming = false;
    c->queued.clear();
    c->done.clear();
    c->buffers.clear();
    c->owner = -1;
  }
  return 0;
}

void* FakeV4l2Camera::Mmap(size_t length, int fd, off_t offset) {
  std::lock_guard lock(mutex_);
  Camera* c = CameraOf(fd);
  if (!c || !c->present) {
    errno = c ? ENODEV : EBADF;
    return MAP_FAILED;
  }
  const size_t index = size_t(offset / kOffsetStride);
  if (offset % kOffsetStride != 0 || index >= c->buffers.size() ||
      length > c->buffers[index].size()) {
    errno = EINVAL;
    return MAP_FAILED;
  }
  ++c->mapped;
  return c->buffers[index].data();
}

int FakeV4l2Camera::Munmap(void* address, size_t) {
  std::lock_guard lock(mutex_);
  for (auto& c : cameras_)
    for (auto& b : c->buffers)
      if (b.data() == address) {
        --c->mapped;
        return 0;
      }
  errno = EINVAL;
  return -1;
}

void FakeV4l2Camera::Produce(Camera& c) {
  if (!c.streaming || !c.present) return;
  const auto now = Clock::now();
  bool made = false;
  while (now >= c.next_frame) {
    c.next_frame += c.Period();
    if (c.next_frame < now) c.next_frame = now + c.Period();  // fell behind: no burst of old frames
    if (c.queued.empty()) continue;  // no buffer: the frame is lost, as a camera loses it
    const uint32_t index = c.queued.front();
    c.queued.pop_front();
    const auto& bytes = c.FrameBytes();
    const size_t n = std::min(bytes.size(), c.buffers[index].size());
    std::memcpy(c.buffers[index].data(), bytes.data(), n);
    c.bytes_used[index] = uint32_t(n);
    c.done.push_back(index);
    ++c.frames;
    made = true;
  }
  if (made) changed_.notify_all();
}

int FakeV4l2Camera::Poll(int fd, int timeout_ms, short* revents) {
  std::unique_lock lock(mutex_);
  Camera* c = CameraOf(fd);
  if (!c) {
    errno = EBADF;
    return -1;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // A camera that has gone, or one that does not stream, reports an error, as vb2 does.
    if (!c->present || !c->streaming) {
      *revents = POLLERR;
      return 1;
    }
    Produce(*c);
    if (!c->done.empty()) {
      *revents = POLLIN | POLLRDNORM;
      return 1;
    }
    if (Clock::now() >= deadline) {
      *revents = 0;
      return 0;
    }
    changed_.wait_until(lock, std::min(deadline, c->next_frame));
  }
}

int FakeV4l2Camera::Ioctl(int fd, unsigned long request, void* arg) {
  std::lock_guard lock(mutex_);
  Camera* c = CameraOf(fd);
  if (!c) {
    errno = EBADF;
    return -1;
  }
  if (!c->present) {
    errno = ENODEV;
    return -1;
  }
  const int e = Handle(*c, fd, request, arg);
  if (e == 0) return 0;
  errno = e;
  return -1;
}

// One ioctl: 0 or the errno it fails with.
int FakeV4l2Camera::Handle(Camera& c, int fd, unsigned long request, void* arg) {
  // Only the handle that holds the buffers streams.
  const bool stream_call = request == VIDIOC_QBUF || request == VIDIOC_DQBUF ||
                           request == VIDIOC_QUERYBUF || request == VIDIOC_STREAMON ||
                           request == VIDIOC_STREAMOFF;
  if (stream_call && c.owner != fd) return EBUSY;
  switch (request) {
    case VIDIOC_QUERYCAP: {
      auto* cap = static_cast<v4l2_capability*>(arg);
      *cap = {};
      Copy(cap->driver, sizeof cap->driver, "uvcvideo");
      Copy(cap->card, sizeof cap->card, c.card);
      Copy(cap->bus_info, sizeof cap->bus_info, "usb-0000:00:14.0-" + std::to_string(c.port));
      cap->version = 0x060100;
      cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
      cap->capabilities = cap->device_caps | V4L2_CAP_META_CAPTURE | V4L2_CAP_DEVICE_CAPS;
      return 0;
    }
    case VIDIOC_ENUM_FMT: {
      auto* d = static_cast<v4l2_fmtdesc*>(arg);
      if (d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d->index >= Formats().size()) return EINVAL;
      const Format& f = Formats()[d->index];
      d->flags = f.flags;
      d->pixelformat = f.pixel_format;
      Copy(d->description, sizeof d->description, f.description);
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto* s = static_cast<v4l2_frmsizeenum*>(arg);
      const Format* f = FindFormat(s->pixel_format);
      if (!f || s->index >= f->sizes.size()) return EINVAL;
      s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
      s->discrete = {f->sizes[s->index].width, f->sizes[s->index].height};
      return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
      auto* i = static_cast<v4l2_frmivalenum*>(arg);
      const Format* f = FindFormat(i->pixel_format);
      const Size* s = f ? FindSize(*f, i->width, i->height) : nullptr;
      if (!s || i->index >= s->intervals.size()) return EINVAL;
      i->type = V4L2_FRMIVAL_TYPE_DISCRETE;
      i->discrete = s->intervals[i->index];
      return 0;
    }
    case VIDIOC_G_FMT: {
      auto* f = static_cast<v4l2_format*>(arg);
      if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return EINVAL;
      f->fmt.pix = {};
      f->fmt.pix.width = c.width;
      f->fmt.pix.height = c.height;
      f->fmt.pix.pixelformat = c.pixel_format;
      f->fmt.pix.field = V4L2_FIELD_NONE;
      f->fmt.pix.bytesperline = c.BytesPerLine();
      f->fmt.pix.sizeimage = c.SizeImage();
      f->fmt.pix.colorspace = V4L2_COLORSPACE_SRGB;
      return 0;
    }
    case VIDIOC_S_FMT:
    case VIDIOC_TRY_FMT: {
      auto* f = static_cast<v4l2_format*>(arg);
      if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return EINVAL;
      // An unknown format gets the first one, a size the nearest one, as uvcvideo answers.
      const Format* format = FindFormat(f->fmt.pix.pixelformat);
      if (!format) format = &Formats()[0];
      const Size* best = &format->sizes[0];
      for (const Size& s : format->sizes) {
        auto distance = [&](const Size& t) {
          return std::abs(int64_t(t.width) * t.height -
                          int64_t(f->fmt.pix.width) * f->fmt.pix.height);
        };
        if (distance(s) < distance(*best)) best = &s;
      }
      if (request == VIDIOC_S_FMT) {
        if (c.busy || c.owner != -1) return EBUSY;
        c.pixel_format = format->pixel_format;
        c.width = best->width;
        c.height = best->height;
        c.interval = best->intervals[0];
      }
      Camera probe = {};
      probe.pixel_format = format->pixel_format;
      probe.width = best->width;
      probe.height = best->height;
      f->fmt.pix = {};
      f->fmt.pix.width = best->width;
      f->fmt.pix.height = best->height;
      f->fmt.pix.pixelformat = format->pixel_format;
      f->fmt.pix.field = V4L2_FIELD_NONE;
      f->fmt.pix.bytesperline = probe.BytesPerLine();
      f->fmt.pix.sizeimage = probe.SizeImage();
      f->fmt.pix.colorspace = V4L2_COLORSPACE_SRGB;
      return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
      auto* p = static_cast<v4l2_streamparm*>(arg);
      if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return EINVAL;
      if (request == VIDIOC_S_PARM) {
        if (c.streaming) return EBUSY;
        const Size* s = FindSize(*FindFormat(c.pixel_format), c.width, c.height);
        const v4l2_fract want = p->parm.capture.timeperframe;
        if (want.numerator && want.denominator) {
          const double fps = double(want.denominator) / want.numerator;
          v4l2_fract best = s->intervals[0];
          for (const v4l2_fract& i : s->intervals)
            if (std::fabs(double(i.denominator) / i.numerator - fps) <
                std::fabs(double(best.denominator) / best.numerator - fps))
              best = i;
          c.interval = best;
        }
      }
      p->parm.capture = {};
      p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
      p->parm.capture.timeperframe = c.interval;
      return 0;
    }
    case VIDIOC_QUERYCTRL: {
      auto* q = static_cast<v4l2_queryctrl*>(arg);
      const Control* found = nullptr;
      if (q->id & V4L2_CTRL_FLAG_NEXT_CTRL) {
        const uint32_t after = q->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
        for (const Control& control : Controls())
          if (control.id > after && (!found || control.id < found->id)) found = &control;
      } else {
        found = FindControl(q->id);
      }
      if (!found) return EINVAL;
      *q = {};
      q->id = found->id;
      q->type = found->type;
      Copy(q->name, sizeof q->name, found->name);
      q->minimum = found->minimum;
      q->maximum = found->maximum;
      q->step = found->step;
      q->default_value = found->default_value;
      q->flags = found->flags;
      return 0;
    }
    case VIDIOC_QUERYMENU: {
      auto* m = static_cast<v4l2_querymenu*>(arg);
      const Control* control = FindControl(m->id);
      if (!control || control->type != V4L2_CTRL_TYPE_MENU || m->index >= control->menu.size())
        return EINVAL;
      Copy(m->name, sizeof m->name, control->menu[m->index]);
      return 0;
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
      auto* v = static_cast<v4l2_control*>(arg);
      const Control* control = FindControl(v->id);
      if (!control) return EINVAL;
      if (request == VIDIOC_S_CTRL) {
        if (v->value < control->minimum || v->value > control->maximum) return ERANGE;
        c.controls[v->id] = v->value;
      }
      v->value = c.controls[v->id];
      return 0;
    }
    case VIDIOC_REQBUFS: {
      auto* r = static_cast<v4l2_requestbuffers*>(arg);
      if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r->memory != V4L2_MEMORY_MMAP) return EINVAL;
      if (c.busy) return EBUSY;
      if (c.owner != -1 && c.owner != fd) return EBUSY;
      if (c.streaming || c.mapped > 0) return EBUSY;
      if (r->count == 0) {
        c.buffers.clear();
        c.owner = -1;
        return 0;
      }
      const uint32_t n = std::clamp<uint32_t>(r->count, 2, kMaxBuffers);
      c.buffers.assign(n, std::vector<uint8_t>(c.SizeImage()));
      c.bytes_used.assign(n, 0);
      c.queued.clear();
      c.done.clear();
      r->count = n;
      c.owner = fd;
      return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_MMAP ||
          b->index >= c.buffers.size())
        return EINVAL;
      if (request == VIDIOC_QBUF) {
        const bool waiting =
            std::find(c.queued.begin(), c.queued.end(), b->index) != c.queued.end() ||
            std::find(c.done.begin(), c.done.end(), b->index) != c.done.end();
        if (waiting) return EINVAL;
        c.queued.push_back(b->index);
        b->flags = V4L2_BUF_FLAG_QUEUED | V4L2_BUF_FLAG_MAPPED;
        return 0;
      }
      b->length = uint32_t(c.buffers[b->index].size());
      b->m.offset = uint32_t(off_t(b->index) * kOffsetStride);
      b->flags = V4L2_BUF_FLAG_MAPPED;
      return 0;
    }
    case VIDIOC_DQBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_MMAP) return EINVAL;
      if (!c.streaming) return EINVAL;
      Produce(c);
      if (c.done.empty()) return EAGAIN;
      const uint32_t index = c.done.front();
      c.done.pop_front();
      b->index = index;
      b->bytesused = c.bytes_used[index];
      b->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_DONE;
      b->field = V4L2_FIELD_NONE;
      b->sequence = c.sequence++;
      b->length = uint32_t(c.buffers[index].size());
      return 0;
    }
    case VIDIOC_STREAMON:
      if (c.buffers.empty()) return EINVAL;
      c.streaming = true;
      c.next_frame = Clock::now() + c.Period();
      return 0;
    case VIDIOC_STREAMOFF:
      c.streaming = false;
      c.queued.clear();
      c.done.clear();
      return 0;
    default:
      return ENOTTY;
  }
}

}  // namespace capture_test
