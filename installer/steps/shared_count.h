#pragma once
// Usage counts of shared files: HKEY_LOCAL_MACHINE\...\SharedDLLs holds one value per file,
// named by its full path. Each change is one read-modify-write under the hive's lock, so two
// installers running at once never lose a count.
//
// Called on the installer's one thread.

#include <cstdint>
#include <optional>
#include <string>

#include "registry/registry.h"

namespace kestrin {

struct SetupSession;
class SetupToolkit;

inline constexpr char kSharedDllsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// The count a value holds: a REG_DWORD, a 4-byte REG_BINARY (little-endian) or a text whose
// number is taken; nullopt for anything else.
std::optional<uint32_t> CountOf(const reg::Value& value);

class SharedCount {
 public:
  explicit SharedCount(SetupSession& session) : s_(session) {}

  // The value name of a file: its long name, made absolute and normal with links resolved, so
  // every spelling of one file ("$(WinSysPath)x", "$(WinPath)system/x") shares one count.
  std::string CountName(const std::string& path) const;

  // Raises the count; a file without one starts at 1 when it existed before, else at 0.
  void Increment(const std::string& path, bool existed_before);
  // Lowers the count; at 1, or without a count, the file is deleted (and its value).
  void Decrement(const std::string& path);

 private:
  SetupSession& s_;
};

}  // namespace kestrin
