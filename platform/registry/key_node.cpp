#include <algorithm>

#include "base/text.h"
#include "registry/key_path.h"
#include "registry/registry.h"

namespace reg {

namespace {

template <typename Node>
Node* FindChild(Node& node, std::string_view child_name) {
  for (auto& child : node.children)
    if (base::EqualsIgnoringAsciiCase(child.name, child_name)) return &child;
  return nullptr;
}

template <typename Node>
auto FindValueIn(Node& node, std::string_view value_name) -> decltype(&node.values.front().second) {
  for (auto& entry : node.values)
    if (base::EqualsIgnoringAsciiCase(entry.first, value_name)) return &entry.second;
  return nullptr;
}

template <typename Node>
Node* FindDescendant(Node& node, std::string_view path) {
  Node* current = &node;
  // An empty path has no parts, so the loop is skipped and the starting node itself is returned.
  for (const std::string& part : SplitKeyPath(path)) {
    current = FindChild(*current, part);
    if (!current) return nullptr;
  }
  return current;
}

}  // namespace

KeyNode* KeyNode::Find(std::string_view child_name) {
  return FindChild(*this, child_name);
}
const KeyNode* KeyNode::Find(std::string_view child_name) const {
  return FindChild(*this, child_name);
}

const Value* KeyNode::FindValue(std::string_view value_name) const {
  return FindValueIn(*this, value_name);
}
Value* KeyNode::FindValue(std::string_view value_name) {
  return FindValueIn(*this, value_name);
}

KeyNode& KeyNode::Child(std::string_view child_name) {
  // An existing child keeps its stored spelling: Child("FOO") returns "Foo" if that is already
  // there.
  if (KeyNode* child = Find(child_name)) return *child;
  children.push_back(KeyNode{std::string(child_name), {}, {}});
  return children.back();
}

bool KeyNode::RemoveChild(std::string_view child_name) {
  auto it = std::find_if(children.begin(), children.end(), [&](const KeyNode& child) {
    return base::EqualsIgnoringAsciiCase(child.name, child_name);
  });
  if (it == children.end()) return false;
  children.erase(it);
  return true;
}

void KeyNode::SetValue(std::string_view value_name, Value value) {
  // Overwriting in place keeps the value's position and the spelling of its name.
  if (Value* existing = FindValue(value_name))
    *existing = std::move(value);
  else
    values.emplace_back(std::string(value_name), std::move(value));
}

bool KeyNode::RemoveValue(std::string_view value_name) {
  auto it = std::find_if(values.begin(), values.end(), [&](const auto& entry) {
    return base::EqualsIgnoringAsciiCase(entry.first, value_name);
  });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

KeyNode* KeyNode::FindPath(std::string_view path) {
  return FindDescendant(*this, path);
}
const KeyNode* KeyNode::FindPath(std::string_view path) const {
  return FindDescendant(*this, path);
}

KeyNode& KeyNode::CreatePath(std::string_view path) {
  KeyNode* current = this;
  // The whole path is split before the first Child call, so an invalid path throws without leaving
  // some of its keys behind.
  for (const std::string& part : SplitKeyPath(path)) current = &current->Child(part);
  return *current;
}

}  // namespace reg
