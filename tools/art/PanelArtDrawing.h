#pragma once
// The panel's art as code; the build draws it once and keeps the pixels in the
// program (panel/PanelArt.h says what each picture must show).
#include "platform/Desktop.h"
#include "platform/Raster.h"

namespace art {

platform::Picture panelSlab();
// k = 0 to 5.
platform::Picture knobFrame(int k);
// k = 0 to 4.
platform::Picture resolutionSymbol(int k);
// The pointing hand, its hot spot at the fingertip.
platform::Cursor handPointer();

}  // namespace art
