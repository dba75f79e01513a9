#pragma once
// DIBs as libavutil and libswscale see them: the pixel format of an uncompressed DIB, its rows
// as planes, its colour table as a palette. Shared by the FFmpeg encoder and decoder.
//
// Thread: any.

#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "video/bitmap_info_header.h"

namespace video {

// Larger frames are refused: an outside header must not make us allocate gigabytes.
inline constexpr int32_t kFfmpegMaxSide = 8192;

bool FfmpegUsableSize(int32_t width, int32_t height);

// The libswscale format of an uncompressed DIB; AV_PIX_FMT_NONE when not one we take.
AVPixelFormat DibPixelFormat(const BitmapInfoHeader* h);

// The rows of a DIB as libswscale planes: a bottom-up DIB is read from its last stored row
// with a negative stride, so the picture's top row comes first.
void DibPlanes(const BitmapInfoHeader* h, const void* data, const uint8_t* planes[4],
               int strides[4]);
void DibPlanes(const BitmapInfoHeader* h, void* data, uint8_t* planes[4], int strides[4]);

// The colour table of an 8-bit DIB as libavutil's palette (0xAARRGGBB); grey without table.
void DibPalette(const BitmapInfoHeader* h, uint32_t palette[256]);

}  // namespace video
