#pragma once
// Size and name rules applied to a bitmap header, shared by the controls that handle frames.

#include <cstdint>
#include <string>

#include "video/bitmap_info_header.h"

namespace video {

// The largest width and height a frame from outside may claim: the codecs' own limit. It keeps
// every picture below 256 MB and every size computation far inside 32 bits.
inline constexpr int32_t kMaxFrameSide = 8192;

// biSize + 4 x biClrUsed. biClrUsed 0 counts no colour table, whatever the bit depth.
uint32_t BitmapHeaderSize(const BitmapInfoHeader& h);
// biSizeImage when compressed; else whole 32-bit words per row times |biHeight|. In 64 bits,
// so that no claimed size wraps to a small one.
uint64_t FrameDataSize(const BitmapInfoHeader& h);
// The code's four bytes, lowest first, up to the first zero byte.
std::string FourCCText(uint32_t code);

// Whether a header from outside describes a frame the receiving chain can take, checked before
// anything is allocated or resized for it: a whole header with at most 256 colours, width 1 to
// kMaxFrameSide, height +-1 to +-kMaxFrameSide, and a bit count that can be drawn (8, 16, 24
// or 32 uncompressed; at most 32 for a codec's format, whose output is drawn instead).
bool AcceptableFormat(const BitmapInfoHeader& h);
// AcceptableFormat, and the frame brings exactly the FrameDataSize(h) data bytes it claims.
bool AcceptableFrame(const BitmapInfoHeader& h, uint64_t data_size);

}  // namespace video
