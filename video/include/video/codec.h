#pragma once
// The Codec control: compresses raw frames and decompresses compressed ones by FourCC.
// EncodeFrame and DecodeFrame raise OnFrame with the result before they return (DecodeFrame
// raises Resize first when the frame size changed); without a codec a frame passes through
// unchanged. One
// instance serves one direction at a time. Failures throw com::ControlError 1201 to 1205.
//
// Thread: the thread that created the control; every event is raised inside the call.

#include <cstdint>
#include <string>

#include "com/dispatch.h"

namespace video {

struct _DCodec : com::IDispatch {
  static constexpr com::Guid kIid = com::MakeGuid("{3AFDFE3C-CAFB-46D0-A072-4D38E431D19A}");

  virtual int16_t Quality() = 0;  // 1
  virtual void SetQuality(int16_t value) = 0;
  virtual int16_t FrameNr() = 0;    // 2, read-only
  virtual int32_t LastError() = 0;  // 3, read-only
  virtual int32_t MaxSize() = 0;    // 4, read-only
  virtual std::string Codec() = 0;  // 5
  virtual void SetCodec(const std::string& value) = 0;
  virtual int16_t KeyFrame() = 0;  // 6
  virtual void SetKeyFrame(int16_t value) = 0;
  virtual void EncodeFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) = 0;  // 7
  virtual void DecodeFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) = 0;  // 8
  virtual void SelectCodec() = 0;                                                      // 9
  virtual void NoCodec() = 0;                                                          // 10
  virtual void AboutBox() = 0;                                                         // -552

 protected:
  ~_DCodec() = default;
};

struct _DCodecEvents : com::IUnknown {
  static constexpr com::Guid kIid = com::MakeGuid("{6C0D368B-6CEE-4F61-95FC-962316498290}");

  // The result's frame triple; the memory is the control's, valid until its next frame.
  virtual void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) {}  // 1
  virtual void Resize(int32_t x, int32_t y) {}                                   // 2

 protected:
  ~_DCodecEvents() = default;
};

}  // namespace video
