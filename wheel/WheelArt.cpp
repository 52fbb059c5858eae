/*
 * Hands out the wheel window's pictures from packed data compiled in through WheelArtPixels.inc.
 * The background is returned still packed, while the overlay and pointer go through shared(),
 * which unpacks them into a shared picture.
 */
#include "wheel/WheelArt.h"

#include <memory>

#include "platform/PackedPicture.h"

namespace {

// kBackground, kOverlayLines, kPointer: drawn by tools/art/WheelArtDrawing.cpp at build time.
#include "WheelArtPixels.inc"

platform::PictureRef shared(const platform::PackedPicture& packed) {
    return std::make_shared<const platform::Picture>(platform::unpack(packed));
}

}  // namespace

namespace WheelArt {

const platform::PackedPicture& background() { return kBackground; }

platform::PictureRef overlayLines() {
    // Initialised on the first call only; later callers share the same picture.
    static const platform::PictureRef picture = shared(kOverlayLines);
    return picture;
}

platform::CursorRef pointer() {
    static const platform::CursorRef cursor =
        std::make_shared<const platform::Cursor>(platform::Cursor{shared(kPointer), kPointerHotX, kPointerHotY});
    return cursor;
}

}  // namespace WheelArt
