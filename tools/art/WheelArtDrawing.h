#pragma once
// The wheel window's art as code; the build draws it once and keeps the pixels
// in the program (wheel/WheelArt.h says what each picture must show).
#include "platform/Desktop.h"
#include "platform/Raster.h"

namespace art {

platform::Picture wheelBackground();
platform::Picture wheelOverlayLines();
// The arrow pointer; its hot spot is its tip at (0, 0).
platform::Cursor wheelPointer();

}  // namespace art
