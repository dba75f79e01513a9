#pragma once
// The sender's command handler: START, STOP and NOTIFY through the shared server side, plus
// the codec report and change on the sender's encoder.
//
// Thread: the user-interface thread (where the Command control raises OnCommand).

#include <string>

#include "com/com_ptr.h"
#include "common/command_server.h"
#include "sender/encoder_change.h"
#include "video/codec.h"

namespace sender {

class SenderCommands : public apps::CommandServer {
 public:
  // Codec changes go through `change` (the window's, which the pipeline also tells of each
  // frame); without one, through a change of its own.
  SenderCommands(apps::Verbindungen& verb, com::Ptr<video::_DCodec> encoder,
                 EncoderChange* change = nullptr)
      : apps::CommandServer(verb),
        encoder_(std::move(encoder)),
        own_change_(encoder_, nullptr),
        change_(change ? *change : own_change_) {}

  static constexpr const char* kRefusal =
      "Encoder wird von mehreren Empfängern benutzt \nund kann daher im Moment nicht geändert "
      "werden.";

 protected:
  std::string OtherVerb(const apps::CommandRequest& r, const std::string& peer_name,
                        const std::string& txt) override;

 private:
  com::Ptr<video::_DCodec> encoder_;
  EncoderChange own_change_;
  EncoderChange& change_;
};

}  // namespace sender
