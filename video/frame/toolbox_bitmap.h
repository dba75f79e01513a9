#pragma once
// The design-time look of the controls: a 24 x 24 toolbox picture stretched over the target
// rectangle, with a thin black frame along the bounds.
//
// Thread: the GUI thread.

#include <QImage>
#include <QRect>

class QPainter;
class QWidget;

namespace video {

// Toolbox bitmap ids.
inline constexpr int kBitmapVideoCapture = 1;
inline constexpr int kBitmapVideoShow = 2;
inline constexpr int kBitmapFrameControl = 3;
inline constexpr int kBitmapConstantRate = 4;
inline constexpr int kBitmapCodec = 5;
inline constexpr int kBitmapCommand = 209;

// The 24 x 24 picture of `bitmap_id`; a null image for an unknown id.
QImage ToolboxBitmap(int bitmap_id);

// Draws over `own_window`'s whole area when the control has a window, else over `bounds`.
void DrawToolboxBitmap(QPainter& painter, QWidget* own_window, const QRect& bounds, int bitmap_id);

}  // namespace video
