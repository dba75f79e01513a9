// The object model's value types: identifiers, variants and the saved-property stream.
#include <gtest/gtest.h>

#include "com/control_error.h"
#include "com/guid.h"
#include "com/property_bag.h"
#include "com/variant.h"

namespace {

// Parsing takes either case and does without the braces; printing gives upper case with braces.
// The refused texts are empty, one digit short, have a plus in place of a hyphen, or end in G,
// which is no hexadecimal digit.
TEST(GuidTest, ParsesAndPrintsTheRegistryForm) {
  constexpr com::Guid g = com::MakeGuid("{5ef033b7-258a-4cd6-b148-2d6321c532df}");
  EXPECT_EQ(g.ToString(), "{5EF033B7-258A-4CD6-B148-2D6321C532DF}");
  EXPECT_EQ(com::Guid::Parse(g.ToString()), g);
  EXPECT_EQ(com::Guid::Parse("5EF033B7-258A-4CD6-B148-2D6321C532DF"), g);
  for (const char* bad : {"", "{5EF033B7-258A-4CD6-B148-2D6321C532D}", "{5EF033B7+258A-4CD6-B148-2D6321C532DF}",
                          "{5EF033B7-258A-4CD6-B148-2D6321C532DG}"})
    EXPECT_FALSE(com::Guid::Parse(bad)) << bad;
}

TEST(VariantTest, ConvertsLikeAutomation) {
  // Automation stores true with all bits set, so it becomes -1 and not 1; in the other direction,
  // any number but zero is true.
  EXPECT_EQ(com::Variant(true).ToI4(), -1);
  EXPECT_EQ(com::Variant(int32_t{7}).ToI2(), 7);
  EXPECT_EQ(com::Variant("123").ToI4(), 123);
  EXPECT_EQ(com::Variant(int16_t{-5}).ToStr(), "-5");
  EXPECT_TRUE(com::Variant(int32_t{2}).ToBool());
  EXPECT_EQ(com::Variant(int64_t{0x123456789AB}).ToI8(), 0x123456789AB);

  // Turns a thrown failure into its status. Both returns must have the same type, since the
  // lambda's return type is deduced from them.
  auto status = [](auto fn) {
    try {
      fn();
    } catch (const com::ComError& e) {
      return e.status();
    }
    return com::kOk;
  };
  // 40000 is above 32767, the largest 16-bit value. The conversion must fail instead of wrapping
  // round to a negative number.
  EXPECT_EQ(status([] { com::Variant(int32_t{40000}).ToI2(); }), com::kDispOverflow);
  EXPECT_EQ(status([] { com::Variant(int64_t{1} << 40).ToI4(); }), com::kDispOverflow);
  // Text has to be a number as a whole; the leading 12 is not taken by itself.
  EXPECT_EQ(status([] { com::Variant("12a").ToI4(); }), com::kDispTypeMismatch);
  EXPECT_EQ(status([] { com::Variant("").ToI4(); }), com::kDispTypeMismatch);
}

TEST(PropertyBagTest, StreamFormRoundTripsEveryType) {
  com::PropertyBag bag;
  bag.Write("_Version", int32_t{0x10000});
  bag.Write("Flag", true);
  bag.Write("Short", int16_t{-2});
  bag.Write("Wide", int64_t{1} << 40);
  bag.Write("Host", "localhost");
  bag.Write("BackColor", com::Color{0x8000000F});
  // This replaces the value written as Host, so seven writes leave six items.
  bag.Write("host", "replaced");  // names match without regard to case

  com::PropertyBag back = com::PropertyBag::FromStream(bag.ToStream());
  ASSERT_EQ(back.items().size(), 6u);
  for (const auto& [name, value] : bag.items()) EXPECT_EQ(back.Read(name), value) << name;
  EXPECT_EQ(back.Read("HOST")->ToStr(), "replaced");
  EXPECT_FALSE(back.Read("Missing"));
}

TEST(PropertyBagTest, DamagedStreamIsRefused) {
  com::PropertyBag bag;
  bag.Write("Host", "localhost");
  const std::vector<uint8_t> good = bag.ToStream();
  // Each shorter length is tried, from nothing up to one byte less than the whole, so no field may
  // be read without checking what is left.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    std::vector<uint8_t> bad(good.begin(), good.begin() + cut);
    EXPECT_THROW(com::PropertyBag::FromStream(bad), com::ComError) << "cut at " << cut;
  }
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0);
  EXPECT_THROW(com::PropertyBag::FromStream(trailing), com::ComError);
  std::vector<uint8_t> huge_length = good;
  // The text is the last thing in the stream and has 9 bytes, so the tenth from the end belongs to
  // its length. The length now claims more than the stream holds and must be refused before it is
  // used.
  huge_length[huge_length.size() - 10] = 0xFF;  // the text length field
  EXPECT_THROW(com::PropertyBag::FromStream(huge_length), com::ComError);
}

}  // namespace
