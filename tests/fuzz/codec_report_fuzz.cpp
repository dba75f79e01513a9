// The codec report a server (or anything answering on its port) sends to the client.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/codec_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<client::CodecFields> f = client::ReadCodecReport(text);
  if (f.has_value() != (text.find('=') != std::string::npos)) std::abort();
  // The pieces never hold more than the answer did.
  if (f && f->codec.size() + f->qualitaet.size() + f->keyframes.size() > text.size()) std::abort();
  return 0;
}
