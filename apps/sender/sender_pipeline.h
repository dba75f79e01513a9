#pragma once
// The sender's frame pipeline without widgets: each captured frame sets the status lines, goes
// to the camera view, and, when a receiver or a view wants it, through the encoder; each
// compressed frame goes to the encoder view, the decoder view and the frame stream of every
// connection, then drives the acknowledgement check and the quality steering.
//
// Thread: the user-interface thread; every step runs inside the event that delivered the frame.

#include <cstdint>
#include <functional>
#include <string>

#include "com/com_ptr.h"
#include "common/verbindungen.h"
#include "host/event_sink.h"
#include "sender/encoder_change.h"
#include "sender/sender_display.h"
#include "video/codec.h"
#include "video/frame_control.h"
#include "video/video_capture.h"

namespace sender {

class SenderPipeline {
 public:
  struct Controls {
    com::Ptr<video::_DVideoCapture> capture;
    com::Ptr<video::_DCodec> encoder;
    com::Ptr<video::_DCodec> decoder;
    com::Ptr<video::_DFrameControl> frame_control;
  };

  // Connects to the controls' events; `clock` gives seconds since midnight.
  SenderPipeline(Controls controls, apps::Verbindungen& verb, SenderDisplay& display,
                 std::function<double()> clock);
  SenderPipeline(const SenderPipeline&) = delete;
  SenderPipeline& operator=(const SenderPipeline&) = delete;

  // The options "bei UDP Quittungen erforderlich" and "Qualität je nach Pufferstand setzen".
  void SetQuittung(bool on) { quittung_ = on; }
  void SetQualitaet(bool on) { qualitaet_ = on; }
  // Runs after every captured frame has gone through the whole pipeline.
  void SetAfterFrame(std::function<void()> hook) { after_frame_ = std::move(hook); }
  // Gives what StatusZeile1 shows after the frame rate (InterruptionsText), asked each frame.
  void SetRateNote(std::function<std::string()> note) { rate_note_ = std::move(note); }
  // Told of every frame the encoder gets and how it went.
  void SetEncoderChange(EncoderChange* change) { change_ = change; }

  void CaptureStep(std::intptr_t bmph, std::intptr_t data, int32_t size);
  void SendStep(std::intptr_t bmph, std::intptr_t data, int32_t size);
  void DecoderStep(std::intptr_t bmph, std::intptr_t data, int32_t size);

 private:
  struct CaptureSink : host::EventSink<video::_DVideoCaptureEvents> {
    SenderPipeline* p;
    void OnFrame(std::intptr_t b, std::intptr_t d, int32_t s) override;
  };
  struct EncoderSink : host::EventSink<video::_DCodecEvents> {
    SenderPipeline* p;
    void OnFrame(std::intptr_t b, std::intptr_t d, int32_t s) override;
  };
  struct DecoderSink : host::EventSink<video::_DCodecEvents> {
    SenderPipeline* p;
    void OnFrame(std::intptr_t b, std::intptr_t d, int32_t s) override;
  };
  struct FrameSink : host::EventSink<video::_DFrameControlEvents> {
    SenderPipeline* p;
    void ReadyToSend(std::intptr_t d, int32_t s) override;
  };
  // A failure inside a frame event must not unwind into the control that raised it.
  void Guarded(const std::function<void()>& step);

  Controls c_;
  apps::Verbindungen& verb_;
  SenderDisplay& display_;
  std::function<double()> clock_;
  std::function<void()> after_frame_;
  std::function<std::string()> rate_note_;
  EncoderChange* change_ = nullptr;
  bool quittung_ = true;
  bool qualitaet_ = true;
  int32_t raw_size_ = 0;
  double previous_time_ = 0;
  std::string last_error_;

  CaptureSink capture_sink_;
  EncoderSink encoder_sink_;
  DecoderSink decoder_sink_;
  FrameSink frame_sink_;
  host::EventConnection capture_conn_, encoder_conn_, decoder_conn_, frame_conn_;
};

}  // namespace sender
