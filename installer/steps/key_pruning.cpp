#include "steps/key_pruning.h"

#include <string>
#include <vector>

namespace kestrin {

void PruneEmptyKeys(reg::KeyNode& root, std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  while (!parts.empty()) {
    std::vector<reg::KeyNode*> chain{&root};
    for (const std::string& part : parts) {
      reg::KeyNode* next = chain.back()->Find(part);
      if (!next) return;
      chain.push_back(next);
    }
    const reg::KeyNode* leaf = chain.back();
    if (!leaf->values.empty() || !leaf->children.empty()) return;
    chain[chain.size() - 2]->RemoveChild(parts.back());
    parts.pop_back();
  }
}

}  // namespace kestrin
