#pragma once
// Three sequences several windows share: making a window layered, filling a region
// of a drawing surface with a brush, and posting a press to a window.
#include <cstdint>

#include "platform/Desktop.h"

namespace platform {

// Pixels of exactly the key colour are not shown and let presses through; with the
// alpha flag the rest is shown at alpha / 255, without it opaque.
void makeLayered(Window& window, Color key, int alpha, int flags);

// Every pixel of the seed's colour connected to the seed (each coordinate rounded to
// the nearest whole pixel, halves to even) through edge neighbours takes the fill
// colour. A brush is created and selected for the fill, the old one selected back
// and the brush released, so the brushes held stay the same however many fills run.
void regionFill(Surface& surface, float x, float y, Color fill);
// Brushes alive right now.
int liveBrushCount();

// A press point packed into a mouse-message parameter: y x 65536 rounded (halves to
// even, not masked) OR x rounded AND 65535, so x sits in the low 16 bits and y in the
// high 16 bits.
std::int32_t packPoint(float x, float y);

inline constexpr int kWmLButtonDown = 0x201;
inline constexpr int kWmRButtonDown = 0x204;
// Queues a button-down message; later the window's mouse-down handler runs with
// button 1 (left) or 2 (right) and the point unpacked from lParam (x low 16 bits, y
// high 16 bits, each signed), in the window's pixels.
void postPress(Window& target, int message, std::int32_t wParam, std::int32_t lParam);

}  // namespace platform
