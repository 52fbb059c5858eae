#pragma once
// What windows and controls share: screen units, buttons and keys as handlers get
// them, text fonts and sizes, mouse cursors.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Raster.h"

namespace platform {

inline constexpr int kTwipsPerPixel = 15;

enum class ScaleMode { Twips, Pixels };
enum class StartPosition { Manual, CenterScreen, CenterOwner };
enum class Alignment { Left, Right, Center };

// Buttons and modifier keys as handlers receive them.
inline constexpr int kLeftButton = 1, kRightButton = 2, kMiddleButton = 4;
inline constexpr int kShiftKey = 1, kCtrlKey = 2, kAltKey = 4;

// Layered attributes: colour key and alpha apply only with their flag.
inline constexpr int kLwaColorKey = 1, kLwaAlpha = 2;

struct MouseArgs {
    // The button that went down or up; for moves, the buttons held (a bit set).
    std::int16_t button = 0;
    std::int16_t shift = 0;
    // In the window's scale units: from the window's corner for window events, from
    // the control's corner for control events.
    float x = 0;
    float y = 0;
};

struct Font {
    std::string name = "MS Sans Serif";
    float size = 8.25f;  // points
    bool bold = false;
    bool operator==(const Font&) const = default;
};

struct Cursor {
    PictureRef image;
    int hotX = 0;
    int hotY = 0;
};
using CursorRef = std::shared_ptr<const Cursor>;

struct TextSize {
    int width = 0;
    int height = 0;
};

}  // namespace platform
