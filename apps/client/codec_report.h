#pragma once
// The server's answer to the codec query, "Codec=<codec>:<quality>:<keyframe>", as the codec
// dialog's three fields.
//
// Thread: any (a plain function). Outside input: the fuzzer calls it.

#include <optional>
#include <string>

namespace client {

// The texts of the codec dialog DlgCodec.
struct CodecFields {
  std::string codec;      // T_Codec
  std::string qualitaet;  // T_Qualitaet
  std::string keyframes;  // T_KeyFrames
  bool operator==(const CodecFields&) const = default;
};

// Nothing when the answer holds no "=" (it is then a message for the user). Else the answer
// split at ":": the first piece without its first six characters ("Codec="), the second, and
// the rest.
std::optional<CodecFields> ReadCodecReport(std::string answer);

}  // namespace client
