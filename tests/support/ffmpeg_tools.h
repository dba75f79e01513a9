#pragma once
// FFmpeg's own command-line tools as independent readers of what the kit writes: ffprobe's
// view of a film's video stream, and the test-pattern stamps of the frames ffmpeg decodes.
//
// Header-only. Thread: any; each call runs its own child process.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "video/frame_stamp.h"

namespace kit_test {

inline bool HaveTool(const std::string& name) {
  return std::system((name + " -version >/dev/null 2>&1").c_str()) == 0;
}

// Where `name` is found on PATH; empty when it is not.
inline std::string ToolPath(const std::string& name) {
  std::string path;
  FILE* pipe = popen(("command -v '" + name + "' 2>/dev/null").c_str(), "r");
  if (!pipe) return path;
  char line[512];
  if (std::fgets(line, sizeof line, pipe)) path = line;
  pclose(pipe);
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return path;
}

// ffprobe's key=value lines about the first video stream of `input` (a file or a URL), its
// frames counted; empty when ffprobe cannot read it.
inline std::map<std::string, std::string> ProbeVideo(const std::string& input) {
  const std::string command =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=codec_name,width,height,avg_frame_rate,nb_read_frames -of default=nw=1 '" +
      input + "' 2>/dev/null";
  std::map<std::string, std::string> fields;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return fields;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const auto eq = text.find('=');
    if (eq != std::string::npos) fields[text.substr(0, eq)] = text.substr(eq + 1);
  }
  pclose(pipe);
  return fields;
}

// The frame numbers stamped into each frame ffmpeg decodes from `input`, in decoding order;
// -1 for a frame without a readable stamp.
inline std::vector<int64_t> DecodedStamps(const std::string& input, int width, int height) {
  const std::string command =
      "ffmpeg -v error -i '" + input + "' -an -f rawvideo -pix_fmt bgr24 - 2>/dev/null";
  std::vector<int64_t> stamps;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return stamps;
  video::BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = -height;  // ffmpeg's rows run top-down
  h.biBitCount = 24;
  const std::size_t row = std::size_t(width) * 3;
  std::vector<uint8_t> frame(row * std::size_t(height));
  // Rows of a width divisible by four need no padding: the bytes are the bitmap's.
  while (row % 4 == 0 && std::fread(frame.data(), 1, frame.size(), pipe) == frame.size()) {
    const auto stamp = video::ReadStamp(h, frame.data(), uint32_t(frame.size()));
    stamps.push_back(stamp ? int64_t(stamp->frame_number) : -1);
  }
  pclose(pipe);
  return stamps;
}

}  // namespace kit_test
