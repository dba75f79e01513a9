// Command texts on the wire: Windows-1252 both ways and the cut at the first zero byte.
#include <gtest/gtest.h>

#include "net/command_wire.h"
#include "net/windows1252.h"

namespace {

TEST(Windows1252Test, ToWire) {
  struct Case {
    std::string utf8;
    std::string bytes;
  };
  const Case cases[] = {
      {"START 3000, 1, 300000", "START 3000, 1, 300000"},
      {"Ä Ö Ü ä ö ü ß", "\xC4 \xD6 \xDC \xE4 \xF6 \xFC \xDF"},
      {"€ „x“ – …", "\x80 \x84x\x93 \x96 \x85"},
      {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},  // U+00A0, U+00FF
      {"日本", "??"},                    // not in the code page
      {"a\xFF"
       "b",
       "a?b"},             // not UTF-8
      {"\xC0\xAF", "??"},  // overlong
      {"\xE2\x82", "??"},  // cut short
      {"😀", "?"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(video::ToWindows1252(c.utf8), c.bytes) << c.utf8;
}

TEST(Windows1252Test, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, char(b));
    const std::string utf8 = video::FromWindows1252(byte);
    EXPECT_EQ(video::ToWindows1252(utf8), byte) << b;
  }
  EXPECT_EQ(video::FromWindows1252("\xC4nderung \x80"), "Änderung €");
}

TEST(CommandWireTest, TextEndsAtFirstZeroByte) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {{"HELLO", "HELLO"},
                        {std::string("AB\0CD", 5), "AB"},
                        {std::string("\0X", 2), ""},
                        {"", ""},
                        {"Gr\xF6\xDF"
                         "e",
                         "Größe"}};
  for (const Case& c : cases)
    EXPECT_EQ(video::TextFromWire(c.bytes.data(), c.bytes.size()), c.text);
  EXPECT_EQ(video::TextToWire("Größe"),
            "Gr\xF6\xDF"
            "e");
}

}  // namespace
