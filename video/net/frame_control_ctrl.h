#pragma once
// The FrameControl control: SendFrame cuts a frame into the framed stream as ReadyToSend
// chunks; Receive rebuilds frames from stream bytes and raises OnFrame, or FrameLost for a
// frame cut short. No properties, no thread: everything happens inside the caller's call.
//
// Thread: the thread that created the control.

#include "frame/toolbox_bitmap.h"
#include "frame/video_control.h"
#include "net/frame_parser.h"
#include "net/frame_writer.h"
#include "video/frame_control.h"

namespace video {

class CFrameControlCtrl
    : public VideoControl<CFrameControlCtrl, _DFrameControl, _DFrameControlEvents>,
      private FrameParser::Sink,
      private FrameWriter::Sink {
 public:
  static constexpr bool kVisible = false;
  static constexpr int kToolboxBitmap = kBitmapFrameControl;
  static const com::MemberTable<CFrameControlCtrl>& Members();
  static const com::EventTable<_DFrameControlEvents>& EventsTable();

  // No properties: the table has no rows for it, and a reset has nothing to reset.
  struct Props {};

  // The parser state is kept on reset: only the parsing itself moves it.
  void ResetDefaults() { props_ = {}; }

  void SendFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override;
  int32_t Receive(std::intptr_t data1, int32_t size1, std::intptr_t data2, int32_t size2) override;
  SharedBytes FramedFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override;

 private:
  // A frame's header and data as the writer takes them; `bmph` is not null.
  struct Payload {
    const uint8_t* header;
    uint32_t header_size;
    const uint8_t* data;
    uint32_t data_size;
  };
  static Payload PayloadOf(std::intptr_t bmph, std::intptr_t data, int32_t size);

  void OnFrame(const uint8_t* bmph, const uint8_t* data, int32_t size) override;
  void FrameLost() override;
  void Chunk(const uint8_t* data, int32_t size) override;

  friend struct com::PropsAccess;
  Props props_;
  FrameParser parser_;
};

}  // namespace video
