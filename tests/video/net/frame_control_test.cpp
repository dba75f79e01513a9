// The FrameControl control through its interfaces: events of SendFrame, frames of Receive,
// dispatch numbers, and two controls parsing side by side.
#include <cstring>

#include <gtest/gtest.h>

#include "com/control.h"
#include "com/server_module.h"
#include "frame/video_library.h"
#include "frame_test_stream.h"
#include "host/event_sink.h"
#include "net/frame_control_ctrl.h"
#include "video/video_lib.h"

namespace {

using frame_test::Bytes;
using frame_test::Frame;
using frame_test::MakeFrame;
using video::_DFrameControl;
using video::_DFrameControlEvents;

struct Sink : host::EventSink<_DFrameControlEvents> {
  std::vector<Bytes> chunks;
  std::vector<Frame> frames;
  std::string events;
  void ReadyToSend(std::intptr_t data, int32_t size) override {
    const auto* p = reinterpret_cast<const uint8_t*>(data);
    chunks.emplace_back(p, p + size);
  }
  void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override {
    video::BitmapInfoHeader h;
    std::memcpy(&h, reinterpret_cast<const void*>(bmph), sizeof h);
    const auto* hp = reinterpret_cast<const uint8_t*>(bmph);
    const auto* dp = reinterpret_cast<const uint8_t*>(data);
    frames.push_back({Bytes(hp, hp + h.biSize + 4 * h.biClrUsed), Bytes(dp, dp + size)});
    events += 'F';
  }
  void FrameLost() override { events += 'L'; }
  Bytes Wire() const {
    Bytes out;
    for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
  }
};

struct Control {
  Control() {
    unknown = com::Ptr<com::IUnknown>::Adopt(com::CreateInstance<video::CFrameControlCtrl>());
    ctrl = unknown.As<_DFrameControl>();
    unknown.As<com::IControl>()->InitNew();
    connection = host::Connect(ctrl, &sink);
  }
  void Send(const Frame& f) {
    ctrl->SendFrame(std::intptr_t(f.header.data()), std::intptr_t(f.data.data()),
                    int32_t(f.data.size()));
  }
  int32_t Receive(const Bytes& b, size_t split) {
    return ctrl->Receive(std::intptr_t(b.data()), int32_t(split), std::intptr_t(b.data() + split),
                         int32_t(b.size() - split));
  }
  com::Ptr<com::IUnknown> unknown;
  com::Ptr<_DFrameControl> ctrl;
  Sink sink;
  host::EventConnection connection;
};

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i * 13 + seed) % 250);  // never FE
  return b;
}

TEST(FrameControlTest, PlainFrameIsFourEvents) {
  Control c;
  const Frame f = MakeFrame(Pattern(1000, 1));
  c.Send(f);
  ASSERT_EQ(c.sink.chunks.size(), 4u);
  EXPECT_EQ(c.sink.chunks[0], (Bytes{0xFE, 0xD5, 0x34, 0x21, 0x00}));
  EXPECT_EQ(c.sink.chunks[1], (Bytes{0x10, 0x04, 0x00, 0x00}));
  EXPECT_EQ(c.sink.chunks[2], f.header);
  EXPECT_EQ(c.sink.chunks[3], f.data);
}

TEST(FrameControlTest, ColourTableTravelsWithTheHeader) {
  Control c;
  const Frame f = MakeFrame(Pattern(500, 2), 256);
  c.Send(f);
  ASSERT_EQ(c.sink.chunks.size(), 4u);
  EXPECT_EQ(c.sink.chunks[1], (Bytes{0x1C, 0x06, 0x00, 0x00}));  // 1564
  EXPECT_EQ(c.sink.chunks[2].size(), 1064u);
}

TEST(FrameControlTest, EmptyDataIsThreeEventsAndRoundTrips) {
  Control c;
  const Frame f = MakeFrame({});
  c.Send(f);
  EXPECT_EQ(c.sink.chunks.size(), 3u);
  const Bytes wire = c.sink.Wire();
  EXPECT_EQ(c.Receive(wire, 0), int32_t(wire.size()));
  ASSERT_EQ(c.sink.events, "F");
  EXPECT_EQ(c.sink.frames[0], f);
}

TEST(FrameControlTest, UncompressedFrameDeliversItsPixelBytes) {
  Control sender, receiver;
  Frame f;
  video::BitmapInfoHeader h;
  h.biWidth = 175, h.biHeight = -10, h.biBitCount = 24;  // rows of 528 bytes
  f.header.resize(40);
  std::memcpy(f.header.data(), &h, 40);
  f.data = Pattern(5280, 3);
  sender.Send(f);
  const Bytes wire = sender.sink.Wire();
  EXPECT_EQ(receiver.Receive(wire, wire.size() / 2), int32_t(wire.size()));
  ASSERT_EQ(receiver.sink.frames.size(), 1u);
  EXPECT_EQ(receiver.sink.frames[0], f);
}

TEST(FrameControlTest, TwoControlsParseTheirOwnStreams) {
  Control sender, a, b;
  std::vector<Frame> frames_a, frames_b;
  for (int i = 0; i < 5; ++i) {
    Bytes da = Pattern(200 + i, uint8_t(i));
    da[50] = 0xFE, da[51] = 0xD5, da[52] = 0x34, da[53] = 0x21, da[54] = 0x00;
    frames_a.push_back(MakeFrame(da));
    frames_b.push_back(MakeFrame(Pattern(333 - i, uint8_t(100 + i)), 1));
  }
  for (const Frame& f : frames_a) sender.Send(f);
  const Bytes wire_a = sender.sink.Wire();
  sender.sink.chunks.clear();
  for (const Frame& f : frames_b) sender.Send(f);
  const Bytes wire_b = sender.sink.Wire();
  // Alternate small steps between the two; each receiver keeps what it has not used.
  Bytes pending_a, pending_b;
  size_t pos_a = 0, pos_b = 0;
  while (pos_a < wire_a.size() || pos_b < wire_b.size()) {
    for (auto [wire, pos, pending, ctrl] : {std::tuple(&wire_a, &pos_a, &pending_a, &a),
                                            std::tuple(&wire_b, &pos_b, &pending_b, &b)}) {
      const size_t n = std::min<size_t>(37, wire->size() - *pos);
      pending->insert(pending->end(), wire->begin() + *pos, wire->begin() + *pos + n);
      *pos += n;
      const int32_t used = ctrl->Receive(*pending, pending->size() / 3);
      pending->erase(pending->begin(), pending->begin() + used);
    }
  }
  EXPECT_EQ(a.sink.frames, frames_a);
  EXPECT_EQ(b.sink.frames, frames_b);
}

TEST(FrameControlTest, PiecesWithoutBytesAddNothing) {
  Control c;
  const Frame f = MakeFrame(Pattern(20, 4));
  c.Send(f);
  const Bytes wire = c.sink.Wire();
  EXPECT_EQ(c.ctrl->Receive(0, 10, std::intptr_t(wire.data()), -5), 0);
  EXPECT_EQ(c.ctrl->Receive(std::intptr_t(wire.data()), 0, std::intptr_t(wire.data()),
                            int32_t(wire.size())),
            int32_t(wire.size()));
  EXPECT_EQ(c.sink.events, "F");
}

// Without a header there is no frame; without data (no address, or a negative size) the frame
// is its header alone.
TEST(FrameControlTest, SendFrameWithoutMemory) {
  Control c;
  const Frame f = MakeFrame(Pattern(20, 6));
  c.ctrl->SendFrame(0, std::intptr_t(f.data.data()), int32_t(f.data.size()));
  EXPECT_TRUE(c.sink.chunks.empty());
  for (const auto& [data, size] : {std::pair(std::intptr_t(0), int32_t(f.data.size())),
                                   std::pair(std::intptr_t(f.data.data()), int32_t(-1))}) {
    c.sink.chunks.clear();
    c.ctrl->SendFrame(std::intptr_t(f.header.data()), data, size);
    ASSERT_EQ(c.sink.chunks.size(), 3u);
    EXPECT_EQ(c.sink.chunks[1], (Bytes{40, 0, 0, 0}));
    EXPECT_EQ(c.sink.chunks[2], f.header);
  }
}

// The block a program shares among its connections is the stream SendFrame raises as chunks,
// stuffing included (a marker prefix in the data, one across the header's end), and no event
// comes with it.
TEST(FrameControlTest, FramedFrameIsTheChunksAsOneBlock) {
  Bytes marked = Pattern(300, 2);
  marked[50] = 0xFE, marked[51] = 0xD5, marked[52] = 0x34, marked[53] = 0x21;
  Bytes across = Pattern(40, 3);
  across[0] = 0x34, across[1] = 0x21;
  Frame across_frame = MakeFrame(across, 0, 2);
  across_frame.header[40] = 0xFE, across_frame.header[41] = 0xD5;  // the header ends in FE D5
  for (const Frame& f :
       {MakeFrame(Pattern(1000, 1)), MakeFrame(marked), across_frame, MakeFrame({})}) {
    Control c;
    c.Send(f);
    const video::SharedBytes framed = c.ctrl->FramedFrame(
        std::intptr_t(f.header.data()), std::intptr_t(f.data.data()), int32_t(f.data.size()));
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(*framed, c.sink.Wire());
    EXPECT_GT(c.sink.chunks.size(), 2u);
    EXPECT_EQ(framed->capacity(), framed->size());
  }
  Control c;
  EXPECT_EQ(c.ctrl->FramedFrame(0, 0, 0), nullptr);
  EXPECT_TRUE(c.sink.chunks.empty());
}

TEST(FrameControlTest, DispatchNumbers) {
  Control c;
  struct Case {
    const char* name;
    com::DispId id;
  };
  for (const Case& m : {Case{"SendFrame", 1}, Case{"receive", 2}, Case{"AboutBox", -552}})
    EXPECT_EQ(c.ctrl->GetIDsOfNames(m.name), m.id) << m.name;
  // Receive by number, with pointer-sized addresses.
  const Frame f = MakeFrame(Pattern(64, 5));
  c.Send(f);
  const Bytes wire = c.sink.Wire();
  const com::Variant args[] = {com::Variant(int64_t(std::intptr_t(wire.data()))),
                               com::Variant(int32_t(wire.size())), com::Variant(int64_t(0)),
                               com::Variant(int32_t(0))};
  com::Variant result;
  ASSERT_EQ(c.ctrl->Invoke(2, com::InvokeKind::kMethod, args, &result, nullptr), com::kOk);
  EXPECT_EQ(result.ToI4(), int32_t(wire.size()));
  ASSERT_EQ(c.sink.frames.size(), 1u);
  EXPECT_EQ(c.sink.frames[0], f);
}

// Both controls of this library part register as invisible controls with their own look.
TEST(FrameControlTest, ClassesAreRegistered) {
  struct Case {
    com::Guid clsid;
    const char* prog_id;
    const char* coclass;
    int bitmap;
    int order;
    std::vector<std::string> events;  // numbered 1, 2, ... in this order
  };
  const Case cases[] = {
      {video::kClsidFrameControl,
       "VIDEO.FrameControlCtrl.1",
       "FrameControl",
       3,
       video::kOrderFrameControl,
       {"ReadyToSend", "OnFrame", "FrameLost"}},
      {video::kClsidCommand,
       "VIDEO.CommandCtrl.1",
       "Command",
       209,
       video::kOrderCommand,
       {"OnCommand"}},
  };
  for (const Case& c : cases) {
    const com::ClassInfo* info = com::ServerModule::Instance().Find(c.clsid);
    ASSERT_NE(info, nullptr) << c.coclass;
    EXPECT_EQ(info->prog_id, c.prog_id);
    EXPECT_EQ(info->coclass, c.coclass);
    EXPECT_EQ(info->user_type_name, std::string(c.coclass) + " Control");
    EXPECT_EQ(info->toolbox_bitmap_id, c.bitmap);
    EXPECT_FALSE(info->visible);
    EXPECT_EQ(info->order, c.order);
    EXPECT_EQ(info->dispatch().help,
              "Dispatch interface for " + std::string(c.coclass) + " Control");
    EXPECT_EQ(info->events().help, "Event interface for " + std::string(c.coclass) + " Control");
    // Sinks that bind by number get each event under its own number.
    EXPECT_EQ(info->events().members.size(), c.events.size()) << c.coclass;
    for (size_t i = 0; i < c.events.size(); ++i)
      EXPECT_EQ(info->events().IdOf(c.events[i]), com::DispId(i + 1)) << c.events[i];
  }
}

}  // namespace
