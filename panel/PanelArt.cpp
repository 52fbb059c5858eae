/*
 * Hands out the panel's art from packed pixel tables compiled in through the include. The slab
 * leaves still packed, while the other getters keep unpacked pictures in function-local statics,
 * so repeated calls return references to the same objects.
 */
#include "panel/PanelArt.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/PackedPicture.h"

namespace {

// kSlab, kKnobFrames, kResolutionSymbols, kHandPointer: drawn by
// tools/art/PanelArtDrawing.cpp at build time.
#include "PanelArtPixels.inc"

platform::PictureRef shared(const platform::PackedPicture& packed) {
    return std::make_shared<const platform::Picture>(platform::unpack(packed));
}

template <std::size_t N>
std::array<platform::PictureRef, N> sharedAll(const platform::PackedPicture (&packed)[N]) {
    // N is the table's own length, so the getters' clamps follow the number of pictures in it.
    std::array<platform::PictureRef, N> pictures;
    for (std::size_t k = 0; k < N; ++k) pictures[k] = shared(packed[k]);
    return pictures;
}

}  // namespace

namespace PanelArt {

const platform::PackedPicture& slab() { return kSlab; }

// Indices out of range give the nearest frame or symbol.
platform::PictureRef knobFrame(int k) {
    // The first call unpacks the whole table, not just frame k.
    static const auto frames = sharedAll(kKnobFrames);
    // The size is cast to int so that a negative k compares as negative: -1 gives frame 0.
    return frames[std::clamp(k, 0, static_cast<int>(frames.size()) - 1)];
}

platform::PictureRef resolutionSymbol(int k) {
    static const auto symbols = sharedAll(kResolutionSymbols);
    return symbols[std::clamp(k, 0, static_cast<int>(symbols.size()) - 1)];
}

platform::CursorRef handPointer() {
    static const platform::CursorRef cursor =
        std::make_shared<const platform::Cursor>(platform::Cursor{shared(kHandPointer), kHandPointerHotX, kHandPointerHotY});
    return cursor;
}

}  // namespace PanelArt
