#pragma once
// The sender's command line: the source, the encoder settings, status lines on stdout.
// Each option does what the matching menu entry does.
//
// Thread: any (a plain function).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace sender {

struct SenderOptions {
  std::optional<int> device;        // --device N: capture from device N
  std::string avi;                  // --avi FILE: play a file once
  std::string avi_loop;             // --avi-loop FILE: play a file endlessly
  std::string url;                  // --url URL: play a network stream, reopened when it drops
  std::string record;               // --record FILE: record the device's capture (AVI/MKV/MP4)
  std::string codec;                // --codec XXXX
  std::optional<int16_t> quality;   // --quality Q
  std::optional<int16_t> keyframe;  // --keyframe K
  std::optional<std::pair<int, int>> size;  // --size WxH: the format dialog's picture size
  std::optional<int> fps;                   // --fps N: at most N frames a second (PreviewRate)
  bool stats = false;                       // --stats: status-line changes on stdout
  bool help = false;
  int16_t port = 2000;  // --port N: another command port, for tests
};

// Reads `args` (without the program name); or the text that says what is wrong.
base::Result<SenderOptions> ParseSenderOptions(const std::vector<std::string>& args);

extern const char* const kSenderUsage;

}  // namespace sender
