#pragma once
// Files split over several lines of the list are joined in line order into "KSTTMP.CCT" in
// the temporary directory, which is then installed like any source file. The parts are
// copied in blocks of 64512 bytes; when memory runs short the block is halved while it stays
// above 4095 bytes.
//
// Used on the installer's one thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/result.h"

namespace kestrin {

struct SetupSession;

class SplitFileJoiner {
 public:
  static constexpr char kJoinedName[] = "KSTTMP.CCT";
  static constexpr size_t kBlockSize = 64512;
  static constexpr size_t kSmallestBlock = 4096;

  // Gets a block of `size` bytes, or null when memory runs short. A seam, so a test can run
  // short of memory without starving the whole process.
  using BlockAllocator = std::function<std::unique_ptr<char[]>(size_t size)>;
  static std::unique_ptr<char[]> NewBlock(size_t size);

  explicit SplitFileJoiner(SetupSession& s, BlockAllocator allocate = NewBlock)
      : s_(s), allocate_(std::move(allocate)) {}

  // The joined file's directory (with "/") and path.
  static std::string Dir();
  static std::string Path();

  // Makes an empty joined file (an old one is deleted first). False when the user passes
  // the file over.
  bool Open();
  // Appends one part. False when the user passes the part over (the joined file would be
  // incomplete, so the whole file is then passed over).
  bool Append(const std::string& part);
  // Deletes the joined file.
  static void Remove();

 private:
  // Abort/Retry/Ignore on a part; true for Retry. Abort ends the program.
  bool RetryPart(const std::string& text);
  // The largest block up to `block` bytes that memory allows, halved while it stays at least
  // kSmallestBlock; `block` says the size got. Null when none.
  std::unique_ptr<char[]> Buffer(size_t& block);
  // Copies what is left of `in` to `out` through `buffer`; fails with the message to ask.
  static base::Result<void> CopyBlocks(int in, int out, std::span<char> buffer,
                                       const std::string& part, const std::string& joined);

  SetupSession& s_;
  BlockAllocator allocate_;
};

}  // namespace kestrin
