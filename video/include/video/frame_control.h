#pragma once
// The FrameControl control: frames cut into a byte stream behind markers, and rebuilt.
// SendFrame raises ReadyToSend for each chunk of the framed frame before it returns; Receive
// takes stream bytes (the two pieces of a ConstantRate buffer), raises OnFrame for every
// complete frame and FrameLost for a frame cut short, and returns how many bytes it used:
// pass that count to ConstantRate's Taken. No threads, no properties, no errors.
//
// Thread: the thread that created the control; every event is raised inside the call.

#include <cstdint>

#include "com/dispatch.h"
#include "video/shared_bytes.h"

namespace video {

struct _DFrameControl : com::IDispatch {
  static constexpr com::Guid kIid = com::MakeGuid("{330D5C2A-A75B-46B9-9ABA-D4B3902E09E4}");

  virtual void SendFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) = 0;  // 1
  // Takes two separate pieces so that data split across a buffer's end needs no copy.
  virtual int32_t Receive(std::intptr_t data1, int32_t size1, std::intptr_t data2,
                          int32_t size2) = 0;  // 2
  virtual void AboutBox() = 0;                 // -552

  // Beside the dispatch members, for programs in this process that hand one frame to many
  // connections (ConstantRate's SendShared): the framed frame that SendFrame would raise as
  // ReadyToSend chunks, as one block, and no event. Null when there is no header, and from a
  // control that only raises the chunks: then SendFrame is the way.
  virtual SharedBytes FramedFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) {
    return nullptr;
  }

 protected:
  ~_DFrameControl() = default;
};

struct _DFrameControlEvents : com::IUnknown {
  static constexpr com::Guid kIid = com::MakeGuid("{288A9511-7CF5-4662-AA74-B9E5C0476658}");

  // The chunk is valid only during the event: copy it (ConstantRate's Send does).
  virtual void ReadyToSend(std::intptr_t data, int32_t size) {}  // 1
  // A received frame triple, valid only during the event.
  virtual void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) {}  // 2
  virtual void FrameLost() {}                                                    // 3

 protected:
  ~_DFrameControlEvents() = default;
};

}  // namespace video
