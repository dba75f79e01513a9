// The sender's command line: picture size and frame rate for a headless sender.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sender/sender_options.h"
#include "support/usage_layout.h"

namespace sender {
namespace {

TEST(SenderOptions, SizeAndFrameRate) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::pair<int, int>> size;
    std::optional<int> fps;
    std::string error;  // empty: understood
  };
  const Case cases[] = {
      {{"--device", "0", "--size", "640x480"}, std::pair{640, 480}, {}, ""},
      {{"--device", "1", "--size", "1920x1080", "--fps", "10"}, std::pair{1920, 1080}, 10, ""},
      {{"--fps", "25"}, {}, 25, ""},
      {{"--fps", "1000"}, {}, 1000, ""},
      {{"--fps", "0"}, {}, {}, "Ungültiger Wert für --fps: 0"},
      {{"--fps", "1001"}, {}, {}, "Ungültiger Wert für --fps: 1001"},
      {{"--fps", "25x"}, {}, {}, "Ungültiger Wert für --fps: 25x"},
      {{"--fps"}, {}, {}, "--fps erwartet einen Wert"},
      {{"--size"}, {}, {}, "--size erwartet einen Wert"},
      {{"--device", "0", "--size", "640"},
       {},
       {},
       "--size erwartet BREITExHÖHE, z. B. 640x480: 640"},
      {{"--device", "0", "--size", "640x"},
       {},
       {},
       "--size erwartet BREITExHÖHE, z. B. 640x480: 640x"},
      {{"--device", "0", "--size", "x480"},
       {},
       {},
       "--size erwartet BREITExHÖHE, z. B. 640x480: x480"},
      {{"--device", "0", "--size", "0x480"},
       {},
       {},
       "--size erwartet BREITExHÖHE, z. B. 640x480: 0x480"},
      {{"--device", "0", "--size", "640x-480"},
       {},
       {},
       "--size erwartet BREITExHÖHE, z. B. 640x480: 640x-480"},
      {{"--device", "0", "--size", "640 x 480"},
       {},
       {},
       "--size erwartet BREITExHÖHE, z. B. 640x480: 640 x 480"},
      {{"--size", "640x480"}, std::pair{640, 480}, {}, "--size gilt nur mit --device"},
      {{"--avi", "f.avi", "--size", "640x480"},
       std::pair{640, 480},
       {},
       "--size gilt nur mit --device"},
  };
  for (const Case& c : cases) {
    const auto o = ParseSenderOptions(c.args);
    const std::string line = ::testing::PrintToString(c.args);
    EXPECT_EQ(base::MessageOf(o), c.error) << line;
    if (!o) continue;
    EXPECT_EQ(o->size, c.size) << line;
    EXPECT_EQ(o->fps, c.fps) << line;
  }
}

TEST(SenderOptions, HelpNamesSizeAndFrameRate) {
  const std::string help = kSenderUsage;
  EXPECT_NE(help.find("--size BxH"), std::string::npos);
  EXPECT_NE(help.find("1920x1080"), std::string::npos);
  EXPECT_NE(help.find("--fps N"), std::string::npos);
  EXPECT_EQ(kit_test::UsageLayoutProblems(help, "sender"), std::vector<std::string>{});
}

}  // namespace
}  // namespace sender
