/*
 * Defines the interface for a paced byte stream, with its settings, its switches for sending and
 * receiving, and direct access to buffered bytes, together with the events raised to the program.
 * Incoming data can reach a program as the arguments of the Receive event or through the data and
 * size properties.
 */
#pragma once
// The ConstantRate control: a byte stream at a fixed data rate over UDP or TCP.

#include <cstdint>
#include <string>

#include "com/dispatch.h"

namespace video {

struct _DConstantRate : com::IDispatch {
  static constexpr com::Guid kIid = com::MakeGuid("{D4D34555-9B69-4FC8-849F-E02E65804590}");

  virtual int32_t BufferSize() = 0;                         // 1
  virtual void SetBufferSize(int32_t value) = 0;
  virtual int32_t DataRate() = 0;                           // 2
  virtual void SetDataRate(int32_t value) = 0;
  virtual int32_t BlockSize() = 0;                          // 3
  virtual void SetBlockSize(int32_t value) = 0;
  virtual bool Sending() = 0;                               // 4
  virtual void SetSending(bool value) = 0;
  virtual std::string Host() = 0;                           // 5
  virtual void SetHost(const std::string& value) = 0;
  // As a signed 16-bit value this holds ports above 32767 as negatives: 50000 becomes -15536.
  virtual int16_t Port() = 0;                               // 6
  virtual void SetPort(int16_t value) = 0;
  virtual bool Receiving() = 0;                             // 7
  virtual void SetReceiving(bool value) = 0;
  // Declared as int16_t, the underlying type of UdpTcp, so 0 selects UPD and 1 selects TCP.
  virtual int16_t Type() = 0;                               // 8, UdpTcp
  virtual void SetType(int16_t value) = 0;
  virtual int16_t BufferFilled() = 0;                       // 9
  virtual std::string PeerName() = 0;                       // 10
  // The bool result is the caller's direct sign of whether the call succeeded.
  virtual bool Send(std::intptr_t data, int32_t size) = 0;  // 11
  virtual void Taken(int32_t size) = 0;                     // 12
  // Two addresses and two sizes describe data in two pieces. They match the four arguments of
  // FrameControl's Receive, so both pieces can be handed over without first being joined.
  virtual std::intptr_t data1() = 0;                        // 13
  virtual std::intptr_t data2() = 0;                        // 14
  virtual int32_t size1() = 0;                              // 15
  virtual int32_t size2() = 0;                              // 16
  virtual void MessageBox(const std::string& txt, int16_t flag, const std::string& caption) = 0;  // 17
  virtual void ClearBuffer() = 0;                           // 18
  virtual void AboutBox() = 0;                              // -552

 protected:
  ~_DConstantRate() = default;
};

struct _DConstantRateEvents : com::IUnknown {
  static constexpr com::Guid kIid = com::MakeGuid("{0CF825BA-7522-4A15-8845-EBE8A0F670C7}");

  virtual void Receive(std::intptr_t data, int32_t size) {}  // 1
  // Overflow and Disconnect carry no arguments, so a handler that needs details has to query the
  // control.
  virtual void Overflow() {}                                 // 2
  virtual void Disconnect() {}                               // 3

 protected:
  ~_DConstantRateEvents() = default;
};

}  // namespace video
