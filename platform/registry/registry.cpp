/*
 * Reads and changes registry keys and values kept in two hive files. Each operation turns the
 * caller's hive and key into a file and a path inside it, opens that file as a LockedHive, works
 * on its tree and, if it is a change, calls Commit. No tree is cached between calls, so each call
 * sees what other processes have committed, at the cost of parsing the file again. Leaving a
 * method without Commit discards its changes and releases the lock.
 */
#include "registry/registry.h"

#include <fstream>
#include <iterator>

#include "registry/key_path.h"
#include "registry/locked_hive.h"
#include "registry/reg_script.h"
#include "sysroot/system_root.h"

namespace reg {

namespace {

constexpr std::string_view kClassesPrefix = "Software\\Classes";

// The path inside the hive file: HKEY_CLASSES_ROOT lives under HKLM\Software\Classes.
std::string FilePath(Hive hive, std::string_view key) {
  // FindPath and CreatePath split the joined path again, and there the two parts of the classes
  // prefix count toward the depth limit as well.
  std::vector<std::string> parts = SplitKeyPath(key);  // checks the caller's path first
  std::string path = hive == Hive::kClassesRoot ? std::string(kClassesPrefix) : std::string();
  for (const std::string& part : parts) path += (path.empty() ? "" : "\\") + part;
  return path;
}

}  // namespace

Registry::Registry() = default;

Registry::Registry(std::filesystem::path hive_dir) : hive_dir_(std::move(hive_dir)) {}

std::filesystem::path Registry::HiveFile(Hive hive) const {
  // An empty hive_dir_, as the default constructor leaves it, selects the system directory, looked
  // up on every call.
  std::filesystem::path dir = hive_dir_.empty() ? sysroot::SystemRoot::HiveDir() : hive_dir_;
  // kClassesRoot shares HKLM.reg with kLocalMachine, so both also share one lock.
  return dir / (hive == Hive::kCurrentUser ? "HKCU.reg" : "HKLM.reg");
}

bool Registry::KeyExists(Hive hive, std::string_view key) const {
  std::string path = FilePath(hive, key);
  LockedHive file(HiveFile(hive), LockedHive::Mode::kRead);
  return file.root().FindPath(path) != nullptr;
}

void Registry::CreateKey(Hive hive, std::string_view key) {
  // The path is checked before the hive is opened, so an invalid one throws without taking the
  // lock or creating a directory.
  std::string path = FilePath(hive, key);
  LockedHive file(HiveFile(hive), LockedHive::Mode::kWrite);
  file.root().CreatePath(path);
  file.Commit();
}

bool Registry::DeleteKey(Hive hive, std::string_view key) {
  std::vector<std::string> parts = SplitKeyPath(FilePath(hive, key));
  // FilePath has put "Software\Classes" in front for kClassesRoot, so two parts mean the caller
  // passed an empty key.
  if (parts.empty() || (hive == Hive::kClassesRoot && parts.size() == 2))
    throw RegistryError("a hive root cannot be deleted");
  std::string leaf = std::move(parts.back());
  parts.pop_back();
  std::string parent;
  for (const std::string& part : parts) parent += (parent.empty() ? "" : "\\") + part;
  // No hive file is an empty hive: nothing to delete, and no reason to create the directory.
  if (!std::filesystem::exists(HiveFile(hive))) return false;
  bool removed = false;
  LockedHive file(HiveFile(hive), LockedHive::Mode::kWrite);
  // A missing parent counts as nothing removed, so the result is false and not an error.
  if (KeyNode* node = file.root().FindPath(parent)) removed = node->RemoveChild(leaf);
  if (removed) file.Commit();
  return removed;
}

std::vector<std::string> Registry::SubKeys(Hive hive, std::string_view key) const {
  std::string path = FilePath(hive, key);
  LockedHive file(HiveFile(hive), LockedHive::Mode::kRead);
  std::vector<std::string> names;
  // A missing key gives an empty list, just like a key without subkeys; KeyExists tells the two
  // apart.
  if (const KeyNode* node = file.root().FindPath(path))
    for (const KeyNode& child : node->children) names.push_back(child.name);
  return names;
}

std::vector<std::string> Registry::ValueNames(Hive hive, std::string_view key) const {
  std::string path = FilePath(hive, key);
  LockedHive file(HiveFile(hive), LockedHive::Mode::kRead);
  std::vector<std::string> names;
  if (const KeyNode* node = file.root().FindPath(path))
    for (const auto& entry : node->values) names.push_back(entry.first);
  return names;
}

std::optional<Value> Registry::GetValue(Hive hive, std::string_view key,
                                        std::string_view name) const {
  std::string path = FilePath(hive, key);
  LockedHive file(HiveFile(hive), LockedHive::Mode::kRead);
  const KeyNode* node = file.root().FindPath(path);
  const Value* value = node ? node->FindValue(name) : nullptr;
  if (!value) return std::nullopt;
  // Returns a copy, because value points into the tree owned by file, which is destroyed on
  // return.
  return *value;
}

std::optional<std::string> Registry::GetString(Hive hive, std::string_view key,
                                               std::string_view name) const {
  std::optional<Value> value = GetValue(hive, key, name);
  // A value of another type is reported like a missing one; nothing is converted.
  if (!value || value->type != ValueType::kSz) return std::nullopt;
  return std::move(value->sz);
}

std::optional<uint32_t> Registry::GetDword(Hive hive, std::string_view key,
                                           std::string_view name) const {
  std::optional<Value> value = GetValue(hive, key, name);
  if (!value || value->type != ValueType::kDword) return std::nullopt;
  return value->dword;
}

void Registry::SetValue(Hive hive, std::string_view key, std::string_view name,
                        const Value& value) {
  std::string path = FilePath(hive, key);
  LockedHive file(HiveFile(hive), LockedHive::Mode::kWrite);
  // Creates the key and any missing parents before setting the value.
  file.root().CreatePath(path).SetValue(name, value);
  file.Commit();
}

bool Registry::DeleteValue(Hive hive, std::string_view key, std::string_view name) {
  std::string path = FilePath(hive, key);
  if (!std::filesystem::exists(HiveFile(hive))) return false;
  LockedHive file(HiveFile(hive), LockedHive::Mode::kWrite);
  KeyNode* node = file.root().FindPath(path);
  // Returning before Commit leaves the file untouched.
  if (!node || !node->RemoveValue(name)) return false;
  file.Commit();
  return true;
}

// The callback runs while the exclusive lock is held. It must not call other Registry methods on
// the same hive file: they would open the lock file anew and wait for a lock that this call cannot
// release until the callback returns.
void Registry::Edit(Hive hive, const std::function<void(KeyNode& root)>& edit) {
  LockedHive file(HiveFile(hive), LockedHive::Mode::kWrite);
  // Work on a copy so an exception thrown half-way through leaves nothing behind.
  KeyNode root = file.root();
  // For kClassesRoot the callback gets the Software\Classes node as its root, created if absent,
  // so its paths are relative to that key.
  edit(hive == Hive::kClassesRoot ? root.CreatePath(kClassesPrefix) : root);
  file.root() = std::move(root);
  file.Commit();
}

void Registry::ImportRegText(std::string_view text) {
  ImportRegText(text, "");
}

void Registry::ImportRegText(std::string_view text, std::string_view source_name) {
  // Parsed before any lock is taken, so a script with a syntax error never touches the hives.
  std::vector<RegEdit> edits = ParseRegText(text, source_name);
  bool local_machine = false, current_user = false;
  for (const RegEdit& edit : edits)
    (edit.hive == Hive::kCurrentUser ? current_user : local_machine) = true;
  // Both hives are locked (always HKLM first, so two importers cannot deadlock) and both are
  // read before either is written: a damaged second hive stops the import before any write.
  std::optional<LockedHive> lm, cu;
  // Only hives that the script edits are opened, so one it does not mention is neither locked nor
  // created.
  if (local_machine) lm.emplace(HiveFile(Hive::kLocalMachine), LockedHive::Mode::kWrite);
  if (current_user) cu.emplace(HiveFile(Hive::kCurrentUser), LockedHive::Mode::kWrite);
  // The edits go to copies, so an exception while they are applied leaves the loaded trees as they
  // were. A hive that was not opened gets an empty tree that is never saved.
  KeyNode lm_root = lm ? lm->root() : KeyNode{};
  KeyNode cu_root = cu ? cu->root() : KeyNode{};
  ApplyRegEdits(edits, lm_root, cu_root);
  // Check both results can be written before writing the first.
  WriteHive(lm_root);
  WriteHive(cu_root);
  if (lm) {
    lm->root() = std::move(lm_root);
    lm->Commit();
  }
  if (cu) {
    cu->root() = std::move(cu_root);
    cu->Commit();
  }
}

void Registry::ImportRegFile(const std::filesystem::path& file) {
  // Binary mode hands the bytes over unchanged, which the byte-order mark check and UTF-16
  // decoding rely on.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw RegistryError(file.string() + ": cannot open");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw RegistryError(file.string() + ": cannot read");
  ImportRegText(text, file.string());
}

}  // namespace reg
