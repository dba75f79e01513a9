// The object model's value types: identifiers, variants and the saved-property stream; the
// member table's hold on a control's Props.
#include <gtest/gtest.h>

#include <stdexcept>

#include "com/control_error.h"
#include "com/guid.h"
#include "com/member_table.h"
#include "com/property_bag.h"
#include "com/variant.h"

namespace {

TEST(GuidTest, ParsesAndPrintsTheRegistryForm) {
  constexpr com::Guid g = com::MakeGuid("{5ef033b7-258a-4cd6-b148-2d6321c532df}");
  EXPECT_EQ(g.ToString(), "{5EF033B7-258A-4CD6-B148-2D6321C532DF}");
  EXPECT_EQ(com::Guid::Parse(g.ToString()), g);
  EXPECT_EQ(com::Guid::Parse("5EF033B7-258A-4CD6-B148-2D6321C532DF"), g);
  for (const char* bad :
       {"", "{5EF033B7-258A-4CD6-B148-2D6321C532D}", "{5EF033B7+258A-4CD6-B148-2D6321C532DF}",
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

// A control class reduced to its properties, with the rows of a table given by the test.
struct Props3 {
  int32_t count = 5;
  std::string name = "eins";
  bool on = true;
};
class Holder {
 public:
  using Props = Props3;

 private:
  friend struct com::PropsAccess;
  Props props_;
};

com::MemberTable<Holder> Table(std::vector<com::Member<Holder>> rows) {
  return com::MemberTable<Holder>("_DHolder", com::Guid{}, "", std::move(rows));
}

TEST(MemberTableTest, EveryPropsFieldNeedsExactlyOneRow) {
  using M = com::Member<Holder>;
  const auto table = Table({M{}.Persist<&Props3::count>("Count"),
                            M{}.Persist<&Props3::name>("Name"), M{}.NotSaved<&Props3::on>()});
  // Defaults come from Props{}; the saved rows reach the control's own props_.
  EXPECT_EQ(table.members()[0].saved_default, com::Variant(int32_t{5}));
  EXPECT_EQ(table.members()[1].saved_default, com::Variant("eins"));
  Holder h;
  table.members()[1].write_field(h, com::Variant("zwei"));
  EXPECT_EQ(table.members()[1].read_field(h), com::Variant("zwei"));
  EXPECT_EQ(table.members()[0].read_field(h), com::Variant(int32_t{5}));

  EXPECT_THROW(Table({M{}.Persist<&Props3::count>("Count"), M{}.NotSaved<&Props3::on>()}),
               std::logic_error);  // name has no row
  EXPECT_THROW(Table({M{}.Persist<&Props3::count>("Count"), M{}.Persist<&Props3::name>("Name"),
                      M{}.NotSaved<&Props3::count>()}),
               std::logic_error);  // count twice, on never
  EXPECT_EQ(com::detail::FieldCount<Props3>(), 3u);
  struct Empty {};
  EXPECT_EQ(com::detail::FieldCount<Empty>(), 0u);
}

}  // namespace
