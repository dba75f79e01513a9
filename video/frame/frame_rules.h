#pragma once
// Size and name rules applied to a bitmap header, shared by the controls that handle frames.

#include <cstdint>
#include <string>

#include "video/bitmap_info_header.h"

namespace video {

// biSize + 4 x biClrUsed. biClrUsed 0 counts no colour table, whatever the bit depth.
uint32_t BitmapHeaderSize(const BitmapInfoHeader& h);
// biSizeImage when compressed; else whole 32-bit words per row times |biHeight|.
uint32_t FrameDataSize(const BitmapInfoHeader& h);
// The code's four bytes, lowest first, up to the first zero byte.
std::string FourCCText(uint32_t code);

}  // namespace video
