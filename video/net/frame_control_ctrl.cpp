#include "net/frame_control_ctrl.h"

#include <cstring>

#include "com/event_table.h"
#include "frame/frame_rules.h"
#include "frame/video_library.h"
#include "video/video_lib.h"

namespace video {

namespace {

// A piece the caller cannot mean (no address, negative size) adds nothing.
std::span<const uint8_t> Piece(std::intptr_t data, int32_t size) {
  if (data == 0 || size <= 0) return {};
  return {reinterpret_cast<const uint8_t*>(data), size_t(size)};
}

}  // namespace

const com::MemberTable<CFrameControlCtrl>& CFrameControlCtrl::Members() {
  using M = com::Members<CFrameControlCtrl>;
  static const com::MemberTable<CFrameControlCtrl> table(
      "_DFrameControl", _DFrameControl::kIid, DispatchHelp("FrameControl"),
      {
          M::Method<&_DFrameControl::SendFrame>(1, "SendFrame", {"bmph", "data", "size"}),
          M::Method<&_DFrameControl::Receive>(2, "Receive", {"data1", "size1", "data2", "size2"}),
          M::Method<&_DFrameControl::AboutBox>(com::kDispIdAboutBox, "AboutBox"),
      });
  return table;
}

const com::EventTable<_DFrameControlEvents>& CFrameControlCtrl::EventsTable() {
  using E = com::Events<_DFrameControlEvents>;
  static const com::EventTable<_DFrameControlEvents> table(
      "_DFrameControlEvents", _DFrameControlEvents::kIid, EventsHelp("FrameControl"),
      {
          E::Event<&_DFrameControlEvents::ReadyToSend>(1, "ReadyToSend", {"data", "size"}),
          E::Event<&_DFrameControlEvents::OnFrame>(2, "OnFrame", {"bmph", "data", "size"}),
          E::Event<&_DFrameControlEvents::FrameLost>(3, "FrameLost"),
      });
  return table;
}

void CFrameControlCtrl::SendFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) {
  AssertOwnerThread();
  // Without a header there is no frame to send.
  if (bmph == 0) return;
  const Payload p = PayloadOf(bmph, data, size);
  FrameWriter::Write(p.header, p.header_size, p.data, p.data_size, *this);
}

SharedBytes CFrameControlCtrl::FramedFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) {
  AssertOwnerThread();
  if (bmph == 0) return nullptr;
  const Payload p = PayloadOf(bmph, data, size);
  return std::make_shared<const std::vector<uint8_t>>(
      FrameWriter::Framed(p.header, p.header_size, p.data, p.data_size));
}

CFrameControlCtrl::Payload CFrameControlCtrl::PayloadOf(std::intptr_t bmph, std::intptr_t data,
                                                        int32_t size) {
  const auto* header = reinterpret_cast<const uint8_t*>(bmph);
  BitmapInfoHeader h;
  std::memcpy(&h, header, sizeof h);
  return {header, BitmapHeaderSize(h), reinterpret_cast<const uint8_t*>(data),
          data != 0 && size > 0 ? uint32_t(size) : 0};
}

int32_t CFrameControlCtrl::Receive(std::intptr_t data1, int32_t size1, std::intptr_t data2,
                                   int32_t size2) {
  AssertOwnerThread();
  // Two pieces let content that wraps round a ring buffer be parsed without joining it first. A
  // caller with one piece passes 0 and 0 for the second.
  return int32_t(parser_.Receive(Piece(data1, size1), Piece(data2, size2), *this));
}

// No copy is made: the event carries the addresses given here, so a handler that keeps the frame
// should copy it before returning.
void CFrameControlCtrl::OnFrame(const uint8_t* bmph, const uint8_t* data, int32_t size) {
  Raise<&_DFrameControlEvents::OnFrame>(reinterpret_cast<std::intptr_t>(bmph),
                                        reinterpret_cast<std::intptr_t>(data), size);
}

void CFrameControlCtrl::FrameLost() {
  Raise<&_DFrameControlEvents::FrameLost>();
}

// Called by the writer for each chunk, so one SendFrame can raise ReadyToSend several times.
void CFrameControlCtrl::Chunk(const uint8_t* data, int32_t size) {
  Raise<&_DFrameControlEvents::ReadyToSend>(reinterpret_cast<std::intptr_t>(data), size);
}

VIDEO_CONTROL_CLASS(CFrameControlCtrl, kClsidFrameControl, "FrameControl", kProgIdFrameControl,
                    kOrderFrameControl);

}  // namespace video
