#pragma once
// The texts of the sender's two status lines, as plain functions. Each returns nothing where
// the figure cannot be computed (two frames at the same time, a raw size of 0); the caller
// then leaves the status text as it was.
//
// Thread: any.

#include <cstdint>
#include <optional>
#include <string>

namespace sender {

// "25.0 fps " from the seconds between two frames.
std::optional<std::string> FpsText(double seconds_between_frames);
// ", 12 Unterbrechungen" after the frame rate: how often a network stream broke; empty for none.
std::string InterruptionsText(int count);
// " RGB(24)": the frame's compression code (RGB when empty) and bits per pixel.
std::string FormatText(const std::string& compression, int32_t colors);
// ", iv32:6500, 3/9, 800>40=5%": the encoder's figures for one compressed frame.
std::optional<std::string> EncoderFigures(const std::string& codec, int32_t quality,
                                          int32_t frame_nr, int32_t key_frame, int32_t raw_size,
                                          int32_t size);
// Seconds since midnight of the local clock, for the frame rate.
double SecondsSinceMidnight();

}  // namespace sender
