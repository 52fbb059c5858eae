#pragma once
// The wheel window's art. It is drawn in code (tools/art/WheelArtDrawing.cpp)
// when the program is built and kept in it as runs of pixels. The background is
// drawn from its runs wherever it is shown (only its first drawing at start-up
// copies pixels unpacked ahead); the other pictures are unpacked the first time
// they are asked for and kept for the run. No image files are shipped.
#include "platform/Desktop.h"
#include "platform/PackedPicture.h"
#include "platform/Raster.h"

namespace WheelArt {

// 482 x 490: a shaded disc round (240, 240) under all four rings, a pale oval
// under the slide handle and a white oval under the Play/Stop area, on black.
// Apart from that white oval no pixel is white, colour 1 or an instrument
// colour, so a press on the disc itself never starts a fill.
const platform::PackedPicture& background();

// 426 x 425, shown at (28, 29) of the click-through overlay: the sixteen sector
// boundaries, yellow with darker edges, meeting at (212, 211), which is the
// wheel's centre; every other pixel is black, the colour key.
platform::PictureRef overlayLines();

// Pointer of the wheel's controls: an arrow with its hot spot at the tip.
platform::CursorRef pointer();

}  // namespace WheelArt
