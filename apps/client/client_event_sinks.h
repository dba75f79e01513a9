#pragma once
// Connects the events of the receiving window's controls to MainLogic: ConstantRate1.Receive,
// FrameControl1.OnFrame and FrameLost, Decoder.OnFrame, and VideoShow1.Resize (which the
// window handles itself, for its layout) and Decoder.Resize (the picture's own size, for a
// window that scales the picture).
//
// Thread: the GUI thread.

#include <functional>
#include <vector>

#include "client/main_logic.h"
#include "host/event_sink.h"

namespace client {

class ClientEventSinks {
 public:
  ClientEventSinks(const ClientControls& controls, MainLogic& logic,
                   std::function<void()> on_show_resize = {},
                   std::function<void(int, int)> on_picture_size = {});
  ClientEventSinks(const ClientEventSinks&) = delete;
  ClientEventSinks& operator=(const ClientEventSinks&) = delete;

 private:
  struct RateSink : host::EventSink<video::_DConstantRateEvents> {
    MainLogic* logic = nullptr;
    void Receive(std::intptr_t data, int32_t size) override { logic->OnReceive(data, size); }
  };
  struct FrameSink : host::EventSink<video::_DFrameControlEvents> {
    MainLogic* logic = nullptr;
    void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override {
      logic->OnFrame(bmph, data, size);
    }
    void FrameLost() override { logic->OnFrameLost(); }
  };
  struct DecoderSink : host::EventSink<video::_DCodecEvents> {
    MainLogic* logic = nullptr;
    void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override {
      logic->OnDecoded(bmph, data, size);
    }
    std::function<void(int, int)> on_resize;
    void Resize(int32_t x, int32_t y) override {
      if (on_resize) on_resize(x, y);
    }
  };
  struct ShowSink : host::EventSink<video::_DVideoShowEvents> {
    std::function<void()> on_resize;
    void Resize() override {
      if (on_resize) on_resize();
    }
  };

  RateSink rate_sink_;
  FrameSink frame_sink_;
  DecoderSink decoder_sink_;
  ShowSink show_sink_;
  // Declared last: the connections end before the sinks go.
  std::vector<host::EventConnection> connections_;
};

}  // namespace client
