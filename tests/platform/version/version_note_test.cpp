#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "installer/list/file_version.h"

namespace {

constexpr const char* kBinaries[] = {KIT_BINARIES};

TEST(VersionNote, EveryBinaryOfTheKitCarriesTheProjectVersion) {
  const kestrin::FileVersion expected{KIT_VERSION_MAJOR, KIT_VERSION_MINOR, KIT_VERSION_PATCH, 0};
  ASSERT_EQ(std::size(kBinaries), 6u);
  for (const char* binary : kBinaries) {
    SCOPED_TRACE(binary);
    ASSERT_TRUE(std::filesystem::exists(binary));
    const std::optional<kestrin::FileVersion> version = kestrin::ReadFileVersion(binary);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->ToString(), expected.ToString());
  }
}

}  // namespace
