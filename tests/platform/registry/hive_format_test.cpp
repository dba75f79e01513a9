#include <gtest/gtest.h>

#include "registry/registry.h"

namespace reg {
namespace {

// The root of a tree is a key with an empty name, and each child carries one path component rather
// than a full path.
KeyNode Key(std::string name, std::vector<std::pair<std::string, Value>> values,
            std::vector<KeyNode> children = {}) {
  return KeyNode{std::move(name), std::move(values), std::move(children)};
}

TEST(HiveFormatTest, WritesReadableText) {
  KeyNode root = Key("", {},
                     {Key("Software",
                          {{"", Value::Sz("C:\\dir \"q\"")},
                           {"Count", Value::Dword(31)},
                           {"Blob", Value::Binary({1, 0xab})}},
                          {Key("Empty", {})})});
  // The unnamed value is written as "@", 31 becomes the eight digits 0000001f, and the bytes 1 and
  // 0xab become 01,ab. Backslashes and quotes gain a backslash, and a subkey's section repeats the
  // whole path.
  EXPECT_EQ(WriteHive(root),
            "VIDEOKIT REGISTRY HIVE 1\n"
            "\n[Software]\n"
            "@=sz:\"C:\\\\dir \\\"q\\\"\"\n"
            "\"Count\"=dword:0000001f\n"
            "\"Blob\"=hex:01,ab\n"
            "\n[Software\\Empty]\n"
            "\nEND\n");
}

TEST(HiveFormatTest, RoundTripKeepsEverything) {
  std::string all_bytes;  // every byte a string may hold: all but NUL
  for (int c = 1; c < 256; ++c) all_bytes += static_cast<char>(c);
  std::vector<uint8_t> all_binary(256);
  for (int c = 0; c < 256; ++c) all_binary[c] = uint8_t(c);
  const std::vector<KeyNode> trees = {
      Key("", {}),
      Key("", {{"", Value::Sz("")}, {"@", Value::Dword(0)}}),
      Key("", {{"root value", Value::Binary({})}},
          {Key("A", {{"Path", Value::Sz(all_bytes)}, {all_bytes, Value::Binary(all_binary)}},
               {Key("[b]; \"c\" END", {{"max", Value::Dword(0xffffffffu)}}),
                Key("Ünïcode ✓", {{"ß", Value::Sz("日本")}})}),
           Key("a2", {}, {Key("x", {}, {Key("y", {}, {Key("z", {{"=", Value::Sz("=")}})})})})}),
  };
  for (const KeyNode& tree : trees) {
    std::string text = WriteHive(tree);
    SCOPED_TRACE(text);
    KeyNode parsed = ParseHive(text, "t");
    EXPECT_EQ(parsed, tree);
    EXPECT_EQ(WriteHive(parsed), text);
  }
}

TEST(HiveFormatTest, AcceptsCommentsBlankLinesAndCrLf) {
  KeyNode root = ParseHive(
      "VIDEOKIT REGISTRY HIVE 1\r\n; kept by "
      "hand\r\n\r\n[K]\r\n\"v\"=dword:00000002\r\nEND\r\n\r\n",
      "t");
  // The text spells the names "K" and "v", so these lookups also rely on case folding. ASSERT
  // stops the test before a null key is dereferenced.
  ASSERT_NE(root.FindPath("k"), nullptr);
  EXPECT_EQ(*root.FindPath("k")->FindValue("V"), Value::Dword(2));
}

TEST(HiveFormatTest, RejectsDamageWithLine) {
  const std::string h = "VIDEOKIT REGISTRY HIVE 1\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "t:1: not a registry hive"},
      {"VIDEOKIT REGISTRY HIVE 2\nEND\n", "t:1: unsupported hive version \"2\""},
      {h, "t:1: missing END line (file cut off?)"},
      {h + "[K\nEND\n", "t:2: unterminated key section"},
      {h + "[\\K]\nEND\n", "t:2: invalid key path"},
      {h + "[K\\\\L]\nEND\n", "t:2: invalid key path \"K\\\\L\""},
      {h + "[K]\n\"v\"=sz:\"a\\q\"\nEND\n", "t:3: invalid escape"},
      {h + "[K]\n\"v\"=sz:\"a\\x4\"\nEND\n", "t:3: invalid \\x escape"},
      {h + "[K]\n\"v\"=sz:\"a\" \nEND\n", "t:3: text after value"},
      {h + "[K]\n\"v\"sz:\"a\"\nEND\n", "t:3: missing \"=\" after value name"},
      {h + "[K]\n\"v\"=multi:\"a\"\nEND\n", "t:3: unknown value type \"multi\""},
      {h + "[K]\n\"v\"=dword:0000001g\nEND\n", "t:3: invalid dword"},
      {h + "[K]\n\"v\"=dword:000000001\nEND\n", "t:3: invalid dword"},
      {h + "[K]\n\"v\"=hex:01,\nEND\n", "t:3: invalid hex data"},
      {h + "[K]\n\"v\"=hex:1\nEND\n", "t:3: invalid hex data"},
      {h + "[K]\n\"v\"=hex:01;02\nEND\n", "t:3: invalid hex data"},
      {h + "[K]\n@=sz:\"\"\n@=sz:\"\"\nEND\n", "t:4: duplicate value"},
      {h + "[K]\n[K\\L]\n[k]\nEND\n", "t:4: duplicate key section"},
      {h + "[]\n[]\nEND\n", "t:3: duplicate key section"},
      {h + "END\nEND\n", "t:3: text after END"},
      {h + "[K]\n\"v\"=sz:\"a\\x00b\"\nEND\n", "t:3: NUL byte in string"},
      {h + "[K]\n\"v\"=sz:\"a" + std::string(1, '\0') + "b\"\nEND\n", "t:3: NUL byte in string"},
      {h + "[K]\n\"v\\x00\"=dword:00000001\nEND\n", "t:3: NUL byte in string"},
  };
  for (const auto& [text, error] : cases) {
    try {
      ParseHive(text, "t");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const RegistryError& e) {
      EXPECT_EQ(e.what(), error) << text;
    }
  }
}

TEST(HiveFormatTest, StringsEndAtTheirFirstNul) {
  EXPECT_EQ(Value::Sz(std::string("/a\0b", 4)).sz, "/a");
  const KeyNode tree = Key("", {}, {Key("k", {{"v", Value::Sz(std::string("a\0b", 3))}})});
  EXPECT_EQ(ParseHive(WriteHive(tree), "t"), tree);
}

TEST(HiveFormatTest, WriteRefusesTreesThatCouldNotBeReadBack) {
  const std::vector<KeyNode> trees = {
      Key("", {}, {Key("a\\b", {})}),
      Key("", {}, {Key("", {})}),
      Key("", {}, {Key("tab\t", {})}),
      Key("", {}, {Key("x", {}), Key("X", {})}),
      Key("", {{"v", Value::Sz("")}, {"V", Value::Sz("")}}),
      Key("", {}, {Key("k", {{"v", Value{ValueType::kSz, std::string("a\0b", 3), 0, {}}}})}),
      Key("", {}, {Key("k", {{std::string("v\0", 2), Value::Dword(1)}})}),
  };
  for (const KeyNode& tree : trees) EXPECT_THROW(WriteHive(tree), RegistryError);

  KeyNode deep;
  KeyNode* node = &deep;
  for (int i = 0; i < kMaxKeyDepth; ++i) node = &node->Child("k");
  EXPECT_EQ(ParseHive(WriteHive(deep), "t"), deep);
  node->Child("k");
  EXPECT_THROW(WriteHive(deep), RegistryError);
}

}  // namespace
}  // namespace reg
