#pragma once
// Failures raised by controls. A typed member throws ControlError(n, text); Invoke turns it
// into status 0x800A0000 + n (severity error, control facility 10) with the text as the
// description. There is no help context. ComError carries any other status, such as the
// framework's own "Property is read-only".

#include <cstdint>
#include <stdexcept>
#include <string>

#include "com/unknown.h"

namespace com {

inline constexpr HResult kControlFacilityBase = static_cast<HResult>(0x800A0000);

constexpr HResult ControlStatus(int number) {
  return static_cast<HResult>(0x800A0000u + static_cast<uint32_t>(number & 0xFFFF));
}

// Standard errors of the control framework.
inline constexpr int kSetNotSupported = 383;  // writing a computed read-only property
inline constexpr int kGetNotSupported = 394;
inline constexpr const char* kSetNotSupportedText = "Property is read-only";
inline constexpr const char* kGetNotSupportedText = "Property is write-only";

class ComError : public std::runtime_error {
 public:
  ComError(HResult status, const std::string& text) : std::runtime_error(text), status_(status) {}
  HResult status() const { return status_; }
  // The error number a caller reads from the low 16 bits of the status.
  int number() const { return status_ & 0xFFFF; }

 private:
  HResult status_;
};

class ControlError : public ComError {
 public:
  ControlError(int number, const std::string& text) : ComError(ControlStatus(number), text) {}
};

// What Invoke reports besides its status.
struct ErrorInfo {
  HResult status = kOk;
  std::string description;
  std::string source;
};

}  // namespace com
