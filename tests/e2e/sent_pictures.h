#pragma once
// What a sender meant: its framed stream taken apart and decoded in this process with the
// library's own FrameControl and Codec controls, as a client does, giving each picture's stamp
// and hash (the hash a client's --frame-log writes).
//
// Thread: the test's main thread (the controls belong to it).

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace e2e {

struct SentPictures {
  std::map<uint32_t, uint64_t> by_stamp;  // stamp -> picture hash
  std::set<uint64_t> hashes;
  int64_t frames = 0;
};

SentPictures DecodeSentStream(const std::vector<uint8_t>& stream);

}  // namespace e2e
