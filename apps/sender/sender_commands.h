#pragma once
// The sender's command handler: START, STOP and NOTIFY through the shared server side, plus
// the codec report and change on the sender's encoder.
//
// Thread: the user-interface thread (where the Command control raises OnCommand).

#include <string>

#include "com/com_ptr.h"
#include "common/command_server.h"
#include "video/codec.h"

namespace sender {

class SenderCommands : public apps::CommandServer {
 public:
  SenderCommands(apps::Verbindungen& verb, com::Ptr<video::_DCodec> encoder)
      : apps::CommandServer(verb), encoder_(std::move(encoder)) {}

  static constexpr const char* kRefusal =
      "Encoder wird von mehreren Empfängern benutzt \nund kann daher im Moment nicht geändert "
      "werden.";

 protected:
  std::string OtherVerb(const apps::CommandRequest& r, const std::string& peer_name,
                        const std::string& txt) override;

 private:
  com::Ptr<video::_DCodec> encoder_;
};

}  // namespace sender
