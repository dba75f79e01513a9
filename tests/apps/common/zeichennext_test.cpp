#include "common/zeichennext.h"

#include <cmath>

#include <gtest/gtest.h>

#include "common/lenient_number.h"

namespace {

TEST(Zeichennext, SplitsAtTheFirstSeparatorAndKeepsTheRest) {
  struct Case {
    std::string text, sep, token, rest;
  } cases[] = {
      {"START 3000, 1, 400000", " ", "START", "3000, 1, 400000"},
      {"3000, 1, 400000", ",", "3000", " 1, 400000"},
      {"400000", ",", "400000", ""},
      {"", ",", "", ""},
      {",x", ",", "", "x"},
      {"a::b::c", "::", "a", "b::c"},
      {"CODEC", " ", "CODEC", ""},
      {"Codec=msvc:8000:9", ":", "Codec=msvc", "8000:9"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(apps::zeichennext(text, c.sep), c.token) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}

TEST(LenientNumber, ReadsLikeTheProgramsDo) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},    {"abc", 0},   {"  42", 42},  {" 1, 400000", 1}, {"3000x", 3000}, {"-17", -17},
      {"+5", 5},  {"2.5", 2.5}, {".5", 0.5},   {"1e3", 1000},     {"1e", 1},       {"1E+2z", 100},
      {"\t7", 7}, {"- 3", 0},   {"12 34", 12}, {"0x10", 0},       {"1e-999", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(apps::LenientNumber(c.text), c.value) << c.text;
  EXPECT_TRUE(std::isinf(apps::LenientNumber("1e999")));
}

TEST(LenientNumber, NearestIntegerRoundsHalvesToEvenAndRefusesOverflow) {
  EXPECT_EQ(apps::NearestInt16(2.5), 2);
  EXPECT_EQ(apps::NearestInt16(3.5), 4);
  EXPECT_EQ(apps::NearestInt16(-2.6), -3);
  EXPECT_EQ(apps::NearestInt16(32767.4), 32767);
  EXPECT_EQ(apps::NearestInt16(32767.6), std::nullopt);
  EXPECT_EQ(apps::NearestInt16(-32768), -32768);
  EXPECT_EQ(apps::NearestInt16(-32769), std::nullopt);
  EXPECT_EQ(apps::NearestInt32(2147483647.0), 2147483647);
  EXPECT_EQ(apps::NearestInt32(2147483648.0), std::nullopt);
  EXPECT_EQ(apps::NearestInt32(apps::LenientNumber("1e999")), std::nullopt);
}

}  // namespace
