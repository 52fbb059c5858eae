#pragma once
// The panel's art. It is drawn in code (tools/art/PanelArtDrawing.cpp) when the
// program is built and kept in it as runs of pixels. The slab is drawn from its
// runs wherever it is shown; the other pictures are unpacked the first time they
// are asked for and kept for the run. No image files are shipped.
#include "platform/Desktop.h"
#include "platform/PackedPicture.h"
#include "platform/Raster.h"

namespace PanelArt {

// 343 x 318: a slanted slab with rounded corners, green at the lower left to
// dark blue at the upper right, under every control of the panel, inside a
// margin of black (the colour key). No pixel of the slab is black.
const platform::PackedPicture& slab();

// Views of the grey ribbed thumbwheel, k = 0 to 5: 13 x 90 (frames 2 and 3:
// 13 x 88). From frame 0 to 3, and from 3 round to 0, the ribs move up, so
// stepping through them turns the wheel upward; 4 and 5 are two views between.
// No pixel is black.
platform::PictureRef knobFrame(int k);

// The note of a resolution, k = 0 to 4: a note with k flags, in white, red,
// yellow, green and blue; 15 wide, 48 + 2k high, on a transparent background.
platform::PictureRef resolutionSymbol(int k);

// 32 x 32 pointing hand, near-black outline and white inside, hot spot at the
// fingertip (12, 1).
platform::CursorRef handPointer();

}  // namespace PanelArt
