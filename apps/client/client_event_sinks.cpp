#include "client/client_event_sinks.h"

namespace client {

ClientEventSinks::ClientEventSinks(const ClientControls& controls, MainLogic& logic,
                                   std::function<void()> on_show_resize,
                                   std::function<void(int, int)> on_picture_size) {
  rate_sink_.logic = &logic;
  frame_sink_.logic = &logic;
  decoder_sink_.logic = &logic;
  decoder_sink_.on_resize = std::move(on_picture_size);
  show_sink_.on_resize = std::move(on_show_resize);
  connections_.push_back(host::Connect(controls.constant_rate, &rate_sink_));
  connections_.push_back(host::Connect(controls.frame_control, &frame_sink_));
  connections_.push_back(host::Connect(controls.decoder, &decoder_sink_));
  if (controls.video_show) connections_.push_back(host::Connect(controls.video_show, &show_sink_));
}

}  // namespace client
