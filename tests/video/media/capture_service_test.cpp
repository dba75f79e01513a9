// The driver list: cameras first, the test pattern after them unless the registry hides it.
#include <gtest/gtest.h>

#include "capture_test_support.h"
#include "media/capture/v4l2_device.h"
#include "support/temp_system_root.h"

namespace {

using namespace capture_test;
using video::CaptureService;
using video::V4l2Device;

// Checks how driver numbers map to capture devices: the cameras V4L2 lists take the low numbers,
// the test pattern takes the next one, and the number after it has neither a description nor a
// device. The pattern's number is found by scanning the descriptions, so the expectations follow
// the cameras the machine really has.
TEST(CaptureService, TestPatternComesAfterTheCameras) {
  kit_test::TempSystemRoot root;
  const auto cameras = V4l2Device::List();
  for (const auto& path : cameras) EXPECT_FALSE(V4l2Device::CardName(path).empty()) << path;
  // One number is kept back for the pattern. With no camera it is driver 0, with two it is 2, and
  // with kMaxDrivers or more it still gets kMaxDrivers - 1.
  const int expected = std::min<int>(int(cameras.size()), CaptureService::kMaxDrivers - 1);
  EXPECT_EQ(TestPatternIndex(), expected);
  EXPECT_FALSE(CaptureService::TestPatternHidden());
  auto device = CaptureService::Connect(expected);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->Description(), "Testbild");
  EXPECT_FALSE(CaptureService::DriverDescription(expected + 1));
  EXPECT_FALSE(CaptureService::Connect(expected + 1));
}

TEST(CaptureService, RegistryValueHidesTheTestPattern) {
  kit_test::TempSystemRoot root;
  const int index = TestPatternIndex();
  SetTestPatternHidden(true);
  EXPECT_TRUE(CaptureService::TestPatternHidden());
  EXPECT_EQ(TestPatternIndex(), -1);
  EXPECT_FALSE(CaptureService::DriverDescription(index));
  EXPECT_FALSE(CaptureService::Connect(index));
  // Clearing the value must bring the pattern back under its old number.
  SetTestPatternHidden(false);
  EXPECT_EQ(TestPatternIndex(), index);
}

TEST(CaptureService, NumbersOutsideZeroToNineHaveNoDriver) {
  kit_test::TempSystemRoot root;
  for (int nr : {-1, 10, 32767, -32768}) {
    EXPECT_FALSE(CaptureService::DriverDescription(nr)) << nr;
    EXPECT_FALSE(CaptureService::Connect(nr)) << nr;
  }
}

TEST(CaptureService, NodesThatAreNoCameraDoNotOpen) {
  for (const char* path : {"/dev/null", "/nonexistent/video0", ""}) {
    EXPECT_EQ(V4l2Device::CardName(path), "") << path;
    EXPECT_EQ(V4l2Device::Open(path), nullptr) << path;
  }
}

}  // namespace
