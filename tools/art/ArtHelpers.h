#pragma once
// What the wheel's and the panel's drawings share: shading within the safe range
// of channels, and the outlined pointers.
#include <functional>

#include "platform/Raster.h"

namespace art {

constexpr platform::Color kWhite = 16777215;
constexpr platform::Color kOutline = 1;

// Channels kept within [8, 250]: black (the colour key) and colour 1 have none
// above 1, white and every instrument colour have one at 255, so a shaded pixel
// can never be taken for any of them.
platform::Color shade(double r, double g, double b);

double lerp(double a, double b, double t);

// A 32 x 32 pointer: part(x, y) is -1 where the pointer is not, 0 for a part
// drawn without inner lines, and 1, 2, ... for parts set apart from each other
// by a line on the lower-numbered one. White inside, colour 1 on the outline and
// those lines, transparent around.
platform::Picture outlinedPointer(const std::function<int(int x, int y)>& part);

}  // namespace art
