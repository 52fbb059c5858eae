/*
 * Fallbacks for a backend without text of its own: a rough size estimate and a drawText that does
 * nothing.
 */
#include "platform/Backend.h"

#include <cmath>

namespace platform {

TextSize Backend::measureText(const std::string& text, const Font& font) {
    // At size 12, h is 16 + 3 = 19, and four bytes of text come out 40 wide.
    const int h = static_cast<int>(std::ceil(font.size * 96 / 72)) + 3;
    return {static_cast<int>(text.size()) * h / 2 + 2, h};
}

void Backend::drawText(Picture&, int, int, int, int, const std::string&, const Font&, Color, Alignment) {}

}  // namespace platform
