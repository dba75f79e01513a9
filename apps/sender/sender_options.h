#pragma once
// The sender's command line: the source, the encoder settings, status lines on stdout.
// Each option does what the matching menu entry does.
//
// Thread: any (a plain function).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SenderOptions {
  std::optional<int> device;        // --device N: capture from device N
  std::string avi;                  // --avi FILE: play a file once
  std::string avi_loop;             // --avi-loop FILE: play a file endlessly
  std::string codec;                // --codec XXXX
  std::optional<int16_t> quality;   // --quality Q
  std::optional<int16_t> keyframe;  // --keyframe K
  bool stats = false;               // --stats: status-line changes on stdout
  bool help = false;
  int16_t port = 2000;  // --port N: another command port, for tests
  std::string error;    // non-empty: the command line was not understood
};

SenderOptions ParseSenderOptions(const std::vector<std::string>& args);
std::string SenderHelpText();
