#include "sender/sender_commands.h"

namespace sender {

std::string SenderCommands::OtherVerb(const apps::CommandRequest& r, const std::string& peer_name,
                                      const std::string& txt) {
  if (r.verb != "CODEC") return kUnknownVerb + r.verb;
  if (r.a1.empty()) {
    return "Codec=" + encoder_->Codec() + ":" + std::to_string(encoder_->Quality()) + ":" +
           std::to_string(encoder_->KeyFrame());
  }
  // Several receivers share the encoder: only its quality and key-frame interval may change.
  if (verb().Count() > 1 && encoder_->Codec() != r.a1) return kRefusal;
  if (!r.type) return RangeError("Qualität", r.a2);
  if (!r.a3_short) return RangeError("Keyframe", r.a3);
  // A codec the encoder cannot use: the client shows why, and the stream runs on as before.
  return base::MessageOf(change_.Apply({r.a1, *r.type, *r.a3_short}));
}

}  // namespace sender
