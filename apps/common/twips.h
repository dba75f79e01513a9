#pragma once
// The window designs give places and sizes in twips; the programs lay their windows out in
// pixels, 15 twips a pixel (96 dots per inch).
//
// Plain functions; any thread.

#include <QRect>

namespace apps {

inline constexpr int kTwipsPerPixel = 15;

constexpr int Twips(int twips) {
  return twips / kTwipsPerPixel;
}

constexpr QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

}  // namespace apps
