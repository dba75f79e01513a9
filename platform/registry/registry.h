#pragma once
// The registry: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER kept as text hive files under the
// system root (HKEY_CLASSES_ROOT is HKLM\Software\Classes). Key paths use "\" between parts;
// key and value names compare without regard to ASCII case and keep the case they were
// created with. The value name "" is a key's default value.
//
// Every change is a read-modify-write of the whole hive under an exclusive file lock, written
// to a temporary file and renamed over the hive, so two processes never lose an update and a
// crash never leaves half a hive. A hive file that cannot be parsed raises RegistryError naming
// the file and line; it is never emptied or overwritten.
//
// Thread-safe: each call opens, locks and closes the hive file itself.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace reg {

enum class Hive { kLocalMachine, kCurrentUser, kClassesRoot };

enum class ValueType : uint32_t { kSz = 1, kBinary = 3, kDword = 4 };

struct Value {
  ValueType type = ValueType::kSz;
  std::string sz;               // kSz (UTF-8)
  uint32_t dword = 0;           // kDword
  std::vector<uint8_t> binary;  // kBinary

  // A string ends at its first NUL, as every reader of a string value takes it; a hive never
  // holds one (a hive file with one inside a string is damaged).
  static Value Sz(std::string s) {
    if (const size_t nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
    return {ValueType::kSz, std::move(s), 0, {}};
  }
  static Value Dword(uint32_t d) { return {ValueType::kDword, {}, d, {}}; }
  static Value Binary(std::vector<uint8_t> b) { return {ValueType::kBinary, {}, 0, std::move(b)}; }
  bool operator==(const Value&) const = default;
};

class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One key of a hive in memory; what the hive file holds, parsed.
// Names compare without regard to ASCII case. A key name is 1 to 255 characters without "\"
// and without control characters; WriteHive refuses a tree that breaks this, so an Edit can
// never leave a hive that cannot be read back.
struct KeyNode {
  std::string name;
  std::vector<std::pair<std::string, Value>> values;  // in creation order
  std::vector<KeyNode> children;                      // in creation order

  KeyNode* Find(std::string_view child_name);
  const KeyNode* Find(std::string_view child_name) const;
  const Value* FindValue(std::string_view value_name) const;
  Value* FindValue(std::string_view value_name);

  // The direct child of that name, added at the end when missing.
  KeyNode& Child(std::string_view child_name);
  bool RemoveChild(std::string_view child_name);
  // Replaces the value's data (keeping the stored name's case) or appends a new value.
  void SetValue(std::string_view value_name, Value value);
  bool RemoveValue(std::string_view value_name);

  // Descendants by a "\"-separated path (leading and trailing "\" ignored, "" is this key).
  // Throws RegistryError on a malformed path.
  KeyNode* FindPath(std::string_view path);
  const KeyNode* FindPath(std::string_view path) const;
  KeyNode& CreatePath(std::string_view path);

  bool operator==(const KeyNode&) const = default;
};

class Registry {
 public:
  // Hives under `hive_dir`; the default is the system root's hive directory, looked up afresh
  // on every call so it follows the system root variable.
  Registry();
  explicit Registry(std::filesystem::path hive_dir);

  bool KeyExists(Hive hive, std::string_view key) const;
  // Creates the key and every missing parent.
  void CreateKey(Hive hive, std::string_view key);
  // Deletes the key with all subkeys and values; false when it did not exist.
  bool DeleteKey(Hive hive, std::string_view key);
  // Names of the direct subkeys, in creation order; empty when the key does not exist.
  std::vector<std::string> SubKeys(Hive hive, std::string_view key) const;
  std::vector<std::string> ValueNames(Hive hive, std::string_view key) const;

  std::optional<Value> GetValue(Hive hive, std::string_view key, std::string_view name) const;
  // Convenience readers: nullopt when missing or of another type.
  std::optional<std::string> GetString(Hive hive, std::string_view key,
                                       std::string_view name) const;
  std::optional<uint32_t> GetDword(Hive hive, std::string_view key, std::string_view name) const;

  // Creates the key when missing, then sets the value.
  void SetValue(Hive hive, std::string_view key, std::string_view name, const Value& value);
  bool DeleteValue(Hive hive, std::string_view key, std::string_view name);

  // Runs `edit` on the hive's root under one lock and writes the result atomically: for a
  // caller that must change several keys as one step. An exception from `edit` writes nothing.
  void Edit(Hive hive, const std::function<void(KeyNode& root)>& edit);

  // Imports REGEDIT4 text ("REGEDIT4", [HKEY_...\key], "name"="text", "name"=dword:0000001f,
  // "name"=hex:01,02, @= for the default value, [-key] and "name"=- for deletions).
  // Throws RegistryError with the line number on a malformed line; nothing is written then.
  // Import changes to the hives as one step: HKLM and HKCU are both locked, every change is
  // applied in memory and only then are the hives written. Errors read "<source>:<line>: <what>"
  // ("line <n>: <what>" without a source name). Text that starts with a UTF-16 byte-order mark
  // (as REGEDIT version 5 writes it) is read as UTF-16.
  void ImportRegText(std::string_view text);
  void ImportRegText(std::string_view text, std::string_view source_name);
  void ImportRegFile(const std::filesystem::path& file);

  std::filesystem::path HiveFile(Hive hive) const;

 private:
  std::filesystem::path hive_dir_;
};

// Parsing and writing of the hive text format, apart from any file so a fuzzer can call them.
// ParseHive throws RegistryError("<source>:<line>: <what>") on damage.
// WriteHive throws RegistryError for a tree that could not be read back (bad key name, keys
// nested deeper than kMaxKeyDepth).
KeyNode ParseHive(std::string_view text, std::string_view source_name);
std::string WriteHive(const KeyNode& root);

inline constexpr int kMaxKeyDepth = 512;
inline constexpr std::size_t kMaxKeyNameLength = 255;

}  // namespace reg
