#pragma once
// desktop-file-validate over one desktop entry or directory entry (desktop-file-utils, which
// tools/install-deps.sh installs).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kestrin_test {

// Empty when the file passes without a single hint; else the exit code and what was said.
inline std::string DesktopFileValidate(const std::filesystem::path& file) {
  const std::string out = (std::filesystem::path(::testing::TempDir()) / "validate.out").string();
  const int rc =
      std::system(("desktop-file-validate '" + file.string() + "' > '" + out + "' 2>&1").c_str());
  std::ifstream in(out, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return rc == 0 && text.empty() ? std::string() : "exit " + std::to_string(rc) + ": " + text;
}

}  // namespace kestrin_test
